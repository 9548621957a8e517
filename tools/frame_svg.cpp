#include "tools/frame_svg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>

#include "platform/cp437.h"

namespace quindle::tools {

namespace {

std::string hexColour(const platform::DacRegisters& dac, int colour) {
  const platform::Rgb rgb = platform::colourRgb(dac, colour);
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb.red, rgb.green, rgb.blue);
  return text;
}

// The glyph as SVG text: the three characters XML gives a meaning escaped, blanks kept by the caller's xml:space.
void appendGlyph(std::string& out, std::uint8_t character) {
  const char32_t glyph = platform::cp437ToUnicode(character);
  switch (glyph) {
    case U'<': out += "&lt;"; return;
    case U'>': out += "&gt;"; return;
    case U'&': out += "&amp;"; return;
    default: break;
  }
  char utf8[4];
  out.append(utf8, platform::encodeUtf8(glyph, utf8));
}

enum class Kind { blank, block, shade, line, text };

// A box-drawing character as its arms from the cell's centre: 0 none, 1 single line, 2 double line.
struct Arms {
  int left, right, up, down;
};

std::optional<Arms> armsOf(std::uint8_t character) {
  switch (character) {
    case 0xB3: return Arms{0, 0, 1, 1};
    case 0xB4: return Arms{1, 0, 1, 1};
    case 0xBA: return Arms{0, 0, 2, 2};
    case 0xBB: return Arms{2, 0, 0, 2};
    case 0xBC: return Arms{2, 0, 2, 0};
    case 0xBF: return Arms{1, 0, 0, 1};
    case 0xC0: return Arms{0, 1, 1, 0};
    case 0xC1: return Arms{1, 1, 1, 0};
    case 0xC2: return Arms{1, 1, 0, 1};
    case 0xC3: return Arms{0, 1, 1, 1};
    case 0xC4: return Arms{1, 1, 0, 0};
    case 0xC5: return Arms{1, 1, 1, 1};
    case 0xC8: return Arms{0, 2, 2, 0};
    case 0xC9: return Arms{0, 2, 0, 2};
    case 0xCD: return Arms{2, 2, 0, 0};
    case 0xD9: return Arms{1, 0, 1, 0};
    case 0xDA: return Arms{0, 1, 0, 1};
    default: return std::nullopt;
  }
}

// The arms as rectangles. A double line is two strokes two pixels either side of the centre; at a double corner
// each stroke stops where it meets the other line's stroke on the same side, so the corner nests.
void appendArms(std::string& out, Arms arms, int x, int y, SvgCell cell, const std::string& colour) {
  const int cx = x + cell.width / 2;
  const int cy = y + cell.height / 2;
  const int right = x + cell.width - 1;
  const int bottom = y + cell.height - 1;
  auto rect = [&](int x0, int y0, int x1, int y1) {
    out += "<rect x=\"" + std::to_string(std::min(x0, x1)) + "\" y=\"" + std::to_string(std::min(y0, y1)) +
           "\" width=\"" + std::to_string(std::abs(x1 - x0) + 1) + "\" height=\"" +
           std::to_string(std::abs(y1 - y0) + 1) + "\" fill=\"" + colour + "\"/>";
  };
  const bool doubled = arms.left == 2 || arms.right == 2 || arms.up == 2 || arms.down == 2;
  if (!doubled) {
    if (arms.left) rect(x, cy, cx, cy);
    if (arms.right) rect(cx, cy, right, cy);
    if (arms.up) rect(cx, y, cx, cy);
    if (arms.down) rect(cx, cy, cx, bottom);
  } else {
    const bool horizontal = arms.left || arms.right;
    const bool vertical = arms.up || arms.down;
    // +1 where the corner opens right-down or left-up, -1 where it opens left-down or right-up.
    const int turn = (arms.right && arms.down) || (arms.left && arms.up) ? 1 : -1;
    for (int o : {-2, 2}) {
      if (horizontal) {
        const int from = arms.left ? x : (vertical ? cx + turn * o : x);
        const int to = arms.right ? right : (vertical ? cx + turn * o : right);
        rect(from, cy + o, to, cy + o);
      }
      if (vertical) {
        const int from = arms.up ? y : (horizontal ? cy + turn * o : y);
        const int to = arms.down ? bottom : (horizontal ? cy + turn * o : bottom);
        rect(cx + o, from, cx + o, to);
      }
    }
  }
  out += '\n';
}

Kind kindOf(std::uint8_t character) {
  switch (character) {
    case 0x00:
    case 0x20:
    case 0xFF: return Kind::blank;
    case 0xB0:
    case 0xB1:
    case 0xB2: return Kind::shade;
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF: return Kind::block;
    default: return armsOf(character) ? Kind::line : Kind::text;
  }
}

struct Box {
  int left, top, width, height;
};

// The part of the cell a block character fills.
Box boxOf(std::uint8_t character, SvgCell cell) {
  const int halfWidth = (cell.width + 1) / 2;
  const int halfHeight = cell.height / 2;
  switch (character) {
    case 0xDC: return {0, halfHeight, cell.width, cell.height - halfHeight};  // lower half
    case 0xDD: return {0, 0, halfWidth, cell.height};                         // left half
    case 0xDE: return {halfWidth, 0, cell.width - halfWidth, cell.height};    // right half
    case 0xDF: return {0, 0, cell.width, halfHeight};                         // upper half
    default: return {0, 0, cell.width, cell.height};                          // full block
  }
}

// Light, medium and dark shade as a 2x2 dot pattern: one, two or three dots of four in the foreground.
std::string shadePattern(const std::string& id, std::uint8_t character, const std::string& colour) {
  std::string dots = "<rect x=\"0\" y=\"0\" width=\"1\" height=\"1\" fill=\"" + colour + "\"/>";
  if (character >= 0xB1) dots += "<rect x=\"1\" y=\"1\" width=\"1\" height=\"1\" fill=\"" + colour + "\"/>";
  if (character == 0xB2) dots += "<rect x=\"1\" y=\"0\" width=\"1\" height=\"1\" fill=\"" + colour + "\"/>";
  return "<pattern id=\"" + id + "\" width=\"2\" height=\"2\" patternUnits=\"userSpaceOnUse\">" + dots + "</pattern>\n";
}

}  // namespace

