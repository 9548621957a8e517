/*
 * Feeds argument lists to parseCommandLine and checks the CommandLine it returns as a plain value.
 * Four table-driven tests cover the general answers, the speaker options, the pick options that
 * are taken and those that are refused. Each row is parsed afresh, so rows don't depend on their
 * order, and the trace names a failing row by its arguments. Two of the tests also hold the help
 * text to the options it must list.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quindle::app {
namespace {

// The rows also fix the order of decisions: the first argument that settles the answer wins, so
// --help before extra gives help, while --colour before --help is refused. --ver stands for
// --version because a long option may be shortened, as GNU getopt allows.
TEST(CommandLine, AnswersLikeAGnuProgram) {
  struct Case {
    std::vector<std::string> arguments;
    CommandLine::Action action;
    int exitCode;
    const char* mustContain;
  } cases[] = {
      {{}, CommandLine::Action::run, 0, ""},
      {{"--help"}, CommandLine::Action::help, 0, "--version"},
      {{"--version"}, CommandLine::Action::version, 0, "quindle 1.2"},
      {{"--ver"}, CommandLine::Action::version, 0, "quindle 1.2"},
      {{"--colour"}, CommandLine::Action::refuse, 2, "unrecognized option '--colour'"},
      {{"-x"}, CommandLine::Action::refuse, 2, "Usage: quindle"},
      {{"QUINDLE.PRF"}, CommandLine::Action::refuse, 2, "unexpected argument 'QUINDLE.PRF'"},
      {{"--help", "extra"}, CommandLine::Action::help, 0, "Usage: quindle"},
      {{"--colour", "--help"}, CommandLine::Action::refuse, 2, "'--colour'"},
      {{"--speaker-wav"}, CommandLine::Action::refuse, 2, "option '--speaker-wav' requires an argument"},
      {{"--speaker-wav="}, CommandLine::Action::refuse, 2, "needs a file name"},
      {{"--no-sound=yes"}, CommandLine::Action::refuse, 2, "option '--no-sound' doesn't allow an argument"},
      {{"--no-sound", "tune.wav"}, CommandLine::Action::refuse, 2, "unexpected argument 'tune.wav'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const CommandLine parsed = parseCommandLine(c.arguments);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.exitCode, c.exitCode);
    // mustContain is a fragment, so the rest of the wording may change without breaking a row.
    EXPECT_NE(parsed.text.find(c.mustContain), std::string::npos) << parsed.text;
    if (c.action == CommandLine::Action::refuse) {
      // The first newline must be the last character: exactly one line, and ended. A refusing row
      // needs some text in mustContain, since for an empty message both sides here would be npos
      // and agree.
      EXPECT_EQ(parsed.text.find('\n'), parsed.text.size() - 1) << "one line";
    }
  }
}

// A repeated option keeps its last value, and naming a file doesn't turn the sound back on: a.wav,
// then --no-sound, then b.wav gives b.wav with the sound off.
TEST(CommandLine, TakesTheSpeakerOptions) {
  struct Case {
    std::vector<std::string> arguments;
    bool sound;
    std::string speakerWav;
  } cases[] = {
      {{}, true, ""},
      {{"--no-sound"}, false, ""},
      {{"--speaker-wav", "tune.wav"}, true, "tune.wav"},
      {{"--speaker-wav=tune.wav"}, true, "tune.wav"},
      {{"--speaker-wav", "--no-sound"}, true, "--no-sound"},  // the option's argument, whatever it looks like
      {{"--speaker-wav=a.wav", "--no-sound", "--speaker-wav=b.wav"}, false, "b.wav"},
      {{"--no-sound", "--speaker-wav", "-"}, false, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const CommandLine parsed = parseCommandLine(c.arguments);
    // A mismatch prints the parser's own message, because a refusal here explains why the fields
    // below differ as well.
    EXPECT_EQ(parsed.action, CommandLine::Action::run) << parsed.text;
    EXPECT_EQ(parsed.sound, c.sound);
    EXPECT_EQ(parsed.speakerWav, c.speakerWav);
  }
  const std::string help = parseCommandLine({"--help"}).text;
  // Taking an option and listing it in the help are separate things, so a new speaker option needs
  // its row above and its name in this list.
  for (const char* option : {"--no-sound", "--speaker-wav=FILE", "--help", "--version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

// --pick may stand before or after its options, and the last --method given counts.
TEST(CommandLine, TakesThePickOptions) {
  using profile::GenerationMethod;
  // An empty optional means that the option wasn't given, which must stay distinct from a given
  // value: --seed=0 has to yield a seed holding 0, not an absent one. The row with
  // 18446744073709551615 needs all 64 bits of the seed.
  struct Case {
    std::vector<std::string> arguments;
    std::optional<GenerationMethod> method;
    std::optional<std::uint16_t> high;
    std::optional<std::uint64_t> seed;
    bool quiet;
  } cases[] = {
      {{"--pick"}, {}, {}, {}, false},
      {{"--pick", "--method=mathematical"}, GenerationMethod::mathematical, {}, {}, false},
      {{"--method", "random", "--pick"}, GenerationMethod::random, {}, {}, false},
      {{"--pick", "--method=dulo"}, GenerationMethod::custodianDulo, {}, {}, false},
      {{"--pick", "--method=random", "--method=dulo"}, GenerationMethod::custodianDulo, {}, {}, false},
      {{"--pick", "--high=6"}, {}, 6, {}, false},
      {{"--pick", "--high", "99"}, {}, 99, {}, false},
      {{"--pick", "--high=006"}, {}, 6, {}, false},
      {{"--pick", "--seed=0"}, {}, {}, 0, false},
      {{"--pick", "--seed=18446744073709551615"}, {}, {}, 18446744073709551615ULL, false},
      {{"--pick", "--quiet"}, {}, {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const CommandLine parsed = parseCommandLine(c.arguments);
    // ASSERT leaves the test here, because the pick fields say nothing about a command line that
    // wasn't taken as a pick.
    ASSERT_EQ(parsed.action, CommandLine::Action::pick) << parsed.text;
    EXPECT_EQ(parsed.pick.method, c.method);
    EXPECT_EQ(parsed.pick.highNumber, c.high);
    EXPECT_EQ(parsed.pick.seed, c.seed);
    EXPECT_EQ(parsed.pick.quiet, c.quiet);
  }
}

// Numbers must be plain decimal digits: signs, blanks, hexadecimal and fractions are refused, not
// cut short to the part that reads as a number. The seed 18446744073709551616 is one more than 64
// bits hold and would wrap to 0. The pick options need --pick and the speaker options exclude it,
// whichever comes first.
TEST(CommandLine, RefusesWhatThePickOptionsCannotTake) {
  struct Case {
    std::vector<std::string> arguments;
    const char* mustContain;
  } cases[] = {
      {{"--pick", "--high=5"}, "invalid highest number '5'"},
      {{"--pick", "--high=100"}, "'100'"},
      {{"--pick", "--high=0"}, "'0'"},
      {{"--pick", "--high=65542"}, "'65542'"},  // 6 once cut to 16 bits
      {{"--pick", "--high=99999999999999999999"}, "from 6 to 99"},
      {{"--pick", "--high=-6"}, "'-6'"},
      {{"--pick", "--high=+6"}, "'+6'"},
      {{"--pick", "--high= 6"}, "' 6'"},
      {{"--pick", "--high=6 "}, "'6 '"},
      {{"--pick", "--high=0x10"}, "'0x10'"},
      {{"--pick", "--high=6.0"}, "'6.0'"},
      {{"--pick", "--high="}, "''"},
      {{"--pick", "--high"}, "option '--high' requires an argument"},
      {{"--pick", "--method=Random"}, "invalid method 'Random' (mathematical, random or dulo)"},
      {{"--pick", "--method=custodian"}, "'custodian'"},
      {{"--pick", "--method="}, "invalid method ''"},
      {{"--pick", "--seed=18446744073709551616"}, "invalid seed"},
      {{"--pick", "--seed=-1"}, "invalid seed '-1'"},
      {{"--pick", "--seed=seven"}, "'seven'"},
      {{"--pick", "--quiet=yes"}, "option '--quiet' doesn't allow an argument"},
      {{"--pick=yes"}, "option '--pick' doesn't allow an argument"},
      {{"--method=random"}, "option '--method' goes only with --pick"},
      {{"--high=10"}, "option '--high' goes only with --pick"},
      {{"--quiet", "--seed=1"}, "option '--quiet' goes only with --pick"},
      {{"--pick", "--speaker-wav=tune.wav"}, "option '--speaker-wav' does not go with --pick"},
      {{"--no-sound", "--pick"}, "option '--no-sound' does not go with --pick"},
      {{"--pick", "6"}, "unexpected argument '6'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const CommandLine parsed = parseCommandLine(c.arguments);
    EXPECT_EQ(parsed.action, CommandLine::Action::refuse);
    EXPECT_EQ(parsed.exitCode, 2);
    // The quotes in mustContain pin the value as typed: ' 6' and '6 ' must come back with their
    // blanks.
    EXPECT_NE(parsed.text.find(c.mustContain), std::string::npos) << parsed.text;
    EXPECT_EQ(parsed.text.find('\n'), parsed.text.size() - 1) << "one line";
  }
  // The help must name the three methods in the same words as the refusal of an unknown one.
  const std::string help = parseCommandLine({"--help"}).text;
  for (const char* option :
       {"--pick", "--method=METHOD", "mathematical, random or dulo", "--high=N", "--seed=N", "--quiet"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace quindle::app
