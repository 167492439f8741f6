#include "convert.h"

#include <algorithm>
#include <array>
#include <bit>

#include "area_rows.h"
#include "cells.h"
#include "color_convert.h"
#include "color_lanes.h"
#include "ecm_convert.h"
#include "level_convert.h"
#include "message_texts.h"
#include "source_image.h"
#include "text_format.h"

namespace {

constexpr size_t charsetSize = 256;
constexpr int spriteBytes = 64;

// The map of cell i; an image that skipped the cell analysis (a sprite sheet
// forced into a cell mode) has none and reads as all background.
const ColorMap& cellColors(const sourceImage& img, int cell) {
  static const ColorMap empty;
  return static_cast<size_t>(cell) < img.charColors.size() ? img.charColors[static_cast<size_t>(cell)] : empty;
}

// colorIndex1 laid out for the pixel loops, keyed as runKeys8 reads
// pixels. A cell has at most four colours in all but rare pictures; they
// sit in one ColorLanes and are compared in one step. Further colours are
// searched only when a cell has them. One lookup serves all cells, so its
// storage is allocated once.
class PixelBits {
 public:
  void assign(const ColorIndex1& index1) {
    keys_ = noColorLanes();
    bits_ = ColorLanes{};
    more_.clear();
    int n = 0;
    for (const auto& [rgb, bits] : index1) {
      if (n < 4) {
        keys_[n] = keyOf(rgb);
        bits_[n] = bits;
        n++;
      } else {
        more_.emplace_back(keyOf(rgb), bits);
      }
    }
  }
  // The bit or bitpair of a key; colours the map lacks count as 0.
  uint8_t operator()(uint32_t key) const {
    // Keys are distinct, so at most one lane matches; its bits survive.
    const uint8_t bits = static_cast<uint8_t>(orLanes((keys_ == key) & bits_));
    if (more_.empty()) return bits;
    for (const auto& [k, b] : more_) {
      if (k == key) return b;
    }
    return bits;
  }

 private:
  ColorLanes keys_{};
  ColorLanes bits_{};
  std::vector<std::pair<uint32_t, uint8_t>> more_;
};

// The colour a bitpair stands for; an unused bitpair counts as 0.
uint8_t colorOf(const ColorIndex2& index2, uint8_t bitpair) {
  const uint8_t* color = index2.find(bitpair);
  return color ? *color : 0;
}

// The bit or bitpair of each colour id, for the pixel loops over colour ids.
using IdBits = std::array<uint8_t, ColorIds::maxColors>;

// One row of 8 ids (ColorIds::cellRow) as a byte: singlecolor one bit a
// pixel, the leftmost in bit 7; multicolor the left pixel of 4 pairs at two
// bits, the leftmost pair in bits 7-6. Colours without bits count as 0.
template <bool multicolor>
uint8_t idRowByte(const IdBits& bits, uint64_t ids) {
  auto at = [&](int i) { return bits[static_cast<size_t>((ids >> (8 * i)) & 0xFF)] & (multicolor ? 3 : 1); };
  if constexpr (multicolor) {
    return static_cast<uint8_t>(at(0) << 6 | at(2) << 4 | at(4) << 2 | at(6));
  } else {
    uint8_t byte = 0;
#pragma GCC unroll 8
    for (int i = 0; i < 8; i++) byte = static_cast<uint8_t>(byte | at(i) << (7 - i));
    return byte;
  }
}

// The eight bytes of a cell from its colour ids; a row like the one above
// encodes like it.
template <bool multicolor>
void encodeIdCell(const ColorIds& ids, const IdBits& bits, int cell, uint8_t* rows) {
  uint64_t previous = 0;
  uint8_t byte = 0;
  for (int dy = 0; dy < 8; dy++) {
    const uint64_t row = ids.cellRow(cell, dy);
    if (dy == 0 || row != previous) {
      previous = row;
      byte = idRowByte<multicolor>(bits, row);
    }
    rows[dy] = byte;
  }
}

// Whether the converters may read the colour ids: the analysis gave them
// and the cell maps beside them.
bool hasCellIds(const sourceImage& img) {
  return !img.colorIds.empty() && img.colorIds.masks.size() == static_cast<size_t>(cellCount) &&
         img.charColors.size() == static_cast<size_t>(cellCount);
}

// What a bitmap cell's colours come to: its colour bytes and the bits of
// each of its colours, in the order of its mask. Cells of the same colours
// come to the same, so the results are kept by mask: the analysis builds
// each cell map from its mask and gives each colour one index, so cells of
// one mask have equal maps.
struct CellResult {
  bool valid = false;
  uint64_t mask = 0;
  uint8_t screen = 0, colorRam = 0;
  uint8_t count = 0;  // colours with bits below; more are not kept
  std::array<uint8_t, 8> bits{};
};

class CellResults {
 public:
  // The kept result for the mask, or nullptr.
  CellResult* find(uint64_t mask) {
    CellResult& slot = slots_[slotOf(mask)];
    return slot.valid && slot.mask == mask ? &slot : nullptr;
  }
  CellResult& place(uint64_t mask) { return slots_[slotOf(mask)]; }

