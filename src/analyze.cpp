#include "analyze.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#include "area_rows.h"
#include "cells.h"
#include "clash_lines.h"
#include "color_convert.h"
#include "color_lanes.h"
#include "color_table.h"
#include "convert.h"
#include "ecm_convert.h"
#include "message_texts.h"
#include "palettes.h"
#include "text_format.h"

namespace {

/// The colour index of c under the image palette, or 0 when it has none.
uint8_t indexOr0(const ColorMap& palette, const RGB& c) {
  const uint8_t* index = palette.find(c);
  return index ? *index : 0;
}

// The image palette laid out for the lookups of every cell colour: its
// colours, at most 16, in four ColorLanes compared at once, where the map's
// binary search would take four mispredictable steps.
class PaletteIndex {
 public:
  explicit PaletteIndex(const ColorMap& palette) : palette_(palette) {
    for (ColorLanes& group : keys_) group = noColorLanes();
    size_t i = 0;
    for (const auto& [rgb, index] : palette) {
      if (i == groups * 4) break;
      keys_[i / 4][i % 4] = keyOf(rgb);
      indexes_[i / 4][i % 4] = index;
      i++;
    }
  }
  /// The colour index of c, or 0 when the palette has none.
  uint8_t operator()(const RGB& c) const {
    if (palette_.size() > groups * 4) return indexOr0(palette_, c);
    const uint32_t key = keyOf(c);
    ColorLanes hit = ColorLanes{};
    for (size_t l = 0; l < groups; l++) hit |= (keys_[l] == key) & indexes_[l];
    return static_cast<uint8_t>(orLanes(hit));
  }

 private:
  static constexpr size_t groups = 4;
  const ColorMap& palette_;
  ColorLanes keys_[groups];
  ColorLanes indexes_[groups] = {};
};

ColorCount countFromPalette(const ColorMap& palette) {
  ColorCount result;
  result.count = static_cast<int64_t>(palette.size());
  for (const auto& [rgb, index] : palette) result.indexes.push_back(index);
  std::sort(result.indexes.begin(), result.indexes.end());
  return result;
}

// A forced charset or sprite mode in its form with a colour per cell or
// sprite.
graphicsType withColorPerBlock(graphicsType mode) {
  const graphicsType form = modeInfo(mode).perBlockForm;
  return form == graphicsType::unknown ? mode : form;
}

}  // namespace

ColorMap sourceImage::colorMapFromChar(int cell) const {
  // A cell has few colours. The first four found sit in one ColorLanes and
  // every pixel is compared with them in one step, so a dithered cell costs
  // no mispredicted branch per pixel; only cells with more colours take the
  // search over the rest.
  std::array<uint32_t, pixelsPerCell> seen;  // keys (runKeys8), in the order found
  ColorLanes firstFour = noColorLanes();
  size_t n = 0;
  auto [x0, y0] = xyFromChar(cell);
  uint8_t scratch[8][8 * 3];
  const uint8_t* rows[8];
  blockRows(*this, x0, y0, scratch, rows);
  const uint8_t* previous = nullptr;
  for (const uint8_t* row : rows) {
    // A row equal to the one above brings no new colour.
    if (previous && sameRun8(row, previous)) continue;
    previous = row;
    uint32_t keys[8];
    runKeys8(row, keys);
#pragma GCC unroll 8
    for (int dx = 0; dx < 8; dx++) {
      const uint32_t c = keys[dx];
      if (anyLane(firstFour == c)) continue;
      auto end = seen.begin() + static_cast<std::ptrdiff_t>(n);
      if (n > 4 && std::find(seen.begin() + 4, end, c) != end) continue;
      if (n < 4) firstFour[n] = c;
      seen[n++] = c;
    }
  }
  // The map walks in RGB order.
  for (size_t i = 0; i < n; i++) seen[i] = rgbOfKey(seen[i]).packed();
  std::sort(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(n));
  ColorMap m(n);
  for (size_t i = 0; i < n; i++) {
    RGB c{static_cast<uint8_t>(seen[i] >> 16), static_cast<uint8_t>(seen[i] >> 8), static_cast<uint8_t>(seen[i])};
    m.set(c, indexOr0(palette, c));
  }
  return m;
}

