// Reads a terminal's screenshot (binary PPM) as a grid of cells: where the grid lies, a cell's colour, whether it is
// blank, whether a box line runs through it. scripts/check-real-terminals.sh asks it about the program's screens.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Rgb {
  int red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
  auto operator<=>(const Rgb&) const = default;
};

// Anti-aliased edges of a line differ from the background by a little; a line's core by far more.
constexpr int kOffBackground = 48;

int distance(Rgb a, Rgb b) {
  return std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

class Image {
 public:
  static std::optional<Image> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    if (!(in >> magic) || magic != "P6" || !(in >> width >> height >> maximum) || maximum != 255 || width <= 0 ||
        height <= 0) {
      return std::nullopt;
    }
    in.get();  // the one white-space byte before the pixels
    Image image;
    image.width_ = width;
    image.height_ = height;
    image.bytes_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    if (!in.read(reinterpret_cast<char*>(image.bytes_.data()), static_cast<std::streamsize>(image.bytes_.size()))) {
      return std::nullopt;
    }
    return image;
  }

  int width() const { return width_; }
  int height() const { return height_; }
  Rgb at(int x, int y) const {
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3;
    return {bytes_[i], bytes_[i + 1], bytes_[i + 2]};
  }

 private:
  int width_ = 0, height_ = 0;
  std::vector<unsigned char> bytes_;
};

struct Box {
  int left, top, width, height;
};

// The pixels two screenshots of the same display differ in, as one rectangle.
std::optional<Box> differingBox(const Image& a, const Image& b) {
  if (a.width() != b.width() || a.height() != b.height()) return std::nullopt;
  int left = a.width(), top = a.height(), right = -1, bottom = -1;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (distance(a.at(x, y), b.at(x, y)) > 8) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (right < 0) return std::nullopt;
  return Box{left, top, right - left + 1, bottom - top + 1};
}

struct Grid {
  int left, top, cellWidth, cellHeight;
  Box cell(int column, int row) const {
    return {left + (column - 1) * cellWidth, top + (row - 1) * cellHeight, cellWidth, cellHeight};
  }
};