 private:
  static size_t slotOf(uint64_t mask) { return static_cast<size_t>((mask * 0x9E3779B97F4A7C15ull) >> 56); }
  std::array<CellResult, 256> slots_{};
};

// The cell's bits into the id table, as the mode reads them.
template <bool multicolor>
void setIdBits(const ColorIds& ids, const CellResult& r, IdBits* out) {
  size_t k = 0;
  forEachRank(r.mask, [&](uint8_t rank) {
    if (k < r.count) (*out)[ids.idOfRank[rank]] = r.bits[k] & (multicolor ? 3 : 1);
    k++;
  });
}

// Encodes `rows` pixel rows from picture position (x, y) into one byte
// each, `stride` bytes apart: singlecolor reads 8 pixels at one bit, the
// leftmost in bit 7; multicolor reads the left pixel of 4 pairs at two bits,
// the leftmost pair in bits 7-6.
template <bool multicolor>
void encodeRows(const sourceImage& img, PixelBits& bitsOf, int x, int y, int rows, uint8_t* out, size_t stride) {
  constexpr int count = multicolor ? 4 : 8;
  constexpr int step = multicolor ? 2 : 1;
  constexpr uint8_t mask = multicolor ? 3 : 1;
  auto place = [](uint8_t bits, int i) { return static_cast<uint8_t>((bits & mask) << (8 - step * (i + 1))); };

  const Raster& r = img.image;
  const int rx = img.xOffset + x, ry = img.yOffset + y;
  if (rx >= r.left && rx + 8 <= r.right && ry >= r.top && ry + rows <= r.bottom) {
    // The usual case: the whole block lies inside the raster, read its buffer.
    const size_t rowBytes = static_cast<size_t>(r.width()) * 3;
    const uint8_t* row = &r.pixels[static_cast<size_t>(ry - r.top) * rowBytes + static_cast<size_t>(rx - r.left) * 3];
    uint8_t byte = 0;
    for (int dy = 0; dy < rows; dy++, row += rowBytes, out += stride) {
      // A row like the one above encodes like it.
      if (dy == 0 || !sameRun8(row, row - rowBytes)) {
        uint32_t keys[8];
        runKeys8(row, keys);
        byte = 0;
        for (int i = 0; i < count; i++) byte |= place(bitsOf(keys[step * i]), i);
      }
      *out = byte;
    }
    return;
  }
  for (int dy = 0; dy < rows; dy++, out += stride) {
    uint8_t byte = 0;
    for (int i = 0; i < count; i++) byte |= place(bitsOf(keyOf(img.pixel(x + step * i, y + dy))), i);
    *out = byte;
  }
}

// The eight bitmap bytes of one cell of a bitmap mode. A cell of one colour
// (its map holds every colour of the cell) is one bitpair throughout and
// needs no pixel lookups.
template <bool multicolor>
void encodeBitmapCell(const sourceImage& img, const ColorMap& cellMap, const ColorIndex1& index1, PixelBits& bits,
                      int cell, uint8_t* rows) {
  if (cellMap.size() == 1) {
    const uint8_t* code = index1.find(cellMap.begin()->first);
    const uint8_t value = code ? *code & (multicolor ? 3 : 1) : 0;
    std::fill(rows, rows + 8, static_cast<uint8_t>((multicolor ? 0x55 : 0xFF) * value));
    return;
  }
  encodeRows<multicolor>(img, bits, cellX(cell), cellY(cell), 8, rows, 1);
}

// The 8-byte pattern of a cell as one word, row 0 in the lowest byte, so
// packing compares whole characters in one step. idBits, when given, holds
// the same bits by colour id.
uint64_t cellPattern(const sourceImage& img, PixelBits& bits, const IdBits* idBits, int cell, bool multicolor) {
  uint8_t rows[8];
  if (idBits) {
    if (multicolor) {
      encodeIdCell<true>(img.colorIds, *idBits, cell, rows);
    } else {
      encodeIdCell<false>(img.colorIds, *idBits, cell, rows);
    }
  } else if (multicolor) {
    encodeRows<true>(img, bits, cellX(cell), cellY(cell), 8, rows, 1);
  } else {
    encodeRows<false>(img, bits, cellX(cell), cellY(cell), 8, rows, 1);
  }
  uint64_t pattern = 0;
  for (int dy = 0; dy < 8; dy++) pattern |= uint64_t(rows[dy]) << (8 * dy);
  return pattern;
}

void storePattern(uint64_t pattern, uint8_t* out) {
  for (int dy = 0; dy < 8; dy++) out[dy] = static_cast<uint8_t>(pattern >> (8 * dy));
}

// Turns the picture into characters and a screen: identical characters are
// stored once (numbered by first appearance), or with -no-pack the first 256
// cells become characters 0 to 255 as they are.
Status encodeCharset(const sourceImage& img, const ColorIndex1& index1, bool multicolor, bool pack,
                     std::array<uint8_t, 2048>* bitmap, std::array<uint8_t, 1000>* screen) {
  PixelBits bits;
  bits.assign(index1);
  // With colour ids every colour's bits are looked up once.
  IdBits idBits{};
  const bool byId = hasCellIds(img);
  if (byId) {
    idBits = img.colorIds.idTable([&](size_t rank) {
      const uint8_t* b = index1.find(img.colorIds.colors[rank]);
      return b ? *b : uint8_t{0};
    });
  }
  const IdBits* ids = byId ? &idBits : nullptr;
  if (!pack) {
    for (size_t n = 0; n < charsetSize; n++) {
      storePattern(cellPattern(img, bits, ids, static_cast<int>(n), multicolor), &(*bitmap)[8 * n]);
      (*screen)[n] = static_cast<uint8_t>(n);
    }
    return Status::OK();
  }
  std::vector<uint64_t> patterns;
  patterns.reserve(cellCount);
  for (int cell = 0; cell < cellCount; cell++) {
    const uint64_t pattern = cellPattern(img, bits, ids, cell, multicolor);
    auto found = std::find(patterns.begin(), patterns.end(), pattern);
    if (found == patterns.end()) found = patterns.insert(patterns.end(), pattern);
    // Numbers past 255 are only kept until the count below rejects them.
    (*screen)[static_cast<size_t>(cell)] = static_cast<uint8_t>(found - patterns.begin());
  }
  if (patterns.size() > charsetSize) {
    return errorf("image packs to %d unique chars, the max is 256.", patterns.size());
  }
  for (size_t n = 0; n < patterns.size(); n++) storePattern(patterns[n], &(*bitmap)[8 * n]);
  img.console.verbosef("used %d unique chars in the charset", patterns.size());
  return Status::OK();
}

// A -bitpair-colors first entry names the colour for bit 0: move the first
// colour of that index to the front. 255 (a skipped entry) never matches.
void forceBackgroundFirst(const Console& console, const bitpairColors& preferred, std::vector<colorInfo>* colors) {
  if (preferred.empty()) return;
  const uint8_t wanted = preferred[0];
  auto it = std::find_if(colors->begin(), colors->end(), [&](const colorInfo& c) { return c.ColorIndex == wanted; });
  if (it == colors->end()) return;
  std::iter_swap(colors->begin(), it);
  console.verbosef("forced background color %d was found", wanted);
}

// Bit 0 for the first colour, bit 1 for the second; there is no third bit.
Status assignTwoColors(const std::vector<colorInfo>& colors, ColorIndex1* index1, ColorIndex2* index2) {
  for (size_t position = 0; position < colors.size(); position++) {
    if (position >= 2) return Status::Error("Too many colors.");
    index1->set(colors[position].rgb, static_cast<uint8_t>(position));
    index2->set(static_cast<uint8_t>(position), colors[position].ColorIndex);
  }
  return Status::OK();
}

void logColorAssignment(const Console& console, std::string_view what, const std::vector<colorInfo>& colors, const ColorIndex1& index1,
                        const ColorIndex2& index2) {
  console.verbosef("%s colors: %v\n", what, colors);
  console.verbosef("colorIndex1: %v\n", index1);
  console.verbosef("colorIndex2: %v\n", index2);
}

// The 64 bytes of every sprite, left to right, top to bottom: 21 lines of
// 3 bytes, then a zero byte.
template <bool multicolor>
void encodeSprites(const sourceImage& img, PixelBits& bits, int columns, int rows, std::vector<uint8_t>* bitmap) {
  bitmap->assign(static_cast<size_t>(columns) * static_cast<size_t>(rows) * spriteBytes, 0);
  uint8_t* sprite = bitmap->data();
  for (int r = 0; r < rows; r++) {
    for (int s = 0; s < columns; s++, sprite += spriteBytes) {
      for (int b = 0; b < 3; b++) encodeRows<multicolor>(img, bits, 24 * s + 8 * b, 21 * r, 21, sprite + b, 3);
    }
  }
}

// sortColors into a list the caller reuses from cell to cell.
void sortColorsInto(const ColorMap& colors, std::vector<colorInfo>* out) {
  std::vector<colorInfo>& list = *out;
  list.clear();
  for (const auto& [rgb, index] : colors) list.push_back(colorInfo{index, rgb});
  // Insertion sort: stable, and cell maps hold only a handful of colours.
  for (size_t i = 1; i < list.size(); i++) {
    colorInfo c = list[i];
    size_t j = i;
    for (; j > 0 && list[j - 1].ColorIndex > c.ColorIndex; j--) list[j] = list[j - 1];
    list[j] = c;
  }
}

// The cell loop of the bitmap converters over colour ids: the same results
// as the loop over the cell maps, with each set of colours worked out once
// and the pixels encoded through a table by id.
template <bool multicolor>
Status convertBitmapByIds(const sourceImage& img, std::array<uint8_t, 8000>& bitmap, std::array<uint8_t, 1000>& screen,
                          std::array<uint8_t, 1000>* colorRam) {
  const ColorIds& ids = img.colorIds;
  ColorIndex1 index1;
  ColorIndex2 index2;
  std::vector<colorInfo> colors;
  CellResults results;
  IdBits idBits{};
  for (int cell = 0; cell < cellCount; cell++) {
    const ColorMap& cellMap = img.charColors[static_cast<size_t>(cell)];
    const uint64_t mask = ids.masks[static_cast<size_t>(cell)];
    const bool keep = std::popcount(mask) <= static_cast<int>(CellResult{}.bits.size());
    CellResult fresh;
    const CellResult* r = keep ? results.find(mask) : nullptr;
    if (!r) {
      sortColorsInto(cellMap, &colors);
      if (!multicolor && colors.size() > 2) return errorf("Too many hires colors in char %v.", cell);
      Status s = img.multiColorIndexes(colors, &index1, &index2);
      if (!s.ok()) return errorf("error in char %d: %v", cell, s);
      CellResult& made = keep ? results.place(mask) : fresh;
      made = CellResult{true, mask};
      made.screen = multicolor ? static_cast<uint8_t>(colorOf(index2, 1) << 4 | colorOf(index2, 2))
                               : static_cast<uint8_t>(colorOf(index2, 1) << 4 | colorOf(index2, 0));
      made.colorRam = multicolor ? colorOf(index2, 3) : 0;
      for (const auto& [rgb, index] : cellMap) {
        if (made.count == made.bits.size()) break;
        const uint8_t* b = index1.find(rgb);
        made.bits[made.count++] = b ? *b : 0;
      }
      r = &made;
    }
    uint8_t* rows = &bitmap[8 * static_cast<size_t>(cell)];
    if (cellMap.size() == 1) {
      // One colour: one bitpair throughout, no pixel lookups.
      const uint8_t value = r->count ? r->bits[0] & (multicolor ? 3 : 1) : 0;
      std::fill(rows, rows + 8, static_cast<uint8_t>((multicolor ? 0x55 : 0xFF) * value));
    } else if (keep) {
      setIdBits<multicolor>(ids, *r, &idBits);
      encodeIdCell<multicolor>(ids, idBits, cell, rows);
    } else {
      // More colours than a result keeps (index1 is this cell's): by the maps.
      PixelBits bits;
      bits.assign(index1);
      encodeRows<multicolor>(img, bits, cellX(cell), cellY(cell), 8, rows, 1);
    }
    screen[static_cast<size_t>(cell)] = r->screen;
    if (colorRam) (*colorRam)[static_cast<size_t>(cell)] = r->colorRam;
  }
  return Status::OK();
}

}  // namespace

