#include "platform/terminal/terminfo_keys.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace quindle::platform::terminal {

namespace {

constexpr std::size_t kMaxKeySequence = 16;
constexpr std::size_t kMaxModeString = 32;
// What the child may hand back: every capability asked for at its longest, with room to spare.
constexpr std::size_t kMaxCapabilityBytes = 4096;

struct Capability {
  const char* name;
  NamedKey key;
};
// In order of trust: where two name one sequence, the first wins (st gives Home as khome and as ka1).
constexpr std::array<Capability, 28> kKeyCapabilities{{
    {"kcuu1", NamedKey::up},
    {"kcud1", NamedKey::down},
    {"kcub1", NamedKey::left},
    {"kcuf1", NamedKey::right},
    {"khome", NamedKey::home},
    {"kend", NamedKey::end},
    {"kpp", NamedKey::pageUp},
    {"knp", NamedKey::pageDown},
    {"kich1", NamedKey::insert},
    {"kdch1", NamedKey::del},
    {"kcbt", NamedKey::backTab},
    {"kent", NamedKey::enter},
    {"kf1", NamedKey::f1},
    {"kf2", NamedKey::f2},
    {"kf3", NamedKey::f3},
    {"kf4", NamedKey::f4},
    {"kf5", NamedKey::f5},
    {"kf6", NamedKey::f6},
    {"kf7", NamedKey::f7},
    {"kf8", NamedKey::f8},
    {"kf9", NamedKey::f9},
    {"kf10", NamedKey::f10},
    {"kf11", NamedKey::f11},
    {"kf12", NamedKey::f12},
    // The keypad's corners, in the application mode smkx may switch on.
    {"ka1", NamedKey::home},
    {"ka3", NamedKey::pageUp},
    {"kc1", NamedKey::end},
    {"kc3", NamedKey::pageDown},
}};

bool isPrintable(char c) { return c >= 0x20 && c <= 0x7E; }

}  // namespace

bool isKeySequence(std::string_view sequence) {
  if (sequence.size() < 3 || sequence.size() > kMaxKeySequence) return false;
  if (sequence[0] != '\x1b' || (sequence[1] != '[' && sequence[1] != 'O')) return false;
  if (!std::all_of(sequence.begin() + 2, sequence.end(), isPrintable)) return false;
  const char final = sequence.back();
  return final >= 0x40 && final <= 0x7E;
}

bool isKeypadModeString(std::string_view string) {
  if (string.empty() || string.size() > kMaxModeString) return false;
  while (!string.empty()) {
    if (string.starts_with("\x1b=") || string.starts_with("\x1b>")) {
      string.remove_prefix(2);
      continue;
    }
    if (!string.starts_with("\x1b[?")) return false;
    std::size_t end = 3;
    while (end < string.size() && ((string[end] >= '0' && string[end] <= '9') || string[end] == ';')) ++end;
    if (end == 3 || end == string.size() || (string[end] != 'h' && string[end] != 'l')) return false;
    string.remove_prefix(end + 1);
  }
  return true;
}

TerminfoKeys checkTerminfoKeys(const std::vector<std::pair<std::string, std::string>>& capabilities) {
  TerminfoKeys result;
  auto value = [&capabilities](std::string_view name) -> std::string_view {
    for (const auto& [capability, string] : capabilities) {
      if (capability == name) return string;
    }
    return {};
  };
  for (const Capability& capability : kKeyCapabilities) {
    const std::string_view sequence = value(capability.name);
    if (!isKeySequence(sequence)) continue;
    const bool taken = std::any_of(result.keys.begin(), result.keys.end(),
                                   [sequence](const LearnedKey& key) { return key.sequence == sequence; });
    if (!taken) result.keys.push_back({std::string(sequence), capability.key});
  }
  // Both or neither: a mode switched on must be switched off again on the way out.
  const std::string_view on = value("smkx");
  const std::string_view off = value("rmkx");
  if (isKeypadModeString(on) && isKeypadModeString(off)) {
    result.keypadOn = on;
    result.keypadOff = off;
  }
  return result;
}

namespace {

// The capabilities as "name\0value\0" pairs, read through libtinfo.
std::string capabilitiesOf(const char* term) {
  int error = 0;
  // The descriptor is only asked for the window size; errors are reported in `error`, never printed.
  if (setupterm(term, STDOUT_FILENO, &error) != 0) return {};  // 0 is OK, -1 ERR
  std::string out;
  auto take = [&out](const char* name) {
    const char* string = tigetstr(name);
    if (string == nullptr || string == reinterpret_cast<const char*>(-1)) return;
    const std::string_view value(string);
    if (value.find('\0') != std::string_view::npos || value.size() > kMaxModeString) return;
    (out += name) += '\0';
    (out += value) += '\0';
  };
  for (const Capability& capability : kKeyCapabilities) take(capability.name);
  take("smkx");
  take("rmkx");
  del_curterm(cur_term);
  cur_term = nullptr;
  return out;
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

TerminfoKeys readTerminfoKeys(const char* term) { return TerminfoRead(term).take(); }

TerminfoRead::TerminfoRead(const char* term) {
  if (term == nullptr || *term == '\0') return;
  // libtinfo ends the process when an allocation fails while it reads an entry: it reads in a child of its own,
  // which hands back what it found. A child that fails leaves the program with its built-in keys.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) dup2(quiet, STDERR_FILENO);
    writeAll(fds[1], capabilitiesOf(term));
    _exit(0);
  }
  close(fds[1]);
  if (child < 0) {
    close(fds[0]);
    return;
  }
  child_ = child;
  pipe_ = fds[0];
}

TerminfoRead::~TerminfoRead() { release(); }

TerminfoRead::TerminfoRead(TerminfoRead&& other) noexcept
    : child_(std::exchange(other.child_, -1)), pipe_(std::exchange(other.pipe_, -1)) {}

TerminfoRead& TerminfoRead::operator=(TerminfoRead&& other) noexcept {
  if (this != &other) {
    release();
    child_ = std::exchange(other.child_, -1);
    pipe_ = std::exchange(other.pipe_, -1);
  }
  return *this;
}

void TerminfoRead::release() {
  if (pipe_ >= 0) close(pipe_);
  pipe_ = -1;
  // The child's write fails once the pipe is closed, and it ends; it is reaped so that no zombie is left.
  if (child_ > 0) {
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  child_ = -1;
}

TerminfoKeys TerminfoRead::take() {
  if (child_ <= 0) return {};
  std::string found;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipe_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || found.size() > kMaxCapabilityBytes) break;
    found.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_);
  pipe_ = -1;
  int status = 0;
  pid_t reaped = -1;
  while ((reaped = waitpid(child_, &status, 0)) < 0 && errno == EINTR) {
  }
  child_ = -1;
  if (reaped < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) found.clear();
  std::vector<std::pair<std::string, std::string>> capabilities;
  for (std::size_t at = 0; at < found.size();) {
    const std::size_t nameEnd = found.find('\0', at);
    const std::size_t valueEnd = nameEnd == std::string::npos ? nameEnd : found.find('\0', nameEnd + 1);
    if (valueEnd == std::string::npos) break;
    capabilities.emplace_back(found.substr(at, nameEnd - at), found.substr(nameEnd + 1, valueEnd - nameEnd - 1));
    at = valueEnd + 1;
  }
  return checkTerminfoKeys(capabilities);
}

}  // namespace quindle::platform::terminal
