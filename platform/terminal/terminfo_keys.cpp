#include "platform/terminal/terminfo_keys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace quindle::platform::terminal {

namespace {

constexpr std::size_t kMaxKeySequence = 16;
constexpr std::size_t kMaxModeString = 32;
// Longer names are no terminal's.
constexpr std::size_t kMaxTermName = 255;

struct Capability {
  const char* name;
  int index;  // its place among the string capabilities of a compiled entry (term(5)), the same in every one
  NamedKey key;
};
// In order of trust: where two name one sequence, the first wins (st gives Home as khome and as ka1).
constexpr std::array<Capability, 28> kKeyCapabilities{{
    {"kcuu1", 87, NamedKey::up},
    {"kcud1", 61, NamedKey::down},
    {"kcub1", 79, NamedKey::left},
    {"kcuf1", 83, NamedKey::right},
    {"khome", 76, NamedKey::home},
    {"kend", 164, NamedKey::end},
    {"kpp", 82, NamedKey::pageUp},
    {"knp", 81, NamedKey::pageDown},
    {"kich1", 77, NamedKey::insert},
    {"kdch1", 59, NamedKey::del},
    {"kcbt", 148, NamedKey::backTab},
    {"kent", 165, NamedKey::enter},
    {"kf1", 66, NamedKey::f1},
    {"kf2", 68, NamedKey::f2},
    {"kf3", 69, NamedKey::f3},
    {"kf4", 70, NamedKey::f4},
    {"kf5", 71, NamedKey::f5},
    {"kf6", 72, NamedKey::f6},
    {"kf7", 73, NamedKey::f7},
    {"kf8", 74, NamedKey::f8},
    {"kf9", 75, NamedKey::f9},
    {"kf10", 67, NamedKey::f10},
    {"kf11", 216, NamedKey::f11},
    {"kf12", 217, NamedKey::f12},
    // The keypad's corners, in the application mode smkx may switch on.
    {"ka1", 139, NamedKey::home},
    {"ka3", 140, NamedKey::pageUp},
    {"kc1", 142, NamedKey::end},
    {"kc3", 143, NamedKey::pageDown},
}};

bool isPrintable(char c) { return c >= 0x20 && c <= 0x7E; }

}  // namespace

bool isKeySequence(std::string_view sequence) {
  if (sequence.size() < 3 || sequence.size() > kMaxKeySequence) return false;
  if (sequence[0] != '\x1b' || (sequence[1] != '[' && sequence[1] != 'O')) return false;
  if (!std::all_of(sequence.begin() + 2, sequence.end(), isPrintable)) return false;
  const char final = sequence.back();
  return final >= 0x40 && final <= 0x7E;
}

bool isKeypadModeString(std::string_view string) {
  if (string.empty() || string.size() > kMaxModeString) return false;
  while (!string.empty()) {
    if (string.starts_with("\x1b=") || string.starts_with("\x1b>")) {
      string.remove_prefix(2);
      continue;
    }
    if (!string.starts_with("\x1b[?")) return false;
    std::size_t end = 3;
    while (end < string.size() && ((string[end] >= '0' && string[end] <= '9') || string[end] == ';')) ++end;
    if (end == 3 || end == string.size() || (string[end] != 'h' && string[end] != 'l')) return false;
    string.remove_prefix(end + 1);
  }
  return true;
}

TerminfoKeys checkTerminfoKeys(const std::vector<std::pair<std::string, std::string>>& capabilities) {
  TerminfoKeys result;
  auto value = [&capabilities](std::string_view name) -> std::string_view {
    for (const auto& [capability, string] : capabilities) {
      if (capability == name) return string;
    }
    return {};
  };
  for (const Capability& capability : kKeyCapabilities) {
    const std::string_view sequence = value(capability.name);
    if (!isKeySequence(sequence)) continue;
    const bool taken = std::any_of(result.keys.begin(), result.keys.end(),
                                   [sequence](const LearnedKey& key) { return key.sequence == sequence; });
    if (!taken) result.keys.push_back({std::string(sequence), capability.key});
  }
  // Both or neither: a mode switched on must be switched off again on the way out.
  const std::string_view on = value("smkx");
  const std::string_view off = value("rmkx");
  if (isKeypadModeString(on) && isKeypadModeString(off)) {
    result.keypadOn = on;
    result.keypadOff = off;
  }
  return result;
}

