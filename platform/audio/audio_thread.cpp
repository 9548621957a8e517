#include "platform/audio/audio_thread.h"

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
#include <optional>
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
// What a pipe's reader gets at the end to take the recording's last bytes, within the wait above.
constexpr std::uint64_t kRecordingEndUs = 500'000;

#if QUINDLE_HAVE_ALSA
constexpr bool kBuiltWithAlsa = true;
#else
constexpr bool kBuiltWithAlsa = false;
#endif

}  // namespace

struct AudioThread::Shared {
  explicit Shared(Options o)
      : soundCard(o.soundCard && kBuiltWithAlsa),
        device(std::move(o.device)),
        idleAfterMs(o.idleAfterMs),
        recording(std::move(o.recording)) {}

  // The thread sleeps on this counter when silent; every change and the stop move it.
  void wakeThread() {
    wake.fetch_add(1);
    wake.notify_one();
  }

  const bool soundCard;
  const std::string device;
  const std::uint32_t idleAfterMs;
  // The thread's alone from its start to its end.
  std::unique_ptr<WavRecording> recording;

  ChangeQueue queue;
  std::atomic<std::uint32_t> wake{0};
  std::atomic<bool> sleeping{false};
  std::atomic<bool> stop{false};
  std::atomic<Status> status{Status::opening};
  std::atomic<std::uint64_t> played{0};
  std::atomic<bool> streaming{false};
  // No output is left to feed: the changes go nowhere.
  std::atomic<bool> deaf{false};

  std::mutex mutex;
  std::condition_variable ended;
  bool finished = false;
  std::string recordingProblem;  // set as the thread ends
};

namespace {

using Shared = AudioThread::Shared;

// A 20 ms buffer in four periods: the card is written every 5 ms, well inside the latency. Where there is no card,
// the recording is rendered in the same blocks.
constexpr unsigned kBufferUs = 20'000;
constexpr std::int64_t kPeriodFrames = kSampleRate / 200;
constexpr std::int64_t kBufferFrames = 4 * kPeriodFrames;
constexpr std::uint64_t kLongestSleepUs = 50'000;
// After a stop, the queue and the last ramp play out within this many frames, or are cut.
constexpr std::int64_t kMostDrainFrames = kSampleRate / 4;

#if QUINDLE_HAVE_ALSA

// At most this long in one wait for the card, so that a stop is seen.
constexpr int kCardWaitMs = 100;

// ALSA prints its errors on standard error unless told otherwise, over the program's screen.
void quietErrors(const char*, int, const char*, int, const char*, ...) {}

// The card, open, and what the audio thread asks of it.
class Card {
 public:
  // Opened by name; nullopt where there is no library, no such card or it refuses the format.
  static std::optional<Card> open(const std::string& device) {
    const AlsaLibrary* alsa = AlsaLibrary::get();
    if (alsa == nullptr) return std::nullopt;
    alsa->setErrorHandler(quietErrors);
    snd_pcm_t* pcm = nullptr;
    // Non-blocking: a card another program holds refuses at once instead of keeping the thread.
    if (alsa->open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
      alsa->freeGlobalConfig();
      return std::nullopt;
    }
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
    const bool ready =
        alsa->setParams(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kSampleRate, 1, kBufferUs) == 0 &&
        alsa->getParams(pcm, &buffer, &period) == 0 && period > 0 && period <= buffer;
    if (!ready) {
      alsa->close(pcm);
      alsa->freeGlobalConfig();
      return std::nullopt;
    }
    return Card(*alsa, pcm, static_cast<std::int64_t>(buffer), static_cast<std::int64_t>(period));
  }
  Card(Card&& other) noexcept
      : alsa_(other.alsa_), pcm_(std::exchange(other.pcm_, nullptr)), buffer_(other.buffer_), period_(other.period_) {}
  Card(const Card&) = delete;
  Card& operator=(const Card&) = delete;
  Card& operator=(Card&&) = delete;
  ~Card() {
    if (pcm_ == nullptr) return;
    alsa_.close(pcm_);
    alsa_.freeGlobalConfig();
  }