std::vector<colorInfo> sortColors(const ColorMap& colors) {
  std::vector<colorInfo> list;
  list.reserve(colors.size());
  sortColorsInto(colors, &list);
  return list;
}

Status sourceImage::multiColorIndexes(const std::vector<colorInfo>& colors, ColorIndex1* index1,
                                      ColorIndex2* index2) const {
  index1->clear();
  index2->clear();
  const bool singleColor = graphicsType == graphicsType::hires;
  if (!singleColor) {
    // Bitpair 00 is the screen background, shared by every cell.
    index1->set(backgroundColor.rgb, 0);
    index2->set(0, backgroundColor.ColorIndex);
  }
  uint8_t freeBitpairs[3] = {1, 2, 3};
  size_t freeCount = 3;
  if (singleColor) {
    freeBitpairs[0] = 0;
    freeBitpairs[1] = 1;
    freeCount = 2;
  }
  auto takeFree = [&](uint8_t bitpair) {
    uint8_t* end = freeBitpairs + freeCount;
    uint8_t* it = std::find(freeBitpairs, end, bitpair);
    if (it == end) return false;
    std::copy(it + 1, end, it);
    freeCount--;
    return true;
  };

  // A preference's position is its bitpair. Positions past the mode's last
  // bitpair would spill into the neighbouring pixel, so they are ignored.
  const size_t positions = std::min(preferredBitpairColors.size(), singleColor ? size_t{2} : size_t{4});
  for (size_t j = 0; j < positions; j++) {
    const uint8_t wanted = preferredBitpairColors[j];
    const uint8_t bitpair = static_cast<uint8_t>(j);
    for (const colorInfo& c : colors) {
      if (c.ColorIndex != wanted) continue;
      index1->set(c.rgb, bitpair);
      index2->set(bitpair, wanted);
      // A free bitpair goes to the first colour only; bitpair 00 of the
      // multicolor modes is never free, so all colours of its index share it.
      if (takeFree(bitpair)) break;
    }
  }

  for (const colorInfo& c : colors) {
    if (index1->contains(c.rgb)) continue;
    if (freeCount == 0) return Status::Error("too many colors in char, no bitpairs left");
    const uint8_t bitpair = freeBitpairs[--freeCount];
    index1->set(c.rgb, bitpair);
    index2->set(bitpair, c.ColorIndex);
  }
  return Status::OK();
}

