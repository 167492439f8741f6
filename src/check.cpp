/*
 * Measures what a conversion loses. The record is written to memory and read back as the picture
 * the C64 will show, which is then compared with the colour numbers of the source picture;
 * separately, source colours that end up as one C64 colour are counted. Both comparison routes
 * take their drawn colours from drawnIndex and fill the same PixelLoss, so a change to one route
 * has to be matched in the other. The log functions turn the finished results into warnings and
 * compute no loss themselves.
 */
#include "check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "area_rows.h"
#include "cells.h"
#include "text_format.h"
#include "palettes.h"

namespace {

// Collects the file's bytes in memory.
class BytesSink : public ByteSink {
 public:
  // Room for a picture file in one allocation.
  BytesSink() { bytes.reserve(16 * 1024); }
  Status write(const uint8_t* data, size_t size, int64_t* written) override {
    bytes.insert(bytes.end(), data, data + size);
    *written = static_cast<int64_t>(size);
    return Status::OK();
  }
  std::vector<uint8_t> bytes;
};

}  // namespace

namespace {

// The colour number of a picture colour, as drawn.
uint8_t drawnIndex(const sourceImage& img, const RGB& rgb) {
  // An exact palette entry wins over the nearest colour, and without either the pixel counts as
  // colour 0. The mask keeps results within 0-15, which leaves 255 free to mean "nothing shown" in
  // comparePictures.
  if (const uint8_t* found = img.palette.find(rgb)) return *found & 15;
  if (img.chosenPalette) return colorIndexAndDistance(rgb, *img.chosenPalette).first & 15;
  return 0;
}

}  // namespace

// Pictures with colour ids of the full screen size are translated through a table by id; others
// are read as RGB rows. Negative sizes count as 0 and give an empty picture.
C64Picture drawnColors(const sourceImage& img) {
  const int width = std::max(img.width, 0), height = std::max(img.height, 0);
  C64Picture drawn(width, height);
  if (width == 0) return drawn;
  const ColorIds& ids = img.colorIds;
  if (!ids.empty() && width == ColorIds::width && height == ColorIds::height) {
    // Each colour once, then a table by colour id.
    const auto numberOf = ids.idTable([&](size_t rank) { return drawnIndex(img, ids.colors[rank]); });
    uint8_t* out = drawn.colors.data();
    for (int y = 0; y < height; y++, out += width) {
      const uint8_t* row = ids.row(y);
      // The row before is read at row - width, which relies on the id rows lying one after
      // another; y > 0 keeps the first row from looking in front of them.
      if (y > 0 && std::memcmp(row, row - width, static_cast<size_t>(width)) == 0) {
        std::memcpy(out, out - width, static_cast<size_t>(width));
        continue;
      }
      for (int x = 0; x < width; x += 8) {
        // A run of 8 pixels of one colour is one lookup.
        uint64_t run;
        std::memcpy(&run, row + x, 8);
        // The product repeats the lowest byte in all eight places, 0x05 becoming
        // 0x0505050505050505, so it equals run only if the eight ids are the same. That holds for
        // either byte order.
        if (run == (run & 0xFF) * 0x0101010101010101ull) {
          std::memset(out + x, numberOf[run & 0xFF], 8);
          continue;
        }
#pragma GCC unroll 8
        for (int i = 0; i < 8; i++) out[x + i] = numberOf[row[x + i]];
      }
    }
    return drawn;
  }
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> scratch[2] = {std::vector<uint8_t>(rowBytes), std::vector<uint8_t>(rowBytes)};
  // A picture has few colours: each is looked up once and then found in a
  // small table by its hash; runs of one colour need no lookup at all, and a
  // row like the one above is copied.
  constexpr uint32_t none = 0xFFFFFFFFu;  // no colour packs to this
  constexpr int tableBits = 8;
  std::array<uint32_t, 1 << tableBits> keys;
  std::array<uint8_t, 1 << tableBits> indexes{};
  keys.fill(none);
  auto indexOf = [&](uint32_t packed) {
    // The product wraps at 32 bits and its top 8 bits choose one of 256 slots: packed colour
    // 0x000001 gives 0x9E3779B1 and so slot 0x9E.
    const size_t slot = (packed * 2654435761u) >> (32 - tableBits);
    // The whole packed colour is compared, not just the slot, so two colours sharing a slot never
    // get each other's index.
    if (keys[slot] == packed) return indexes[slot];
    const RGB rgb{static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 8), static_cast<uint8_t>(packed)};
    const uint8_t index = drawnIndex(img, rgb);
    keys[slot] = packed;  // a colour that collides is looked up again next time
    indexes[slot] = index;
    return index;
  };
  const uint8_t* previous = nullptr;
  uint8_t* out = drawn.colors.data();
  for (int y = 0; y < height; y++, out += width) {
    const uint8_t* row = areaRow(img, 0, y, width, scratch[y & 1].data());
    if (previous && std::memcmp(row, previous, rowBytes) == 0) {
      std::memcpy(out, out - width, static_cast<size_t>(width));
      continue;
    }
    previous = row;
    // Reset for each row, so the first pixel always fetches its index and lastIndex is not used
    // before it is set.
    uint32_t last = none;
    uint8_t lastIndex = 0;
    for (int x = 0; x < width; x++) {
      const uint32_t packed = packedAt(row + 3 * x);
      if (packed != last) {
        last = packed;
        lastIndex = indexOf(packed);
      }
      out[x] = lastIndex;
    }
  }
  return drawn;
}

