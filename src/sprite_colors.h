/// Sprite sheets with a colour per sprite: every sprite its own colour
/// register, and in the multicolor form its own mode.
///
/// A sprite is the 64 bytes of today's sheets, with the 64th byte naming
/// its colour and mode as the common sprite editors store them:
///
///   byte 0-62: 21 lines of 3 bytes
///     singlecolor sprite: 1 bit a pixel, 0 transparent ($D021), 1 own colour
///     multicolor sprite:  bitpairs, left pixel of each pair:
///                         00 transparent, 01 $D025, 10 own colour, 11 $D026
///   byte 63:   bit 7 multicolor | bits 0-3 own colour ($D027 + sprite)
/// A sprite with no colour of its own has 0 as its own colour.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "color_choice.h"

/// A sheet of colour indexes, `width` a row, holding columns x rows sprites.
struct SpriteSheet {
  std::span<const uint8_t> pixels;
  int width = 0;
  int columns = 0;
  int rows = 0;
};

/// The colours of every sprite, left to right, top to bottom.
std::vector<BlockColors> spriteBlocks(const SpriteSheet& sheet);

/// A sprite that fits no form under the shared colours.
struct SpriteMisfit {
  int sprite = 0;
  int column = 0, row = 0;  // in the sheet's grid of sprites
  BlockColors colors;
  std::string reason;
};

/// Every sprite that fits no form, in sprite order.
std::vector<SpriteMisfit> spriteMisfits(const SpriteSheet& sheet, std::span<const BlockColors> sprites,
                                        const SharedColors& shared, const BlockRules& rules);

/// The 64 bytes of every sprite; each sprite must fit a form.
std::vector<uint8_t> encodeColorSprites(const SpriteSheet& sheet, std::span<const BlockColors> sprites,
                                        const SharedColors& shared, const BlockRules& rules);
