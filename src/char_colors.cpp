/*
 * Turns a picture into charset data cell by cell. Each cell is first reduced to its set of
 * colours, which decides whether and in which form it fits; its pixels are then encoded as an
 * 8-byte pattern with a colour RAM value, and the patterns are numbered into a character set and
 * screen. The misfit check and the encoding must be given the same shared colours and rules, since
 * the encoding does not report a cell that fits no form.
 */
#include "char_colors.h"

#include <algorithm>

namespace {

constexpr int kCells = 1000;

// Cell 41 starts at 8 * 320 + 8 = 2568, the pixel at x 8, y 8. The picture must hold all 320x200
// indexes, as nothing here checks its size.
const uint8_t* cellStart(std::span<const uint8_t> picture, int cell) {
  return picture.data() + static_cast<size_t>(cell / 40 * 8) * pictureWidth + static_cast<size_t>(cell % 40 * 8);
}

}  // namespace

std::vector<BlockColors> cellBlocks(std::span<const uint8_t> picture) {
  std::vector<BlockColors> cells(kCells);
  for (int cell = 0; cell < kCells; cell++) {
    cells[static_cast<size_t>(cell)] = blockColorsOf(cellStart(picture, cell), 8, 8, pictureWidth);
  }
  return cells;
}

std::vector<CellMisfit> cellMisfits(std::span<const BlockColors> cells, const SharedColors& shared,
                                    const BlockRules& rules) {
  std::vector<CellMisfit> misfits;
  // The position in cells becomes the cell number, so the span has to start at cell 0 and leave
  // none out.
  for (size_t i = 0; i < cells.size(); i++) {
    std::string reason = misfitReason(cells[i], shared, rules);
    if (!reason.empty()) misfits.push_back(CellMisfit{static_cast<int>(i), cells[i], std::move(reason)});
  }
  return misfits;
}

EncodedCell encodeCell(std::span<const uint8_t> picture, int cell, const BlockColors& colors,
                       const SharedColors& shared, const BlockRules& rules) {
  return encodeBlock(cellStart(picture, cell), pictureWidth, colors, shared, rules);
}

EncodedCell encodeBlock(const uint8_t* start, size_t stride, const BlockColors& colors, const SharedColors& shared,
                        const BlockRules& rules) {
  const BlockForm form = blockForm(colors, shared, rules);
  const uint8_t own = ownColor(colors, shared, form);
  EncodedCell out;
  for (int dy = 0; dy < 8; dy++) {
    const uint8_t* row = start + static_cast<size_t>(dy) * stride;
    uint8_t byte = 0;
    if (form == BlockForm::multicolor) {
      for (int k = 0; k < 4; k++) {
        // Only the left pixel of a pair is read; the right one has the same colour in a block that
        // fits multicolor. With background 0 and shared colours 6 and 14, the row 0 0 6 6 14 14 3
        // 3 gives 00 01 10 11, or 0x1B.
        const uint8_t c = row[2 * k];
        const uint8_t pair = c == shared.background ? 0 : c == shared.shared1 ? 1 : c == shared.shared2 ? 2 : 3;
        byte |= static_cast<uint8_t>(pair << (6 - 2 * k));
      }
    } else {
      for (int x = 0; x < 8; x++) byte |= static_cast<uint8_t>((row[x] != shared.background) << (7 - x));
    }
    out.pattern |= uint64_t(byte) << (8 * dy);
  }
  out.colorRam = form == BlockForm::multicolor ? static_cast<uint8_t>(own | 8) : own;
  return out;
}

PackedCharacters packCharacters(std::span<const uint64_t> patterns, bool pack) {
  PackedCharacters out;
  auto store = [&](size_t n, uint64_t pattern) {
    for (size_t dy = 0; dy < 8; dy++) out.bitmap[8 * n + dy] = static_cast<uint8_t>(pattern >> (8 * dy));
  };
  if (!pack) {
    // Both arrays start zeroed, so with fewer than 256 patterns the rest of the bitmap is blank,
    // and screen cells not set here show character 0.
    for (size_t n = 0; n < 256 && n < patterns.size(); n++) {
      store(n, patterns[n]);
      out.screen[n] = static_cast<uint8_t>(n);
    }
    out.characters = std::min<size_t>(256, patterns.size());
    return out;
  }
  std::vector<uint64_t> seen;
  seen.reserve(patterns.size());
  for (size_t cell = 0; cell < patterns.size() && cell < out.screen.size(); cell++) {
    // The search runs in order of first appearance, so the position found is the character number:
    // patterns A, B, A give screen values 0, 1, 0.
    auto found = std::find(seen.begin(), seen.end(), patterns[cell]);
    if (found == seen.end()) {
      found = seen.insert(seen.end(), patterns[cell]);
      if (seen.size() > 256) out.overflowCells.push_back(static_cast<int>(cell));
    }
    const size_t n = static_cast<size_t>(found - seen.begin());
    // The cast keeps the low byte: the 257th pattern has n = 256 and is stored as 0.
    out.screen[cell] = static_cast<uint8_t>(n);  // past 255 only until the caller rejects it
  }
  for (size_t n = 0; n < seen.size() && n < 256; n++) store(n, seen[n]);
  out.characters = seen.size();
  return out;
}
