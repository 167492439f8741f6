/*
 * Holds one row of facts per output mode and answers questions about modes from those rows.
 * describeMode writes a row, and the Table, built on the first lookup, runs it over every byte
 * value, so later lookups are plain array reads. modeInfo is the way to a row: the small queries
 * go through it, and the two functions for the -mode words walk allModes and read each mode's row.
 * The rows do not change once built, so references and pointers to them stay valid.
 */
#include "modes.h"

#include <algorithm>
#include <array>

namespace {

// One row per mode. No default: a new mode value fails the build here.
ModeInfo describeMode(graphicsType mode) {
  using G = graphicsType;
  switch (mode) {
    case G::unknown:
      // A picture refused before it had a mode gets the clash map of the
      // widest shared-colour rule.
      return {.mode = mode, .name = "unknown", .cells = CellRule::fourColors};
    case G::hires:
      // wordOrder follows the help text and not the enum: hires is value 1 but stands second,
      // after koala. dataBytes comes to 9001, one term for each raw file.
      return {.mode = mode,
              .word = "hires",
              .wordOrder = 2,
              .name = "hires",
              .perBlockForm = mode,
              .displayer = "hires",
              .player = "playhires",
              .dataBytes = 8000 + 1000 + 1,
              .rawFiles = {".bitmap.bin", ".screen.bin", ".colors.bin"},
              .artStudio = true,
              .shownAs = ShownAs::hiresBitmap,
              .cells = CellRule::twoColors};
    case G::koala:
      // The colour RAM adds 1000 bytes to the hires sum, 10001 in all. fourWithBackground is
      // stricter than fourColors: a cell of four colours is marked too when the shared background
      // is not among them.
      return {.mode = mode,
              .word = "koala",
              .wordOrder = 1,
              .name = "koala",
              .multicolor = true,
              .perBlockForm = mode,
              .displayer = "koala",
              .player = "playkoala",
              .dataBytes = 8000 + 1000 + 1000 + 1,
              .rawFiles = {".bitmap.bin", ".screen.bin", ".colorram.bin", ".colors.bin"},
              .koalaPainter = true,
              .shownAs = ShownAs::multicolorBitmap,
              .cells = CellRule::fourWithBackground};
    case G::singleColorCharset:
      // perBlockForm names another mode here, so -char-colors turns this one into
      // singleColorCharsetPerCell. dataBytes is 3048, with no term for the colours, which the
      // renderer needs as hints.
      return {.mode = mode,
              .word = "sccharset",
              .wordOrder = 4,
              .name = "singlecolor charset",
              .perBlockForm = G::singleColorCharsetPerCell,
              .displayer = "sccharset",
              .dataBytes = 2048 + 1000,
              .rawFiles = {".charset.bin", ".screen.bin", ".colors.bin"},
              .shownAs = ShownAs::singleColorCharset,
              .cells = CellRule::twoColors};
    case G::multiColorCharset:
      return {.mode = mode,
              .word = "mccharset",
              .wordOrder = 3,
              .name = "multicolor charset",
              .multicolor = true,
              .perBlockForm = G::multiColorCharsetPerCell,
              .displayer = "mccharset",
              .dataBytes = 2048 + 1000 + 5,
              .rawFiles = {".charset.bin", ".screen.bin", ".colors.bin"},
              .shownAs = ShownAs::multiColorCharset,
              .cells = CellRule::fourColors};
    case G::singleColorSprites:
      return {.mode = mode,
              .word = "scsprites",
              .wordOrder = 5,
              .name = "singlecolor sprites",
              .sprites = true,
              .perBlockForm = G::singleColorSpritesPerSprite,
              .displayer = "scsprites",
              .player = "playsprites",
              .rawFiles = {".sprites.bin", ".colors.bin"},
              .shownAs = ShownAs::sprites,
              .cells = CellRule::twoColors};
    case G::multiColorSprites:
      return {.mode = mode,
              .word = "mcsprites",
              .wordOrder = 6,
              .name = "multicolor sprites",
              .sprites = true,
              .multicolor = true,
              .perBlockForm = G::multiColorSpritesPerSprite,
              .displayer = "mcsprites",
              .player = "playsprites",
              .rawFiles = {".sprites.bin", ".colors.bin"},
              .shownAs = ShownAs::sprites,
              .cells = CellRule::fourColors};
    case G::singleColorCharsetPerCell:
      // Without a word and with wordOrder 0, -mode cannot name this form and modeWords leaves it
      // out. Its perBlockForm is the mode itself, so looking the form up a second time changes
      // nothing.
      return {.mode = mode,
              .name = "singlecolor charset, colour per cell",
              .colorPerBlock = true,
              .perBlockForm = mode,
              .displayer = "sccharcolors",
              .dataBytes = 2048 + 1000 + 1000 + 4,
              .rawFiles = {".charset.bin", ".screen.bin", ".colorram.bin", ".colors.bin"},
              .shownAs = ShownAs::charsetWithColors,
              .cells = CellRule::charsetColors};
    case G::multiColorCharsetPerCell:
      return {.mode = mode,
              .name = "multicolor charset, colour per cell",
              .colorPerBlock = true,
              .multicolor = true,
              .perBlockForm = mode,
              .displayer = "mccharcolors",
              .dataBytes = 2048 + 1000 + 1000 + 4,
              .rawFiles = {".charset.bin", ".screen.bin", ".colorram.bin", ".colors.bin"},
              .shownAs = ShownAs::charsetWithColors,
              .cells = CellRule::charsetColors};
    case G::singleColorSpritesPerSprite:
      // One sprite displayer serves both forms: the sprites carry their own
      // colours and modes.
      return {.mode = mode,
              .name = "singlecolor sprites, colour per sprite",
              .sprites = true,
              .colorPerBlock = true,
              .perBlockForm = mode,
              .displayer = "spritecolors",
              .rawFiles = {".sprites.bin", ".colors.bin"},
              .shownAs = ShownAs::spritesWithColors,
              .cells = CellRule::fourColors};
    case G::multiColorSpritesPerSprite:
      // Apart from the mode and its name, only multicolor differs from the singlecolor row above,
      // so a change to the shared displayer or raw layout belongs in both.
      return {.mode = mode,
              .name = "multicolor sprites, colour per sprite",
              .sprites = true,
              .colorPerBlock = true,
              .multicolor = true,
              .perBlockForm = mode,
              .displayer = "spritecolors",
              .rawFiles = {".sprites.bin", ".colors.bin"},
              .shownAs = ShownAs::spritesWithColors,
              .cells = CellRule::fourColors};
    case G::extendedColorCharset:
      // Chooses its four backgrounds itself, like the forms with a colour
      // per cell, but is selected by its own word.
      return {.mode = mode,
              .word = "ecm",
              .wordOrder = 7,
              .name = "extended background charset",
              .colorPerBlock = true,
              .perBlockForm = mode,
              .displayer = "ecm",
              .dataBytes = 2048 + 1000 + 1000 + 5,
              .rawFiles = {".charset.bin", ".screen.bin", ".colorram.bin", ".colors.bin"},
              .shownAs = ShownAs::extendedColorText,
              .cells = CellRule::extendedColors};
    case G::charsetLevel:
      return {.mode = mode,
              .name = "charset level",
              .level = true,
              .perBlockForm = mode,
              .displayer = "level",
              .rawFiles = {".charset.bin", ".level.bin", ".map.bin", ".colormap.bin"},
              .shownAs = ShownAs::level,
              .cells = CellRule::levelCells};
    case G::tiledCharsetLevel:
      return {.mode = mode,
              .name = "charset level in tiles",
              .level = true,
              .perBlockForm = mode,
              .displayer = "level",
              .rawFiles = {".charset.bin", ".level.bin", ".tiles.bin", ".tilemap.bin", ".colormap.bin"},
              .shownAs = ShownAs::level,
              .cells = CellRule::levelCells};
  }
  // A value the enumeration does not name.
  return describeMode(G::unknown);
}

// Every byte value looked up once; a value the switch names is a mode.
struct Table {
  // graphicsType is a uint8_t underneath, so 256 rows cover whatever value a cast can produce and
  // no index runs past the end.
  std::array<ModeInfo, 256> rows;
  std::vector<graphicsType> modes;
  Table() {
    for (size_t v = 0; v < rows.size(); v++) {
      const auto mode = static_cast<graphicsType>(v);
      rows[v] = describeMode(mode);
      // For a value without a name describeMode hands back the unknown row, whose mode is 0, so
      // the comparison fails: 1 to 13 are listed, 14 to 255 are not. Counting upwards gives
      // allModes its order.
      if (mode != graphicsType::unknown && rows[v].mode == mode) modes.push_back(mode);
    }
  }
};

const Table& table() {
  // Built by the first caller, once even when several threads arrive together. As a function
  // static it is also ready for code that runs before main.
  static const Table t;
  return t;
}

}  // namespace