Status sourceImage::convertToKoala(Koala* out) const {
  Koala& k = *out;
  k.SourceFilename = sourceFilename;
  k.Bitmap.fill(0);
  k.ScreenColor.fill(0);
  k.D800Color.fill(0);
  k.BackgroundColor = backgroundColor.ColorIndex;
  k.BorderColor = borderColor.ColorIndex;

  if (hasCellIds(*this)) return convertBitmapByIds<true>(*this, k.Bitmap, k.ScreenColor, &k.D800Color);
  ColorIndex1 index1;
  ColorIndex2 index2;
  PixelBits bits;
  std::vector<colorInfo> colors;
  const ColorMap* previous = nullptr;
  for (int cell = 0; cell < cellCount; cell++) {
    // Neighbouring cells often hold the same colours, and so the same bitpairs.
    const ColorMap& cellMap = cellColors(*this, cell);
    if (!previous || !(cellMap == *previous)) {
      sortColorsInto(cellMap, &colors);
      Status s = multiColorIndexes(colors, &index1, &index2);
      if (!s.ok()) return errorf("error in char %d: %v", cell, s);
      bits.assign(index1);
      previous = &cellMap;
    }
    encodeBitmapCell<true>(*this, cellMap, index1, bits, cell, &k.Bitmap[8 * static_cast<size_t>(cell)]);
    k.ScreenColor[static_cast<size_t>(cell)] = static_cast<uint8_t>(colorOf(index2, 1) << 4 | colorOf(index2, 2));
    k.D800Color[static_cast<size_t>(cell)] = colorOf(index2, 3);
  }
  return Status::OK();
}