namespace {

constexpr int kKeypadXmit = 89;   // smkx
constexpr int kKeypadLocal = 88;  // rmkx
// ncurses reads no entry larger than this.
constexpr std::size_t kMaxEntryBytes = 32768;
// The header's magic numbers: numbers of 16 bits, or (ncurses 6.1 and later) of 32.
constexpr int kMagic16 = 0432;
constexpr int kMagic32 = 01036;
constexpr std::size_t kHeaderBytes = 12;

int shortAt(std::string_view bytes, std::size_t at) {
  const auto low = static_cast<unsigned char>(bytes[at]);
  const auto high = static_cast<unsigned char>(bytes[at + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

// Where ncurses looks, in its order: TERMINFO, ~/.terminfo, each of TERMINFO_DIRS (an empty one standing for the
// system's own), then the system's.
std::vector<std::string> terminfoDirectories() {
  constexpr std::array<const char*, 3> kSystem{"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  std::vector<std::string> directories;
  if (const char* terminfo = std::getenv("TERMINFO"); terminfo != nullptr && *terminfo != '\0')
    directories.emplace_back(terminfo);
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    directories.push_back(std::string(home) + "/.terminfo");
  if (const char* list = std::getenv("TERMINFO_DIRS"); list != nullptr) {
    std::string_view rest(list);
    for (;;) {
      const std::size_t colon = rest.find(':');
      const std::string_view one = rest.substr(0, colon);
      directories.emplace_back(one.empty() ? std::string_view(kSystem.back()) : one);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  directories.insert(directories.end(), kSystem.begin(), kSystem.end());
  return directories;
}

// A plain file of at most kMaxEntryBytes, whole; nothing for anything else (a FIFO is never waited on).
std::optional<std::string> readEntryFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> entry;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      static_cast<std::uint64_t>(info.st_size) <= kMaxEntryBytes) {
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got == bytes.size()) entry = std::move(bytes);
  }
  close(fd);
  return entry;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> terminfoCapabilities(std::string_view entry) {
  std::vector<std::pair<std::string, std::string>> capabilities;
  if (entry.size() < kHeaderBytes) return capabilities;
  const int magic = shortAt(entry, 0);
  if (magic != kMagic16 && magic != kMagic32) return capabilities;
  const int namesBytes = shortAt(entry, 2);
  const int booleans = shortAt(entry, 4);
  const int numbers = shortAt(entry, 6);
  const int strings = shortAt(entry, 8);
  const int tableBytes = shortAt(entry, 10);
  if (namesBytes < 0 || booleans < 0 || numbers < 0 || strings < 0 || tableBytes < 0) return capabilities;
  std::size_t at = kHeaderBytes + static_cast<std::size_t>(namesBytes) + static_cast<std::size_t>(booleans);
  at += at % 2;  // the numbers start on an even byte
  at += static_cast<std::size_t>(numbers) * (magic == kMagic32 ? 4 : 2);
  const std::size_t offsets = at;
  const std::size_t table = offsets + static_cast<std::size_t>(strings) * 2;
  if (table + static_cast<std::size_t>(tableBytes) > entry.size()) return capabilities;
  const std::string_view stringTable = entry.substr(table, static_cast<std::size_t>(tableBytes));
  const auto take = [&](const char* name, int index) {
    if (index >= strings) return;
    const int offset = shortAt(entry, offsets + static_cast<std::size_t>(index) * 2);
    if (offset < 0 || static_cast<std::size_t>(offset) >= stringTable.size()) return;  // -1 absent, -2 cancelled
    const std::size_t end = stringTable.find('\0', static_cast<std::size_t>(offset));
    if (end == std::string_view::npos) return;
    const std::string_view value = stringTable.substr(static_cast<std::size_t>(offset), end - offset);
    if (value.size() <= kMaxModeString) capabilities.emplace_back(name, value);
  };
  for (const Capability& capability : kKeyCapabilities) take(capability.name, capability.index);
  take("smkx", kKeypadXmit);
  take("rmkx", kKeypadLocal);
  return capabilities;
}

TerminfoKeys readTerminfoKeys(const char* term) {
  // A name is one file's: none that could lead out of the directories looked in.
  if (term == nullptr || *term == '\0' || *term == '.' || std::strchr(term, '/') != nullptr ||
      std::strlen(term) > kMaxTermName)
    return {};
  // Read here rather than through libtinfo, which ends the process where an allocation fails while it reads (so
  // that it could only run in a process of its own, started and waited for at every start).
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& directory : terminfoDirectories()) {
    // One directory per first letter; on file systems that ignore case, per its number in hexadecimal.
    for (const std::string& letter : {std::string(1, term[0]), std::string(hex)}) {
      if (const auto entry = readEntryFile(directory + '/' + letter + '/' + term))
        return checkTerminfoKeys(terminfoCapabilities(*entry));
    }
  }
  return {};
}

}  // namespace quindle::platform::terminal