// The picture shown may be smaller than the one drawn: pixels it lacks count as lost. Pixels it
// has beyond the drawn size are not looked at.
PixelLoss comparePictures(const C64Picture& drawn, const C64Picture& shown, bool sprites) {
  PixelLoss loss;
  loss.sprites = sprites;
  loss.width = drawn.width;
  loss.height = drawn.height;
  // Blocks as the file holds them: the 40x25 cells of the screen, or the
  // whole sprites of the sheet. A pixel beyond them is in none.
  const int cellW = sprites ? 24 : 8, cellH = sprites ? 21 : 8;
  // Division drops partial sprites: a sheet 50 pixels wide has 2 across, and x 48 and 49 lie
  // outside. For a screen the grid stays 40x25 whatever the picture size.
  const int across = sprites ? drawn.width / 24 : 40, down = sprites ? drawn.height / 21 : 25;
  std::vector<uint8_t> cellLost(static_cast<size_t>(across) * static_cast<size_t>(down), 0);
  const bool sameWidth = shown.width == drawn.width;
  for (int y = 0; y < drawn.height; y++) {
    // Most rows show as drawn: one compare skips them.
    if (sameWidth && y < shown.height &&
        std::memcmp(&drawn.colors[static_cast<size_t>(y) * drawn.width],
                    &shown.colors[static_cast<size_t>(y) * shown.width], static_cast<size_t>(drawn.width)) == 0) {
      continue;
    }
    for (int x = 0; x < drawn.width; x++) {
      const uint8_t want = drawn.at(x, y);
      // 255 differs from every colour number drawnColors gives, so a pixel missing from the shown
      // picture is counted, and it is later logged as "nothing".
      const uint8_t got = x < shown.width && y < shown.height ? shown.at(x, y) : 255;
      if (want == got) continue;
      const bool inside = x < across * cellW && y < down * cellH;
      // On a sheet 3 sprites across, the pixel at x 24, y 21 is in sprite 1 * 3 + 1 = 4.
      const int64_t cell = inside ? static_cast<int64_t>(y / cellH) * across + x / cellW : -1;
      // Has to come before the count goes up below, since a count of 0 is what marks the first
      // lost pixel.
      if (loss.pixels == 0) {
        loss.cell = cell;
        loss.x = x;
        loss.y = y;
        loss.drawn = want;
        loss.shown = got;
      }
      if (loss.pixels++ == 0) loss.lost.assign(drawn.colors.size(), 0);
      loss.lost[static_cast<size_t>(y) * drawn.width + x] = 1;
      // A pixel outside has cell -1, so it must leave here before the index into cellLost. It is
      // already in loss.pixels, which makes outside a part of that total.
      if (!inside) {
        loss.outside++;
        continue;
      }
      uint8_t& seen = cellLost[static_cast<size_t>(cell)];
      // The flag lets a block count once however many of its pixels are lost.
      if (!seen) loss.cells++;
      seen = 1;
    }
  }
  return loss;
}

// The colours have to come in ascending RGB for the reported pair to be the first one, as the walk
// does no sorting of its own.
MergedColors findMergedColors(const sourceImage& img) {
  MergedColors merged;
  // The first colour seen of each C64 colour, walking in ascending RGB.
  std::array<const RGB*, 16> owner{};
  for (const RGB& c : img.sourceColors) {
    uint8_t index = 0;
    if (const uint8_t* i = img.palette.find(c)) {
      index = *i & 15;
    } else if (img.chosenPalette) {
      index = colorIndexAndDistance(c, *img.chosenPalette).first;
    }
    if (!owner[index]) {
      owner[index] = &c;
      continue;
    }
    // Each colour that finds its number taken counts once, while only the first such pair is kept.
    // If A, B and C all become 6, count is 2 and the pair is A and B.
    if (merged.count++ == 0) {
      merged.first = *owner[index];
      merged.second = c;
      merged.color = index;
    }
  }
  return merged;
}

