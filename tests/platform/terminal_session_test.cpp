// The terminal session in a pseudo-terminal: a child process holds the terminal and leaves by one way or another
// (a stack overflow, a signal, a suspend under a small job-control shell); what it wrote and the settings it left
// are compared with what they must be.
#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/terminal/terminal_machine.h"
#include "support/pseudo_terminal.h"

namespace quindle::platform::terminal {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kFrameStart = "\x1b[?2026h";
constexpr std::string_view kFrame = "\x1b[?2026h\x1b[HQ\x1b[?2026l";
constexpr std::string_view kTerminalsCursorShape = "\x1b[0 q";
// What the renderer's palette would be undone with.
constexpr std::string_view kPaletteBack = "\x1b]104\x07";
// What the small shell writes while the program is stopped.
constexpr std::string_view kStoppedGivenBack = "<stopped: settings given back>";
constexpr std::string_view kStoppedHeld = "<stopped: settings still raw>";
constexpr auto kRunLimit = 20s;
constexpr int kNoTracing = 77;

using test_support::PseudoTerminal;
using test_support::sameSettings;

struct ChildRun {
  bool exited = false;
  int code = -1;
  int signal = 0;
  std::string output;
  bool settingsRestored = false;
};

void decode(int status, ChildRun& run) {
  run.exited = WIFEXITED(status);
  run.code = run.exited ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// The job of a small job-control shell: stopped, it gets the terminal back, says whether the settings were given
// back, and continues the job; the job's end becomes the shell's (a signal as 100 + its number).
[[noreturn]] void runAsAShell(const std::function<void()>& body, int tty, const termios& before) {
  std::signal(SIGTTOU, SIG_IGN);
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(tty, getpid());
    std::signal(SIGTTOU, SIG_DFL);
    body();
    _exit(0);
  }
  setpgid(job, job);
  tcsetpgrp(tty, job);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) != job) _exit(99);
    if (WIFSTOPPED(status)) {
      tcsetpgrp(tty, getpgrp());
      termios now{};
      tcgetattr(tty, &now);
      const std::string_view said = sameSettings(now, before) ? kStoppedGivenBack : kStoppedHeld;
      if (::write(tty, said.data(), said.size()) < 0) _exit(98);
      tcsetpgrp(tty, job);
      kill(-job, SIGCONT);
      continue;
    }
    _exit(WIFSIGNALED(status) ? 100 + WTERMSIG(status) : WEXITSTATUS(status));
  }
}

// Runs body in a child whose standard input and output are a new pseudo-terminal, the child being a session of its
// own (no job control) or the job of a small shell.
ChildRun runInTerminal(const std::function<void()>& body, bool underAShell = false) {
  PseudoTerminal terminal;
  const termios before = terminal.settingsAtOpen();
  terminal.start(
      [&] {
        if (underAShell) runAsAShell(body, STDIN_FILENO, before);
        body();
      },
      {.standardError = false, .noCoreDumps = true});

  ChildRun run;
  const auto limit = std::chrono::steady_clock::now() + kRunLimit;
  for (;;) {
    terminal.read(run.output, 10ms);
    if (terminal.reap(false)) break;
    if (std::chrono::steady_clock::now() > limit) {
      terminal.signalChild(SIGKILL);
      ADD_FAILURE() << "the child ran past " << kRunLimit.count() << " s";
      break;
    }
  }
  const int status = *terminal.reap(true);
  terminal.read(run.output, 0ms);
  decode(status, run);
  if (underAShell && run.exited && run.code > 100) {
    run.signal = run.code - 100;
    run.exited = false;
  }
  run.settingsRestored = sameSettings(before, terminal.settingsNow());
  return run;
}

// A way out by a signal drops what the terminal has not taken yet: a terminal that keeps up has taken the frame
// after this long (the test reads every 10 ms).
void letTheTerminalTakeIt() { poll(nullptr, 0, 100); }

std::unique_ptr<TerminalSession> startSession() {
  TerminalSession::Started started = TerminalSession::start(STDIN_FILENO, STDOUT_FILENO);
  if (!started.session) _exit(90);
  return std::move(started.session);
}

// What the modes look like after the last frame: each given mode switched off, the cursor shape given back.
::testing::AssertionResult givenBackAfterTheLastFrame(const std::string& output) {
  const std::size_t frame = output.rfind(kFrameStart);
  if (frame == std::string::npos) return ::testing::AssertionFailure() << "no frame was written";
  const std::string after = output.substr(frame);
  for (const std::string_view off :
       std::initializer_list<std::string_view>{"\x1b[?1049l", "\x1b[?25h", "\x1b[?7h", "\x1b[?1036r", "\x1b[?1000l",
                                               "\x1b[?1002l", "\x1b[?1006l", "\x1b[?2004l", kTerminalsCursorShape}) {
    if (after.find(off) == std::string::npos)
      return ::testing::AssertionFailure()
             << "no " << ::testing::PrintToString(std::string(off)) << " after the last frame";
  }
  return ::testing::AssertionSuccess();
}

