#include "platform/audio/alsa_output.h"

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/audio/alsa_library.h"
#include "platform/audio/change_queue.h"
#include "platform/audio/frame_clock.h"
#include "platform/audio/monotonic_clock.h"
#include "platform/audio/square_wave.h"

namespace quindle::platform::audio {

namespace {

// A card that has not let the thread go by then is left to it: the program's end never hangs on a sound card.
constexpr auto kJoinWait = std::chrono::seconds(1);

#if QUINDLE_HAVE_ALSA
constexpr bool kBuiltWithAlsa = true;
#else
constexpr bool kBuiltWithAlsa = false;
#endif

}  // namespace

struct AlsaOutput::Shared {
  explicit Shared(Options o) : options(std::move(o)) {}

  // The thread sleeps on this counter when silent; every change and the stop move it.
  void wakeThread() {
    wake.fetch_add(1);
    wake.notify_one();
  }

  const Options options;
  ChangeQueue queue;
  std::atomic<std::uint32_t> wake{0};
  std::atomic<bool> sleeping{false};
  std::atomic<bool> stop{false};
  std::atomic<Status> status{Status::opening};
  std::atomic<std::uint64_t> played{0};
  std::atomic<bool> streaming{false};

  std::mutex mutex;
  std::condition_variable ended;
  bool finished = false;
};

namespace {

#if QUINDLE_HAVE_ALSA

// A 20 ms buffer in four periods: the card is written every 5 ms, well inside the latency.
constexpr unsigned kBufferUs = 20'000;
// At most this long in one wait for the card, so that a stop is seen.
constexpr int kCardWaitMs = 100;
constexpr std::uint64_t kLongestSleepUs = 50'000;
// After a stop, the queue and the last ramp play out within this many frames, or are cut.
constexpr std::int64_t kMostDrainFrames = kSampleRate / 4;

// ALSA prints its errors on standard error unless told otherwise, over the program's screen.
void quietErrors(const char*, int, const char*, int, const char*, ...) {}

class Player {
 public:
  Player(const AlsaLibrary& alsa, snd_pcm_t* pcm, std::int64_t buffer, std::int64_t period)
      : alsa_(alsa),
        pcm_(pcm),
        period_(period),
        bufferUs_(static_cast<double>(buffer) * 1e6 / kSampleRate),
        clock_(static_cast<std::uint64_t>(period), static_cast<std::uint64_t>(buffer)),
        block_(static_cast<std::size_t>(period)) {}

  // Until the stop; false when the card fails for good.
  bool run(AlsaOutput::Shared& s) {
    const std::int64_t idleFrames = static_cast<std::int64_t>(s.options.idleAfterMs) * kSampleRate / 1000;
    std::int64_t silentFrames = 0;
    while (!s.stop.load()) {
      if (!streaming_) {
        if (s.queue.empty()) {
          sleep(s);
          continue;
        }
        if (!startStream(s)) return false;
        silentFrames = 0;
      }
      paceUntil(clock_.heardAtUs(written_ + period_) - bufferUs_, s);
      fillBlock(s);
      if (!writeBlock(s)) return false;
      silentFrames = wave_.silent() && s.queue.empty() ? silentFrames + period_ : 0;
      if (silentFrames >= idleFrames) stopStream(s);
    }
    if (streaming_) drain(s);
    return true;
  }

 private:
  bool startStream(AlsaOutput::Shared& s) {
    if (alsa_.prepare(pcm_) < 0) return false;
    const std::uint64_t now = monotonicUs();
    clock_.start(written_, now);
    if (const SpeakerChange* first = s.queue.front()) clock_.catchUp(first->atUs, now);
    streaming_ = true;
    s.streaming.store(true);
    return true;
  }

  void stopStream(AlsaOutput::Shared& s) {
    alsa_.drop(pcm_);
    streaming_ = false;
    s.streaming.store(false);
  }

  // Blocks until a change or the stop arrives. No change is missed: the writer moves the counter after pushing
  // and wakes whoever sleeps; a move between the look and the wait ends the wait at once.
  static void sleep(AlsaOutput::Shared& s) {
    s.sleeping.store(true);
    const std::uint32_t seen = s.wake.load();
    if (s.queue.empty() && !s.stop.load()) s.wake.wait(seen);
    s.sleeping.store(false);
  }

  // A card that takes frames faster than it plays them (ALSA's null and file devices) is held to the clock here,
  // no more than its buffer ahead of what is heard, as a real card holds the thread in writeBlock: a block is
  // rendered only once the changes that fall into it have come, even those a little late for their stamps.
  static void paceUntil(double atUs, const AlsaOutput::Shared& s) {
    for (;;) {
      const std::uint64_t now = monotonicUs();
      if (static_cast<double>(now) >= atUs || s.stop.load()) return;
      const std::uint64_t until = std::min(static_cast<std::uint64_t>(atUs), now + kLongestSleepUs);
      const timespec deadline{static_cast<time_t>(until / 1'000'000), static_cast<long>(until % 1'000'000) * 1000};
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
    }
  }

  // The next period of frames, each change starting at its own frame.
  void fillBlock(AlsaOutput::Shared& s) {
    const std::span<std::int16_t> block(block_);
    std::int64_t done = 0;
    while (const SpeakerChange* change = s.queue.front()) {
      const std::int64_t at = clock_.frameAt(change->atUs) - written_;
      if (at >= period_) break;
      // One that comes too late for its frame sounds as soon as it can.
      const std::int64_t from = std::clamp<std::int64_t>(at, done, period_);
      wave_.render(block.subspan(static_cast<std::size_t>(done), static_cast<std::size_t>(from - done)));
      done = from;
      wave_.setFrequency(change->hertz);
      s.queue.pop();
      s.played.fetch_add(1, std::memory_order_relaxed);
    }
    wave_.render(block.subspan(static_cast<std::size_t>(done)));
  }