const ModeInfo& modeInfo(graphicsType mode) { return table().rows[static_cast<uint8_t>(mode)]; }

const std::vector<graphicsType>& allModes() { return table().modes; }

std::string String(graphicsType t) { return std::string(modeInfo(t).name); }

bool hasColorPerBlock(graphicsType t) { return modeInfo(t).colorPerBlock; }

bool isSpriteMode(graphicsType t) { return modeInfo(t).sprites; }

graphicsType stringToGraphicsType(std::string_view text) {
  // Several rows have an empty word, so empty text must be refused: it would otherwise match value
  // 7, the first listed mode without a word, instead of giving unknown.
  for (graphicsType mode : allModes())
    if (!text.empty() && modeInfo(mode).word == text) return mode;
  return graphicsType::unknown;
}

std::string modeWords() {
  std::vector<const ModeInfo*> listed;
  for (graphicsType mode : allModes())
    if (modeInfo(mode).wordOrder > 0) listed.push_back(&modeInfo(mode));
  // allModes has hires before koala; the sort turns them round. std::sort does not keep the order
  // of equal keys, so each wordOrder above 0 has to be distinct for a fixed text.
  std::sort(listed.begin(), listed.end(),
            [](const ModeInfo* a, const ModeInfo* b) { return a->wordOrder < b->wordOrder; });
  std::string text;
  for (size_t i = 0; i < listed.size(); i++) {
    // Nothing goes before the first word, " or " before the last and a comma before the others:
    // "koala, hires, mccharset, sccharset, scsprites, mcsprites or ecm".
    if (i) text += i + 1 == listed.size() ? " or " : ", ";
    text += listed[i]->word;
  }
  return text;
}
