/// Levels larger than a screen (-map): a picture of colour indexes whose
/// sides are multiples of 8, as a charset of at most 256 characters over
/// the whole level, the map of their codes and the colours (records.h,
/// CharsetLevel), and with tiles a tile set and tile map.
///
/// The cells follow the rules of the charset forms (color_choice.h): the
/// shared colours $D021-$D023 hold over the whole level. The colours of
/// the cells' own:
///   shared    one colour RAM value for every cell: the level keeps to 2
///             colours (singlecolor) or 4 in pixel pairs (multicolor)
///   perCell   each cell its own, in a colour map as large as the map
///   perChar   each character its own, wherever it stands: the colour is
///             part of a character, so one shape in two colours is two
///             characters
/// Packing numbers characters (and tiles) by first appearance, row by row;
/// the first cell or tile past 256 is named.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "color_choice.h"
#include "picture_settings.h"
#include "records.h"
#include "status.h"

/// The most bytes a level's .prg may need from $2000 on: the C64's RAM up
/// to the I/O area at $D000, less the page the displayer's page-wise move
/// may write past the end.
inline constexpr size_t maxLevelPrgBytes = 0xCF00 - 0x2000;
/// The most cells a level may have at all (-f raw): 4096x4096 pixels.
inline constexpr size_t maxLevelCells = 512 * 512;

/// Parses "WxH" of -tile: 1x1 (no tiles) or 2 to 4 each way.
Status parseTileSize(std::string_view text, int* width, int* height);

/// What the encoder takes besides the picture.
struct LevelForm {
  bool multicolor = false;
  LevelColors colors = LevelColors::shared;
  SharedColors wanted{openColor, openColor, openColor};  // -bitpair-colors entries 0-2
  int tileWidth = 1, tileHeight = 1;
};

/// Encodes the level into *out (its Bitmap, Map or Tiles and TileMap,
/// ColorMap, colours and sizes; SourceFilename and BorderColor are the
/// caller's). Fails when a cell fits no form, a shared-colour level needs
/// colours of its own per cell, or more than 256 characters or tiles are
/// needed; *lines then names the cells (or the first cell or tile past 256),
/// and *faultCells, when given, gets every cell at fault: those that fit no
/// form, else those that bring a character past the 256th, else the cells
/// of the tiles past the 256th.
Status encodeLevel(std::span<const uint8_t> picture, int width, int height, const LevelForm& form, CharsetLevel* out,
                   std::vector<std::string>* lines, std::vector<int>* faultCells = nullptr);

/// Whether every cell fits the form's rules (packing not counted).
bool levelFits(std::span<const uint8_t> picture, int width, int height, const LevelForm& form);
