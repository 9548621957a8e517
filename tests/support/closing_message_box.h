// The closing message's box as the screen shows it, its frame and its texts a row a line: the same picture on the
// virtual machine's frames and in a real terminal.
#pragma once

#include <string>
#include <vector>

namespace quindle::test_support {

// clang-format off
inline const std::vector<std::string> kClosingMessageBox = {
    "┌────────────────────── Save the Vexlins ──────────────────────┐",
    "│                                                              │",
    "│                              ▄                               │",
    "│                             ▄▄▄                              │",
    "│                            ▄▄▄▄▄                             │",
    "│                           ▄▄▄▄▄▄▄                            │",
    "│                              █                               │",
    "│                                                              │",
    "│      Sorry for the annoying Environmental message, but       │",
    "│      we here at Greyhollow just wanted to let you know       │",
    "│      that we fully support the effort to halt reckless       │",
    "│   deforestation, especially of the Tropical Rain Forests,    │",
    "│     where a great many vexlins like to make their home.      │",
    "│   Please do your part in saving our planet.  Write to your   │",
    "│ House Representative and Senator.  May the Vexlins Run Free! │",
    "│                                                              │",
    "│                             OK                               │",
    "│                                                              │",
    "└──────────────────────────────────────────────────────────────┘",
};
// clang-format on

}  // namespace quindle::test_support