  std::int64_t bufferFrames() const { return buffer_; }
  std::int64_t periodFrames() const { return period_; }
  bool prepare() { return alsa_.prepare(pcm_) >= 0; }
  void drop() { alsa_.drop(pcm_); }

  // Writes the frames, waiting for room; false when the card fails for good. restarted(offset) is told where an
  // underrun or a suspend restarted the stream, heard from now on.
  template <typename Restarted>
  bool write(std::span<const std::int16_t> frames, const std::atomic<bool>& stop, bool draining,
             Restarted&& restarted) {
    std::size_t offset = 0;
    while (offset < frames.size()) {
      if (stop.load() && !draining) return true;
      const snd_pcm_sframes_t n =
          alsa_.writei(pcm_, frames.data() + offset, static_cast<snd_pcm_uframes_t>(frames.size() - offset));
      if (n == -EAGAIN) {
        alsa_.wait(pcm_, kCardWaitMs);
      } else if (n < 0) {
        if (alsa_.recover(pcm_, static_cast<int>(n), 1) < 0) return false;
        restarted(static_cast<std::int64_t>(offset));
      } else {
        offset += static_cast<std::size_t>(n);
      }
    }
    return true;
  }
  // The frames written that are still to be heard, where the card tells.
  std::optional<std::int64_t> delay() {
    if (alsa_.state(pcm_) != SND_PCM_STATE_RUNNING) return std::nullopt;
    snd_pcm_sframes_t delay = 0;
    if (alsa_.delay(pcm_, &delay) != 0) return std::nullopt;
    return delay;
  }
  void drain() {
    alsa_.setNonBlocking(pcm_, 0);
    alsa_.drain(pcm_);
  }

 private:
  Card(const AlsaLibrary& alsa, snd_pcm_t* pcm, std::int64_t buffer, std::int64_t period)
      : alsa_(alsa), pcm_(pcm), buffer_(buffer), period_(period) {}

  const AlsaLibrary& alsa_;
  snd_pcm_t* pcm_;
  std::int64_t buffer_;
  std::int64_t period_;
};

#else

// Built without ALSA's headers: never a card.
class Card {
 public:
  static std::optional<Card> open(const std::string&) { return std::nullopt; }
  std::int64_t bufferFrames() const { return kBufferFrames; }
  std::int64_t periodFrames() const { return kPeriodFrames; }
  bool prepare() { return false; }
  void drop() {}
  template <typename Restarted>
  bool write(std::span<const std::int16_t>, const std::atomic<bool>&, bool, Restarted&&) {
    return false;
  }
  std::optional<std::int64_t> delay() { return std::nullopt; }
  void drain() {}
};

#endif

// Renders the stream block by block and hands each block to the card and to the recording.
class Player {
 public:
  Player(Shared& s, std::optional<Card> card)
      : s_(s),
        card_(std::move(card)),
        period_(card_ ? card_->periodFrames() : kPeriodFrames),
        bufferUs_(static_cast<double>(card_ ? card_->bufferFrames() : kBufferFrames) * 1e6 / kSampleRate),
        clock_(static_cast<std::uint64_t>(period_),
               static_cast<std::uint64_t>(card_ ? card_->bufferFrames() : kBufferFrames)),
        block_(static_cast<std::size_t>(period_)) {}

  // Until the stop, or until no output is left.
  void run() {
    const std::int64_t idleFrames = static_cast<std::int64_t>(s_.idleAfterMs) * kSampleRate / 1000;
    std::int64_t silentFrames = 0;
    while (!s_.stop.load() && hasOutput()) {
      if (!streaming_) {
        if (s_.queue.empty()) {
          sleep();
          continue;
        }
        startStream();
        silentFrames = 0;
      }
      playBlock();
      silentFrames = wave_.silent() && s_.queue.empty() ? silentFrames + period_ : 0;
      if (silentFrames >= idleFrames) stopStream();
    }
    if (streaming_ && hasOutput()) drain();
  }

 private:
  bool recording() const { return s_.recording && s_.recording->problem().empty(); }
  bool hasOutput() const { return card_.has_value() || recording(); }

