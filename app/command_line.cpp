/*
 * Turns the argument strings into one CommandLine value and prints nothing itself. getopt_long
 * walks a private copy of the words, option values collect in the result, and help, version or the
 * first fault found returns at once with its text. Which options fit together is judged after the
 * last word, so --pick may stand before or after the options that depend on it. The parser works
 * through getopt's global variables, so two threads must not run it at the same time.
 */
#include "app/command_line.h"

#include <getopt.h>

#include <charconv>
#include <limits>
#include <string_view>

#include "app/version.h"
#include "profile/profile_record.h"

namespace quindle::app {

namespace {

// Differs from the 1 that a refused pick or a failed run returns, so a script can tell a bad
// command line from those.
constexpr int kUsageExitCode = 2;

// getopt_long's codes for the long options, clear of every character.
enum OptionCode : int {
  // Must stay the lowest code: the parser tells a long option from a single letter in optopt by
  // comparing with it.
  kHelpOption = 0x100,
  kVersionOption,
  kNoSoundOption,
  kSpeakerWavOption,
  kPickOption,
  kMethodOption,
  kHighOption,
  kSeedOption,
  kQuietOption,
};

// The null flag pointers make getopt_long return the code in the last column instead of storing
// it. The entry of nulls ends the table for getopt_long and must stay last.
constexpr option kOptions[] = {
    {"no-sound", no_argument, nullptr, kNoSoundOption}, {"speaker-wav", required_argument, nullptr, kSpeakerWavOption},
    {"pick", no_argument, nullptr, kPickOption},        {"method", required_argument, nullptr, kMethodOption},
    {"high", required_argument, nullptr, kHighOption},  {"seed", required_argument, nullptr, kSeedOption},
    {"quiet", no_argument, nullptr, kQuietOption},      {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},  {nullptr, 0, nullptr, 0},
};

// Has no line end, because helpText and refuse each add their own.
std::string usageLine() { return std::string("Usage: ") + kProgramName + " [OPTION]..."; }

// The limits 6 and 99 and the default 48 are plain text here, as the limits are in the parser's
// message for --high, so a change of the profile's constants has to be repeated in both places.
std::string helpText() {
  return usageLine() +
         "\n"
         "  or:  " +
         kProgramName +
         " --pick [--method=METHOD] [--high=N] [--seed=N] [--quiet]\n"
         "Greyhollow's Lottery Number Generator: picks six lottery numbers in a full-screen text window.\n"
         "Run it in a terminal of at least 80x25. It keeps its profile in QUINDLE.PRF in the current directory.\n"
         "\n"
         "      --no-sound          play nothing on the sound card\n"
         "      --speaker-wav=FILE  record what the speaker plays to FILE, a WAV file (16-bit mono, 48 kHz),\n"
         "                            as well as on the sound card; a silence over a second is cut to one\n"
         "      --pick              print the six numbers of one Go on one line and exit, without the screen;\n"
         "                            the method's notice goes to standard error\n"
         "      --method=METHOD     with --pick: mathematical, random or dulo (Custodian Dulo, the default,\n"
         "                            needs a profile: without one the program says so and exits with 1)\n"
         "      --high=N            with --pick: the highest number in play, 6 to 99 (default: the profile's,\n"
         "                            else 48)\n"
         "      --seed=N            with --pick: start the random method from N instead of the time of day\n"
         "      --quiet             with --pick: leave out the PLEASE NOTE! notice\n"
         "      --help              display this help and exit\n"
         "      --version           output version information and exit\n";
}

std::string versionText() { return std::string(kProgramName) + " " + kVersion + "\n" + kTitle + "\n"; }

// Gives the full name even where the user typed a shortened one, since it starts from the code and
// not from the word. An unknown code gives an empty string.
std::string longName(int code) {
  for (const option& o : kOptions) {
    if (o.name != nullptr && o.val == code) return std::string("--") + o.name;
  }
  return {};
}

// A whole decimal number and nothing else: no sign, no blanks, no other base, no digits past the type's range.
template <typename Number>
std::optional<Number> decimal(std::string_view text) {
  Number value{};
  // The test for empty comes first because front() on an empty view is undefined.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  // "12x" yields 12 but stops at the x, so the end test refuses it; 4294967296 in a 32-bit
  // unsigned sets the error instead. Leading zeros pass: "007" is 7.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The match is exact, capitals included; no value means an unknown name, which the parser refuses.
std::optional<profile::GenerationMethod> methodNamed(std::string_view name) {
  if (name == "mathematical") return profile::GenerationMethod::mathematical;
  if (name == "random") return profile::GenerationMethod::random;
  if (name == "dulo") return profile::GenerationMethod::custodianDulo;
  return std::nullopt;
}

CommandLine answer(CommandLine::Action action, std::string text) {
  CommandLine answered;
  answered.action = action;
  answered.text = std::move(text);
  return answered;
}

// Starts from a fresh CommandLine, so options read before the fault are dropped. The text is one
// line holding the program's name, the fault and the usage.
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
  // The program's name fills place 0 because getopt_long begins reading at 1.
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings themselves, so words must not grow or change from here
  // on: moving a short string moves its characters too.
  for (std::string& word : words) argv.push_back(word.data());
  // Ends the array as main's own argv ends; argc is taken from words and so leaves this entry out.
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  CommandLine parsed;
  bool pick = false;
  const char* pickOnly = nullptr;  // the first option that means something only with --pick
  // The counterpart for options that mean something only to the full-screen run. Both keep the
  // first name met, which is the one a later refusal quotes.
  const char* screenOnly = nullptr;
  optind = 0;  // glibc: start afresh, with every bit of getopt's own state
  opterr = 0;  // the messages are made here, for the caller to print
  for (;;) {
    // The string ":" defines no single-letter options; its colon makes a missing argument come
    // back as ':' rather than '?'.
    const int code = getopt_long(argc, argv.data(), ":", kOptions, nullptr);
    if (code == -1) break;
    switch (code) {
      // Returning here leaves later words unread: "--help --high=3" shows the help, while
      // "--high=3 --help" is refused for the 3.
      case kHelpOption: return answer(CommandLine::Action::help, helpText());
      case kVersionOption: return answer(CommandLine::Action::version, versionText());
      case kNoSoundOption:
        parsed.sound = false;
        if (screenOnly == nullptr) screenOnly = "--no-sound";
        break;
      case kSpeakerWavOption:
        parsed.speakerWav = optarg;
        // "--speaker-wav=" counts as having an argument for getopt_long, an empty one, so it has
        // to be caught here. An empty name in the result means that nothing is recorded.
        if (parsed.speakerWav.empty()) return refuse("option '--speaker-wav' needs a file name");
        if (screenOnly == nullptr) screenOnly = "--speaker-wav";
        break;
      case kPickOption: pick = true; break;
      case kMethodOption:
        // When an option is repeated the last value stands, but a bad earlier one has already
        // ended the parse.
        parsed.pick.method = methodNamed(optarg);
        if (!parsed.pick.method) {
          return refuse("invalid method '" + std::string(optarg) + "' (mathematical, random or dulo)");
        }
        if (pickOnly == nullptr) pickOnly = "--method";
        break;
      case kHighOption: {
        const std::optional<unsigned> high = decimal<unsigned>(optarg);
        if (!high || *high < profile::kLowestHighNumber || *high > profile::kHighestHighNumber) {
          return refuse("invalid highest number '" + std::string(optarg) + "' (a whole number from 6 to 99)");
        }
        // Narrowing comes after the range test: 65542 would otherwise shrink to 6 and pass as
        // valid.
        parsed.pick.highNumber = static_cast<std::uint16_t>(*high);
        if (pickOnly == nullptr) pickOnly = "--high";
        break;
      }
      case kSeedOption:
        // Zero is a seed like any other number; an absent seed is the empty optional.
        parsed.pick.seed = decimal<std::uint64_t>(optarg);
        if (!parsed.pick.seed) {
          return refuse("invalid seed '" + std::string(optarg) + "' (a whole number from 0 to " +
                        std::to_string(std::numeric_limits<std::uint64_t>::max()) + ")");
        }
        if (pickOnly == nullptr) pickOnly = "--seed";
        break;
      case kQuietOption:
        parsed.pick.quiet = true;
        if (pickOnly == nullptr) pickOnly = "--quiet";
        break;
      // Reached when the option is the last word, as in a lone "--high". In "--high --pick" the
      // second word is taken as the value and refused as a number.
      case ':': return refuse("option '" + longName(optopt) + "' requires an argument");
      default:
        // For a known long option with an unwanted value, such as "--pick=yes", glibc leaves the
        // option's code in optopt. For an unknown letter, such as "-x", it leaves the letter.
        if (optopt >= kHelpOption) return refuse("option '" + longName(optopt) + "' doesn't allow an argument");
        if (optopt != 0) return refuse(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
        // With optopt at 0 the long name is unknown or fits several options, as "--s" fits both
        // speaker-wav and seed. optind has already moved past the word, hence the step back by
        // one.
        return refuse("unrecognized option '" + std::string(argv[static_cast<std::size_t>(optind) - 1]) + "'");
    }
  }
  // Words that are not options end up from optind onwards, so this names the first of them.
  if (optind < argc) return refuse("unexpected argument '" + std::string(argv[static_cast<std::size_t>(optind)]) + "'");
  if (pick && screenOnly != nullptr) return refuse("option '" + std::string(screenOnly) + "' does not go with --pick");
  if (!pick && pickOnly != nullptr) return refuse("option '" + std::string(pickOnly) + "' goes only with --pick");
  // Without --pick the action keeps its initial value, run.
  if (pick) parsed.action = CommandLine::Action::pick;
  return parsed;
}

}  // namespace quindle::app
