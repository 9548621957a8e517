// Virtual-time waits against terminal waits: 1,000 waits of 12 ms with a key test and a speaker change after each
// (as the title tune does them), on the virtual machine and on the terminal backend in a pseudo-terminal of its
// own. Prints how long they took, the drift, the lateness of the wake-ups, the speaker stamps' spacing and the
// processor time the waiting used. `wait_bench --tune` runs the title tune's 9,840 waits instead, `--quick` 100.
// Exits 1 when the virtual machine's waits are not exact or the pseudo-terminal cannot be had.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine_core.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/virtual/virtual_machine.h"

namespace {

using namespace quindle;

constexpr std::uint16_t kWaitMs = 12;
constexpr int kWaits = 1000;
constexpr int kTuneWaits = 9840;
constexpr int kQuickWaits = 100;

// Keeps the stamps the core gives the speaker.
class Stamps final : public platform::SpeakerOutput {
 public:
  void change(std::uint16_t, std::uint64_t atUs) override { stamps.push_back(atUs); }
  std::vector<std::uint64_t> stamps;
};

struct Result {
  double elapsedMs = 0;
  double worstLateMs = 0;
  double meanLateMs = 0;
  int stampsOnTime = 0;  // changes stamped exactly one wait after the one before
  double processorMs = 0;
};

int stampsOnTime(const std::vector<std::uint64_t>& stamps) {
  int onTime = 0;
  for (std::size_t i = 1; i < stamps.size(); ++i) {
    if (stamps[i] - stamps[i - 1] == kWaitMs * 1000U) ++onTime;
  }
  return onTime;
}

double processorMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

Result run(platform::Backend& backend, const std::vector<std::uint64_t>& stamps, int waits) {
  platform::MachineCore core(backend);
  platform::Machine& m = core.machine();
  Result result;
  const double processorBefore = processorMs();
  const std::uint64_t start = backend.nowUs();
  double lateSum = 0;
  for (int i = 0; i < waits; ++i) {
    m.speaker.tone(static_cast<std::uint16_t>(400 + i % 400));
    m.clock.waitMs(kWaitMs);
    const double late =
        static_cast<double>(backend.nowUs() - start - static_cast<std::uint64_t>(i + 1) * kWaitMs * 1000) / 1000.0;
    result.worstLateMs = std::max(result.worstLateMs, late);
    lateSum += late;
    m.input.keyWaiting();
  }
  m.speaker.off();
  result.elapsedMs = static_cast<double>(backend.nowUs() - start) / 1000.0;
  result.meanLateMs = lateSum / waits;
  result.processorMs = processorMs() - processorBefore;
  result.stampsOnTime = stampsOnTime(stamps);
  return result;
}

void print(const char* name, const Result& r, int waits) {
  const double expected = static_cast<double>(waits) * kWaitMs;
  std::printf(
      "%-10s %d waits of %u ms: %10.3f ms (drift %+7.3f ms), wake-ups late by %.3f ms on average and %.3f ms "
      "at worst, %d of %d speaker changes 12 ms apart, %.1f ms of processor time\n",
      name, waits, kWaitMs, r.elapsedMs, r.elapsedMs - expected, r.meanLateMs, r.worstLateMs, r.stampsOnTime, waits,
      r.processorMs);
}

}  // namespace

int main(int argc, char** argv) {
  int waits = kWaits;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tune") == 0) {
      waits = kTuneWaits;
    } else if (std::strcmp(argv[i], "--quick") == 0) {
      waits = kQuickWaits;
    } else {
      std::fprintf(stderr, "usage: %s [--tune | --quick]\n", argv[0]);
      return 2;
    }
  }

  {
    platform::virtual_machine::VirtualBackend backend;
    std::vector<std::uint64_t> stamps;
    Result result = run(backend, stamps, waits);
    // The virtual speaker keeps its changes in milliseconds.
    for (const auto& change : backend.speakerLog().changes()) stamps.push_back(change.atMs * 1000);
    result.stampsOnTime = stampsOnTime(stamps);
    print("virtual", result, waits);
    // Virtual time passes exactly as asked: anything else is a fault of the core's clock, not a slow machine.
    if (result.elapsedMs != static_cast<double>(waits) * kWaitMs || result.stampsOnTime != waits) {
      std::fprintf(stderr, "wait_bench: the virtual waits are not exact\n");
      return 1;
    }
  }

  // The terminal backend on a pseudo-terminal of the bench's own, so that it runs without a terminal too.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("wait_bench: pseudo-terminal");
    return 1;
  }
  winsize size{25, 80, 0, 0};
  ioctl(master, TIOCSWINSZ, &size);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) {
    std::perror("wait_bench: pseudo-terminal");
    return 1;
  }
  {
    auto stamps = std::make_unique<Stamps>();
    Stamps& kept = *stamps;
    auto started = platform::terminal::TerminalSession::start(slave, slave);
    if (!started.session) {
      std::fprintf(stderr, "wait_bench: %s\n", started.error.c_str());
      return 1;
    }
    platform::terminal::TerminalBackend backend(std::move(started.session), slave,
                                                {.probe = false, .terminfo = {}, .speaker = std::move(stamps)});
    const Result result = run(backend, kept.stamps, waits);
    print("terminal", result, waits);
  }
  close(slave);
  close(master);
  return 0;
}