  void loseCard() {
    card_.reset();
    s_.status.store(AudioThread::Status::unavailable);
  }

  void startStream() {
    if (card_ && !card_->prepare()) loseCard();
    const std::uint64_t now = monotonicUs();
    clock_.start(written_, now);
    if (const SpeakerChange* first = s_.queue.front()) clock_.catchUp(first->atUs, now);
    // Nothing to take back before the first tone: the catch-up was just measured.
    inRest_ = true;
    restTakenBack_ = true;
    streaming_ = true;
    s_.streaming.store(true);
  }

  void stopStream() {
    if (card_) card_->drop();
    streaming_ = false;
    s_.streaming.store(false);
  }

  // Blocks until a change or the stop arrives. No change is missed: the writer moves the counter after pushing
  // and wakes whoever sleeps; a move between the look and the wait ends the wait at once.
  void sleep() {
    s_.sleeping.store(true);
    const std::uint32_t seen = s_.wake.load();
    if (s_.queue.empty() && !s_.stop.load()) s_.wake.wait(seen);
    s_.sleeping.store(false);
  }

  // A card that takes frames faster than it plays them (ALSA's null and file devices), and the recording alone,
  // are held to the clock here, no more than a buffer ahead of what is heard, as a real card holds the thread in
  // its write: a block is rendered only once the changes that fall into it have come, even those a little late.
  void paceUntil(double atUs) const {
    for (;;) {
      const std::uint64_t now = monotonicUs();
      if (static_cast<double>(now) >= atUs || s_.stop.load()) return;
      const std::uint64_t until = std::min(static_cast<std::uint64_t>(atUs), now + kLongestSleepUs);
      const timespec deadline{static_cast<time_t>(until / 1'000'000), static_cast<long>(until % 1'000'000) * 1000};
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
    }
  }

  void playBlock() {
    paceUntil(clock_.heardAtUs(written_ + period_) - bufferUs_);
    fillBlock();
    const std::span<const std::int16_t> block(block_);
    if (card_) {
      const bool played = card_->write(block, s_.stop, draining_,
                                       [this](std::int64_t offset) { clock_.start(written_ + offset, monotonicUs()); });
      if (!played) loseCard();
    }
    if (s_.recording) s_.recording->append(block);
    written_ += period_;
    if (card_) {
      if (const auto delay = card_->delay()) clock_.measure(written_, *delay, monotonicUs());
    }
  }

  // The next period of frames, each change starting at its own frame.
  void fillBlock() {
    const std::span<std::int16_t> block(block_);
    std::int64_t done = 0;
    while (const SpeakerChange* change = s_.queue.front()) {
      std::int64_t at = clock_.frameAt(change->atUs) - written_;
      if (change->hertz != 0 && inRest_ && !restTakenBack_) {
        takeBackInRest(at, done);
        at = clock_.frameAt(change->atUs) - written_;
      }
      if (at >= period_) break;
      // One that comes too late for its frame sounds as soon as it can.
      const std::int64_t from = std::clamp<std::int64_t>(at, done, period_);
      wave_.render(block.subspan(static_cast<std::size_t>(done), static_cast<std::size_t>(from - done)));
      done = from;
      wave_.setFrequency(change->hertz);
      if (change->hertz == 0 && !inRest_) {
        inRest_ = true;
        restTakenBack_ = false;
        restFrom_ = written_ + from;
      } else if (change->hertz != 0) {
        inRest_ = false;
      }
      s_.queue.pop();
      s_.played.fetch_add(1, std::memory_order_relaxed);
    }
    wave_.render(block.subspan(static_cast<std::size_t>(done)));
  }

  // A stream that started late (the card was still opening) comes back to its latency in the rests: each is
  // shortened by up to half, never below what is already rendered, and the notes keep their lengths.
  void takeBackInRest(std::int64_t at, std::int64_t done) {
    restTakenBack_ = true;
    if (clock_.lateUs() == 0) return;
    const std::int64_t restFrames = written_ + at - restFrom_;
    const std::int64_t earliest = std::max(done, restFrom_ + (restFrames + 1) / 2 - written_);
    if (at <= earliest) return;
    clock_.takeBack(static_cast<std::uint64_t>(at - earliest) * 1'000'000 / kSampleRate);
  }