void sourceImage::readColorIds() {
  colorIds.clear();
  constexpr int W = ColorIds::width, H = ColorIds::height;
  constexpr size_t rowBytes = size_t{W} * 3;
  PixelBuffer ids;
  ids.resize(size_t{W} * H);
  std::vector<uint64_t> masks(cellCount, 0);

  // Ids are given in the order the colours are met, through a small
  // open-addressing table. A pixel's colour is nearly always in its home
  // slot, so the loop takes no branch that depends on the colours (a
  // dithered cell would mispredict one at every change).
  constexpr uint32_t none = 0xFFFFFFFFu;  // keys hold 24 bits
  constexpr size_t tableSize = 4 * ColorIds::maxColors;
  struct Slot {
    uint32_t key;
    uint8_t id;
  };
  std::array<Slot, tableSize> table;
  table.fill(Slot{none, 0});
  std::array<uint32_t, ColorIds::maxColors> keyOfId;
  size_t n = 0;
  auto home = [](uint32_t k) -> size_t { return static_cast<uint32_t>(k * 0x9E3779B1u) >> 24; };
  // The slot of key k away from its home, entered when new; tableSize past
  // maxColors colours.
  auto probe = [&](uint32_t k, size_t slot) {
    while (table[slot].key != k) {
      if (table[slot].key == none) {
        if (n == ColorIds::maxColors) return tableSize;
        table[slot] = Slot{k, static_cast<uint8_t>(n)};
        keyOfId[n++] = k;
        break;
      }
      slot = (slot + 1) & (tableSize - 1);
    }
    return slot;
  };

  // Pairs of pixels met before, by their 6 bytes: a run of 8 that is not
  // one colour takes four lookups here instead of eight. A pair not found,
  // or pushed out by another of its slot, is looked up pixel by pixel.
  // (Three arrays, so that a slot's parts are found without arithmetic.)
  constexpr int pairSlotBits = 8;
  constexpr size_t pairSlots = size_t{1} << pairSlotBits;
  std::array<uint64_t, pairSlots> pairKeys;  // 48 bits; no pair matches an empty slot
  pairKeys.fill(~uint64_t{0});
  std::array<uint64_t, pairSlots> pairMasks;  // the bits of the pair's ids
  std::array<uint16_t, pairSlots> pairIds;    // the two ids, the left in the low byte
  auto pairSlot = [](uint64_t pair) {
    return static_cast<size_t>((pair * 0x9E3779B97F4A7C15ull) >> (64 - pairSlotBits));
  };
  // The pair of pixels 2i and 2i+1 of a run; the last is read from 2
  // bytes earlier so as to stay inside the run.
  auto pairAt = [](const uint8_t* run, int i) {
    uint64_t w;
    std::memcpy(&w, run + 6 * i - 2 * (i == 3), 8);
    return (i == 3 ? w >> 16 : w) & ((uint64_t{1} << 48) - 1);
  };
  // False past maxColors colours.
  auto enterPair = [&](uint64_t pair, size_t at) {
    uint8_t two[2];
    for (int half = 0; half < 2; half++) {
      const uint32_t k = static_cast<uint32_t>(pair >> (24 * half)) & 0xFFFFFF;
      size_t slot = home(k);
      if (table[slot].key != k && (slot = probe(k, slot)) == tableSize) return false;
      two[half] = table[slot].id;
    }
    pairKeys[at] = pair;
    pairMasks[at] = uint64_t{1} << two[0] | uint64_t{1} << two[1];
    pairIds[at] = static_cast<uint16_t>(two[0] | two[1] << 8);
    return true;
  };

  uint8_t scratch[2][rowBytes];
  uint64_t rowMasks[cellsPerRow] = {};
  const uint8_t* previous = nullptr;
  for (int y = 0; y < H; y++) {
    const uint8_t* row = areaRow(*this, 0, y, W, scratch[y & 1]);
    uint8_t* out = ids.data() + static_cast<size_t>(y) * W;
    uint64_t* cellMasks = masks.data() + static_cast<size_t>(y / 8) * cellsPerRow;
    // A row equal to the one above has its ids and its colours per cell.
    if (previous && std::memcmp(row, previous, rowBytes) == 0) {
      std::memcpy(out, out - W, W);
      for (int cx = 0; cx < cellsPerRow; cx++) cellMasks[cx] |= rowMasks[cx];
      continue;
    }
    previous = row;
    for (int cx = 0; cx < cellsPerRow; cx++, out += 8) {
      const uint8_t* run = row + 24 * cx;
      uint64_t m = 0;
      // Most runs of 8 are one colour: then the 24 bytes repeat every 3.
      if (sameRun8Shifted3(run)) {
        const uint32_t k = keyAt(run);
        size_t slot = home(k);
        if (table[slot].key != k && (slot = probe(k, slot)) == tableSize) return;  // too many colours: no ids
        std::memset(out, table[slot].id, 8);
        m = uint64_t{1} << table[slot].id;
      } else {
#pragma GCC unroll 4
        for (int i = 0; i < 4; i++) {
          const uint64_t pair = pairAt(run, i);
          const size_t at = pairSlot(pair);
          if (__builtin_expect(pairKeys[at] != pair, 0) && !enterPair(pair, at)) return;  // too many colours
          std::memcpy(out + 2 * i, &pairIds[at], 2);
          m |= pairMasks[at];
        }
      }
      rowMasks[cx] = m;
      cellMasks[cx] |= m;
    }
  }

  // The masks by rank: ascending RGB.
  colorIds.colors.resize(n);
  std::array<uint8_t, ColorIds::maxColors>& byRgb = colorIds.idOfRank;
  for (size_t i = 0; i < n; i++) byRgb[i] = static_cast<uint8_t>(i);
  std::sort(byRgb.begin(), byRgb.begin() + static_cast<std::ptrdiff_t>(n),
            [&](uint8_t a, uint8_t b) { return rgbOfKey(keyOfId[a]) < rgbOfKey(keyOfId[b]); });
  for (size_t r = 0; r < n; r++) {
    colorIds.rankOfId[byRgb[r]] = static_cast<uint8_t>(r);
    colorIds.colors[r] = rgbOfKey(keyOfId[byRgb[r]]);
  }
  for (uint64_t& mask : masks) {
    uint64_t ranks = 0;
    // (the pass set bit id; forEachRank walks any mask bit by bit)
    forEachRank(mask, [&](uint8_t id) { ranks |= uint64_t{1} << colorIds.rankOfId[id]; });
    mask = ranks;
  }
  colorIds.pixels = std::move(ids);
  colorIds.masks = std::move(masks);
}

