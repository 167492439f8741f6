/// The output modes and everything the program knows of each in one table.
///
/// describeMode in modes.cpp is a switch over the modes without a default:
/// a new mode value fails the build there (-Werror=switch) until its row is
/// written, and the table test (tests/modes_test.cpp) walks every row
/// through conversion, read-back, check, preview, every format and the
/// displayer, naming the mode that lacks a column. Whatever varies by mode
/// elsewhere (the -mode words, the help's mode list, formatHolds, the raw
/// layout, the displayer and player programs, the renderer's reading, the
/// preview's cell rule, the animation's refusal) reads this table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The output mode. Any value without a name prints as "unknown".
enum class graphicsType : uint8_t {
  unknown = 0,
  hires = 1,
  koala = 2,
  singleColorCharset = 3,
  multiColorCharset = 4,
  singleColorSprites = 5,
  multiColorSprites = 6,
  // The forms with a colour per cell (-char-colors) or per sprite.
  singleColorCharsetPerCell = 7,
  multiColorCharsetPerCell = 8,
  singleColorSpritesPerSprite = 9,
  multiColorSpritesPerSprite = 10,
  // The extended background colour text mode: 64 characters, four
  // backgrounds picked by the two top bits of a screen code.
  extendedColorCharset = 11,
  // Levels larger than a screen (-map): a charset and the map of its codes,
  // or, with -tile, a tile set and the tile map.
  charsetLevel = 12,
  tiledCharsetLevel = 13,
};

/// The files an output can be written as (-format); assembler, acme and c
/// are the source-code outputs of sources.h.
enum class OutputFormat : uint8_t { prg, kla, art, raw, assembler, acme, c };

/// How the renderer reads a file of the mode back.
enum class ShownAs : uint8_t {
  nothing,             // no file to read (unknown)
  multicolorBitmap,    // koala: $d021, screen nibbles, colour RAM
  hiresBitmap,         // screen nibbles per cell
  singleColorCharset,  // two colours for all cells, given as hints
  multiColorCharset,   // colour RAM value and three registers for all cells
  charsetWithColors,   // colour RAM per cell
  sprites,             // shared colours, behind the displayer or as hints
  spritesWithColors,   // each sprite's colour in its 64th byte
  extendedColorText,   // code bits 6-7 pick $d021-$d024, colour RAM the 1 bits
  level,               // the whole level through its map (and tiles), its size in the file
};

/// Which cells the clash map of a refused picture marks.
enum class CellRule : uint8_t {
  twoColors,           // more than 2 colours
  fourColors,          // more than 4 colours
  fourWithBackground,  // more than 4, or 4 without the shared background (koala)
  charsetColors,       // the cells that fit no form of a charset with colours per cell
  extendedColors,      // the cells the extended background mode cannot show
  levelCells,          // a level's cells, counted by its own width
};

struct ModeInfo {
  graphicsType mode = graphicsType::unknown;
  /// What -mode takes; empty for the forms only -char-colors or the
  /// picture's colours select.
  std::string_view word{};
  /// Where the word stands in the usage text's list of words (1 first).
  int wordOrder = 0;
  /// The name in messages and in "%q format".
  std::string_view name{};
  bool sprites = false;
  /// A level larger than a screen (-map), of any size in cells.
  bool level = false;
  bool colorPerBlock = false;
  /// Two bits a pixel (at least where a cell or sprite chooses it).
  bool multicolor = false;
  /// The form with a colour per cell or sprite that -char-colors turns a
  /// forced mode into; the mode itself where there is none.
  graphicsType perBlockForm = graphicsType::unknown;
  /// The displayer program (display/NAME.s) a file starts with under -display.
  std::string_view displayer{};
  /// The animation player (display/NAME.s); empty where animations refuse
  /// the mode.
  std::string_view player{};
  /// Bytes behind the load address in a file without displayer; 0 for the
  /// sprite sheets, whose size follows from their sprites.
  size_t dataBytes = 0;
  /// Each file of -format raw, in the order the record hands them over.
  std::vector<std::string_view> rawFiles{};
  /// The formats besides prg and raw that hold the mode.
  bool koalaPainter = false, artStudio = false;
  ShownAs shownAs = ShownAs::nothing;
  /// The preview and the clash map.
  CellRule cells = CellRule::fourColors;
};

/// The row of a mode; the unknown row for a value without one.
const ModeInfo& modeInfo(graphicsType mode);

/// Every mode with a row, unknown excluded, in the order of the values.
const std::vector<graphicsType>& allModes();

/// "hires", "koala", "singlecolor charset", ... or "unknown".
std::string String(graphicsType t);

/// Whether the mode is one of the forms with a colour per cell or sprite.
bool hasColorPerBlock(graphicsType t);

/// Whether the mode is a sprite sheet, with shared colours or a colour per sprite.
bool isSpriteMode(graphicsType t);

/// The -mode word to its mode (exact, case-sensitive); anything else is
/// graphicsType::unknown.
graphicsType stringToGraphicsType(std::string_view text);

/// The -mode words by wordOrder, "koala, hires, ... or mcsprites", for the
/// option's usage text.
std::string modeWords();