  // What is queued and the last ramp are heard before the stream ends, unless they take too long.
  void drain() {
    draining_ = true;
    for (std::int64_t frames = 0; frames < kMostDrainFrames && !(wave_.silent() && s_.queue.empty());
         frames += period_) {
      playBlock();
    }
    if (card_) card_->drain();
  }

  Shared& s_;
  std::optional<Card> card_;
  const std::int64_t period_;
  const double bufferUs_;
  FrameClock clock_;
  SquareWave wave_;
  std::vector<std::int16_t> block_;
  std::int64_t written_ = 0;  // frames rendered since the start
  bool streaming_ = false;
  bool draining_ = false;
  bool inRest_ = true;         // the speaker is off
  bool restTakenBack_ = true;  // this rest has given back what it may
  std::int64_t restFrom_ = 0;  // the frame the rest started at
};

void run(const std::shared_ptr<Shared>& shared) {
  Shared& s = *shared;
  // The pacing sleeps wake on time, as the program's own waits do.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  std::optional<Card> card = s.soundCard ? Card::open(s.device) : std::nullopt;
  s.status.store(card ? AudioThread::Status::open : AudioThread::Status::unavailable);
  {
    Player player(s, std::move(card));
    player.run();
  }
  s.deaf.store(true);
  std::string problem;
  if (s.recording) problem = s.recording->finish(monotonicUs() + kRecordingEndUs);
  const std::lock_guard lock(s.mutex);
  s.recordingProblem = std::move(problem);
  s.finished = true;
  s.ended.notify_all();
}

}  // namespace

AudioThread::AudioThread(Options options) : shared_(std::make_shared<Shared>(std::move(options))) {
  if (!shared_->soundCard) shared_->status.store(Status::unavailable);
  if (!shared_->soundCard && !shared_->recording) shared_->deaf.store(true);
}

void AudioThread::startThread() {
  // The thread, and the card's plug-ins' threads after it, take no signal: the program's handlers run on its own
  // thread, and ALSA's calls and the recording's writes are never interrupted.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  try {
    thread_ = std::thread(run, shared_);
  } catch (const std::system_error&) {
    shared_->status.store(Status::unavailable);
    shared_->deaf.store(true);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

AudioThread::~AudioThread() { finish(); }

std::string AudioThread::finish() {
  if (finished_) return recordingProblem_;
  finished_ = true;
  if (!thread_.joinable()) {
    // Never sounded: the recording is closed here, empty of sound.
    if (shared_->recording) recordingProblem_ = shared_->recording->finish(monotonicUs());
    return recordingProblem_;
  }
  std::unique_lock lock(shared_->mutex);
  shared_->stop.store(true);
  shared_->wakeThread();
  const bool ended = shared_->ended.wait_for(lock, kJoinWait, [this] { return shared_->finished; });
  if (ended) recordingProblem_ = shared_->recordingProblem;
  lock.unlock();
  if (ended) {
    thread_.join();
  } else {
    thread_.detach();
    if (shared_->recording) recordingProblem_ = "the sound card held the recording: its end may be lost";
  }
  return recordingProblem_;
}

void AudioThread::change(std::uint16_t hertz, std::uint64_t atUs) {
  // A change to what sounds already is none: an off on a silent speaker starts nothing.
  if (hertz == hertz_) return;
  hertz_ = hertz;
  Shared& s = *shared_;
  if (finished_ || s.deaf.load()) return;
  // A full queue means a thread that has stopped taking changes; the change is not heard.
  if (!s.queue.push({hertz, atUs})) return;
  if (!thread_.joinable()) {
    startThread();
    return;
  }
  s.wake.fetch_add(1);
  if (s.sleeping.load()) s.wake.notify_one();
}

AudioThread::Status AudioThread::status() const { return shared_->status.load(); }
std::uint64_t AudioThread::changesPlayed() const { return shared_->played.load(); }
bool AudioThread::streaming() const { return shared_->streaming.load(); }

}  // namespace quindle::platform::audio
