#include "ecm_cells.h"

#include <algorithm>
#include <bit>

#include "char_colors.h"
#include "text_format.h"

namespace {

constexpr int kCells = 1000;
constexpr uint8_t anyColor = 255;  // a register the choice may fill

// A cell reduced to what the mode needs: its one or two colours (low <=
// high), the pattern of its pixels that are not the low colour (row 0 in
// the lowest byte, the leftmost pixel in bit 7) and how many pixels the low
// colour has.
struct Cell {
  uint16_t colors = 0;
  uint8_t low = 0, high = 0;
  uint64_t notLow = 0;
  int lowPixels = 0;
};

std::vector<Cell> readCells(std::span<const uint8_t> picture, const std::vector<BlockColors>& blocks) {
  std::vector<Cell> cells(kCells);
  for (int i = 0; i < kCells; i++) {
    Cell& c = cells[static_cast<size_t>(i)];
    c.colors = blocks[static_cast<size_t>(i)].colors;
    if (std::popcount(c.colors) > 2 || c.colors == 0) continue;
    c.low = static_cast<uint8_t>(std::countr_zero(c.colors));
    c.high = static_cast<uint8_t>(std::bit_width(c.colors) - 1);
    const uint8_t* start =
        picture.data() + static_cast<size_t>(i / 40 * 8) * pictureWidth + static_cast<size_t>(i % 40 * 8);
    for (int dy = 0; dy < 8; dy++) {
      const uint8_t* row = start + static_cast<size_t>(dy) * pictureWidth;
      uint8_t byte = 0;
      for (int x = 0; x < 8; x++) {
        const bool other = row[x] != c.low;
        byte = static_cast<uint8_t>(byte | other << (7 - x));
        c.lowPixels += !other;
      }
      c.notLow |= uint64_t{byte} << (8 * dy);
    }
  }
  return cells;
}

// Shapes seen so far, numbered by first appearance; a small open table
// keyed by the pattern, cleared between choices.
class Shapes {
 public:
  Shapes() : keys_(4096), numbers_(4096, -1) {}
  void clear() {
    std::fill(numbers_.begin(), numbers_.end(), -1);
    count_ = 0;
  }
  // The shape's number, or -1 when unseen.
  int find(uint64_t pattern) const { return numbers_[slot(pattern)]; }
  int add(uint64_t pattern) {
    const size_t s = slot(pattern);
    if (numbers_[s] < 0) {
      keys_[s] = pattern;
      numbers_[s] = count_++;
    }
    return numbers_[s];
  }
  int count() const { return count_; }

