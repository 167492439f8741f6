/*
 * Turns a picture of colour indexes into a charset level, in two passes over its 8x8 cells. The
 * first reduces every cell to its set of colours, picks the shared colours from all of them
 * together and reports the cells that cannot be shown with these. Only when none is left does the
 * second encode the cells, number equal characters once and fill the record. Tiles are cut last,
 * from the finished map of character codes, so they rest on that numbering. A cell's number is its
 * row times the columns plus its column throughout, in messages, fault lists and maps alike.
 */
#include "level.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <map>
#include <unordered_map>

#include "char_colors.h"
#include "text_format.h"

namespace {

// With 40 columns, cell 41 is column 1, row 1, at x=8, y=8.
std::string placeOf(int cell, int columns) {
  return sformat("cell %d (column %d, row %d; x=%d, y=%d)", cell, cell % columns, cell / columns, cell % columns * 8,
                 cell / columns * 8);
}

const BlockRules& rulesOf(bool multicolor) { return multicolor ? multiColorCellRules : singleColorCellRules; }

// The picture must hold width times height indexes, one byte each. The blocks come back in cell
// order, so an index into them is a cell number.
std::vector<BlockColors> levelBlocks(std::span<const uint8_t> picture, int width, int height) {
  const int columns = width / 8, rows = height / 8;
  std::vector<BlockColors> blocks(static_cast<size_t>(columns) * static_cast<size_t>(rows));
  for (int cy = 0; cy < rows; cy++)
    for (int cx = 0; cx < columns; cx++) {
      // Eight pixel lines per cell row: at width 320, column 1 of row 2 starts at 2*8*320 + 8 =
      // 5128.
      const uint8_t* start =
          picture.data() + static_cast<size_t>(cy) * 8 * static_cast<size_t>(width) + 8 * static_cast<size_t>(cx);
      blocks[static_cast<size_t>(cy) * static_cast<size_t>(columns) + static_cast<size_t>(cx)] =
          blockColorsOf(start, 8, 8, width);
    }
  return blocks;
}

// The colours of the whole level.
uint16_t allColors(const std::vector<BlockColors>& blocks) {
  // A set of colours is a mask with bit n for colour n, so the union is a plain OR and its
  // popcount the number of colours.
  uint16_t colors = 0;
  for (const BlockColors& b : blocks) colors = static_cast<uint16_t>(colors | b.colors);
  return colors;
}

// A character as packing tells it apart: its pattern, and with a colour
// per character its colour RAM value too.
struct CharacterKey {
  uint64_t pattern;
  uint8_t colorRam;
  friend bool operator==(const CharacterKey&, const CharacterKey&) = default;
};
struct KeyHash {
  // Equal keys hash alike; different keys that collide are still told apart by operator==.
  size_t operator()(const CharacterKey& k) const { return std::hash<uint64_t>()(k.pattern * 31 + k.colorRam); }
};

}  // namespace

Status parseTileSize(std::string_view text, int* width, int* height) {
  // The shape is tested before the characters are read as digits, so a text of another length is
  // never indexed.
  const bool shaped = text.size() == 3 && (text[1] == 'x' || text[1] == 'X') && text[0] >= '1' && text[0] <= '4' &&
                      text[2] >= '1' && text[2] <= '4';
  const int w = shaped ? text[0] - '0' : 0, h = shaped ? text[2] - '0' : 0;
  // The product lets 1x1 through while 1x3 or 3x1 is refused. On failure the outputs keep their
  // values.
  if (!shaped || (w * h > 1 && (w < 2 || h < 2))) {
    return errorf("invalid value %q for flag -tile: want WxH, 2x2 to 4x4 characters, or 1x1 for no tiles", text);
  }
  *width = w;
  *height = h;
  return Status::OK();
}

// Looks at form.multicolor and form.wanted only: the limit on colours of a shared-colour level and
// the tile size are left to encodeLevel.
bool levelFits(std::span<const uint8_t> picture, int width, int height, const LevelForm& form) {
  const std::vector<BlockColors> blocks = levelBlocks(picture, width, height);
  const BlockRules& rules = rulesOf(form.multicolor);
  const SharedColors shared = chooseSharedColors(blocks, form.wanted, rules);
  return fittingBlocks(blocks, shared, rules) == blocks.size();
}

