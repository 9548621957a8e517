// The speaker's timing on the real clock: 1,000 notes of 12 ms through each output take 12,000 ms. Prints the
// drift from that, the latest wake-up and the processor time used while the notes play (the audio thread's
// included), for the silent speaker, the audio thread recording a WAV file and the sound card where one opens.
// First, through ALSA's file device, how long after its stamp each note reaches ALSA, and the drift.
// `speaker_bench --quick` plays 100 notes. Exits 1 when the recording cannot be made or holds less sound than was
// played.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/audio_thread.h"
#include "platform/audio/monotonic_clock.h"
#include "platform/audio/wav_recording.h"
#include "platform/terminal/silent_speaker.h"
#include "tests/support/growth_log.h"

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

using quindle::test_support::GrowthLog;

// The frames where a tone rises after a rest: 5 ms below an eighth of the peak, then above half of it.
std::vector<std::size_t> onsetsAfterRests(const std::vector<std::int16_t>& samples) {
  int peak = 1;
  for (const std::int16_t x : samples) peak = std::max(peak, std::abs(static_cast<int>(x)));
  std::vector<std::size_t> onsets;
  std::size_t quiet = 0;
  bool afterRest = false;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int x = std::abs(static_cast<int>(samples[i]));
    quiet = x * 8 < peak ? quiet + 1 : 0;
    if (quiet >= static_cast<std::size_t>(audio::kSampleRate / 200)) afterRest = true;
    if (afterRest && x * 2 >= peak) {
      onsets.push_back(i);
      afterRest = false;
    }
  }
  return onsets;
}

// The tune from the thread's first tone on, as the program plays it, through ALSA's file device: how long after
// its stamp each note after a rest reached ALSA (the file, which the device writes a period or so behind), from
// the first note, whose card the thread opens then, to the last; the drift is the slope over the run. busyThreads
// spin meanwhile, to see the clock under load.
void latency(const std::filesystem::path& raw, int busyThreads, int notes) {
  std::atomic<bool> busy{true};
  std::vector<std::thread> load;
  for (int i = 0; i < busyThreads; ++i) {
    load.emplace_back([&busy] {
      for (volatile std::uint64_t n = 0; busy.load(std::memory_order_relaxed);) n = n + 1;
    });
  }
  std::vector<std::uint64_t> stamps;
  {
    GrowthLog growth(raw);
    {
      audio::AudioThread card(
          audio::AudioThread::Options{.device = "file:'" + raw.string() + "',raw", .recording = {}});
      RealClock clock;
      for (int i = 0; i < notes; ++i) {
        const std::uint16_t hertz = kPhrase[i % std::size(kPhrase)];
        card.change(hertz, clock.deadlineUs());
        if (i % 4 == 0) stamps.push_back(clock.deadlineUs());
        clock.wait(kNoteUs);
      }
      card.change(0, clock.deadlineUs());
      card.finish();
    }
    growth.stop();
    busy.store(false);
    for (std::thread& t : load) t.join();
    std::vector<std::int16_t> samples(std::filesystem::file_size(raw) / 2);
    if (FILE* f = std::fopen(raw.c_str(), "rb")) {
      samples.resize(std::fread(samples.data(), 2, samples.size(), f));
      std::fclose(f);
    }
    const std::vector<std::size_t> onsets = onsetsAfterRests(samples);
    std::vector<double> ms;
    for (std::size_t i = 0; i < onsets.size() && i < stamps.size(); ++i) {
      ms.push_back(static_cast<double>(growth.reachedUs(onsets[i])) / 1e3 - static_cast<double>(stamps[i]) / 1e3 -
                   audio::SquareWave::kRampFrames / 2.0 * 1e3 / audio::kSampleRate);
    }
    if (ms.size() < 10) {
      std::printf("alsa file    %zu notes after rests found of %zu: not measured\n", onsets.size(), stamps.size());
      return;
    }
    std::vector<double> sorted(ms.begin() + 1, ms.end());
    std::sort(sorted.begin(), sorted.end());
    // Least squares over the run: the slope of the latency against the stamps.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < ms.size(); ++i) {
      const double x = static_cast<double>(stamps[i] - stamps[0]) / 1e3;
      sx += x, sy += ms[i], sxx += x * x, sxy += x * ms[i];
    }
    const double n = static_cast<double>(ms.size());
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    std::printf(
        "alsa file    %d busy threads: %zu notes after rests of %zu; reached ALSA after their stamps: first %.1f ms, "
        "then min %.1f, median %.1f, 99th %.1f, max %.1f ms; drift %+.0f ppm\n",
        busyThreads, ms.size(), stamps.size(), ms[0], sorted.front(), sorted[sorted.size() / 2],
        sorted[sorted.size() * 99 / 100], sorted.back(), slope * 1e6);
  }
}

}  // namespace

int main(int argc, char** argv) {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  int busyThreads = 0;
  int notes = kNotes;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      notes = kQuickNotes;
    } else if (std::sscanf(argv[i], "--busy=%d", &busyThreads) != 1) {
      std::fprintf(stderr, "usage: speaker_bench [--quick] [--busy=THREADS]\n");
      return 2;
    }
  }
  int status = 0;

  // First, before the bench has loaded libasound: the first note pays for the library and the card, as in the
  // program.
  const auto raw =
      std::filesystem::temp_directory_path() / ("quindle-speaker-bench-" + std::to_string(getpid()) + ".raw");
  latency(raw, 0, notes);
  if (busyThreads > 0) latency(raw, busyThreads, notes);
  std::filesystem::remove(raw);

  terminal::SilentSpeaker silent;
  play("silent", silent, notes);

  const auto path =
      std::filesystem::temp_directory_path() / ("quindle-speaker-bench-" + std::to_string(getpid()) + ".wav");
  {
    auto created = audio::WavRecording::create(path.string());
    if (!created.recording) {
      std::fprintf(stderr, "speaker_bench: the WAV recording cannot be written: %s\n", created.error.c_str());
      status = 1;
    } else {
      audio::AudioThread recorder(
          audio::AudioThread::Options{.soundCard = false, .recording = std::move(created.recording)});
      play("wav", recorder, notes);
      const std::string problem = recorder.finish();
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
    audio::AudioThread card(audio::AudioThread::Options{.device = device, .recording = {}});
    card.change(0, audio::monotonicUs());
    // The thread starts with the first tone: a silent one opens the card before the notes are timed.
    card.change(30000, audio::monotonicUs());
    card.change(0, audio::monotonicUs());
    for (int i = 0; i < 500 && card.status() == audio::AudioThread::Status::opening; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string name = std::string("alsa ") + device;
    if (card.status() == audio::AudioThread::Status::open) {
      play(name.c_str(), card, notes);
    } else {
      std::printf("%-12s does not open here: not measured\n", name.c_str());
    }
  }
  return status;
}
