/*
 * Turns stamped speaker changes into a mono 16-bit WAV stream on a file descriptor. Each change
 * first renders the tone before it up to its own frame, then switches the wave, so samples gather
 * in a pending buffer that goes out in blocks. A seekable file has its two size fields rewritten
 * after each block; a pipe carries the unknown-size marker from the start. The first failure is
 * kept as text and turns later changes into no-ops, and finishing writes the last note's fade
 * before closing.
 */
#include "platform/audio/wav_output.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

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
constexpr std::size_t kFlushBytes = kSampleRate / 10 * kFrameBytes;
constexpr std::size_t kRenderChunk = 1024;
// After the last change, the stop's ramp and the DC blocker's tail are written out, within this much.
constexpr std::int64_t kMostTailFrames = kSampleRate;
constexpr std::int64_t kTailStep = kSampleRate / 1000;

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

WavOutput::Created WavOutput::create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return {nullptr, path + ": " + systemReason(errno)};
  if (isatty(fd)) {
    ::close(fd);
    return {nullptr, path + ": is a terminal"};
  }
  auto output = std::make_unique<WavOutput>(fd);
  if (!output->error_.empty()) return {nullptr, path + ": " + output->finish()};
  return {std::move(output), {}};
}

// Takes over the descriptor, which finish() closes. Only one that stands at offset 0 counts as
// seekable, since the sizes are later patched at absolute offsets 4 and 40.
WavOutput::WavOutput(int fd) : fd_(fd) {
  seekable_ = lseek(fd_, 0, SEEK_CUR) == 0;
  pending_.reserve(kFlushBytes + kRenderChunk * kFrameBytes);
  writeHeader();
}

WavOutput::~WavOutput() { finish(); }

void WavOutput::writeHeader() {
  std::array<std::uint8_t, kHeaderBytes> h{};
  std::memcpy(&h[0], "RIFF", 4);
  // A seekable file starts as a valid empty recording: 36 bytes after the size field, no data.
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
  pending_.insert(pending_.begin(), h.begin(), h.end());
  flush();
}

// Measured from one origin, so rounding never adds up: 12,000 us gives 576 frames. The result is
// never below frames_, as samples already rendered cannot be changed, and a stamp before the
// origin must not reach the unsigned subtraction, which would wrap.
std::int64_t WavOutput::frameOf(std::uint64_t atUs) const {
  if (atUs <= originUs_) return std::max(originFrame_, frames_);
  const std::uint64_t elapsed = atUs - originUs_;
  const auto frame = originFrame_ + static_cast<std::int64_t>((elapsed * kSampleRate + 500'000) / 1'000'000);
  return std::max(frame, frames_);
}

void WavOutput::change(std::uint16_t hertz, std::uint64_t atUs) {
  if (finished_ || !error_.empty()) return;
  if (!started_) {
    // Silence before the first tone is not recorded.
    if (hertz == 0) return;
    started_ = true;
    originUs_ = atUs;
  }
  if (hertz == hertz_) return;
  std::int64_t at = frameOf(atUs);
  // A longer silence is cut to the limit and the origin moved to this change, so later notes keep
  // their spacing from it.
  if (hertz_ == 0 && at - frames_ > kLongestSilenceFrames) {
    renderUntil(frames_ + kLongestSilenceFrames);
    originUs_ = atUs;
    originFrame_ = frames_;
    at = frames_;
  }
  // Must precede setFrequency(): these frames still belong to the previous tone.
  renderUntil(at);
  wave_.setFrequency(hertz);
  hertz_ = hertz;
}

void WavOutput::renderUntil(std::int64_t frame) {
  std::array<std::int16_t, kRenderChunk> samples;
  while (frames_ < frame && error_.empty()) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(frame - frames_, kRenderChunk));
    wave_.render(std::span(samples).first(n));
    for (std::size_t i = 0; i < n; ++i) {
      const auto bits = static_cast<std::uint16_t>(samples[i]);
      pending_.push_back(static_cast<std::uint8_t>(bits & 0xFF));
      pending_.push_back(static_cast<std::uint8_t>(bits >> 8));
    }
    frames_ += static_cast<std::int64_t>(n);
    if (pending_.size() >= kFlushBytes) flush();
  }
}

void WavOutput::flush() {
  if (pending_.empty() || !error_.empty()) return;
  std::size_t length = pending_.size();
  const std::uint64_t room = kHeaderBytes + kMostDataBytes - fileBytes_;
  bool full = false;
  if (length > room) {
    // Rounded down to even, so that no sample is split.
    length = static_cast<std::size_t>(room) & ~std::size_t{1};
    full = true;
  }
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = seekable_ ? ::write(fd_, pending_.data() + done, length - done)
                                : writeToPipe(fd_, pending_.data() + done, length - done);
    // A write may take only part of the block or be interrupted; the loop goes on from done.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(systemReason(errno));
    done += static_cast<std::size_t>(n);
  }
  pending_.clear();
  fileBytes_ += length;
  if (seekable_) {
    std::array<std::uint8_t, 4> size{};
    putLittle(size.data(), static_cast<std::uint32_t>(fileBytes_ - 8), 4);
    // pwrite leaves the file offset at the end, where the next block goes. With 10,240 data bytes
    // the file holds 10,284, and the fields get 10,276 and 10,240.
    if (pwrite(fd_, size.data(), size.size(), kRiffSizeAt) != 4) return fail(systemReason(errno));
    putLittle(size.data(), static_cast<std::uint32_t>(fileBytes_ - kHeaderBytes), 4);
    if (pwrite(fd_, size.data(), size.size(), kDataSizeAt) != 4) return fail(systemReason(errno));
  }
  // Comes after the sizes are patched, so the header covers all that was written.
  if (full) fail("the recording reached the size a WAV file can hold and stops there");
}

void WavOutput::fail(const std::string& problem) {
  if (error_.empty()) error_ = problem;
  pending_.clear();
}

// Later calls, the destructor's included, return the same reason without closing again. The tail
// is rendered 48 frames at a time until the wave is silent, for a second at most.
std::string WavOutput::finish() {
  if (finished_) return error_;
  finished_ = true;
  if (started_ && error_.empty()) {
    wave_.setFrequency(0);
    const std::int64_t last = frames_ + kMostTailFrames;
    while (!wave_.silent() && frames_ < last && error_.empty()) renderUntil(frames_ + kTailStep);
  }
  flush();
  // A failed close is reported only when nothing failed earlier.
  if (::close(fd_) != 0 && error_.empty()) error_ = systemReason(errno);
  fd_ = -1;
  return error_;
}

}  // namespace quindle::platform::audio
