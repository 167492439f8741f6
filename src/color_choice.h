/// The shared colours of the forms with a colour per cell or per sprite
/// (-char-colors charsets, sprite sheets with a colour per sprite), and the
/// form each block takes under them.
///
/// A block is one 8x8 charset cell or one 24x21 sprite, reduced to the set
/// of colour indexes it holds and whether all its pixels are in pairs
/// (x = 0-1, 2-3, ... of one colour). Under shared colours it shows as
///   singlecolor: the background and one colour of its own, every pixel;
///   multicolor:  (pixel pairs only) the background, the two other shared
///                colours and one colour of its own.
/// How high an own colour may go is the hardware's: colour RAM of a cell in
/// multicolor character mode keeps 0-7 (bit 3 is the multicolor flag), a
/// sprite colour register any of 0-15. A block fits multicolor where it can,
/// else singlecolor, else no form; it never shows other than drawn.
#pragma once

#include <cstdint>
#include <span>
#include <string>

/// The colours of one block: bit c of `colors` set where colour c occurs.
struct BlockColors {
  uint16_t colors = 0;
  bool pairs = true;
  friend bool operator==(const BlockColors&, const BlockColors&) = default;
};

/// The colours of a width x height block of colour indexes, `stride` apart
/// from row to row.
BlockColors blockColorsOf(const uint8_t* pixels, int width, int height, int stride);

/// What the hardware allows in one kind of block.
struct BlockRules {
  bool multicolor = false;  // three shared colours and multicolor blocks; else the background alone
  uint8_t maxSingleOwn = 15;
  uint8_t maxMultiOwn = 15;
  const char* noun = "character";  // what a block is, in messages
};

/// Charset cells with a colour per cell, without and with multicolor.
inline constexpr BlockRules singleColorCellRules{false, 15, 15, "character"};
inline constexpr BlockRules multiColorCellRules{true, 7, 7, "character"};
/// Sprites with a colour per sprite.
inline constexpr BlockRules singleColorSpriteRules{false, 15, 15, "sprite"};
inline constexpr BlockRules multiColorSpriteRules{true, 15, 15, "sprite"};

/// A shared colour the choice may pick (a skipped -bitpair-colors entry).
inline constexpr uint8_t openColor = 255;

/// Background ($D021) and the two other shared colours: $D022/$D023 of a
/// charset, $D025/$D026 of sprites (bitpairs 01 and 10 of a cell, 01 and 11
/// of a sprite). Without multicolor the other two are 0.
struct SharedColors {
  uint8_t background = 0, shared1 = 0, shared2 = 0;
  friend bool operator==(const SharedColors&, const SharedColors&) = default;
};

enum class BlockForm : uint8_t { none, singlecolor, multicolor };

/// The form the block takes under the shared colours.
BlockForm blockForm(const BlockColors& block, const SharedColors& shared, const BlockRules& rules);

/// The block's own colour in that form; 0 where it has none.
uint8_t ownColor(const BlockColors& block, const SharedColors& shared, BlockForm form);

/// Why the block fits no form, naming what the form needs; "" when it fits.
std::string misfitReason(const BlockColors& block, const SharedColors& shared, const BlockRules& rules);

/// The shared colours under which the most blocks fit. `wanted` fixes the
/// colours not openColor (the -bitpair-colors entries); the others are
/// chosen. Among equals: the most blocks showing a chosen shared colour,
/// then the background found in the most blocks, then the lowest colours.
SharedColors chooseSharedColors(std::span<const BlockColors> blocks, const SharedColors& wanted,
                                const BlockRules& rules);

/// How many of the blocks fit under the shared colours.
size_t fittingBlocks(std::span<const BlockColors> blocks, const SharedColors& shared, const BlockRules& rules);

/// The colours of a set as "[0 6 14]".
std::string colorList(uint16_t colors);
