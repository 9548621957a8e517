// The speaker's timing on the real clock: 1,000 notes of 12 ms through each output take 12,000 ms. Prints the
// drift from that, the latest wake-up and the processor time used while the notes play (the audio thread's
// included), for the null output, the WAV recording and the sound card where one opens. `speaker_bench --quick`
// plays 100 notes. Exits 1 when the recording cannot be made or holds less sound than was played.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/audio/alsa_output.h"
#include "platform/audio/monotonic_clock.h"
#include "platform/audio/null_output.h"
#include "platform/audio/tee_output.h"
#include "platform/audio/wav_output.h"

namespace {

using namespace quindle::platform;

constexpr int kNotes = 1000;
constexpr int kQuickNotes = 100;
constexpr std::uint64_t kFramesPerNote = 576;  // 12 ms at 48 kHz
constexpr std::uintmax_t kWavHeaderBytes = 44;
constexpr std::uint64_t kNoteUs = 12'000;
// A phrase of the title tune's kind: tones of the middle octaves, a rest in every four.
constexpr std::uint16_t kPhrase[] = {523, 659, 784, 0, 698, 587, 494, 0, 440, 523, 659, 0, 1047, 988, 880, 0};

// Waits chained from absolute deadlines, as the machine's clock keeps them.
class RealClock {
 public:
  RealClock() : startUs_(audio::monotonicUs()), deadlineUs_(startUs_) {}
  std::uint64_t startUs() const { return startUs_; }
  // Returns how late it woke, in microseconds.
  std::uint64_t deadlineUs() const { return deadlineUs_; }
  std::uint64_t wait(std::uint64_t us) {
    deadlineUs_ += us;
    const timespec deadline{static_cast<time_t>(deadlineUs_ / 1'000'000),
                            static_cast<long>(deadlineUs_ % 1'000'000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
    }
    return audio::monotonicUs() - deadlineUs_;
  }

 private:
  std::uint64_t startUs_;
  std::uint64_t deadlineUs_;
};

double cpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void play(const char* name, SpeakerOutput& output, int notes) {
  const double cpuBefore = cpuMs();
  RealClock clock;
  std::uint64_t latestUs = 0;
  // Each change stamped at the deadline of the wait before it, as the machine core stamps the speaker.
  for (int i = 0; i < notes; ++i) {
    output.change(kPhrase[i % std::size(kPhrase)], clock.deadlineUs());
    latestUs = std::max(latestUs, clock.wait(kNoteUs));
  }
  output.change(0, clock.deadlineUs());
  const std::uint64_t endUs = audio::monotonicUs();
  const double cpu = cpuMs() - cpuBefore;
  const double wallMs = static_cast<double>(endUs - clock.startUs()) / 1e3;
  const double expectedMs = static_cast<double>(notes) * kNoteUs / 1e3;
  std::printf(
      "%-12s %9.3f ms for %d notes (%.0f expected): drift %+.3f ms, latest wake-up %.3f ms, "
      "processor %.1f ms = %.3f %% of one core\n",
      name, wallMs, notes, expectedMs, wallMs - expectedMs, static_cast<double>(latestUs) / 1e3, cpu,
      100.0 * cpu / wallMs);
}

}  // namespace

int main(int argc, char** argv) {
  int notes = kNotes;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      notes = kQuickNotes;
    } else {
      std::fprintf(stderr, "usage: %s [--quick]\n", argv[0]);
      return 2;
    }
  }
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  int status = 0;

  audio::NullOutput null;
  play("null", null, notes);

  const auto path =
      std::filesystem::temp_directory_path() / ("quindle-speaker-bench-" + std::to_string(getpid()) + ".wav");
  {
    auto created = audio::WavOutput::create(path.string());
    if (!created.output) {
      std::fprintf(stderr, "speaker_bench: the WAV recording cannot be written: %s\n", created.error.c_str());
      status = 1;
    } else {
      play("wav", *created.output, notes);
      const std::string problem = created.output->finish();
      std::error_code noSize;
      const std::uintmax_t bytes = std::filesystem::file_size(path, noSize);
      const std::uintmax_t frames = noSize || bytes < kWavHeaderBytes ? 0 : (bytes - kWavHeaderBytes) / 2;
      const std::uintmax_t played = static_cast<std::uintmax_t>(notes) * kFramesPerNote;
      std::printf("             %s: %ju frames of sound and its tail (%d x %ju = %ju)%s%s\n", path.c_str(), frames,
                  notes, static_cast<std::uintmax_t>(kFramesPerNote), played, problem.empty() ? "" : ": ",
                  problem.c_str());
      if (!problem.empty() || frames < played) {
        std::fprintf(stderr, "speaker_bench: the recording is short of what was played\n");
        status = 1;
      }
    }
  }
  std::filesystem::remove(path);

  // The sound card; then ALSA's null device, which shows what the audio thread itself costs where no card is.
  for (const char* device : {"default", "null"}) {
    audio::AlsaOutput card(audio::AlsaOutput::Options{.device = device, .quietStartMs = 0});
    for (int i = 0; i < 500 && card.status() == audio::AlsaOutput::Status::opening; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string name = std::string("alsa ") + device;
    if (card.status() == audio::AlsaOutput::Status::open) {
      play(name.c_str(), card, notes);
    } else {
      std::printf("%-12s does not open here: not measured\n", name.c_str());
    }
  }
  return status;
}