Status encodeLevel(std::span<const uint8_t> picture, int width, int height, const LevelForm& form, CharsetLevel* out,
                   std::vector<std::string>* lines, std::vector<int>* faultCells) {
  std::vector<int> unused;
  // Bound to a local list when the caller wants none, so the code below can add cells without
  // asking.
  std::vector<int>& faults = faultCells ? *faultCells : unused;
  faults.clear();
  const int columns = width / 8, rows = height / 8;
  // Both tile sides must be at least 1, as they divide here; 1x1 passes for any level.
  if (columns % form.tileWidth != 0 || rows % form.tileHeight != 0) {
    return errorf("the level's %dx%d characters do not divide into tiles of %dx%d", columns, rows, form.tileWidth,
                  form.tileHeight);
  }
  const std::vector<BlockColors> blocks = levelBlocks(picture, width, height);
  const BlockRules& rules = rulesOf(form.multicolor);
  const int inAll = std::popcount(allColors(blocks));
  // Counted over the whole level, as cells that each fit could still need different colours of
  // their own. This refusal names no cell: the lines and the fault list stay empty.
  if (form.colors == LevelColors::shared && inAll > (form.multicolor ? 4 : 2)) {
    return errorf(
        "the level has %d colours; with colours shared by all cells a %s level shows at most %d "
        "(-char-colors gives each cell its own)",
        inAll, form.multicolor ? "multicolor" : "singlecolor", form.multicolor ? 4 : 2);
  }
  const SharedColors shared = chooseSharedColors(blocks, form.wanted, rules);
  size_t misfits = 0;
  for (size_t i = 0; i < blocks.size(); i++) {
    std::string reason = misfitReason(blocks[i], shared, rules);
    // Colours shared by all cells leave a multicolor level no singlecolor
    // characters: colour RAM bit 3 is set for every cell.
    if (reason.empty() && form.colors == LevelColors::shared && form.multicolor &&
        blockForm(blocks[i], shared, rules) != BlockForm::multicolor) {
      reason = "not in pixel pairs, where every character of a multicolor level with shared colours is multicolor";
    }
    if (reason.empty()) continue;
    // Every misfit goes into the fault list, also those past the tenth, which get no line.
    faults.push_back(static_cast<int>(i));
    // A level has many cells: the first ten name what is wrong.
    if (++misfits > 10) continue;
    lines->push_back(
        sformat("%s colours %s: %s", placeOf(static_cast<int>(i), columns), colorList(blocks[i].colors), reason));
  }
  // With 13 misfits, ten lines stand above and this one says 3 more.
  if (misfits > 10) lines->push_back(sformat("and %d cells more", misfits - 10));
  if (misfits > 0) {
    return errorf("no form of a %s charset level fits %d of its %d cells",
                  form.multicolor ? "multicolor" : "singlecolor", misfits, blocks.size());
  }

  // The record is untouched up to here, but a failure further down leaves it partly filled.
  // Everything a previous use may have left in the bitmap and the maps is reset.
  CharsetLevel& l = *out;
  l.Columns = static_cast<uint16_t>(columns);
  l.Rows = static_cast<uint16_t>(rows);
  l.Multicolor = form.multicolor;
  l.Colors = form.colors;
  l.BackgroundColor = shared.background;
  l.D022Color = shared.shared1;
  l.D023Color = shared.shared2;
  l.Bitmap.fill(0);
  l.Map.assign(blocks.size(), 0);
  l.ColorMap.clear();
  std::vector<uint8_t> cellColors(blocks.size());
  // Colours a cell can show without its own colour RAM value. Background 0 with shared colours 11
  // and 12 gives 0x1801; in singlecolor only the background counts.
  const unsigned sharedMask =
      1u << shared.background | (form.multicolor ? (1u << shared.shared1 | 1u << shared.shared2) : 0u);
  bool sharedSet = false;
  std::unordered_map<CharacterKey, int, KeyHash> numbers;
  std::vector<CharacterKey> characters;
  for (size_t i = 0; i < blocks.size(); i++) {
    const size_t cx = i % static_cast<size_t>(columns), cy = i / static_cast<size_t>(columns);
    const uint8_t* start = picture.data() + cy * 8 * static_cast<size_t>(width) + 8 * cx;
    const EncodedCell e = encodeBlock(start, static_cast<size_t>(width), blocks[i], shared, rules);
    cellColors[i] = e.colorRam;
    // With shared colours the cell's own colour is the level's; a cell
    // that shows none takes it too.
    const bool ownShown = (blocks[i].colors & ~sharedMask) != 0;
    // The first cell in map order that shows a colour outside the mask decides the value for the
    // level; later cells are not asked.
    if (form.colors == LevelColors::shared && ownShown && !sharedSet) {
      l.SharedColorRam = e.colorRam;
      sharedSet = true;
    }
    // Outside perChar the colour is set to 0 in the key, so equal patterns become one character
    // whatever their colours.
    const CharacterKey key{e.pattern, form.colors == LevelColors::perChar ? e.colorRam : uint8_t{0}};
    // A new key gets the count so far as its number, which is also its index in characters; a
    // known key keeps its first number.
    auto [it, fresh] = numbers.try_emplace(key, static_cast<int>(characters.size()));
    if (fresh) {
      characters.push_back(key);
      // Packing goes on past the limit, so that the error can give the full count and the fault
      // list every cell that brings a further character. Only the 257th gets a line.
      if (characters.size() > 256) faults.push_back(static_cast<int>(i));
      if (characters.size() == 257) {
        lines->push_back(
            sformat("%s needs character 257, past the 256 of a charset", placeOf(static_cast<int>(i), columns)));
      }
    }
    // Number 256 would wrap to 0 here, but the count check after the loop fails before the map is
    // used for tiles.
    l.Map[i] = static_cast<uint8_t>(it->second);
  }
  // No cell showed a colour of its own. The 8 is colour 0 with bit 3 set, which keeps the
  // characters multicolor.
  if (form.colors == LevelColors::shared && !sharedSet) l.SharedColorRam = form.multicolor ? 8 : 0;
  if (characters.size() > 256) {
    return errorf("the level packs to %d unique chars, the max is 256", characters.size());
  }
  l.Characters = characters.size();
  // The pattern's lowest byte comes first: byte 3 of character 2 is bits 24 to 31, stored at index
  // 19.
  for (size_t n = 0; n < characters.size(); n++)
    for (size_t dy = 0; dy < 8; dy++) l.Bitmap[8 * n + dy] = static_cast<uint8_t>(characters[n].pattern >> (8 * dy));
  switch (form.colors) {
    case LevelColors::shared: break;
    case LevelColors::perCell: l.ColorMap = std::move(cellColors); break;
    case LevelColors::perChar:
      // Indexed by character code, not by cell; codes without a character stay 0.
      l.ColorMap.assign(256, 0);
      for (size_t n = 0; n < characters.size(); n++) l.ColorMap[n] = characters[n].colorRam;
      break;
  }

  l.TileWidth = static_cast<uint8_t>(form.tileWidth);
  l.TileHeight = static_cast<uint8_t>(form.tileHeight);
  // Cleared before the return for 1x1, so a level without tiles keeps none from an earlier use of
  // the record.
  l.Tiles.clear();
  l.TileMap.clear();
  if (form.tileWidth * form.tileHeight <= 1) return Status::OK();
  const int across = columns / form.tileWidth, down = rows / form.tileHeight;
  // A tile is at most 4x4 codes: a fixed-size key (the unused tail stays 0)
  // compares without the length checks GCC's link-time analysis misreads.
  std::map<std::array<uint8_t, 16>, int> tileNumbers;
  std::vector<uint8_t> tile;
  for (int ty = 0; ty < down; ty++)
    for (int tx = 0; tx < across; tx++) {
      tile.clear();
      for (int y = 0; y < form.tileHeight; y++)
        for (int x = 0; x < form.tileWidth; x++)
          tile.push_back(l.Map[static_cast<size_t>(ty * form.tileHeight + y) * static_cast<size_t>(columns) +
                               static_cast<size_t>(tx * form.tileWidth + x)]);
      std::array<uint8_t, 16> key{};
      std::copy(tile.begin(), tile.end(), key.begin());
      // The size passed is taken before the insertion, so numbers start at 0, while the size read
      // below already counts the new tile.
      auto [it, fresh] = tileNumbers.try_emplace(key, static_cast<int>(tileNumbers.size()));
      if (fresh) {
        // The size test makes the loop run only for tiles past the 256th. For a 2x2 tile at column
        // 3, row 1 of a level 40 cells wide it adds cells 86, 87, 126 and 127.
        for (int y = 0; tileNumbers.size() > 256 && y < form.tileHeight; y++)
          for (int x = 0; x < form.tileWidth; x++)
            faults.push_back((ty * form.tileHeight + y) * columns + tx * form.tileWidth + x);
        if (tileNumbers.size() == 257) {
          lines->push_back(sformat("tile %d (column %d, row %d; x=%d, y=%d) needs tile 257, past the 256 of a tile set",
                                   ty * across + tx, tx, ty, tx * form.tileWidth * 8, ty * form.tileHeight * 8));
        }
        // Codes are stored row by row within a tile, so tile n starts at n times the tile's width
        // times its height.
        if (tileNumbers.size() <= 256) l.Tiles.insert(l.Tiles.end(), tile.begin(), tile.end());
      }
      l.TileMap.push_back(static_cast<uint8_t>(it->second));
    }
  if (tileNumbers.size() > 256)
    return errorf("the level cuts into %d unique tiles, the max is 256", tileNumbers.size());
  return Status::OK();
}