// The output is replaced only after the whole record was written; on failure it keeps its former
// content.
Status bareFile(const PrgWriter& record, std::vector<uint8_t>* out, Displayer displayer) {
  BytesSink sink;
  int64_t written = 0;
  Status s = record.WriteTo(sink, displayer, &written);
  if (!s.ok()) return s;
  *out = std::move(sink.bytes);
  return Status::OK();
}

Status renderRecord(const PrgWriter& record, Rendering* out) {
  std::vector<uint8_t> file;
  Status s = bareFile(record, &file);
  if (!s.ok()) return s;
  return renderFile(record.mode(), file, record.hints(), out);
}

namespace {

// comparePictures(drawnColors(img), shown, false) for a screen picture with
// colour ids, in one pass and with no whole picture: the file is read back
// a row of cells at a time, each run of 8 pixels is drawn from the ids in a
// word and compared with the shown one, and only a run that differs is
// looked at pixel by pixel.
PixelLoss compareWithIds(const sourceImage& img, const ScreenRows& shown) {
  constexpr int width = ColorIds::width, height = ColorIds::height;
  static_assert(std::endian::native == std::endian::little, "runs are read as little-endian words");
  static_assert(ScreenRows::rowBytes == size_t{width} * 8 && height == 8 * cellRows);
  const ColorIds& ids = img.colorIds;
  const auto numberOf = ids.idTable([&](size_t rank) { return drawnIndex(img, ids.colors[rank]); });
  PixelLoss loss;
  loss.sprites = false;
  loss.width = width;
  loss.height = height;
  std::vector<uint8_t> cellLost;
  uint8_t band[ScreenRows::rowBytes];
  for (int y = 0; y < height; y++) {
    // The band holds one row of cells, 8 pixel rows, and is redrawn when y enters the next one:
    // rows 8 to 15 all read from the drawing of cell row 1.
    if (y % 8 == 0) shown.draw(y / 8, band);
    const uint8_t* row = ids.row(y);
    const uint8_t* shownRow = band + static_cast<size_t>(y % 8) * width;
    for (int x = 0; x < width; x += 8) {
      uint64_t run, drawn, got;
      std::memcpy(&run, row + x, 8);
      if (run == (run & 0xFF) * 0x0101010101010101ull) {
        // Spreads one colour number over eight bytes, so colour 6 becomes 0x0606060606060606 and
        // can be compared with eight shown pixels at once.
        drawn = numberOf[run & 0xFF] * 0x0101010101010101ull;
      } else {
        drawn = 0;
#pragma GCC unroll 8
        // Pixel i goes into byte i counted from the lowest, the place where a little-endian load
        // of the shown row puts it. Another order would report differences in equal runs.
        for (int i = 0; i < 8; i++) drawn |= uint64_t{numberOf[row[x + i]]} << (8 * i);
      }
      std::memcpy(&got, shownRow + x, 8);
      if (drawn == got) continue;
      for (int i = 0; i < 8; i++) {
        const uint8_t want = static_cast<uint8_t>(drawn >> (8 * i)), have = shownRow[x + i];
        if (want == have) continue;
        // The picture is exactly the screen here, so every pixel has a cell and loss.outside stays
        // 0.
        const int64_t cell = cellAt(x + i, y);
        // The first lost pixel also allocates both maps. Until then they stay empty, so a picture
        // without loss costs no allocation for them and leaves loss.lost empty, as its description
        // promises.
        if (loss.pixels++ == 0) {
          loss.cell = cell;
          loss.x = x + i;
          loss.y = y;
          loss.drawn = want;
          loss.shown = have;
          loss.lost.assign(static_cast<size_t>(width) * height, 0);
          cellLost.assign(cellCount, 0);
        }
        loss.lost[static_cast<size_t>(y) * width + static_cast<size_t>(x + i)] = 1;
        uint8_t& seen = cellLost[static_cast<size_t>(cell)];
        if (!seen) loss.cells++;
        seen = 1;
      }
    }
  }
  return loss;
}

}  // namespace