Status sourceImage::convertToHires(Hires* out) const {
  Hires& h = *out;
  h.SourceFilename = sourceFilename;
  h.Bitmap.fill(0);
  h.ScreenColor.fill(0);
  h.BorderColor = borderColor.ColorIndex;

  if (hasCellIds(*this)) return convertBitmapByIds<false>(*this, h.Bitmap, h.ScreenColor, nullptr);
  ColorIndex1 index1;
  ColorIndex2 index2;
  PixelBits bits;
  std::vector<colorInfo> colors;
  const ColorMap* previous = nullptr;
  for (int cell = 0; cell < cellCount; cell++) {
    // Neighbouring cells often hold the same colours, and so the same bits.
    const ColorMap& cellMap = cellColors(*this, cell);
    if (!previous || !(cellMap == *previous)) {
      sortColorsInto(cellMap, &colors);
      if (colors.size() > 2) return errorf("Too many hires colors in char %v.", cell);
      Status s = multiColorIndexes(colors, &index1, &index2);
      if (!s.ok()) return errorf("error in char %d: %v", cell, s);
      bits.assign(index1);
      previous = &cellMap;
    }
    encodeBitmapCell<false>(*this, cellMap, index1, bits, cell, &h.Bitmap[8 * static_cast<size_t>(cell)]);
    h.ScreenColor[static_cast<size_t>(cell)] = static_cast<uint8_t>(colorOf(index2, 1) << 4 | colorOf(index2, 0));
  }
  return Status::OK();
}

