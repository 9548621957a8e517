// Input as users give it, measured from outside in a raw pseudo-terminal: a megabyte pasted into the menu (time
// until the key after it is answered, processor time, read calls) and menu moves taken key by key (processor time
// per key), each beside a plain program doing the least that job needs: a raw-mode reader with large reads, and
// an echo program that answers every key. Figures and their ratios; not part of the tests. `--quick` takes one run
// of fewer keys; the bench exits 1 when the program did not answer what it was sent.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPasteBytes = 1 << 20;
int gKeys = 400;
int gRuns = 3;
bool gUnanswered = false;  // something sent brought no answer: the figures measure nothing
const std::string kAltX = "\x1bx";

struct Child {
  pid_t pid = -1;
  int master = -1;
  std::string output;
};

// Processor time of a process so far, in microseconds (the scheduler's own count, finer than clock ticks).
double cpuUs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns / 1000.0;
}

long readCalls(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long value = 0;
  while (in >> key >> value) {
    if (key == "syscr:") return value;
  }
  return -1;
}

Child spawn(const std::function<void()>& body) {
  Child c;
  winsize size{25, 80, 0, 0};
  int slave = -1;
  if (openpty(&c.master, &slave, nullptr, nullptr, &size) != 0) std::exit(1);
  c.pid = fork();
  if (c.pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(slave);
    close(c.master);
    body();
    _exit(127);
  }
  close(slave);
  fcntl(c.master, F_SETFL, fcntl(c.master, F_GETFL) | O_NONBLOCK);
  return c;
}

bool readSome(Child& c, int timeoutMs) {
  pollfd fd{c.master, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0) return false;
  char buffer[65536];
  bool any = false;
  for (ssize_t n; (n = read(c.master, buffer, sizeof buffer)) > 0;) {
    c.output.append(buffer, static_cast<std::size_t>(n));
    any = true;
  }
  return any;
}

bool waitForText(Child& c, const std::string& text, std::size_t from, int timeoutMs = 10000) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (c.output.find(text, from) == std::string::npos) {
    if (Clock::now() > deadline) return false;
    readSome(c, 5);
  }
  return true;
}

// Writes everything, reading the output meanwhile so that neither side stalls.
void send(Child& c, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = write(c.master, bytes.data() + at, bytes.size() - at);
    if (n > 0) {
      at += static_cast<std::size_t>(n);
    } else {
      pollfd fd{c.master, POLLIN | POLLOUT, 0};
      poll(&fd, 1, 1);
      if (fd.revents & POLLIN) readSome(c, 0);
    }
  }
}

void settle(Child& c, int quietMs) {
  while (readSome(c, quietMs)) {
  }
}

void finish(Child& c) {
  kill(c.pid, SIGKILL);
  waitpid(c.pid, nullptr, 0);
  close(c.master);
}

void makeRaw(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
}

std::string paste() {
  const std::string alphabet = "the quick brown fox jumps over the lazy dog 0123456789 ";
  std::string text = "\x1b[200~";
  for (std::size_t i = 0; text.size() < kPasteBytes; ++i)
    text.push_back(i % 64 == 63 ? '\r' : alphabet[i % alphabet.size()]);
  return text + "\x1b[201~";
}

Child startQuindle(const std::filesystem::path& directory) {
  Child c = spawn([&] {
    if (chdir(directory.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    unsetenv("COLORTERM");
    // Another build (an older one, to compare) where QUINDLE_BENCH_BINARY names it.
    const char* other = std::getenv("QUINDLE_BENCH_BINARY");
    const char* binary = other != nullptr ? other : QUINDLE_BINARY;
    execl(binary, binary, "--no-sound", static_cast<char*>(nullptr));
  });
  if (!waitForText(c, "Lottery", 0)) {
    std::fprintf(stderr, "input_bench: no title\n");
    gUnanswered = true;
  }
  settle(c, 200);
  send(c, " ");
  if (!waitForText(c, "Show version", 0)) {
    std::fprintf(stderr, "input_bench: no menu\n");
    gUnanswered = true;
  }
  settle(c, 200);
  return c;
}

struct Figures {
  double ms = 0;
  double cpuMs = 0;
  long reads = 0;
};

// A megabyte pasted (or nothing), then Alt-X: done when the exit prompt shows.
Figures pasteIntoQuindle(const std::filesystem::path& directory, bool pasting = true) {
  Child c = startQuindle(directory);
  const std::string text = (pasting ? paste() : "") + kAltX;
  const std::size_t from = c.output.size();
  const double cpu0 = cpuUs(c.pid);
  const long reads0 = readCalls(c.pid);
  const auto t0 = Clock::now();
  send(c, text);
  if (!waitForText(c, "Exit Quindle", from, 60000)) {
    std::fprintf(stderr, "input_bench: no exit prompt after the paste\n");
    gUnanswered = true;
  }
  Figures f{std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), (cpuUs(c.pid) - cpu0) / 1000.0,
            readCalls(c.pid) - reads0};
  finish(c);
  return f;
}

// The plain reader: raw mode, 64 KiB reads, done at the Alt-X after the paste's end.
Figures pasteIntoPlainReader() {
  Child c = spawn([] {
    makeRaw(0);
    if (write(1, "ready", 5) < 0) _exit(1);
    std::vector<char> buffer(65536);
    std::string tail;
    for (;;) {
      const ssize_t n = read(0, buffer.data(), buffer.size());
      if (n <= 0) _exit(1);
      tail.append(buffer.data(), static_cast<std::size_t>(n));
      if (tail.size() > 16) tail.erase(0, tail.size() - 16);
      if (tail.find("\x1b[201~\x1bx") != std::string::npos) break;
    }
    if (write(1, "done", 4) < 0) _exit(1);
    pause();
  });
  waitForText(c, "ready", 0);
  const std::string text = paste() + kAltX;
  const double cpu0 = cpuUs(c.pid);
  const long reads0 = readCalls(c.pid);
  const auto t0 = Clock::now();
  send(c, text);
  waitForText(c, "done", 0, 60000);
  Figures f{std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), (cpuUs(c.pid) - cpu0) / 1000.0,
            readCalls(c.pid) - reads0};
  finish(c);
  return f;
}