TEST(TerminalSessionTest, RefusesToStartWhereItCannotHoldTheTerminal) {
  // Not a terminal: its settings cannot be read, and nothing is written to it.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  TerminalSession::Started started = TerminalSession::start(ends[0], ends[1]);
  EXPECT_EQ(started.session, nullptr);
  EXPECT_NE(started.error.find("settings"), std::string::npos) << started.error;
  EXPECT_EQ(started.error.find('\n'), std::string::npos) << started.error;
  close(ends[1]);
  char byte = 0;
  EXPECT_EQ(read(ends[0], &byte, 1), 0) << "the refusal wrote to the terminal";
  close(ends[0]);

  struct Case {
    const char* name;
    std::function<bool()> refused;  // in the child: refused, with a reason
    bool terminalUntouched;
  };
  const std::vector<Case> cases{
      {"no room for the signal pipe",
       [] {
         // Only fd 3 free below the limit: the pipe needs two.
         for (int fd = 3; fd < 1024; ++fd) close(fd);
         const rlimit four{4, 4};
         setrlimit(RLIMIT_NOFILE, &four);
         const TerminalSession::Started session = TerminalSession::start(STDIN_FILENO, STDOUT_FILENO);
         const TerminalMachine::Opened machine = TerminalMachine::open(TerminalMachine::Options{});
         return !session.session && session.error.find("pipe") != std::string::npos && !machine.machine &&
                machine.error == session.error;
       },
       true},
      {"the terminal already held",
       [] {
         const auto held = startSession();
         const TerminalSession::Started second = TerminalSession::start(STDIN_FILENO, STDOUT_FILENO);
         return !second.session && !second.error.empty();
       },
       false},
  };
  for (const Case& c : cases) {
    const ChildRun run = runInTerminal([&c] { _exit(c.refused() ? 0 : 1); });
    EXPECT_TRUE(run.exited && run.code == 0) << c.name;
    EXPECT_TRUE(run.settingsRestored) << c.name;
    if (c.terminalUntouched) {
      EXPECT_EQ(run.output, "") << c.name;
    }
  }
}

// What the traced child tells its tracer, read with PTRACE_PEEKDATA (the child is a fork: same addresses).
alignas(long) volatile long gBeforeTheTake = 0;  // the signal, if sent now, lands before the take has returned
alignas(long) volatile long gSeen = 0;           // the last signal sent was taken
alignas(long) volatile long gSweepDone = 0;

// The child's half of the sweep: one take per stop, and one more for a signal that came after the first.
[[noreturn]] void takeAfterEachStop() {
  auto session = startSession();
  for (;;) {
    gBeforeTheTake = 1;
    raise(SIGSTOP);
    if (gSweepDone) break;
    const bool taken = session->takeSignals().terminate == SIGTERM;
    gBeforeTheTake = 0;
    gSeen = taken || session->takeSignals().terminate == SIGTERM;
  }
  session.reset();
  _exit(0);
}

long peek(pid_t child, volatile long& word) {
  return ptrace(PTRACE_PEEKDATA, child, const_cast<long*>(&word), nullptr);
}

TEST(TerminalSessionTest, TakesEverySignalOnce) {
  // A signal sent at each instruction in turn of the take, under ptrace: one that lands between reading a flag
  // and clearing it is lost.
  // A failed assertion below leaves no traced child behind: the terminal kills it as it goes.
  PseudoTerminal terminal;
  const pid_t child = terminal.start(
      [] {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kNoTracing);
        takeAfterEachStop();
      },
      {.standardError = false});
  int status = 0;
  ASSERT_TRUE(terminal.waitChild(status));
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoTracing) GTEST_SKIP() << "ptrace is not allowed here";
  ASSERT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGSTOP);
  int lost = 0;
  int sent = 0;
  for (int steps = 0;; ++steps) {
    for (int i = 0; i < steps; ++i) {
      ASSERT_EQ(ptrace(PTRACE_SINGLESTEP, child, nullptr, nullptr), 0);
      ASSERT_TRUE(terminal.waitChild(status));
      ASSERT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGTRAP) << status;
    }
    const bool early = peek(child, gBeforeTheTake) != 0;
    // Once past the first take, every place in it has had its signal.
    const long signal = early ? SIGTERM : 0;
    ASSERT_EQ(ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(signal)), 0);
    ASSERT_TRUE(terminal.waitChild(status));
    ASSERT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGSTOP) << status;
    if (!early) break;
    ++sent;
    if (peek(child, gSeen) == 0) ++lost;
  }
  ASSERT_EQ(ptrace(PTRACE_POKEDATA, child, const_cast<long*>(&gSweepDone), reinterpret_cast<void*>(1L)), 0);
  ASSERT_EQ(ptrace(PTRACE_CONT, child, nullptr, nullptr), 0);
  ASSERT_TRUE(terminal.waitChild(status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_GT(sent, 10);
  EXPECT_EQ(lost, 0) << "SIGTERMs lost of " << sent << " sent, one at each instruction";
}

volatile bool gDeeper = true;

int recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (!gDeeper) return frame[0];
  return recurse(depth + 1) + frame[0];
}