Status sourceImage::convertToSingleColorCharset(SingleColorCharset* out, const ConversionSettings& settings) const {
  SingleColorCharset& c = *out;
  c.SourceFilename = sourceFilename;
  c.Bitmap.fill(0);
  c.Screen.fill(0);
  c.BorderColor = borderColor.ColorIndex;

  // The fullest cell's colours stand for the colours of the whole picture.
  const ColorMap* reference = maxColorsPerChar().second;
  std::vector<colorInfo> colors = reference ? sortColors(*reference) : std::vector<colorInfo>{};
  forceBackgroundFirst(console, preferredBitpairColors, &colors);
  ColorIndex1 index1;
  ColorIndex2 index2;
  Status s = assignTwoColors(colors, &index1, &index2);
  if (!s.ok()) return s;
  c.BackgroundColor = colorOf(index2, 0);
  c.ForegroundColor = colorOf(index2, 1);
  return encodeCharset(*this, index1, false, settings.pack, &c.Bitmap, &c.Screen);
}

Status sourceImage::convertToMultiColorCharset(MultiColorCharset* out, const ConversionSettings& settings) const {
  MultiColorCharset& c = *out;
  c.SourceFilename = sourceFilename;
  c.Bitmap.fill(0);
  c.Screen.fill(0);

  const ColorMap* reference = maxColorsPerChar().second;
  std::vector<colorInfo> colors = reference ? sortColors(*reference) : std::vector<colorInfo>{};
  std::stable_sort(colors.begin(), colors.end(),
                   [](const colorInfo& a, const colorInfo& b) { return a.ColorIndex > b.ColorIndex; });
  ColorIndex1 index1;
  ColorIndex2 index2;
  Status s = multiColorIndexes(colors, &index1, &index2);
  if (!s.ok()) return errorf(text::multiColorIndexesFailed, s);
  logColorAssignment(console, "charset", colors, index1, index2);

  // In a multicolor character the colour RAM holds the colour of 11 in its
  // low three bits; bit 3 is the multicolor flag.
  const uint8_t color11 = colorOf(index2, 3);
  if (color11 > 7 && !console.quiet()) {
    console.logf("the bitpair 11 can only contain colors 0-7, singlecolor-mixed mode is not supported, you may want to "
         "consider using -bitpair-colors");
  }
  c.CharColor = static_cast<uint8_t>(color11 | 8);
  c.BackgroundColor = colorOf(index2, 0);
  c.D022Color = colorOf(index2, 1);
  c.D023Color = colorOf(index2, 2);
  c.BorderColor = borderColor.ColorIndex;
  return encodeCharset(*this, index1, true, settings.pack, &c.Bitmap, &c.Screen);
}