 private:
  // Linear probing; at most 1000 shapes in 4096 slots.
  size_t slot(uint64_t pattern) const {
    size_t s = static_cast<size_t>((pattern * 0x9E3779B97F4A7C15ull) >> 52);
    while (numbers_[s] >= 0 && keys_[s] != pattern) s = (s + 1) & 4095;
    return s;
  }
  std::vector<uint64_t> keys_;
  std::vector<int> numbers_;
  int count_ = 0;
};

// How a cell shows under a set of backgrounds: its pattern of 1 bits,
// its background and its own colour.
struct Shown {
  uint64_t pattern = 0;
  uint8_t background = 0, own = 0;
  bool anyBackground = false;  // a full character, whatever lies behind it
};

Shown lowBehind(const Cell& c) { return {c.notLow, c.low, c.high, false}; }
Shown highBehind(const Cell& c) {
  if (c.low == c.high) return {~uint64_t{0}, 0, c.low, true};
  return {~c.notLow, c.high, c.low, false};
}

// Every cell's look under the set, with the fewest shapes: a cell with
// one colour in the set has one way to show; a cell whose colours are all
// in it may show either way round, so it takes a shape met before where
// one fits, else the one with more pixels behind, which the cells of the
// same or the inverse pattern after it then share.
std::vector<Shown> orient(const std::vector<Cell>& cells, uint16_t backgrounds, Shapes& seen) {
  seen.clear();
  std::vector<Shown> shown(cells.size());
  std::vector<size_t> either;
  for (size_t i = 0; i < cells.size(); i++) {
    const Cell& c = cells[i];
    const bool low = backgrounds >> c.low & 1, high = backgrounds >> c.high & 1;
    if (low && (high || c.low == c.high)) {
      either.push_back(i);
      continue;
    }
    shown[i] = low ? lowBehind(c) : highBehind(c);
    seen.add(shown[i].pattern);
  }
  for (size_t i : either) {
    const Cell& c = cells[i];
    if (seen.find(c.notLow) >= 0) {
      shown[i] = lowBehind(c);
    } else if (seen.find(~c.notLow) >= 0) {
      shown[i] = highBehind(c);
    } else {
      shown[i] = 2 * c.lowPixels >= 64 ? lowBehind(c) : highBehind(c);
      seen.add(shown[i].pattern);
    }
  }
  return shown;
}

// Whether the set gives every cell of two colours a background.
bool covers(const std::vector<Cell>& cells, uint16_t backgrounds) {
  for (const Cell& c : cells)
    if (std::popcount(c.colors) == 2 && !(c.colors & backgrounds)) return false;
  return true;
}

size_t covered(const std::vector<Cell>& cells, uint16_t backgrounds) {
  size_t n = 0;
  for (const Cell& c : cells) n += std::popcount(c.colors) != 2 || (c.colors & backgrounds);
  return n;
}

// What a set of backgrounds comes to: the shapes the cells need, and how
// many pixels show a background.
struct Outcome {
  int shapes = 0;
  int behind = 0;
};

Outcome outcomeOf(const std::vector<Cell>& cells, uint16_t backgrounds, Shapes& shapes) {
  Outcome o;
  for (const Shown& s : orient(cells, backgrounds, shapes)) o.behind += 64 - std::popcount(s.pattern);
  o.shapes = shapes.count();
  return o;
}

uint16_t maskOf(const EcmBackgrounds& wanted) {
  uint16_t mask = 0;
  for (uint8_t c : wanted)
    if (c < 16) mask = static_cast<uint16_t>(mask | 1u << c);
  return mask;
}

// The set of backgrounds: every set of up to four of the colours the cells
// hold, with the wanted ones, in ascending order of its bits. The first
// that covers every cell with the fewest shapes, then the most pixels
// shown as background (the picture's ground rather than its drawing),
// then the fewest colours; where none covers all, the first that covers
// the most.
uint16_t chooseBackgrounds(const std::vector<Cell>& cells, const EcmBackgrounds& wanted) {
  uint16_t used = 0;
  for (const Cell& c : cells)
    if (std::popcount(c.colors) <= 2) used = static_cast<uint16_t>(used | c.colors);
  const uint16_t fixed = maskOf(wanted);
  const int slots = static_cast<int>(std::count(wanted.begin(), wanted.end(), anyColor));
  Shapes shapes;
  Outcome bestOutcome;
  int bestSize = 5;
  uint16_t best = fixed;
  size_t bestCovered = 0;
  bool anyCovers = false;
  for (uint32_t m = 0; m < 0x10000; m++) {
    const uint16_t set = static_cast<uint16_t>(m);
    if ((set & fixed) != fixed || (set & ~(used | fixed)) ||
        std::popcount(static_cast<uint16_t>(set & ~fixed)) > slots) {
      continue;
    }
    if (covers(cells, set)) {
      const Outcome o = outcomeOf(cells, set, shapes);
      const int size = std::popcount(set);
      const bool better = o.shapes != bestOutcome.shapes   ? o.shapes < bestOutcome.shapes
                          : o.behind != bestOutcome.behind ? o.behind > bestOutcome.behind
                                                           : size < bestSize;
      if (!anyCovers || better) {
        best = set;
        bestOutcome = o;
        bestSize = size;
      }
      anyCovers = true;
    } else if (!anyCovers) {
      const size_t n = covered(cells, set);
      if (n > bestCovered) {
        best = set;
        bestCovered = n;
      }
    }
  }
  return best;
}

// The registers of the set: wanted colours where they were asked for,
// the others by how many cells show them behind, most first.
EcmBackgrounds registersOf(uint16_t set, const EcmBackgrounds& wanted, const std::array<int, 16>& behind) {
  EcmBackgrounds registers = wanted;
  std::vector<uint8_t> rest;
  for (uint8_t c = 0; c < 16; c++)
    if ((set >> c & 1) && std::find(wanted.begin(), wanted.end(), c) == wanted.end()) rest.push_back(c);
  std::stable_sort(rest.begin(), rest.end(), [&](uint8_t a, uint8_t b) { return behind[a] > behind[b]; });
  size_t next = 0;
  for (uint8_t& r : registers)
    if (r == anyColor) r = next < rest.size() ? rest[next++] : anyColor;
  return registers;
}

}  // namespace