void sourceImage::readCharColors() {
  readColorIds();
  charColors.assign(cellCount, ColorMap());
  if (colorIds.empty()) {
    for (int c = 0; c < cellCount; c++) charColors[static_cast<size_t>(c)] = colorMapFromChar(c);
    return;
  }
  // Each cell's colours straight from its mask, already in RGB order.
  std::array<uint8_t, ColorIds::maxColors> indexOfRank{};
  for (size_t r = 0; r < colorIds.colors.size(); r++) indexOfRank[r] = indexOr0(palette, colorIds.colors[r]);
  for (int c = 0; c < cellCount; c++) {
    ColorMap& m = charColors[static_cast<size_t>(c)];
    forEachRank(colorIds.masks[static_cast<size_t>(c)],
                [&](uint8_t rank) { m.append(colorIds.colors[rank], indexOfRank[rank]); });
  }
}

Status sourceImage::indexCharColors() {
  // A first entry of 255 (a skipped -1) matches no index, so every
  // four-colour cell then fails the check: that is what the user asked for.
  bool forced = !preferredBitpairColors.empty();
  uint8_t forcedBackground = forced ? preferredBitpairColors[0] : 0;
  bool failed = false;
  const PaletteIndex indexOf(palette);
  // With colour ids, each colour is looked up once; a cell's entries are
  // the ranks of its mask in the same order.
  const bool byRank = !colorIds.empty() && colorIds.masks.size() == charColors.size();
  std::array<uint8_t, ColorIds::maxColors> indexOfRank{};
  if (byRank) {
    for (size_t r = 0; r < colorIds.colors.size(); r++) indexOfRank[r] = indexOf(colorIds.colors[r]);
  }
  for (int c = 0; c < cellCount && static_cast<size_t>(c) < charColors.size(); c++) {
    ColorMap& m = charColors[static_cast<size_t>(c)];
    if (byRank) {
      uint64_t ranks = colorIds.masks[static_cast<size_t>(c)];
      m.updateValues([&](const RGB&, uint8_t) {
        const uint8_t index = indexOfRank[static_cast<size_t>(std::countr_zero(ranks))];
        ranks &= ranks - 1;
        return index;
      });
    } else {
      m.updateValues([&](const RGB& rgb, uint8_t) { return indexOf(rgb); });
    }
    auto [x, y] = xyFromChar(c);
    if (forced && m.size() == 4) {
      bool found = false;
      for (const auto& [rgb, index] : m) found = found || index == forcedBackground;
      if (!found) {
        console.logf("forced bgcol %d not possible in char %v (x=%d, y=%d)", forcedBackground, c, x, y);
        failed = true;
      }
    }
    if (m.size() > 4) {
      SmallMap<uint8_t, int> indexes;
      for (const auto& [rgb, index] : m) indexes.set(index, 1);
      if (indexes.size() > 4) {
        console.logf("amount of colors in char %v (x=%d, y=%d) %d > 4 : %v", c, x, y, indexes.size(), indexes);
        failed = true;
      }
    }
  }
  if (failed) return errorf("fatal error: unable to convert %q", sourceFilename);
  return Status::OK();
}

