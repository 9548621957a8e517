#include "platform/audio/wav_recording.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/audio/monotonic_clock.h"

namespace quindle::platform::audio {

namespace {

constexpr std::size_t kHeaderBytes = 44;
constexpr std::size_t kRiffSizeAt = 4;
constexpr std::size_t kDataSizeAt = 40;
constexpr std::uint32_t kFmtChunkBytes = 16;
constexpr std::uint16_t kPcmFormat = 1;
constexpr std::uint16_t kChannels = 1;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint16_t kFrameBytes = kChannels * kBitsPerSample / 8;
// The sizes a stream of unknown length carries.
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;
// A tenth of a second at a time: few writes, little lost to a kill.
constexpr std::size_t kWriteBytes = kSampleRate / 10 * kFrameBytes;
constexpr int kMostPollMs = 50;

void putLittle(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::string systemReason(int error) { return std::strerror(error); }

// A pipe whose reader has gone raises SIGPIPE, which ends the program: here it only ends the recording.
ssize_t writeToPipe(int fd, const std::uint8_t* bytes, std::size_t length) {
  sigset_t pipeSignal;
  sigset_t previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  const ssize_t n = ::write(fd, bytes, length);
  const int error = errno;
  if (n < 0 && error == EPIPE) {
    const timespec now{0, 0};
    sigtimedwait(&pipeSignal, nullptr, &now);  // the one this write raised, before it is let through
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return n;
}

}  // namespace

WavRecording::Created WavRecording::create(const std::string& path) {
  // Non-blocking: opening a FIFO for writing otherwise waits, before the first screen, for a reader to come.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0 && errno == ENXIO) return {nullptr, path + ": no program reads this FIFO: nothing was recorded", true};
  if (fd < 0) return {nullptr, path + ": " + systemReason(errno)};
  if (isatty(fd)) {
    ::close(fd);
    return {nullptr, path + ": is a terminal"};
  }
  auto recording = std::make_unique<WavRecording>(fd);
  if (!recording->problem_.empty()) return {nullptr, path + ": " + recording->finish(0)};
  return {std::move(recording), {}};
}

WavRecording::WavRecording(int fd) : fd_(fd) {
  struct stat status {};
  seekable_ = fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) && lseek(fd_, 0, SEEK_CUR) == 0;
  // The audio thread writes what a pipe takes and goes on: a reader that stalls stalls no sound.
  if (!seekable_) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  pending_.reserve(kWriteBytes * 2);
  std::array<std::uint8_t, kHeaderBytes> h{};
  std::memcpy(&h[0], "RIFF", 4);
  putLittle(&h[kRiffSizeAt], seekable_ ? static_cast<std::uint32_t>(kHeaderBytes - 8) : kUnknownSize, 4);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  putLittle(&h[16], kFmtChunkBytes, 4);
  putLittle(&h[20], kPcmFormat, 2);
  putLittle(&h[22], kChannels, 2);
  putLittle(&h[24], kSampleRate, 4);
  putLittle(&h[28], kSampleRate * kFrameBytes, 4);
  putLittle(&h[32], kFrameBytes, 2);
  putLittle(&h[34], kBitsPerSample, 2);
  std::memcpy(&h[36], "data", 4);
  putLittle(&h[kDataSizeAt], seekable_ ? 0 : kUnknownSize, 4);
  pending_.assign(h.begin(), h.end());
  write();
  if (seekable_ && problem_.empty() && fileBytes_ < kHeaderBytes) fail("the header could not be written");
}

WavRecording::~WavRecording() { finish(0); }

void WavRecording::append(std::span<const std::int16_t> samples) {
  if (finished_ || !problem_.empty()) return;
  for (const std::int16_t sample : samples) {
    if (sample == 0) {
      if (!started_ || silentRun_ >= kLongestSilenceFrames) continue;
      ++silentRun_;
    } else {
      started_ = true;
      silentRun_ = 0;
    }
    const auto bits = static_cast<std::uint16_t>(sample);
    pending_.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    pending_.push_back(static_cast<std::uint8_t>(bits >> 8));
  }
  if (pending_.size() < kWriteBytes) return;
  write();
  if (problem_.empty() && pending_.size() > kMostWaitingBytes) {
    fail("the program reading the recording did not keep up: the recording stops there");
  }
}

void WavRecording::write() {
  std::size_t length = pending_.size();
  const std::uint64_t room = kHeaderBytes + kMostDataBytes - fileBytes_;
  const bool full = length > room;
  if (full) length = static_cast<std::size_t>(room) & ~std::size_t{1};
  std::size_t done = 0;
  int error = 0;
  while (done < length) {
    const ssize_t n = seekable_ ? ::write(fd_, pending_.data() + done, length - done)
                                : writeToPipe(fd_, pending_.data() + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // the pipe's reader has not caught up
    if (n < 0) {
      error = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
  fileBytes_ += done;
  // A write cut short by a full disk or a size limit may end inside a frame: the file holds whole frames only.
  if (seekable_ && fileBytes_ > kHeaderBytes && (fileBytes_ - kHeaderBytes) % kFrameBytes != 0) {
    if (ftruncate(fd_, static_cast<off_t>(fileBytes_ - 1)) == 0) --fileBytes_;
  }
  updateHeader();
  if (error != 0) {
    fail(systemReason(error) + ": the recording stops there");
  } else if (full && done == length) {
    fail("the recording reached the size a WAV file can hold and stops there");
  }
}

void WavRecording::updateHeader() {
  if (!seekable_ || fileBytes_ < kHeaderBytes) return;
  // Within the file's first bytes: a full disk or a size limit lets these through.
  std::array<std::uint8_t, 4> size{};
  putLittle(size.data(), static_cast<std::uint32_t>(fileBytes_ - 8), 4);
  if (pwrite(fd_, size.data(), size.size(), kRiffSizeAt) != 4) return fail(systemReason(errno));
  putLittle(size.data(), static_cast<std::uint32_t>(fileBytes_ - kHeaderBytes), 4);
  if (pwrite(fd_, size.data(), size.size(), kDataSizeAt) != 4) return fail(systemReason(errno));
}

void WavRecording::fail(const std::string& problem) {
  if (problem_.empty()) problem_ = problem;
  pending_.clear();
}

std::string WavRecording::finish(std::uint64_t untilUs) {
  if (finished_) return problem_;
  finished_ = true;
  while (problem_.empty() && !pending_.empty()) {
    write();
    if (!problem_.empty() || pending_.empty()) break;
    const std::uint64_t now = monotonicUs();
    if (now >= untilUs) {
      fail("the program reading the recording stopped reading: its end is lost");
      break;
    }
    pollfd out{fd_, POLLOUT, 0};
    poll(&out, 1, static_cast<int>(std::min<std::uint64_t>((untilUs - now) / 1000 + 1, kMostPollMs)));
  }
  if (::close(fd_) != 0 && problem_.empty()) problem_ = systemReason(errno);
  fd_ = -1;
  return problem_;
}

}  // namespace quindle::platform::audio
