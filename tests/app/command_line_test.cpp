#include "app/command_line.h"

#include <gtest/gtest.h>

namespace quindle::app {
namespace {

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
    EXPECT_NE(parsed.text.find(c.mustContain), std::string::npos) << parsed.text;
    if (c.action == CommandLine::Action::refuse) {
      EXPECT_EQ(parsed.text.find('\n'), parsed.text.size() - 1) << "one line";
    }
  }
}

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
    EXPECT_EQ(parsed.action, CommandLine::Action::run) << parsed.text;
    EXPECT_EQ(parsed.sound, c.sound);
    EXPECT_EQ(parsed.speakerWav, c.speakerWav);
  }
  const std::string help = parseCommandLine({"--help"}).text;
  for (const char* option : {"--no-sound", "--speaker-wav=FILE", "--help", "--version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace quindle::app