std::pair<int64_t, const ColorMap*> sourceImage::maxColorsPerChar() const {
  int64_t best = 0;
  const ColorMap* map = nullptr;
  for (const ColorMap& m : charColors) {
    if (static_cast<int64_t>(m.size()) > best) {
      best = static_cast<int64_t>(m.size());
      map = &m;
    }
  }
  return {best, map};
}

ColorCount sourceImage::countColors() const {
  ColorCount result;
  if (!colorIds.empty() && colorIds.masks.size() == charColors.size()) {
    // The cell maps give each colour one index (they are built from the
    // masks, the indexes by colour), so counting cells per colour counts
    // the same. Each colour takes the index of its first cell, as the table
    // below keeps it; its entry sits at its place among the cell's ranks.
    std::array<int64_t, ColorIds::maxColors> cells{};
    for (const uint64_t mask : colorIds.masks) forEachRank(mask, [&](uint8_t rank) { cells[rank]++; });
    std::array<uint8_t, ColorIds::maxColors> firstIndex{};
    uint64_t seen = 0;
    for (size_t c = 0; c < charColors.size(); c++) {
      const uint64_t mask = colorIds.masks[c];
      const uint64_t fresh = mask & ~seen;
      if (!fresh) continue;
      forEachRank(fresh, [&](uint8_t rank) {
        const int at = std::popcount(mask & ((uint64_t{1} << rank) - 1));
        firstIndex[rank] = charColors[c].begin()[at].second;
      });
      seen |= fresh;
    }
    result.count = std::popcount(seen);
    forEachRank(seen, [&](uint8_t rank) {
      result.indexes.push_back(firstIndex[rank]);
      result.sumColors[firstIndex[rank] & 15] += cells[rank];
    });
    std::sort(result.indexes.begin(), result.indexes.end());
    return result;
  }
  ColorTable all;
  for (const ColorMap& m : charColors) {
    for (const auto& [rgb, index] : m) {
      all.insert(rgb.packed(), index);
      result.sumColors[index & 15]++;
    }
  }
  result.count = static_cast<int64_t>(all.size());
  // Index order, not RGB order: sort the indexes themselves.
  for (const auto& entry : all.sorted()) result.indexes.push_back(entry.second);
  std::sort(result.indexes.begin(), result.indexes.end());
  return result;
}

