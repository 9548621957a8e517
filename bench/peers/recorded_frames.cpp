/*
 * Turns recorded frames into one flat byte string and back, and counts the UTF-8 bytes of a
 * frame's glyphs. The file has no header or count: records of one fixed size follow each other, so
 * the reader finds frames by offset alone. Writer and reader must therefore keep the same field
 * order: cells, cursor, DAC registers, time.
 */
#include "bench/peers/recorded_frames.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

#include "platform/cp437.h"

namespace quindle::bench {
namespace {

constexpr std::size_t kCellBytes = 2 * platform::kScreenCells;
constexpr std::size_t kCursorBytes = 4;
constexpr std::size_t kTimeBytes = 4;
// Must equal what writeFrames appends per frame, or each record after the first is read from the
// wrong offset.
constexpr std::size_t kRecordBytes = kCellBytes + kCursorBytes + std::tuple_size_v<platform::DacRegisters> + kTimeBytes;

}  // namespace

bool writeFrames(const std::filesystem::path& file, const std::vector<RecordedFrame>& frames) {
  std::string bytes;
  bytes.reserve(frames.size() * kRecordBytes);
  for (const RecordedFrame& f : frames) {
    for (const platform::Cell& cell : f.frame.cells) {
      bytes.push_back(static_cast<char>(cell.character));
      bytes.push_back(static_cast<char>(cell.attribute));
    }
    const platform::Cursor& c = f.frame.cursor;
    bytes.push_back(static_cast<char>(c.column));
    bytes.push_back(static_cast<char>(c.row));
    bytes.push_back(static_cast<char>(c.visible ? 1 : 0));
    bytes.push_back(static_cast<char>(c.shape == platform::CursorShape::block ? 1 : 0));
    bytes.append(f.dac.begin(), f.dac.end());
    // Lowest byte first whatever the host's order: 3000 (0x0BB8) becomes B8 0B 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(f.atMs >> shift));
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<RecordedFrame> readFrames(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<RecordedFrame> frames;
  // Unsigned, since a negative char such as B8 would sign-extend and flood the upper bits of the
  // time.
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
  // An incomplete last record is dropped; a file that is empty or cannot be opened gives no
  // frames.
  for (std::size_t at = 0; at + kRecordBytes <= bytes.size(); at += kRecordBytes) {
    RecordedFrame f;
    for (std::size_t i = 0; i < f.frame.cells.size(); ++i) f.frame.cells[i] = {byte(at + 2 * i), byte(at + 2 * i + 1)};
    std::size_t c = at + kCellBytes;
    f.frame.cursor.column = byte(c);
    f.frame.cursor.row = byte(c + 1);
    f.frame.cursor.visible = byte(c + 2) != 0;
    f.frame.cursor.shape = byte(c + 3) != 0 ? platform::CursorShape::block : platform::CursorShape::underline;
    for (std::size_t i = 0; i < f.dac.size(); ++i) f.dac[i] = byte(c + kCursorBytes + i);
    const std::size_t t = c + kCursorBytes + f.dac.size();
    // The OR relies on atMs starting at 0 in each fresh record.
    for (std::size_t i = 0; i < kTimeBytes; ++i) f.atMs |= static_cast<std::uint32_t>(byte(t + i)) << (8 * i);
    frames.push_back(f);
  }
  return frames;
}

std::size_t glyphBytes(const platform::Frame& frame) {
  std::size_t bytes = 0;
  char buffer[4];
  for (const platform::Cell& cell : frame.cells) {
    // Character codes alone decide, so a blank on a coloured background adds nothing; 'A' adds 1
    // byte, the full block 0xDB (U+2588) 3.
    if (cell.character != 0x00 && cell.character != 0x20)
      bytes += platform::encodeUtf8(platform::cp437ToUnicode(cell.character), buffer);
  }
  return bytes;
}

}  // namespace quindle::bench
