/// A sourceImage in the forms with a colour per cell (-char-colors
/// charsets) or a colour per sprite: the picture read as colour indexes,
/// the shared colours chosen (or taken from -bitpair-colors), every cell or
/// sprite checked and encoded.
///
/// Nothing here logs: the cells or sprites at fault come back as lines for
/// the caller to report.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "char_colors.h"
#include "color_choice.h"
#include "source_image.h"
#include "sprite_colors.h"

/// The colour index of every pixel of the image's area, width x height, row
/// by row; 0 where the palette has no entry.
std::vector<uint8_t> areaIndexes(const sourceImage& img, int width, int height);

/// The shared colours -bitpair-colors fixes, by bitpair: a charset's $D021,
/// $D022, $D023 are entries 0-2; sprites' background, $D025, $D026 entries
/// 0, 1 and 3 (entry 2 is each sprite's own colour). Missing or skipped
/// entries stay open.
SharedColors wantedCharColors(const bitpairColors& preferred);
SharedColors wantedSpriteColors(const bitpairColors& preferred);

/// A charset with a colour per cell.
struct CellColorCharset {
  SharedColors shared;
  std::array<uint8_t, 2048> bitmap{};
  std::array<uint8_t, 1000> screen{};
  std::array<uint8_t, 1000> colorRam{};
  size_t characters = 0;
};

/// Whether every cell of the 320x200 picture fits the form under the
/// shared colours the choice picks.
bool fitsCharColors(const sourceImage& img, const BlockRules& rules);

/// Chooses the shared colours, then encodes and packs every cell. Fails
/// when cells fit no form or need more than 256 characters; *lines then
/// names every such cell.
Status encodeCharColors(const sourceImage& img, const BlockRules& rules, bool pack, CellColorCharset* out,
                        std::vector<std::string>* lines);

/// The cells that keep the picture from the form: those that fit it not,
/// else those whose characters come past the 256th when packed; none when
/// it converts.
std::vector<int> charColorCellsAtFault(const sourceImage& img, bool multicolor);

/// A sprite sheet with a colour per sprite: 64 bytes a sprite.
struct SpriteColorSheet {
  SharedColors shared;
  std::vector<uint8_t> sprites;
  int columns = 0, rows = 0;
};

bool fitsColorSprites(const sourceImage& img, const BlockRules& rules);

/// Chooses the shared colours and encodes every sprite. Fails when sprites
/// fit no form; *lines then names every such sprite.
Status encodeColorSprites(const sourceImage& img, const BlockRules& rules, SpriteColorSheet* out,
                          std::vector<std::string>* lines);

/// The converters of the four forms, which fill the record of the form
/// (multicolor or not) from the analysed image. On failure *lines names
/// every cell or sprite at fault.
Status convertToCharsetWithColors(const sourceImage& img, bool multicolor, const ConversionSettings& settings,
                                  CharsetWithColors* out, std::vector<std::string>* lines);
Status convertToSpritesWithColors(const sourceImage& img, bool multicolor, SpritesWithColors* out,
                                  std::vector<std::string>* lines);

/// The rules of each form.
inline const BlockRules& charsetRules(bool multicolor) {
  return multicolor ? multiColorCellRules : singleColorCellRules;
}
inline const BlockRules& spriteRules(bool multicolor) {
  return multicolor ? multiColorSpriteRules : singleColorSpriteRules;
}