TEST(TerminalSessionTest, AStackOverflowGivesTheTerminalBack) {
  const ChildRun run = runInTerminal([] {
    auto session = startSession();
    session->enterFullScreen();
    session->write(kFrame);
    letTheTerminalTakeIt();
    _exit(recurse(0));
  });
  EXPECT_EQ(run.signal, SIGSEGV) << (run.exited ? "exited with " + std::to_string(run.code) : "");
  EXPECT_TRUE(run.settingsRestored);
  EXPECT_TRUE(givenBackAfterTheLastFrame(run.output));
}

// Each way out of the full screen, with the renderer's give-back and bracketed paste.
TEST(TerminalSessionTest, EveryWayOutGivesBackWhatTheRendererChanged) {
  struct Case {
    const char* name;
    std::function<void(TerminalSession&)> leave;
    bool underAShell;
    int signal;  // 0: exit code 0
  };
  const std::vector<Case> cases{
      {"restore", [](TerminalSession& s) { s.restore(); }, false, 0},
      {"leaving the full screen", [](TerminalSession& s) { s.leaveFullScreen(); }, false, 0},
      {"terminate", [](TerminalSession& s) { s.terminate(SIGTERM); }, false, SIGTERM},
      {"fatal signal", [](TerminalSession&) { raise(SIGBUS); }, false, SIGBUS},
      {"std::exit", [](TerminalSession&) { std::exit(0); }, false, 0},
      {"suspend",
       [](TerminalSession& s) {
         s.suspend();
         // Back from the stop: the full screen again, then the way out.
         s.write(kFrame);
         s.restore();
       },
       true, 0},
  };
  for (const Case& c : cases) {
    const ChildRun run = runInTerminal(
        [&c] {
          auto session = startSession();
          session->setGiveBack("replaced before the end");
          session->setGiveBack(std::string(kPaletteBack));
          session->enterFullScreen();
          session->write(kFrame);
          letTheTerminalTakeIt();
          c.leave(*session);
          session.release();  // the way out under test is the only one
          _exit(0);
        },
        c.underAShell);
    SCOPED_TRACE(c.name);
    if (c.signal != 0) {
      EXPECT_EQ(run.signal, c.signal);
    } else {
      EXPECT_TRUE(run.exited && run.code == 0) << run.code << " " << run.signal;
    }
    EXPECT_TRUE(run.settingsRestored || std::string_view(c.name) == "leaving the full screen");
    EXPECT_TRUE(givenBackAfterTheLastFrame(run.output));
    EXPECT_EQ(run.output.find("replaced before the end"), std::string::npos);
    // The give-back goes out before the modes go off, the screen last.
    const std::string after = run.output.substr(run.output.rfind(kFrameStart));
    const std::size_t palette = after.find(kPaletteBack);
    EXPECT_NE(palette, std::string::npos);
    EXPECT_LT(palette, after.find("\x1b[?2004l"));
    EXPECT_LT(palette, after.find("\x1b[?1049l"));
    if (c.underAShell) {
      const std::size_t stopped = run.output.find(kStoppedGivenBack);
      ASSERT_NE(stopped, std::string::npos) << "the settings were not given back for the stop: " << run.output;
      const std::string untilStopped = run.output.substr(0, stopped);
      EXPECT_TRUE(givenBackAfterTheLastFrame(untilStopped));
      EXPECT_NE(untilStopped.find(kPaletteBack), std::string::npos);
      // Resumed: the full screen and bracketed paste again, metaSendsEscape saved anew.
      const std::string resumed = run.output.substr(stopped);
      EXPECT_NE(resumed.find("\x1b[?1049h"), std::string::npos);
      EXPECT_NE(resumed.find("\x1b[?2004h"), std::string::npos);
    }
  }
}

