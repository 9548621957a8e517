// The speaker's options in whole runs of the built program: --speaker-wav records what the speaker plays, and
// --help and --version report output they could not write, as GNU programs do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/square_wave.h"
#include "profile/profile_record.h"
#include "support/screen_predicates.h"
#include "support/temp_folder.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/terminal_keys.h"
#include "tests/platform/audio/tone_analysis.h"

namespace quindle::e2e {
namespace {

using test_support::environmentalMessageShown;
using test_support::firstMenuShown;
using test_support::titleShown;

using platform::audio::SquareWave;

constexpr milliseconds kWait{15000};
constexpr int kFramesPerMs = platform::audio::kSampleRate / 1000;
// The help beep of the menu's F1.
constexpr double kBeepHertz = 2000;
constexpr int kBeepMs = 100;

class SpeakerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // A profile with the music stored off: the title waits silently, so the beep is all the speaker plays.
    storeMusic(false);
  }
  void storeMusic(bool on) const {
    profile::ProfileRecord record = profile::defaultProfile();
    record.musicAtStart = on;
    const profile::ProfileBytes bytes = profile::encodeProfile(record);
    std::ofstream(directory_ / "QUINDLE.PRF", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  LaunchOptions program(std::vector<std::string> arguments) const {
    LaunchOptions options;
    options.argv = {quindleBinary()};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.environment = {{"TERM", "xterm-256color"}, {"QUINDLE_ESC_TIMEOUT_MS", "25"}};
    options.workingDirectory = directory_.string();
    return options;
  }

  // Through the silent title to the menu, then the help beep.
  static ::testing::AssertionResult beepInTheMenu(PtyHarness& h) {
    auto shown = h.waitFor(titleShown, kWait, "the title window");
    if (!shown) return shown;
    h.send(" ");
    shown = h.waitFor(firstMenuShown, kWait, "the menu");
    if (!shown) return shown;
    h.settle();
    h.send(keys::functionKey(1));
    h.pump(milliseconds{kBeepMs * 3});
    h.settle();
    return shown;
  }

  // The beep is in the file: 2,000 Hz for its 100 ms (and the time the program's wait took beyond them).
  static void expectBeep(const platform::audio::WavFile& wav) {
    const std::vector<double> flat = platform::audio::beforeDcBlocker(wav.samples, SquareWave::kDcCutoffHertz);
    double level = 0.0;
    for (const double x : flat) level = std::max(level, std::abs(x));
    const auto onset = platform::audio::firstReaching(flat, level / 2);
    const auto release = platform::audio::lastReaching(flat, level / 2);
    ASSERT_TRUE(onset && release) << wav.samples.size() << " frames, all silent";
    const int lengthMs = static_cast<int>(*release - *onset) / kFramesPerMs;
    EXPECT_GE(lengthMs, kBeepMs - 1);
    EXPECT_LE(lengthMs, kBeepMs + 50);
    const auto hertz = platform::audio::measuredHertz(
        std::span(wav.samples).subspan(*onset + SquareWave::kRampFrames, *release - *onset - SquareWave::kRampFrames));
    ASSERT_TRUE(hertz.has_value());
    EXPECT_NEAR(*hertz, kBeepHertz, kBeepHertz * 0.005);
  }

  test_support::TempFolder folder_{"quindle-speaker"};
  std::filesystem::path directory_ = folder_.path();
};

TEST_F(SpeakerRun, RecordsWhatTheSpeakerPlays) {
  const auto path = directory_ / "speaker.wav";
  PtyHarness h(program({"--no-sound", "--speaker-wav", path.string()}));
  ASSERT_TRUE(beepInTheMenu(h));
  h.send(keys::kAltX);
  h.send(keys::kEnter);
  ASSERT_TRUE(h.waitFor(environmentalMessageShown, kWait, "the closing message"));
  h.send(keys::kEnter);
  const auto status = h.waitExit(kWait);
  ASSERT_TRUE(status.has_value()) << h.dump();
  EXPECT_TRUE(status->exited && status->code == 0) << *status;
  const platform::audio::WavFile wav = platform::audio::readWav(path);
  EXPECT_EQ(wav.problem, "");
  EXPECT_EQ(wav.dataSize, wav.fileSize - 44);
  expectBeep(wav);
}

// Killed, the program leaves a recording whose header tells the truth about what was written.
TEST_F(SpeakerRun, LeavesAPlayableRecordingWhenKilled) {
  const auto path = directory_ / "speaker.wav";
  PtyHarness h(program({"--no-sound", "--speaker-wav=" + path.string()}));
  ASSERT_TRUE(beepInTheMenu(h));
  h.kill(SIGTERM);
  ASSERT_TRUE(h.waitExit(kWait).has_value());
  const platform::audio::WavFile wav = platform::audio::readWav(path);
  EXPECT_EQ(wav.problem, "");
  EXPECT_EQ(wav.riffSize, wav.fileSize - 8);
  EXPECT_EQ(wav.dataSize, wav.fileSize - 44);
  EXPECT_GE(wav.samples.size(), static_cast<std::size_t>(kBeepMs * kFramesPerMs));
}

// What is written after the program gave the terminal back (it leaves the alternate screen last).
std::string afterTheScreen(const PtyHarness& h) {
  const std::string& out = h.output();
  const std::size_t left = out.rfind("\x1b[?1049l");
  return left == std::string::npos ? std::string() : out.substr(left);
}

// A FIFO whose reader stopped reading: the tune fills it within a second, yet the title leaves on its key, and one
// SIGTERM ends the program.
TEST_F(SpeakerRun, AReaderThatStopsReadingHoldsNeitherKeysNorSignals) {
  storeMusic(true);
  const auto fifo = directory_ / "speaker.wav";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // never reads
  ASSERT_GE(reader, 0);
  PtyHarness h(program({"--no-sound", "--speaker-wav", fifo.string()}));
  ASSERT_TRUE(h.waitFor(titleShown, kWait, "the title window"));
  h.pump(milliseconds{3000});
  h.send(" ");
  EXPECT_TRUE(h.waitFor(firstMenuShown, kWait, "the menu, after the key"));
  h.kill(SIGTERM);
  const auto status = h.waitExit(milliseconds{5000});
  ASSERT_TRUE(status.has_value()) << "one SIGTERM did not end it";
  EXPECT_TRUE(!status->exited && status->signal == SIGTERM) << *status;
  close(reader);
}

// A recording that could not be made, or stopped, costs nothing of the run: the reason is told in one line once
// the terminal is given back, and a file that could not grow keeps a header that says what it holds.
TEST_F(SpeakerRun, TellsAfterTheEndWhyTheRecordingStopped) {
  enum class Setup : std::uint8_t { fifoNobodyReads, readerStopsReading, sizeLimit };
  struct Case {
    const char* name;
    Setup setup;
    const char* reason;
  } cases[] = {
      {"a FIFO that no program reads", Setup::fifoNobodyReads, "no program reads this FIFO"},
      {"a reader that stops reading", Setup::readerStopsReading, "did not keep up"},
      {"a size limit", Setup::sizeLimit, "File too large"},
  };
  storeMusic(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = directory_ / "speaker.wav";
    std::filesystem::remove(path);
    int reader = -1;
    if (c.setup != Setup::sizeLimit) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
    if (c.setup == Setup::readerStopsReading) reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    // The limit and the ignored SIGXFSZ are the program's from its start, as `ulimit -f` gives them.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    if (c.setup == Setup::sizeLimit) {
      rlimit limited = saved;
      limited.rlim_cur = 50'000;
      setrlimit(RLIMIT_FSIZE, &limited);
      sigaction(SIGXFSZ, &ignore, &previous);
    }
    std::optional<PtyHarness> h;
    h.emplace(program({"--no-sound", "--speaker-wav", path.string()}));
    if (c.setup == Setup::sizeLimit) {
      setrlimit(RLIMIT_FSIZE, &saved);
      sigaction(SIGXFSZ, &previous, nullptr);
    }
    ASSERT_TRUE(h->waitFor(titleShown, kWait, "the title window"));
    h->pump(milliseconds{3000});
    h->send(" ");
    ASSERT_TRUE(h->waitFor(firstMenuShown, kWait, "the menu"));
    h->send(keys::kAltX);
    h->send(keys::kEnter);
    ASSERT_TRUE(h->waitFor(environmentalMessageShown, kWait, "the closing message"));
    h->send(keys::kEnter);
    const auto status = h->waitExit(kWait);
    ASSERT_TRUE(status.has_value()) << h->dump();
    EXPECT_TRUE(status->exited && status->code == 1) << *status;
    const std::string told = afterTheScreen(*h);
    EXPECT_NE(told.find("quindle: " + path.string() + ": "), std::string::npos) << told;
    EXPECT_NE(told.find(c.reason), std::string::npos) << told;
    if (c.setup == Setup::sizeLimit) {
      const platform::audio::WavFile wav = platform::audio::readWav(path);
      EXPECT_EQ(wav.problem, "");
      EXPECT_EQ(wav.riffSize, wav.fileSize - 8);
      EXPECT_EQ(wav.dataSize, wav.fileSize - 44);
      EXPECT_GT(wav.fileSize, 40'000u);
    }
    if (reader >= 0) close(reader);
  }
}

// Exit status and standard error of the program run with its standard output on a file, or closed.
struct Outcome {
  int status = -1;
  std::string err;
};

Outcome runWithStdout(const std::vector<std::string>& arguments, const char* stdoutPath) {
  int errPipe[2];
  if (pipe(errPipe) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    if (stdoutPath != nullptr) {
      const int fd = open(stdoutPath, O_WRONLY);
      dup2(fd, STDOUT_FILENO);
      close(fd);
    } else {
      close(STDOUT_FILENO);
    }
    dup2(errPipe[1], STDERR_FILENO);
    close(errPipe[0]);
    close(errPipe[1]);
    std::vector<std::string> words{quindleBinary()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(errPipe[1]);
  Outcome outcome;
  std::array<char, 512> buffer;
  for (ssize_t n; (n = read(errPipe[0], buffer.data(), buffer.size())) > 0;) outcome.err.append(buffer.data(), n);
  close(errPipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

TEST(StandardOutput, AWriteErrorIsReported) {
  struct Case {
    const char* option;
    const char* stdoutPath;  // nullptr: closed
    int status;
    const char* err;
  } cases[] = {
      {"--version", "/dev/full", 1, "quindle: write error: No space left on device\n"},
      {"--help", "/dev/full", 1, "quindle: write error: No space left on device\n"},
      {"--version", nullptr, 1, "quindle: write error: Bad file descriptor\n"},
      {"--help", nullptr, 1, "quindle: write error: Bad file descriptor\n"},
      {"--help", "/dev/null", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " to " + (c.stdoutPath ? c.stdoutPath : "a closed standard output"));
    const Outcome outcome = runWithStdout({c.option}, c.stdoutPath);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.err);
  }
}

}  // namespace
}  // namespace quindle::e2e