ColorCount sourceImage::countSpriteColors() const {
  ColorCount result = countFromPalette(palette);
  // Neighbouring pixels mostly share a colour, so the palette is searched
  // only where the colour changes.
  constexpr uint32_t none = 0xFFFFFFFFu;  // no colour packs to this
  uint32_t last = none;
  const uint8_t* lastIndex = nullptr;
  uint8_t nearestIndex = 0;
  // As in areaIndexes: the nearest colour, where there are very many.
  const std::optional<PaletteLanes> nearest =
      palette.size() > manyColors && chosenPalette ? std::optional(PaletteLanes(*chosenPalette)) : std::nullopt;
  std::vector<uint8_t> scratch(static_cast<size_t>(std::max(width, 0)) * 3);
  for (int y = 0; width > 0 && y < height; y++) {
    const uint8_t* row = areaRow(*this, 0, y, width, scratch.data());
    for (int x = 0; x < width; x++) {
      const uint32_t c = packedAt(row + 3 * x);
      if (c != last) {
        last = c;
        const RGB rgb{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
        if (nearest) nearestIndex = nearest->nearest(rgb).first;
        lastIndex = nearest ? &nearestIndex : palette.find(rgb);
      }
      // A colour without a palette entry has no index to count toward.
      if (lastIndex) result.sumColors[*lastIndex & 15]++;
    }
  }
  return result;
}

Status sourceImage::findBorderColor() {
  if (xOffset == 0 || yOffset == 0) return Status::Error("border color not found");
  RGB c = image.at(xOffset - 10, yOffset - 10);
  if (const uint8_t* index = palette.find(c)) {
    borderColor = colorInfo{*index, c};
  } else if (chosenPalette) {
    // The border colour often occurs nowhere in the picture itself, so it
    // has no palette entry; take its nearest colour in the chosen palette.
    borderColor = colorInfo{colorIndexAndDistance(c, *chosenPalette).first, c};
  }
  console.verbosef("findBorderColor found: %v", borderColor);
  return Status::OK();
}

void sourceImage::findBackgroundColorCandidates() {
  std::vector<const ColorMap*> fourColorCells;
  for (const ColorMap& m : charColors) {
    if (m.size() == 4) fourColorCells.push_back(&m);
  }
  ColorMap candidates = fourColorCells.empty() ? palette : *fourColorCells.front();
  console.verbosef("all bgcol candidates: %v", candidates);
  for (const ColorMap* cell : fourColorCells) {
    std::vector<RGB> gone;
    for (const auto& [rgb, index] : candidates) {
      if (!cell->contains(rgb)) gone.push_back(rgb);
    }
    for (const RGB& rgb : gone) {
      console.verbosef("not a bgcol candidate, delete: %v", rgb);
      candidates.erase(rgb);
    }
  }
  backgroundCandidates = std::move(candidates);
  console.verbosef("final bgcol candidates = %v", *backgroundCandidates);
}

Status sourceImage::findBackgroundColor() {
  bool sprites = isSpriteMode(graphicsType);
  std::array<int64_t, 16> sumColors = sprites ? countSpriteColors().sumColors : countColors().sumColors;

  // -1 means no wanted colour.
  int wanted = -1;
  bool preferred = !preferredBitpairColors.empty();
  if (preferred) {
    wanted = preferredBitpairColors[0];
  } else {
    int64_t best = 0;
    for (int i = 0; i < 16; i++) {
      if (sumColors[static_cast<size_t>(i)] > best) {
        best = sumColors[static_cast<size_t>(i)];
        wanted = i;
      }
    }
  }

  if (sprites) {
    for (const auto& [rgb, index] : palette) {
      if (index == wanted) {
        console.verbosef("findBackgroundColor: found background color %d\n", index);
        backgroundColor = colorInfo{index, rgb};
        return Status::OK();
      }
    }
    return Status::Error("background color not found in sprites");
  }

  if (!backgroundCandidates) findBackgroundColorCandidates();
  const ColorMap& candidates = *backgroundCandidates;
  for (const auto& [rgb, index] : candidates) {
    if (wanted >= 0 && index != wanted) continue;
    if (preferred) {
      console.verbosef("findBackgroundColor: found preferred background color %d\n", wanted);
    } else {
      console.verbosef("findBackgroundColor: found background color %d\n", index);
    }
    backgroundColor = colorInfo{index, rgb};
    return Status::OK();
  }
  if (candidates.empty()) {
    if (const std::string why = backgroundClashLine(*this); !why.empty()) console.logf("%s", why);
    return Status::Error("background color not found");
  }
  const auto& [rgb, index] = *candidates.begin();
  console.progress("findBackgroundColor: we tried looking for color %d, but we have to settle for color %d\n",
           wanted, index);
  backgroundColor = colorInfo{index, rgb};
  return Status::OK();
}

void sourceImage::guessPreferredBitpairColors(int64_t maxColors, std::array<int64_t, 16> sumColors) {
  std::vector<uint8_t>& list = preferredBitpairColors.values;
  if (static_cast<int64_t>(list.size()) >= maxColors) return;
  console.verbosef("sumColors: %v", sumColors);
  if (graphicsType == graphicsType::koala && list.empty()) list.push_back(backgroundColor.ColorIndex);
  while (static_cast<int64_t>(list.size()) < maxColors) {
    uint8_t taken = 0;
    int64_t best = 0;
    for (uint8_t j = 0; j < 16; j++) {
      if (sumColors[j] == 0 || std::find(list.begin(), list.end(), j) != list.end()) continue;
      if (sumColors[j] > best) {
        best = sumColors[j];
        taken = j;
      }
    }
    list.push_back(taken);
    sumColors[taken] = 0;
  }
  console.verbosef("guessed some -bitpair-colors %v", preferredBitpairColors);

  if (graphicsType == graphicsType::multiColorCharset && list.size() == 4) {
    // Bitpair 11 takes the colour RAM value; black there is the safe default.
    auto black = std::find(list.begin(), list.end(), uint8_t{0});
    if (black != list.end()) {
      console.verbosef("but by default, prefer black as charcolor, to override use all %d -bitpair-colors %v",
               maxColors, preferredBitpairColors);
      std::iter_swap(list.begin() + 3, black);
      console.verbosef("now using -bitpair-colors %v", preferredBitpairColors);
    }
    // A multicolor character can only show colours 0-7 on bitpair 11.
    if (list[3] > 7) {
      auto low = std::find_if(list.begin(), list.end(), [](uint8_t v) { return v < 8; });
      if (low != list.end()) {
        std::iter_swap(list.begin() + 3, low);
        console.logf("had to avoid mixed singlecolor/multicolor mode, -bitpair-colors %v", preferredBitpairColors);
      }
    }
  }
}

Status sourceImage::analyze(const AnalysisSettings& settings) {
  if (hasSpriteDimensions()) {
    analyzePalette();
    return analyzeSprites(settings);
  }

  // The cells of a screen picture cover it exactly, so their maps hold
  // every colour of the picture: one read of the pixels serves the palette
  // and the cells.
  readCharColors();
  setSourceColorsFromCells();
  choosePalette();
  Status s = indexCharColors();
  if (!s.ok()) return errorf(text::makeCharColorsFailed, s);

  int64_t maxColors = maxColorsPerChar().first;
  console.verbosef("max colors per char: %d\n", maxColors);
  ColorCount counts = countColors();
  console.verbosef("total colors: %d (%v)\n", counts.count, counts.indexes);
  if (maxColors < 2) return errorf("max colors per char %d < 2, is this a blank image?", maxColors);

  if (settings.charColors && settings.colorPerBlock) {
    // A charset with a colour per cell where every cell fits one, else a
    // bitmap: the charset modes with shared colours are not tried.
    if (fitsCharColors(*this, singleColorCellRules)) {
      graphicsType = graphicsType::singleColorCharsetPerCell;
    } else if (fitsCharColors(*this, multiColorCellRules)) {
      graphicsType = graphicsType::multiColorCharsetPerCell;
    } else if (fitsExtendedColors(*this)) {
      graphicsType = graphicsType::extendedColorCharset;
    } else {
      graphicsType = maxColors == 2 ? graphicsType::hires : graphicsType::koala;
    }
  } else if (counts.count == 2) {
    graphicsType = graphicsType::singleColorCharset;
  } else if (maxColors == 2) {
    graphicsType = graphicsType::hires;
  } else if (counts.count == 3 || counts.count == 4) {
    graphicsType = graphicsType::multiColorCharset;
  } else {
    graphicsType = graphicsType::koala;
  }
  console.progress("file %q has graphics mode: %s\n", sourceFilename, graphicsType);

  const ::graphicsType forcedMode = settings.charColors && settings.colorPerBlock ? withColorPerBlock(settings.forcedMode)
                                                                                 : settings.forcedMode;
  if (settings.forced && forcedMode != graphicsType) {
    graphicsType = forcedMode;
    console.progress("graphics mode forced: %s\n", graphicsType);
    if (graphicsType == graphicsType::singleColorCharset && counts.count > 2) {
      return errorf("unable to convert to %s, too many colors: %d > 2", graphicsType, counts.count);
    }
  }

  s = findBorderColor();
  if (!s.ok()) console.verbosef("skipping: findBorderColor failed: %v", s);

  if (graphicsType == graphicsType::koala) {
    s = findBackgroundColor();
    if (!s.ok()) return errorf(text::findBackgroundFailed, s);
  }

  // The forms with a colour per cell choose their shared colours
  // themselves; a guess would fix them.
  if (settings.guessBitpairColors && !hasColorPerBlock(graphicsType)) {
    if (graphicsType == graphicsType::koala) maxColors = std::max<int64_t>(maxColors, 4);
    guessPreferredBitpairColors(maxColors, counts.sumColors);
  }
  return Status::OK();
}

Status sourceImage::analyzeSprites(const AnalysisSettings& settings) {
  int across = width / 24, down = height / 21;
  if (across == 0 || down == 0) {
    return errorf("%d X-sprites x %d Y-sprites: cant have 0 sprites", across, down);
  }
  size_t n = palette.size();
  // More than 4 colours in all, or -char-colors: a colour per sprite, where
  // every sprite keeps to one of its forms.
  const bool perSprite = settings.colorPerBlock && (n > 4 || settings.charColors);
  // A sheet of more than 4 colours forced into a screen mode stays refused.
  if (n > 4 && settings.forced && !isSpriteMode(settings.forcedMode)) return errorf("too many colors %d > 4", n);
  bool found = true;
  if (perSprite && fitsColorSprites(*this, singleColorSpriteRules)) {
    graphicsType = graphicsType::singleColorSpritesPerSprite;
  } else if (perSprite && fitsColorSprites(*this, multiColorSpriteRules)) {
    graphicsType = graphicsType::multiColorSpritesPerSprite;
  } else if (n <= 2) {
    graphicsType = graphicsType::singleColorSprites;
  } else if (n <= 4) {
    graphicsType = graphicsType::multiColorSprites;
  } else if (settings.forced) {
    found = false;  // the forced sprite mode's converter names the sprites at fault
  } else {
    // The sprites of the fullest form that fit no form.
    SpritesWithColors unused;
    std::vector<std::string> lines;
    if (!convertToSpritesWithColors(*this, true, &unused, &lines).ok()) {
      for (const std::string& line : lines) console.logf("%s", line);
    }
    return errorf("too many colors %d > 4", n);
  }
  if (found) console.progress("graphics mode found: %s\n", graphicsType);

  const ::graphicsType forcedMode = perSprite ? withColorPerBlock(settings.forcedMode) : settings.forcedMode;
  if (settings.forced && forcedMode != graphicsType) {
    graphicsType = forcedMode;
    console.progress("graphics mode forced: %s\n", graphicsType);
  }

  Status s = findBackgroundColor();
  if (!s.ok()) return errorf(text::findBackgroundFailed, s);

  if (settings.guessBitpairColors && !hasColorPerBlock(graphicsType)) {
    ColorCount counts = countSpriteColors();
    guessPreferredBitpairColors(counts.count, counts.sumColors);
  }
  return Status::OK();
}

void sourceImage::completePreferences() {
  if (!preferredBitpairColors.empty()) return;
  std::vector<uint8_t>& list = preferredBitpairColors.values;
  switch (graphicsType) {
    case ::graphicsType::koala: {
      ColorCount count = countColors();
      if (count.count <= 4) {
        list = count.indexes;
        console.verbosef("detected %d unique colors, assuming preferredBitpairColors %v", count.count, count.indexes);
      }
      return;
    }
    case ::graphicsType::multiColorCharset: {
      const ColorMap* reference = maxColorsPerChar().second;
      std::vector<colorInfo> colors = reference ? sortColors(*reference) : std::vector<colorInfo>{};
      std::stable_sort(colors.begin(), colors.end(),
                       [](const colorInfo& a, const colorInfo& b) { return a.ColorIndex > b.ColorIndex; });
      for (const colorInfo& color : colors) list.push_back(color.ColorIndex);
      return;
    }
    case ::graphicsType::multiColorSprites:
      for (const colorInfo& color : sortColors(palette)) list.push_back(color.ColorIndex);
      return;
    case ::graphicsType::unknown:
    case ::graphicsType::hires:
    case ::graphicsType::singleColorCharset:
    case ::graphicsType::singleColorSprites:
    case ::graphicsType::singleColorCharsetPerCell:
    case ::graphicsType::multiColorCharsetPerCell:
    case ::graphicsType::singleColorSpritesPerSprite:
    case ::graphicsType::multiColorSpritesPerSprite:
    // They choose their shared colours themselves; a guess would fix them.
    case ::graphicsType::extendedColorCharset:
    case ::graphicsType::charsetLevel:
    case ::graphicsType::tiledCharsetLevel: return;
  }
}