// Processor time per key, keys sent one at a time, each answered before the next (its update is whole once nothing
// more comes for a few milliseconds: a short frame goes out bare, without a synchronized-output end to wait for);
// and the bytes each answer took.
struct PerKey {
  double cpuUs = 0;
  std::size_t bytes = 0;
};

PerKey takeKeysInTurn(Child& c) {
  const double cpu0 = cpuUs(c.pid);
  const std::size_t bytes0 = c.output.size();
  constexpr int kUpdateQuietMs = 3;
  for (int i = 0; i < gKeys; ++i) {
    const std::size_t before = c.output.size();
    send(c, i % 2 == 0 ? "\x1b[C" : "\x1b[D");
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (c.output.size() == before && Clock::now() < deadline) readSome(c, 5);
    if (c.output.size() == before) {
      std::fprintf(stderr, "input_bench: key %d brought no answer\n", i);
      gUnanswered = true;
      break;
    }
    settle(c, kUpdateQuietMs);
  }
  return {(cpuUs(c.pid) - cpu0) / gKeys, (c.output.size() - bytes0) / gKeys};
}

PerKey menuMoves(const std::filesystem::path& directory) {
  Child c = startQuindle(directory);
  const PerKey perKey = takeKeysInTurn(c);
  finish(c);
  return perKey;
}

// The echo program: raw mode, and for each key read an answer of as many bytes as ours.
double echoCpuUs(std::size_t answerBytes) {
  const std::string answer(std::max<std::size_t>(answerBytes, 1), 'x');
  Child c = spawn([&answer] {
    makeRaw(0);
    if (write(1, "ready", 5) < 0) _exit(1);
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(0, buffer, sizeof buffer);
      if (n <= 0) _exit(1);
      if (write(1, answer.data(), answer.size()) < 0) _exit(1);
    }
  });
  waitForText(c, "ready", 0);
  const PerKey perKey = takeKeysInTurn(c);
  finish(c);
  return perKey.cpuUs;
}

template <typename T>
T median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

// Both parts by default; "paste" or "keys" runs one (for a profiler); --quick one run of fewer keys.
int main(int argc, char** argv) {
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--quick") {
      gRuns = 1;
      gKeys = 100;
    } else if (argument == "paste" || argument == "keys") {
      only = argument;
    } else {
      std::fprintf(stderr, "usage: %s [--quick] [paste|keys]\n", argv[0]);
      return 2;
    }
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "quindle-input-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path directory = pattern;

  std::vector<double> ms, cpu, plainMs, plainCpu;
  std::vector<long> reads, plainReads;
  for (int run = 0; run < gRuns && only != "keys"; ++run) {
    const Figures ours = pasteIntoQuindle(directory);
    const Figures plain = pasteIntoPlainReader();
    ms.push_back(ours.ms);
    cpu.push_back(ours.cpuMs);
    reads.push_back(ours.reads);
    plainMs.push_back(plain.ms);
    plainCpu.push_back(plain.cpuMs);
    plainReads.push_back(plain.reads);
  }
  if (only != "keys") std::printf("1 MiB bracketed paste into the menu, then Alt-X (median of %d runs)\n", gRuns);
  if (only != "keys") {
    std::printf("  %-14s %9s %9s %7s\n", "", "time ms", "cpu ms", "reads");
    std::printf("  %-14s %9.1f %9.1f %7ld\n", "quindle", median(ms), median(cpu), median(reads));
    std::printf("  %-14s %9.1f %9.1f %7ld\n", "plain reader", median(plainMs), median(plainCpu), median(plainReads));
    std::printf("  %-14s %9.2f %9.2f\n", "ratio", median(ms) / median(plainMs), median(cpu) / median(plainCpu));
    std::vector<double> alone;
    for (int run = 0; run < gRuns; ++run) alone.push_back(pasteIntoQuindle(directory, false).ms);
    std::printf("  (Alt-X alone until the exit prompt shows: %.1f ms)\n", median(alone));
  }
  if (only == "paste") return gUnanswered ? 1 : 0;

  std::vector<double> keys, echo;
  std::vector<std::size_t> bytes;
  for (int run = 0; run < gRuns; ++run) {
    const PerKey ours = menuMoves(directory);
    keys.push_back(ours.cpuUs);
    bytes.push_back(ours.bytes);
    echo.push_back(echoCpuUs(ours.bytes));
  }
  std::printf("menu moves, %d keys one at a time (median of %d runs)\n", gKeys, gRuns);
  std::printf(
      "  quindle %.1f us of processor time per key (%zu bytes answered), echo program answering as many "
      "bytes %.1f us: ratio %.2f\n",
      median(keys), median(bytes), median(echo), median(keys) / median(echo));
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  return gUnanswered ? 1 : 0;
}
