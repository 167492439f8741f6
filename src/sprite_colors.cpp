/*
 * Sprites are numbered row by row, and spriteBlocks gathers the colours of each in that order. The
 * list it returns goes with the same sheet to spriteMisfits, which names the sprites that fit no
 * form, and to encodeColorSprites, which packs them without reporting a misfit.
 */
#include "sprite_colors.h"

namespace {

constexpr int kWidth = 24, kHeight = 21, kBytes = 64;

// On a sheet 192 pixels wide with 8 columns, sprite 9 is column 1 of row 1 and starts at 21 * 192
// + 24 = 4056.
const uint8_t* spriteStart(const SpriteSheet& sheet, int sprite) {
  const int column = sprite % sheet.columns, row = sprite / sheet.columns;
  return sheet.pixels.data() + static_cast<size_t>(row * kHeight) * static_cast<size_t>(sheet.width) +
         static_cast<size_t>(column * kWidth);
}

}  // namespace

std::vector<BlockColors> spriteBlocks(const SpriteSheet& sheet) {
  std::vector<BlockColors> sprites(static_cast<size_t>(sheet.columns * sheet.rows));
  for (size_t k = 0; k < sprites.size(); k++) {
    sprites[k] = blockColorsOf(spriteStart(sheet, static_cast<int>(k)), kWidth, kHeight, sheet.width);
  }
  return sprites;
}

std::vector<SpriteMisfit> spriteMisfits(const SpriteSheet& sheet, std::span<const BlockColors> sprites,
                                        const SharedColors& shared, const BlockRules& rules) {
  std::vector<SpriteMisfit> misfits;
  for (size_t k = 0; k < sprites.size(); k++) {
    std::string reason = misfitReason(sprites[k], shared, rules);
    if (reason.empty()) continue;
    const int n = static_cast<int>(k);
    misfits.push_back(SpriteMisfit{n, n % sheet.columns, n / sheet.columns, sprites[k], std::move(reason)});
  }
  return misfits;
}

std::vector<uint8_t> encodeColorSprites(const SpriteSheet& sheet, std::span<const BlockColors> sprites,
                                        const SharedColors& shared, const BlockRules& rules) {
  std::vector<uint8_t> bytes(sprites.size() * kBytes, 0);
  for (size_t k = 0; k < sprites.size(); k++) {
    const BlockForm form = blockForm(sprites[k], shared, rules);
    const uint8_t own = ownColor(sprites[k], shared, form);
    const uint8_t* start = spriteStart(sheet, static_cast<int>(k));
    uint8_t* out = &bytes[k * kBytes];
    for (int line = 0; line < kHeight; line++) {
      const uint8_t* row = start + static_cast<size_t>(line) * static_cast<size_t>(sheet.width);
      for (int b = 0; b < 3; b++) {
        uint8_t byte = 0;
        if (form == BlockForm::multicolor) {
          for (int p = 0; p < 4; p++) {
            const uint8_t c = row[8 * b + 2 * p];
            // A colour that is none of the shared ones becomes 2, the own colour. Background,
            // shared1, own, shared2 from left to right give 00 01 10 11, the byte 0x1B.
            const uint8_t pair = c == shared.background ? 0 : c == shared.shared1 ? 1 : c == shared.shared2 ? 3 : 2;
            byte |= static_cast<uint8_t>(pair << (6 - 2 * p));
          }
        } else {
          // The leftmost pixel goes to bit 7, and any colour but the background sets its bit.
          for (int p = 0; p < 8; p++) byte |= static_cast<uint8_t>((row[8 * b + p] != shared.background) << (7 - p));
        }
        out[3 * line + b] = byte;
      }
    }
    // A multicolor sprite with own colour 5 gets 0x85.
    out[63] = static_cast<uint8_t>((form == BlockForm::multicolor ? 0x80 : 0) | (own & 15));
  }
  return bytes;
}