Status sourceImage::convertToSingleColorSprites(SingleColorSprites* out) const {
  SingleColorSprites& r = *out;
  const int columns = width / 24;
  const int rows = height / 21;
  r.SourceFilename = sourceFilename;
  r.Bitmap.clear();
  r.SpriteColor = 0;
  r.BackgroundColor = 0;
  r.Columns = static_cast<uint8_t>(columns);
  r.Rows = static_cast<uint8_t>(rows);
  console.printf("spr: %v\n", r);

  if (columns == 0 || rows == 0) return errorf("%d Xsprites x %d Ysprites: cant have 0 sprites", columns, rows);
  if (columns > maxSprites || rows > maxSprites) {
    return errorf("%d Xsprites x %d Ysprites: too many sprites, the max is 255 x 255", columns, rows);
  }

  std::vector<colorInfo> colors = sortColors(palette);
  forceBackgroundFirst(console, preferredBitpairColors, &colors);
  // A sheet of a single colour has no sprite colour; it stays 0.
  if (!colors.empty()) r.BackgroundColor = colors[0].ColorIndex;
  if (colors.size() > 1) r.SpriteColor = colors[1].ColorIndex;
  ColorIndex1 index1;
  ColorIndex2 index2;
  Status s = assignTwoColors(colors, &index1, &index2);
  if (!s.ok()) return s;
  logColorAssignment(console, "sprite", colors, index1, index2);

  PixelBits bits;
  bits.assign(index1);
  encodeSprites<false>(*this, bits, columns, rows, &r.Bitmap);
  console.verbosef("converted %d sprites", columns * rows);
  return Status::OK();
}

Status sourceImage::convertToMultiColorSprites(MultiColorSprites* out) const {
  MultiColorSprites& r = *out;
  r.SourceFilename = sourceFilename;
  r.Bitmap.clear();

  std::vector<colorInfo> colors = sortColors(palette);
  ColorIndex1 index1;
  ColorIndex2 index2;
  Status s = multiColorIndexes(colors, &index1, &index2);
  if (!s.ok()) return errorf(text::multiColorIndexesFailed, s);
  logColorAssignment(console, "sprite", colors, index1, index2);

  // Each register gets the colour its bitpair really encodes; a bitpair no
  // colour took falls back to its preference, but never to a skipped 255.
  auto registerColor = [&](uint8_t bitpair) -> uint8_t {
    if (const uint8_t* color = index2.find(bitpair)) return *color;
    if (bitpair < preferredBitpairColors.size() && preferredBitpairColors[bitpair] <= 15) {
      return preferredBitpairColors[bitpair];
    }
    return 0;
  };
  r.BackgroundColor = registerColor(0);
  r.D025Color = registerColor(1);
  r.SpriteColor = registerColor(2);
  r.D026Color = registerColor(3);

  const int columns = width / 24;
  const int rows = height / 21;
  if (columns > maxSprites || rows > maxSprites) {
    return errorf("%d Xsprites x %d Ysprites: too many sprites, the max is 255 x 255", columns, rows);
  }
  r.Columns = static_cast<uint8_t>(columns);
  r.Rows = static_cast<uint8_t>(rows);
  if (r.Columns == 0 || r.Rows == 0) return errorf("%d Xsprites x %d Ysprites: cant have 0 sprites", r.Columns, r.Rows);

  PixelBits bits;
  bits.assign(index1);
  encodeSprites<true>(*this, bits, columns, rows, &r.Bitmap);
  console.verbosef("converted %d sprites", columns * rows);
  return Status::OK();
}