std::string frameToSvg(const platform::Frame& frame, const platform::DacRegisters& dac, SvgCell cell) {
  using platform::kScreenColumns;
  using platform::kScreenRows;
  const int width = kScreenColumns * cell.width;
  const int height = kScreenRows * cell.height;
  std::string out;
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + ' ' + std::to_string(height) + "\">\n";
  out += "<g shape-rendering=\"crispEdges\">\n";
  // Backgrounds: one rectangle per run of a colour along a row.
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns;) {
      const int background = frame.at(column, row).attribute >> 4;
      int end = column;
      while (end < kScreenColumns && (frame.at(end + 1, row).attribute >> 4) == background) ++end;
      out += "<rect x=\"" + std::to_string((column - 1) * cell.width) + "\" y=\"" +
             std::to_string((row - 1) * cell.height) + "\" width=\"" + std::to_string((end - column + 1) * cell.width) +
             "\" height=\"" + std::to_string(cell.height) + "\" fill=\"" + hexColour(dac, background) + "\"/>\n";
      column = end + 1;
    }
  }
  out += "</g>\n";
  // Glyphs. Block and shade characters are drawn as shapes (fonts draw them in differing sizes, and librsvg
  // will not stretch them onto the grid); other glyphs as one text per run of a colour, stretched to the run's
  // cells so the grid holds whatever font the viewer has. The font goes on every text: librsvg ignores
  // textLength on a text that inherits its font.
  const std::string font = "font-family=\"DejaVu Sans Mono, Liberation Mono, monospace\" font-size=\"" +
                           std::to_string(cell.height - 2) + "px\"";
  std::set<std::string> patterns;
  std::string shapes;
  std::string texts;
  const int baseline = cell.height - cell.height / 4;
  for (int row = 1; row <= kScreenRows; ++row) {
    const int y = (row - 1) * cell.height;
    for (int column = 1; column <= kScreenColumns;) {
      const platform::Cell& first = frame.at(column, row);
      const int foreground = first.attribute & 0x0F;
      const Kind kind = kindOf(first.character);
      int c = column + 1;
      while (c <= kScreenColumns && (frame.at(c, row).attribute & 0x0F) == foreground &&
             (kind == Kind::text ? kindOf(frame.at(c, row).character) == Kind::text
                                 : frame.at(c, row).character == first.character)) {
        ++c;
      }
      const int x = (column - 1) * cell.width;
      const int runWidth = (c - column) * cell.width;
      const std::string colour = hexColour(dac, foreground);
      switch (kind) {
        case Kind::blank: break;
        case Kind::block: {
          const Box box = boxOf(first.character, cell);
          shapes += "<rect x=\"" + std::to_string(x + box.left) + "\" y=\"" + std::to_string(y + box.top) +
                    "\" width=\"" + std::to_string(box.width == cell.width ? runWidth : box.width) + "\" height=\"" +
                    std::to_string(box.height) + "\" fill=\"" + colour + "\"/>\n";
          if (box.width != cell.width) {
            // Half-width blocks repeat cell by cell.
            for (int k = column + 1; k < c; ++k) {
              shapes += "<rect x=\"" + std::to_string((k - 1) * cell.width + box.left) + "\" y=\"" +
                        std::to_string(y + box.top) + "\" width=\"" + std::to_string(box.width) + "\" height=\"" +
                        std::to_string(box.height) + "\" fill=\"" + colour + "\"/>\n";
            }
          }
          break;
        }
        case Kind::line:
          for (int k = column; k < c; ++k) {
            appendArms(shapes, *armsOf(first.character), (k - 1) * cell.width, y, cell, colour);
          }
          break;
        case Kind::shade: {
          const std::string id = "s" + std::to_string(first.character) + colour.substr(1);
          patterns.insert(shadePattern(id, first.character, colour));
          shapes += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
                    std::to_string(runWidth) + "\" height=\"" + std::to_string(cell.height) + "\" fill=\"url(#" + id +
                    ")\"/>\n";
          break;
        }
        case Kind::text: {
          std::string glyphs;
          for (int k = column; k < c; ++k) appendGlyph(glyphs, frame.at(k, row).character);
          texts += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y + baseline) + "\" textLength=\"" +
                   std::to_string(runWidth) + "\" lengthAdjust=\"spacingAndGlyphs\" " + font + " fill=\"" + colour +
                   "\">" + glyphs + "</text>\n";
          break;
        }
      }
      column = c;
    }
  }
  if (!patterns.empty()) {
    out += "<defs>\n";
    for (const std::string& pattern : patterns) out += pattern;
    out += "</defs>\n";
  }
  out += "<g shape-rendering=\"crispEdges\">\n" + shapes + "</g>\n";
  out += "<g xml:space=\"preserve\">\n" + texts + "</g>\n";
  if (frame.cursor.visible) {
    const int x = (frame.cursor.column - 1) * cell.width;
    const int y = (frame.cursor.row - 1) * cell.height;
    const bool block = frame.cursor.shape == platform::CursorShape::block;
    const int top = block ? y : y + cell.height - 3;
    const int tall = block ? cell.height : 2;
    const std::uint8_t attribute = frame.at(frame.cursor.column, frame.cursor.row).attribute;
    out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(top) + "\" width=\"" +
           std::to_string(cell.width) + "\" height=\"" + std::to_string(tall) + "\" fill=\"" +
           hexColour(dac, attribute & 0x0F) + "\" opacity=\"0.8\"/>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace quindle::tools
