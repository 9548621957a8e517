/*
 * Forks a child with its three standard streams on pipes, feeds it the input and gathers both
 * outputs under one deadline. The launch plan is built before the fork, so the child only moves
 * descriptors and calls execChild. The parent closes the child's ends, then polls until both
 * output pipes have ended, and last waits for the process itself with whatever time is left.
 * Passing the deadline in either phase kills the child and sets timedOut.
 */
#include "tests/e2e/pipe_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace quindle::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Owns both descriptors; -1 marks a closed end, so closeEnd may be called again without harm and
// the destructor closes only what is left, also when a later step throws.
struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() {
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  ~Pipe() { closeBoth(); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void closeEnd(int which) {
    if (ends[which] >= 0) close(ends[which]);
    ends[which] = -1;
  }
  void closeBoth() {
    closeEnd(0);
    closeEnd(1);
  }
};

}  // namespace

PipeResult runWithPipes(const LaunchOptions& options, const std::string& input, milliseconds timeout) {
  const ChildPlan plan(options);

  Pipe in;
  Pipe out;
  Pipe err;
  const pid_t child = fork();
  if (child < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (child == 0) {
    // A new session has no controlling terminal, so not even /dev/tty leads to one.
    setsid();
    // The copies made by dup2 do not carry O_CLOEXEC, so they survive the exec while the original
    // pipe ends disappear with it.
    dup2(in.ends[0], STDIN_FILENO);
    dup2(out.ends[1], STDOUT_FILENO);
    dup2(err.ends[1], STDERR_FILENO);
    execChild(plan);
  }
  // A write end kept open here would stop read from ever reporting end of file on the outputs.
  in.closeEnd(0);
  out.closeEnd(1);
  err.closeEnd(1);
  // A blocking write of a large input could hang while the child is itself stuck on a full output
  // pipe.
  fcntl(in.ends[1], F_SETFL, O_NONBLOCK);

  PipeResult result;
  std::string_view pending = input;
  if (pending.empty()) in.closeEnd(1);
  const auto deadline = Clock::now() + timeout;
  // SIGPIPE from a program that does not read its input must not end the test.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  while (out.ends[0] >= 0 || err.ends[0] >= 0) {
    // The first two entries match i = 0 and 1 below. Poll skips a descriptor of -1 and leaves its
    // revents 0.
    std::array<pollfd, 3> fds{{{out.ends[0], POLLIN, 0}, {err.ends[0], POLLIN, 0}, {in.ends[1], POLLOUT, 0}}};
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      result.timedOut = true;
      ::kill(child, SIGKILL);
      break;
    }
    if (poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left, 50))) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        (i == 0 ? out : err).closeEnd(0);
      }
    }
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t n = write(in.ends[1], pending.data(), pending.size());
      if (n > 0) pending.remove_prefix(static_cast<std::size_t>(n));
      if (n < 0 || pending.empty()) in.closeEnd(1);
    }
  }
  sigaction(SIGPIPE, &previous, nullptr);
  in.closeEnd(1);
  // The streams may close before the program ends: the timeout holds for the end too.
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(child, &status, WNOHANG);
    if (r == child || (r < 0 && errno != EINTR)) break;
    if (r == 0 && Clock::now() >= deadline) {
      result.timedOut = true;
      ::kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    if (r == 0) poll(nullptr, 0, 5);
  }
  result.status = ExitStatus::of(status);
  return result;
}

}  // namespace quindle::e2e