Status checkConversion(const sourceImage& img, const PrgWriter& record, PictureCheck* out) {
  std::vector<uint8_t> file;
  Status s = bareFile(record, &file);
  PictureCheck check;
  const bool sprites = isSpriteMode(record.mode());
  // The short route needs colour ids, the exact screen size and a mode that is neither a sprite
  // mode nor has level set in its info. Everything else is rendered whole and compared picture
  // against picture.
  if (s.ok() && !sprites && !modeInfo(record.mode()).level && !img.colorIds.empty() && img.width == ColorIds::width &&
      img.height == ColorIds::height) {
    ScreenRows shown;
    s = shown.open(record.mode(), file, record.hints());
    if (s.ok()) check.loss = compareWithIds(img, shown);
  } else if (s.ok()) {
    Rendering shown;
    s = renderFile(record.mode(), file, record.hints(), &shown);
    if (s.ok()) check.loss = comparePictures(drawnColors(img), shown.picture, sprites);
  }
  // Failures to write the record, to open its file and to render it all meet here under one
  // message. The caller's result is left untouched then.
  if (!s.ok()) return errorf("reading back the %v file failed: %v", record.mode(), s);
  check.merged = findMergedColors(img);
  *out = std::move(check);
  return Status::OK();
}

namespace {

// With pictures 0 the line speaks of a single picture and firstPicture is ignored; otherwise both
// the number of pictures and the first one are named.
void logPixelLoss(const Console& console, const std::string& name, const PixelLoss& l, int64_t pictures,
                  int64_t firstPicture) {
  const char* unit = l.sprites ? "sprites" : "cells";
  const char* one = l.sprites ? "sprite" : "cell";
  const std::string shown = l.shown < 16 ? std::string(colorName(l.shown)) : "nothing";
  const std::string of = pictures > 0 ? sformat(" of %d pictures", pictures) : "";
  const std::string in = pictures > 0 ? sformat("picture %d, ", firstPicture) : "";
  // Pixels beyond the screen or the sheet's whole sprites are in no block.
  const char* beyond = l.sprites ? "the sprites" : "the screen";
  // With 12 lost pixels, 2 of them outside, in 3 cells, this becomes "10 pixels in 3 cells and 2
  // outside them". If cells is 0 while some are outside, then all are, and the text is replaced
  // instead of extended.
  std::string where = sformat("%d pixels in %d %s", l.pixels - l.outside, l.cells, unit);
  if (l.outside > 0 && l.cells == 0) where = sformat("%d pixels outside %s", l.outside, beyond);
  if (l.outside > 0 && l.cells > 0) where += sformat(" and %d outside them", l.outside);
  // For a first pixel in no block of picture 2 this gives "in picture 2, outside the screen", and
  // for a single picture just "outside the screen".
  const std::string first = l.cell >= 0 ? sformat("in %s%s %d", in, one, l.cell)
                                         : sformat("%soutside %s", in.empty() ? "" : "in " + in, beyond);
  console.logf("warning: %q will not show as drawn: %s%s differ, the first %s at x %d, y %d: drawn %s, shown %s", name,
               where, of, first, l.x, l.y, colorName(l.drawn), shown);
}

void logMerged(const Console& console, const std::string& name, const MergedColors& m, const std::string& in) {
  // The line already names one merged colour, so the remark counts the others: a count of 3 gives
  // "and 2 more".
  const std::string more = m.count > 1 ? sformat(" (and %d more colors merged)", m.count - 1) : "";
  console.logf("warning: %q: the colors %v and %v%s both become %s%s", name, m.first, m.second, in,
               colorName(m.color), more);
}

}  // namespace

void logLosses(const Console& console, const std::string& name, const PictureCheck& check) {
  if (check.loss.pixels > 0) logPixelLoss(console, name, check.loss, 0, 0);
  if (check.merged.count > 0) logMerged(console, name, check.merged, "");
}

void logAnimationLosses(const Console& console, const std::string& name, const std::vector<PictureCheck>& checks) {
  PixelLoss total;
  int64_t pictures = 0, firstPicture = -1;
  for (size_t i = 0; i < checks.size(); i++) {
    const PixelLoss& l = checks[i].loss;
    if (l.pixels == 0) continue;
    if (pictures++ == 0) {
      // The first picture with a loss supplies the position, colours and block kind that the line
      // reports; later ones add only to the three counts. A cell lost in two pictures therefore
      // counts twice.
      total = l;
      firstPicture = static_cast<int64_t>(i);
    } else {
      total.pixels += l.pixels;
      total.cells += l.cells;
      total.outside += l.outside;
    }
  }
  if (pictures > 0) logPixelLoss(console, name, total, pictures, firstPicture);
  // Reports the first picture with merged colours and stops, so the "more colors" count in the
  // line is that picture's alone. Pictures are numbered from 0.
  for (size_t i = 0; i < checks.size(); i++) {
    if (checks[i].merged.count == 0) continue;
    logMerged(console, name, checks[i].merged, sformat(" of picture %d", i));
    break;
  }
}
