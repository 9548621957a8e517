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
      {{"--colour"}, CommandLine::Action::refuse, 2, "unrecognized option '--colour'"},
      {{"-x"}, CommandLine::Action::refuse, 2, "Usage: quindle"},
      {{"QUINDLE.PRF"}, CommandLine::Action::refuse, 2, "unexpected argument"},
      {{"--help", "extra"}, CommandLine::Action::help, 0, "Usage: quindle"},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = parseCommandLine(c.arguments);
    EXPECT_EQ(parsed.action, c.action) << c.mustContain;
    EXPECT_EQ(parsed.exitCode, c.exitCode) << c.mustContain;
    EXPECT_NE(parsed.text.find(c.mustContain), std::string::npos) << parsed.text;
    if (c.action == CommandLine::Action::refuse) {
      EXPECT_EQ(parsed.text.find('\n'), parsed.text.size() - 1) << "one line";
    }
  }
}

}  // namespace
}  // namespace quindle::app