// What a library writes to standard error while the terminal is held is not written over the screen: it comes
// after the terminal is given back, on every way out, with the user's settings (LF as CR LF). Standard error
// that is not the terminal is not the screen's: it gets the text at once.
TEST(TerminalSessionTest, WhatLibrariesWriteToStandardErrorComesAfterTheWayOut) {
  constexpr std::string_view kSaid = "a library says so\n";
  struct Case {
    const char* name;
    std::function<void(TerminalSession&)> leave;
    bool underAShell;
    int signal;  // 0: exit code 0
  };
  const std::vector<Case> cases{
      {"restore", [](TerminalSession& s) { s.restore(); }, false, 0},
      {"terminate", [](TerminalSession& s) { s.terminate(SIGTERM); }, false, SIGTERM},
      {"fatal signal", [](TerminalSession&) { raise(SIGSEGV); }, false, SIGSEGV},
      {"std::exit", [](TerminalSession&) { std::exit(0); }, false, 0},
      {"suspend",
       [](TerminalSession& s) {
         s.suspend();
         s.restore();
       },
       true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildRun run = runInTerminal(
        [&c, kSaid] {
          dup2(STDOUT_FILENO, STDERR_FILENO);
          auto session = startSession();
          session->enterFullScreen();
          session->write(kFrame);
          if (::write(STDERR_FILENO, kSaid.data(), kSaid.size()) < 0) _exit(2);
          letTheTerminalTakeIt();
          c.leave(*session);
          session.release();
          _exit(0);
        },
        c.underAShell);
    if (c.signal != 0) {
      EXPECT_EQ(run.signal, c.signal);
    } else {
      EXPECT_TRUE(run.exited && run.code == 0) << run.code << " " << run.signal;
    }
    const std::size_t said = run.output.find("a library says so\r\n");
    ASSERT_NE(said, std::string::npos) << "not told after the way out, with the user's settings: " << run.output;
    const std::size_t left = run.output.find("\x1b[?1049l", run.output.find(kFrameStart));
    EXPECT_LT(left, said) << "told over the screen";
    if (c.underAShell) {
      EXPECT_LT(said, run.output.find(kStoppedGivenBack)) << "kept while stopped";
    }
  }

  char path[] = "/tmp/quindle-stderr-XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  const ChildRun run = runInTerminal([file, kSaid] {
    dup2(file, STDERR_FILENO);
    auto session = startSession();
    session->enterFullScreen();
    if (::write(STDERR_FILENO, kSaid.data(), kSaid.size()) < 0) _exit(2);
    struct stat now {};
    // Not diverted: the file has it at once.
    _exit(fstat(file, &now) == 0 && now.st_size == static_cast<off_t>(kSaid.size()) ? 0 : 3);
  });
  EXPECT_TRUE(run.exited && run.code == 0) << run.code << " " << run.signal;
  EXPECT_EQ(run.output.find("a library says"), std::string::npos);
  close(file);
  unlink(path);
}

TEST(TerminalSessionTest, TheGiveBackHasALimit) {
  const ChildRun run = runInTerminal([] {
    auto session = startSession();
    try {
      session->setGiveBack(std::string(TerminalSession::kGiveBackCapacity + 1, 'x'));
    } catch (const std::length_error&) {
      session->setGiveBack(std::string(TerminalSession::kGiveBackCapacity, 'y'));
      session->enterFullScreen();
      raise(SIGSEGV);
    }
    _exit(1);
  });
  EXPECT_EQ(run.signal, SIGSEGV);
  // The emergency restore has room for the longest give-back and the modes after it.
  EXPECT_NE(run.output.find(std::string(TerminalSession::kGiveBackCapacity, 'y') + "\x1b[?2004l"), std::string::npos);
  EXPECT_NE(run.output.find("\x1b[?1049l"), std::string::npos);
  EXPECT_EQ(run.output.find('x'), std::string::npos);
}

// Job control as POSIX has it: a stopped group can be continued from its session unless it is orphaned.
TEST(TerminalSessionTest, KnowsWhetherAShellCouldResumeIt) {
  struct Case {
    const char* name;
    std::function<void()> arrange;  // in a child of the test
    bool grandchild;                // asked in a child of that child, which stays in its group
    bool expected;
  };
  const std::vector<Case> cases{
      {"a session of its own", [] { setsid(); }, false, false},
      {"a group of its own in its parent's session", [] { setpgid(0, 0); }, false, true},
      {"in a group whose leader's parent is in the session", [] { setpgid(0, 0); }, true, true},
      {"in a session leader's group", [] { setsid(); }, true, false},
  };
  for (const Case& c : cases) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      c.arrange();
      if (!c.grandchild) _exit(TerminalSession::jobControl() ? 1 : 0);
      const pid_t grandchild = fork();
      if (grandchild == 0) _exit(TerminalSession::jobControl() ? 1 : 0);
      int status = 0;
      waitpid(grandchild, &status, 0);
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), c.expected ? 1 : 0) << c.name;
  }
}

}  // namespace
}  // namespace quindle::platform::terminal