Rgb background(const Image& image, Box box) {
  std::map<Rgb, int> counts;
  for (int y = box.top; y < box.top + box.height; ++y) {
    for (int x = box.left; x < box.left + box.width; ++x) ++counts[image.at(x, y)];
  }
  return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

// Blank: (nearly) every pixel of the cell in one colour. A cursor or a glyph breaks it; a shade pattern too.
bool blank(const Image& image, Box box) {
  const Rgb colour = background(image, box);
  int same = 0;
  for (int y = box.top; y < box.top + box.height; ++y) {
    for (int x = box.left; x < box.left + box.width; ++x) same += image.at(x, y) == colour ? 1 : 0;
  }
  return same * 100 >= box.width * box.height * 99;
}

// A horizontal line through cells first..last of a row: some pixel row in which no pixel is its cell's background.
bool horizontalLine(const Image& image, const Grid& grid, int first, int last, int row) {
  std::vector<Rgb> backgrounds;
  for (int column = first; column <= last; ++column) backgrounds.push_back(background(image, grid.cell(column, row)));
  const Box band = grid.cell(first, row);
  for (int y = band.top; y < band.top + band.height; ++y) {
    bool whole = true;
    for (int column = first; column <= last && whole; ++column) {
      const Box cell = grid.cell(column, row);
      for (int x = cell.left; x < cell.left + cell.width && whole; ++x) {
        whole = distance(image.at(x, y), backgrounds[static_cast<std::size_t>(column - first)]) > kOffBackground;
      }
    }
    if (whole) return true;
  }
  return false;
}

// A vertical line down a column: in every cell some pixel column mostly off the cell's background. Fonts whose
// line glyphs stop short of the cell's height leave a pixel or two between rows; that is the font, not the screen.
bool verticalLine(const Image& image, const Grid& grid, int column, int first, int last) {
  for (int row = first; row <= last; ++row) {
    const Box cell = grid.cell(column, row);
    const Rgb colour = background(image, cell);
    bool found = false;
    for (int x = cell.left; x < cell.left + cell.width && !found; ++x) {
      int off = 0;
      for (int y = cell.top; y < cell.top + cell.height; ++y) off += distance(image.at(x, y), colour) > kOffBackground;
      found = off * 4 >= cell.height * 3;
    }
    if (!found) return false;
  }
  return true;
}

// The share of the pixels of a cell's upper half and the pixel columns either side of it, in percent, that differ from
// a blank cell of the same colour: a cursor's ink there, where the caller knows the cell is otherwise blank. An
// underline leaves the upper half bare; a block fills it, or (the hollow box of a terminal that thinks it has no
// focus, drawn on or just outside the cell's edge) edges it. Cursors are often drawn in a colour near the cell's.
int ink(const Image& image, Box box, Rgb blankColour) {
  int off = 0;
  for (int y = box.top; y < box.top + box.height; ++y) {
    for (int x = box.left; x < box.left + box.width; ++x) off += distance(image.at(x, y), blankColour) > 8;
  }
  return off * 100 / (box.width * box.height);
}

std::string hex(Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
  return text;
}

int usage() {
  std::cerr << "usage: cells grid BLANK.ppm MARKED.ppm COLUMNS ROWS\n"
               "       cells probe SHOT.ppm LEFT TOP CELL_WIDTH CELL_HEIGHT QUERY...\n"
               "queries: bg:C,R  blank:C,R  hline:C1-C2,R  vline:C,R1-R2  ink:C,R,C2,R2  (1-based cells)\n";
  return 2;
}

std::optional<Image> load(const std::string& path) {
  std::optional<Image> image = Image::read(path);
  if (!image) std::cerr << "cells: " << path << " is no 8-bit binary PPM\n";
  return image;
}

// One query's answer; nullopt when the query is malformed or leaves the picture.
std::optional<std::string> answer(const Image& image, const Grid& grid, const std::string& query, int columns,
                                  int rows) {
  const auto colon = query.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string kind = query.substr(0, colon);
  std::string rest = query.substr(colon + 1);
  std::replace(rest.begin(), rest.end(), ',', ' ');
  std::replace(rest.begin(), rest.end(), '-', ' ');
  std::istringstream in(rest);
  std::vector<int> numbers;
  for (int n; in >> n;) numbers.push_back(n);
  const auto inside = [&](int column, int row) { return column >= 1 && column <= columns && row >= 1 && row <= rows; };
  const auto yesNo = [](bool b) { return std::string(b ? "yes" : "no"); };
  if (kind == "ink" && numbers.size() == 4 && inside(numbers[0], numbers[1]) && inside(numbers[2], numbers[3])) {
    // ink:C,R,C2,R2 - the cell C,R against the colour of the blank cell C2,R2.
    const Box cell = grid.cell(numbers[0], numbers[1]);
    // The row above belongs to the cell above, in another colour; the sides and the cell's own top row catch a
    // hollow box.
    const int left = std::max(0, cell.left - 1), top = cell.top;
    const Box ring{left, top, std::min(image.width(), cell.left + cell.width + 1) - left,
                   cell.top + cell.height / 2 - top};
    return std::to_string(ink(image, ring, background(image, grid.cell(numbers[2], numbers[3]))));
  }
  if ((kind == "bg" || kind == "blank") && numbers.size() == 2 && inside(numbers[0], numbers[1])) {
    const Box cell = grid.cell(numbers[0], numbers[1]);
    return kind == "bg" ? hex(background(image, cell)) : yesNo(blank(image, cell));
  }
  if (kind == "hline" && numbers.size() == 3 && numbers[0] <= numbers[1] && inside(numbers[0], numbers[2]) &&
      inside(numbers[1], numbers[2])) {
    return yesNo(horizontalLine(image, grid, numbers[0], numbers[1], numbers[2]));
  }
  if (kind == "vline" && numbers.size() == 3 && numbers[1] <= numbers[2] && inside(numbers[0], numbers[1]) &&
      inside(numbers[0], numbers[2])) {
    return yesNo(verticalLine(image, grid, numbers[0], numbers[1], numbers[2]));
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 5 && args[0] == "grid") {
    // Two shots of the same cleared screen, the second with reverse-video cells at the first and the last
    // position: what differs spans the whole grid.
    const auto blankShot = load(args[1]);
    const auto markedShot = load(args[2]);
    if (!blankShot || !markedShot) return 1;
    const int columns = std::atoi(args[3].c_str());
    const int rows = std::atoi(args[4].c_str());
    const std::optional<Box> box = differingBox(*blankShot, *markedShot);
    if (!box || columns <= 0 || rows <= 0) {
      std::cerr << "cells: the two shots do not differ\n";
      return 1;
    }
    if (box->width % columns != 0 || box->height % rows != 0) {
      std::cerr << "cells: the marks span " << box->width << "x" << box->height << " pixels, not a whole grid of "
                << columns << "x" << rows << " cells\n";
      return 1;
    }
    std::cout << box->left << ' ' << box->top << ' ' << box->width / columns << ' ' << box->height / rows << '\n';
    return 0;
  }
  if (args.size() >= 6 && args[0] == "probe") {
    const auto image = load(args[1]);
    if (!image) return 1;
    const Grid grid{std::atoi(args[2].c_str()), std::atoi(args[3].c_str()), std::atoi(args[4].c_str()),
                    std::atoi(args[5].c_str())};
    if (grid.left < 0 || grid.top < 0 || grid.cellWidth <= 0 || grid.cellHeight <= 0) return usage();
    const int columns = std::min(80, (image->width() - grid.left) / grid.cellWidth);
    const int rows = std::min(25, (image->height() - grid.top) / grid.cellHeight);
    for (std::size_t i = 6; i < args.size(); ++i) {
      const std::optional<std::string> result = answer(*image, grid, args[i], columns, rows);
      if (!result) {
        std::cerr << "cells: cannot answer " << args[i] << '\n';
        return 2;
      }
      std::cout << *result << '\n';
    }
    return 0;
  }
  return usage();
}