namespace {

// Runs the converter of one record type; the record is handed over only
// when it converted.
template <typename Record, typename Convert>
Status into(Conversion* out, Convert convert) {
  auto record = std::make_unique<Record>();
  Status s = convert(record.get());
  if (s.ok()) out->record = std::move(record);
  return s;
}

}  // namespace

Status convertAs(graphicsType mode, const sourceImage& img, const ConversionSettings& settings, Conversion* out) {
  out->record.reset();
  out->lines.clear();
  switch (mode) {
    case graphicsType::hires: return into<Hires>(out, [&](Hires* r) { return img.convertToHires(r); });
    case graphicsType::koala: return into<Koala>(out, [&](Koala* r) { return img.convertToKoala(r); });
    case graphicsType::singleColorCharset:
      return into<SingleColorCharset>(
          out, [&](SingleColorCharset* r) { return img.convertToSingleColorCharset(r, settings); });
    case graphicsType::multiColorCharset:
      return into<MultiColorCharset>(out,
                                     [&](MultiColorCharset* r) { return img.convertToMultiColorCharset(r, settings); });
    case graphicsType::singleColorSprites:
      return into<SingleColorSprites>(out, [&](SingleColorSprites* r) { return img.convertToSingleColorSprites(r); });
    case graphicsType::multiColorSprites:
      return into<MultiColorSprites>(out, [&](MultiColorSprites* r) { return img.convertToMultiColorSprites(r); });
    case graphicsType::singleColorCharsetPerCell:
    case graphicsType::multiColorCharsetPerCell: {
      const bool multicolor = mode == graphicsType::multiColorCharsetPerCell;
      return into<CharsetWithColors>(out, [&](CharsetWithColors* r) {
        return convertToCharsetWithColors(img, multicolor, settings, r, &out->lines);
      });
    }
    case graphicsType::singleColorSpritesPerSprite:
    case graphicsType::multiColorSpritesPerSprite: {
      const bool multicolor = mode == graphicsType::multiColorSpritesPerSprite;
      return into<SpritesWithColors>(
          out, [&](SpritesWithColors* r) { return convertToSpritesWithColors(img, multicolor, r, &out->lines); });
    }
    case graphicsType::extendedColorCharset:
      return into<ExtendedColorCharset>(
          out, [&](ExtendedColorCharset* r) { return convertToExtendedColorCharset(img, r, &out->lines); });
    case graphicsType::charsetLevel:
    case graphicsType::tiledCharsetLevel: {
      // A tiled level asked for without a tile size is cut into 2x2 tiles.
      LevelSettings level = settings.level;
      if (mode == graphicsType::tiledCharsetLevel && level.tileWidth * level.tileHeight == 1) {
        level.tileWidth = level.tileHeight = 2;
      }
      return into<CharsetLevel>(out, [&](CharsetLevel* r) { return convertToLevel(img, level, r, &out->lines); });
    }
    case graphicsType::unknown: break;
  }
  return Status::Error("unsupported graphicsType");
}

std::string_view converterName(graphicsType mode) {
  switch (mode) {
    case graphicsType::hires: return text::convertToHires;
    case graphicsType::koala: return text::convertToKoala;
    case graphicsType::singleColorCharset: return text::convertToSingleColorCharset;
    case graphicsType::multiColorCharset: return text::convertToMultiColorCharset;
    case graphicsType::singleColorSprites: return text::convertToSingleColorSprites;
    case graphicsType::multiColorSprites: return text::convertToMultiColorSprites;
    case graphicsType::singleColorCharsetPerCell:
    case graphicsType::multiColorCharsetPerCell: return text::convertToCharsetWithColors;
    case graphicsType::singleColorSpritesPerSprite:
    case graphicsType::multiColorSpritesPerSprite: return text::convertToSpritesWithColors;
    case graphicsType::extendedColorCharset: return text::convertToExtendedColorCharset;
    case graphicsType::charsetLevel:
    case graphicsType::tiledCharsetLevel: return text::convertToLevel;
    case graphicsType::unknown: break;
  }
  return "convert";
}