  bool writeBlock(const AlsaOutput::Shared& s) {
    std::int64_t offset = 0;
    while (offset < period_) {
      if (s.stop.load() && !draining_) return true;
      const snd_pcm_sframes_t n =
          alsa_.writei(pcm_, block_.data() + offset, static_cast<snd_pcm_uframes_t>(period_ - offset));
      if (n == -EAGAIN) {
        alsa_.wait(pcm_, kCardWaitMs);
      } else if (n < 0) {
        // An underrun, or a suspend: the stream starts again, heard from now on.
        if (alsa_.recover(pcm_, static_cast<int>(n), 1) < 0) return false;
        clock_.start(written_ + offset, monotonicUs());
      } else {
        offset += n;
      }
    }
    written_ += period_;
    if (alsa_.state(pcm_) == SND_PCM_STATE_RUNNING) {
      snd_pcm_sframes_t delay = 0;
      if (alsa_.delay(pcm_, &delay) == 0) clock_.measure(written_, delay, monotonicUs());
    }
    return true;
  }

  // What is queued and the last ramp are heard before the stream ends, unless they take too long.
  void drain(AlsaOutput::Shared& s) {
    draining_ = true;
    for (std::int64_t frames = 0; frames < kMostDrainFrames && !(wave_.silent() && s.queue.empty());
         frames += period_) {
      paceUntil(clock_.heardAtUs(written_ + period_) - bufferUs_, s);
      fillBlock(s);
      if (!writeBlock(s)) return;
    }
    alsa_.setNonBlocking(pcm_, 0);
    alsa_.drain(pcm_);
  }

  const AlsaLibrary& alsa_;
  snd_pcm_t* pcm_;
  const std::int64_t period_;
  const double bufferUs_;
  FrameClock clock_;
  SquareWave wave_;
  std::vector<std::int16_t> block_;
  std::int64_t written_ = 0;  // frames given to the card since the start
  bool streaming_ = false;
  bool draining_ = false;
};

// Opens the card and plays on it until the stop; the status says whether it opened.
void play(AlsaOutput::Shared& s) {
  const AlsaLibrary* alsa = AlsaLibrary::get();
  if (alsa == nullptr) {
    s.status.store(AlsaOutput::Status::unavailable);
    return;
  }
  alsa->setErrorHandler(quietErrors);
  snd_pcm_t* pcm = nullptr;
  // Non-blocking: a card another program holds refuses at once instead of keeping the thread.
  if (alsa->open(&pcm, s.options.device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    alsa->freeGlobalConfig();
    s.status.store(AlsaOutput::Status::unavailable);
    return;
  }
  snd_pcm_uframes_t buffer = 0;
  snd_pcm_uframes_t period = 0;
  const bool ready =
      alsa->setParams(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kSampleRate, 1, kBufferUs) == 0 &&
      alsa->getParams(pcm, &buffer, &period) == 0 && period > 0 && period <= buffer;
  if (ready) {
    s.status.store(AlsaOutput::Status::open);
    Player player(*alsa, pcm, static_cast<std::int64_t>(buffer), static_cast<std::int64_t>(period));
    if (!player.run(s)) s.status.store(AlsaOutput::Status::unavailable);
  } else {
    s.status.store(AlsaOutput::Status::unavailable);
  }
  alsa->close(pcm);
  alsa->freeGlobalConfig();
}

#else

void play(AlsaOutput::Shared& s) { s.status.store(AlsaOutput::Status::unavailable); }

#endif

void run(const std::shared_ptr<AlsaOutput::Shared>& shared) {
  // The pacing sleeps wake on time, as the program's own waits do.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  play(*shared);
  const std::lock_guard lock(shared->mutex);
  shared->finished = true;
  shared->ended.notify_all();
}

}  // namespace

AlsaOutput::AlsaOutput(Options options)
    : shared_(std::make_shared<Shared>(std::move(options))), createdUs_(monotonicUs()) {
  if (!kBuiltWithAlsa) {
    shared_->status.store(Status::unavailable);
  } else if (shared_->options.quietStartMs == 0) {
    startThread();
  }
}

void AlsaOutput::startThread() {
  // The thread, and the card's plug-ins' threads after it, take no signal: the program's handlers run on its own
  // thread, and ALSA's calls are never interrupted.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  try {
    thread_ = std::thread(run, shared_);
  } catch (const std::system_error&) {
    shared_->status.store(Status::unavailable);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

AlsaOutput::~AlsaOutput() {
  if (!thread_.joinable()) return;
  std::unique_lock lock(shared_->mutex);
  shared_->stop.store(true);
  shared_->wakeThread();
  const bool finished = shared_->ended.wait_for(lock, kJoinWait, [this] { return shared_->finished; });
  lock.unlock();
  if (finished) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

void AlsaOutput::change(std::uint16_t hertz, std::uint64_t atUs) {
  Shared& s = *shared_;
  if (s.status.load() == Status::unavailable) return;
  // A full queue means a thread that has stopped taking changes; the change is not heard.
  if (!s.queue.push({hertz, atUs})) return;
  if (!thread_.joinable()) {
    if (monotonicUs() - createdUs_ >= std::uint64_t{s.options.quietStartMs} * 1000) startThread();
    return;
  }
  s.wake.fetch_add(1);
  if (s.sleeping.load()) s.wake.notify_one();
}

AlsaOutput::Status AlsaOutput::status() const { return shared_->status.load(); }
std::uint64_t AlsaOutput::changesPlayed() const { return shared_->played.load(); }
bool AlsaOutput::streaming() const { return shared_->streaming.load(); }

}  // namespace quindle::platform::audio
