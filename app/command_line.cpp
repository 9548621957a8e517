#include "app/command_line.h"

#include <getopt.h>

#include "app/version.h"

namespace quindle::app {

namespace {

constexpr int kUsageExitCode = 2;

// getopt_long's codes for the long options, clear of every character.
enum OptionCode : int { kHelpOption = 0x100, kVersionOption, kNoSoundOption, kSpeakerWavOption };

constexpr option kOptions[] = {
    {"no-sound", no_argument, nullptr, kNoSoundOption},
    {"speaker-wav", required_argument, nullptr, kSpeakerWavOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

std::string usageLine() { return std::string("Usage: ") + kProgramName + " [OPTION]..."; }

std::string helpText() {
  return usageLine() +
         "\n"
         "Greyhollow's Lottery Number Generator: picks six lottery numbers in a full-screen text window.\n"
         "Run it in a terminal of at least 80x25. It keeps its profile in QUINDLE.PRF in the current directory.\n"
         "\n"
         "      --no-sound          play nothing on the sound card\n"
         "      --speaker-wav=FILE  record what the speaker plays to FILE, a WAV file (16-bit mono, 48 kHz),\n"
         "                            as well as on the sound card; a silence over a second is cut to one\n"
         "      --help              display this help and exit\n"
         "      --version           output version information and exit\n";
}

std::string versionText() { return std::string(kProgramName) + " " + kVersion + "\n" + kTitle + "\n"; }

std::string longName(int code) {
  for (const option& o : kOptions) {
    if (o.name != nullptr && o.val == code) return std::string("--") + o.name;
  }
  return {};
}

CommandLine answer(CommandLine::Action action, std::string text) {
  CommandLine answered;
  answered.action = action;
  answered.text = std::move(text);
  return answered;
}

CommandLine refuse(const std::string& what) {
  CommandLine refused;
  refused.action = CommandLine::Action::refuse;
  refused.text = std::string(kProgramName) + ": " + what + "; " + usageLine() + "\n";
  refused.exitCode = kUsageExitCode;
  return refused;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  // getopt_long reorders the vector it is given, never the strings.
  std::vector<std::string> words{kProgramName};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  CommandLine parsed;
  optind = 0;  // glibc: start afresh, with every bit of getopt's own state
  opterr = 0;  // the messages are made here, for the caller to print
  for (;;) {
    const int code = getopt_long(argc, argv.data(), ":", kOptions, nullptr);
    if (code == -1) break;
    switch (code) {
      case kHelpOption: return answer(CommandLine::Action::help, helpText());
      case kVersionOption: return answer(CommandLine::Action::version, versionText());
      case kNoSoundOption: parsed.sound = false; break;
      case kSpeakerWavOption:
        parsed.speakerWav = optarg;
        if (parsed.speakerWav.empty()) return refuse("option '--speaker-wav' needs a file name");
        break;
      case ':': return refuse("option '" + longName(optopt) + "' requires an argument");
      default:
        if (optopt >= kHelpOption) return refuse("option '" + longName(optopt) + "' doesn't allow an argument");
        if (optopt != 0) return refuse(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
        return refuse("unrecognized option '" + std::string(argv[static_cast<std::size_t>(optind) - 1]) + "'");
    }
  }
  if (optind < argc) return refuse("unexpected argument '" + std::string(argv[static_cast<std::size_t>(optind)]) + "'");
  return parsed;
}

}  // namespace quindle::app
