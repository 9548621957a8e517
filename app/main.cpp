// The quindle program: its entry, with every failure told after the terminal has been given back.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/pick_command.h"
#include "app/program.h"
#include "platform/audio/audio_thread.h"
#include "platform/audio/wav_recording.h"
#include "platform/terminal/local_time.h"
#include "platform/terminal/terminal_machine.h"
#include "ui/kit_error.h"

namespace {

constexpr int kFatalExitCode = 1;

// Help and version as GNU programs give them: output that could not be written is an error, not a success.
int printAndExit(const std::string& text, int exitCode) {
  errno = 0;
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout)) return exitCode;
  const int error = errno;
  if (error != 0) {
    std::fprintf(stderr, "quindle: write error: %s\n", std::strerror(error));
  } else {
    std::fputs("quindle: write error\n", stderr);
  }
  return kFatalExitCode;
}

// --pick: no terminal is opened and no mode of one touched, so it runs in a pipe and where there is no terminal.
int pickAndExit(const quindle::app::PickOptions& options) {
  namespace terminal = quindle::platform::terminal;
  const quindle::app::PickResult result = quindle::app::runPick(options, terminal::timeOfDayOf(terminal::localNow()));
  std::fputs(result.err.c_str(), stderr);
  return result.out.empty() ? result.exitCode : printAndExit(result.out, result.exitCode);
}

}  // namespace

namespace {

// The machine's speaker: the audio thread, which the program keeps beyond the machine.
class SpeakerOn final : public quindle::platform::SpeakerOutput {
 public:
  explicit SpeakerOn(quindle::platform::SpeakerOutput& output) : output_(output) {}
  void change(std::uint16_t hertz, std::uint64_t atUs) override { output_.change(hertz, atUs); }

 private:
  quindle::platform::SpeakerOutput& output_;
};

// The program: the command line, then one run on the terminal.
int runQuindle(int argc, char** argv) {
  using quindle::app::CommandLine;
  namespace audio = quindle::platform::audio;
  using quindle::platform::terminal::TerminalMachine;
  const CommandLine commandLine = quindle::app::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (commandLine.action) {
    case CommandLine::Action::help:
    case CommandLine::Action::version: return printAndExit(commandLine.text, commandLine.exitCode);
    case CommandLine::Action::refuse: std::fputs(commandLine.text.c_str(), stderr); return commandLine.exitCode;
    case CommandLine::Action::pick: return pickAndExit(commandLine.pick);
    case CommandLine::Action::run: break;
  }

  // The audio thread outlives the machine that plays on it, so that it can tell why a recording stopped.
  audio::AudioThread::Options sound;
  sound.soundCard = commandLine.sound;
  std::string recordingProblem;
  if (!commandLine.speakerWav.empty()) {
    auto created = audio::WavRecording::create(commandLine.speakerWav);
    if (!created.recording && !created.noReader) {
      std::fprintf(stderr, "quindle: %s\n", created.error.c_str());
      return kFatalExitCode;
    }
    recordingProblem = created.error;
    sound.recording = std::move(created.recording);
  }
  audio::AudioThread audioThread(std::move(sound));
  TerminalMachine::Options options = TerminalMachine::optionsFromEnvironment();
  options.speaker = std::make_unique<SpeakerOn>(audioThread);

  auto opened = TerminalMachine::open(std::move(options));
  if (!opened.machine) {
    std::fprintf(stderr, "quindle: %s\n", opened.error.c_str());
    return kFatalExitCode;
  }
  // Every message of a failure waits until the terminal has been given back. A shortage is told by the kit's
  // unit that met it, on standard output as the kit always told it, from a literal: telling it needs no memory.
  const char* shortage = nullptr;
  std::string failure;
  int exitCode = kFatalExitCode;
  try {
    exitCode = quindle::app::runProgram(opened.machine->machine());
  } catch (const quindle::ui::KitError& e) {
    shortage = e.what();
  } catch (const std::bad_alloc&) {
    // Met outside the kit's units: in the screen's own output to the terminal.
    shortage = quindle::ui::kScreenShortage;
  } catch (const std::exception& e) {
    failure = std::string("quindle: ") + e.what();
  }
  opened.machine.reset();
  if (shortage != nullptr) {
    std::puts(shortage);
    exitCode = kFatalExitCode;
  } else if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    exitCode = kFatalExitCode;
  }
  if (const std::string stopped = audioThread.finish(); !stopped.empty()) {
    recordingProblem = commandLine.speakerWav + ": " + stopped;
  }
  if (!recordingProblem.empty()) {
    std::fprintf(stderr, "quindle: %s\n", recordingProblem.c_str());
    exitCode = kFatalExitCode;
  }
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit makes a write fail (Save tells it, a recording stops with its reason), never ends the program.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return runQuindle(argc, argv);
  } catch (const std::bad_alloc&) {
    // Before the screen could be set up, or after it was given back.
    std::puts(quindle::ui::kScreenShortage);
    return kFatalExitCode;
  }
}