EcmScreen encodeEcm(std::span<const uint8_t> picture, const EcmBackgrounds& wanted) {
  EcmScreen out;
  const std::vector<BlockColors> blocks = cellBlocks(picture);
  const std::vector<Cell> cells = readCells(picture, blocks);
  const uint16_t set = chooseBackgrounds(cells, wanted);

  std::vector<uint8_t> chosen;
  for (uint8_t c = 0; c < 16; c++)
    if (set >> c & 1) chosen.push_back(c);
  for (int i = 0; i < kCells; i++) {
    const Cell& c = cells[static_cast<size_t>(i)];
    if (std::popcount(c.colors) > 2) {
      out.colorMisfits.push_back({i, sformat("colours %s: three colours, where a cell of the extended background "
                                             "mode shows a background and one colour of its own",
                                             colorList(c.colors))});
    } else if (std::popcount(c.colors) == 2 && !(c.colors & set)) {
      out.colorMisfits.push_back({i, sformat("colours %s: neither is one of the backgrounds %s, it would need a "
                                             "fifth background",
                                             colorList(c.colors), colorList(set))});
    }
  }
  if (!out.colorMisfits.empty()) return out;

  // Shapes and backgrounds in cell order; the registers follow from how
  // often each background shows.
  Shapes shapes;
  const std::vector<Shown> shown = orient(cells, set, shapes);
  shapes.clear();
  std::vector<int> numbers(kCells);
  std::array<int, 16> behind{};
  for (int i = 0; i < kCells; i++) {
    const Shown& s = shown[static_cast<size_t>(i)];
    const int before = shapes.count();
    numbers[static_cast<size_t>(i)] = shapes.add(s.pattern);
    if (shapes.count() > before && shapes.count() > static_cast<int>(ecmCharacters)) out.overflowCells.push_back(i);
    if (!s.anyBackground) behind[s.background]++;
  }
  out.characters = static_cast<size_t>(shapes.count());
  const EcmBackgrounds registers = registersOf(set, wanted, behind);
  for (size_t r = 0; r < 4; r++) out.backgrounds[r] = registers[r] == anyColor ? 0 : registers[r];
  if (!out.overflowCells.empty()) return out;

  for (int i = 0; i < kCells; i++) {
    const Shown& s = shown[static_cast<size_t>(i)];
    const int n = numbers[static_cast<size_t>(i)];
    for (int dy = 0; dy < 8; dy++)
      out.bitmap[static_cast<size_t>(8 * n + dy)] = static_cast<uint8_t>(s.pattern >> (8 * dy));
    // A full character shows no background: it takes $D021's bits.
    uint8_t position = 0;
    if (!s.anyBackground) {
      position = static_cast<uint8_t>(std::find(registers.begin(), registers.end(), s.background) - registers.begin());
    }
    out.screen[static_cast<size_t>(i)] = static_cast<uint8_t>(position << 6 | n);
    out.colorRam[static_cast<size_t>(i)] = s.own;
  }
  return out;
}

std::vector<int> ecmCellsAtFault(const EcmScreen& screen) {
  std::vector<int> cells;
  for (const EcmMisfit& m : screen.colorMisfits) cells.push_back(m.cell);
  if (cells.empty()) cells = screen.overflowCells;
  return cells;
}
