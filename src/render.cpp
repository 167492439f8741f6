#include "render.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "cells.h"
#include "displayers.h"
#include "text_format.h"

namespace {

constexpr int screenWidth = 320, screenHeight = 200;
constexpr size_t bitmapBytes = 8000, screenBytes = 1000, charsetBytes = 2048;
constexpr size_t spriteBytes = 64;

// The data behind the header: the displayer of the mode or 00 20.
Status splitHeader(graphicsType mode, std::span<const uint8_t> file, bool* withDisplayer,
                   std::span<const uint8_t>* data) {
  std::span<const uint8_t> program = displayerProgram(mode);
  if (program.empty()) return errorf("cannot read %v files", mode);
  if (file.size() >= program.size() && std::equal(program.begin(), program.end(), file.begin())) {
    *withDisplayer = true;
    *data = file.subspan(program.size());
    return Status::OK();
  }
  if (file.size() >= 2 && file[0] == 0x00 && file[1] == 0x20) {
    *withDisplayer = false;
    *data = file.subspan(2);
    return Status::OK();
  }
  return errorf("the file starts with neither the load address $2000 nor the %v displayer", mode);
}

Status expectSize(std::span<const uint8_t> data, size_t want) {
  if (data.size() != want) return errorf("%d bytes of data where a %d byte block list belongs", data.size(), want);
  return Status::OK();
}

uint8_t lowNibble(uint8_t b) { return b & 15; }
uint8_t highNibble(uint8_t b) { return b >> 4; }

// Bit or bitpair of pixel x (0-7) in a byte, the leftmost pixel in bit 7;
// a multicolor pair covers two pixels and reads from bits 7-6 down.
uint8_t bitsAt(uint8_t byte, int x, bool multicolor) {
  return multicolor ? (byte >> (6 - x / 2 * 2)) & 3 : (byte >> (7 - x)) & 1;
}

// Each bit of a byte as a byte of 0xFF or 0, bit 7 in the lowest byte:
// the pixels of a singlecolor byte as a mask.
constexpr std::array<uint64_t, 256> bitBytes = [] {
  std::array<uint64_t, 256> t{};
  for (int b = 0; b < 256; b++)
    for (int x = 0; x < 8; x++)
      if (b >> (7 - x) & 1) t[static_cast<size_t>(b)] |= uint64_t{0xFF} << (8 * x);
  return t;
}();

// For each bitpair value, the pixels of a multicolor byte that show it, as
// bytes of 0xFF or 0 (the leftmost pixel in the lowest byte).
constexpr std::array<std::array<uint64_t, 4>, 256> pairBytes = [] {
  std::array<std::array<uint64_t, 4>, 256> t{};
  for (int b = 0; b < 256; b++)
    for (int x = 0; x < 8; x++) t[static_cast<size_t>(b)][b >> (6 - x / 2 * 2) & 3] |= uint64_t{0xFF} << (8 * x);
  return t;
}();

// The 4 colours of a cell, each repeated over the 8 bytes of a word.
using ColorWords = std::array<uint64_t, 4>;
ColorWords colorWords(const std::array<uint8_t, 4>& colors) {
  constexpr uint64_t everyByte = 0x0101010101010101;
  return {colors[0] * everyByte, colors[1] * everyByte, colors[2] * everyByte, colors[3] * everyByte};
}

// The 8 pixels of a bitmap byte as 8 colour bytes at out, the leftmost
// pixel first, a word at a time.
template <bool multicolor>
void drawByte(uint8_t byte, const ColorWords& c, uint8_t* out) {
  static_assert(std::endian::native == std::endian::little, "pixels are written as little-endian words");
  uint64_t pixels;
  if constexpr (multicolor) {
    const std::array<uint64_t, 4>& m = pairBytes[byte];
    pixels = (c[0] & m[0]) | (c[1] & m[1]) | (c[2] & m[2]) | (c[3] & m[3]);
  } else {
    const uint64_t ones = bitBytes[byte];
    pixels = (c[1] & ones) | (c[0] & ~ones);
  }
  std::memcpy(out, &pixels, 8);
}

// The 8 bytes of a cell at out, the cell's top-left pixel in rows of
// screenWidth.
template <bool multicolor>
void drawCell(const uint8_t* bytes, const ColorWords& c, uint8_t* out) {
  for (int y = 0; y < 8; y++, out += screenWidth) drawByte<multicolor>(bytes[y], c, out);
}

// The cells of cell row `row`, at out; look(cell) gives a cell's 8 bytes,
// its colours and whether it is multicolor.
template <typename Look>
void drawCellRow(int row, uint8_t* out, Look look) {
  for (int cx = 0; cx < cellsPerRow; cx++, out += 8) {
    const auto [bytes, colors, multicolor] = look(row * cellsPerRow + cx);
    if (multicolor) {
      drawCell<true>(bytes, colors, out);
    } else {
      drawCell<false>(bytes, colors, out);
    }
  }
}

struct CellLook {
  const uint8_t* bytes;
  ColorWords colors;
  bool multicolor;
};

// A koala cell row: $d021 for 00, the screen's nibbles for 01 and 10,
// colour RAM for 11.
void drawKoalaRow(std::span<const uint8_t> bitmap, std::span<const uint8_t> screen, std::span<const uint8_t> colorRam,
                  uint8_t background, int row, uint8_t* out) {
  drawCellRow(row, out, [&](int cell) {
    const uint8_t s = screen[static_cast<size_t>(cell)], ram = colorRam[static_cast<size_t>(cell)];
    return CellLook{&bitmap[static_cast<size_t>(cell) * 8],
                    colorWords({background, highNibble(s), lowNibble(s), lowNibble(ram)}), true};
  });
}

// The koala blocks: bitmap, screen, colour RAM, then $d020 and $d021
// packed in one byte.
void showKoala(std::span<const uint8_t> bitmap, std::span<const uint8_t> screen, std::span<const uint8_t> colorRam,
               uint8_t colors, Rendering* out) {
  out->border = highNibble(colors);
  out->picture = C64Picture(screenWidth, screenHeight);
  for (int row = 0; row < cellRows; row++)
    drawKoalaRow(bitmap, screen, colorRam, lowNibble(colors), row, &out->picture.colors[size_t{screenWidth} * 8 * row]);
}

// Sprite k of a sheet `columns` wide, its 63 bytes at `sprite`, in the
// colours of its bits or bitpairs.
void drawSprite(const uint8_t* sprite, int k, int columns, bool multicolor, const std::array<uint8_t, 4>& colors,
                C64Picture* picture) {
  const int left = k % columns * 24, top = k / columns * 21;
  for (int y = 0; y < 21; y++)
    for (int x = 0; x < 24; x++) {
      const uint8_t bits = bitsAt(sprite[y * 3 + x / 8], x % 8, multicolor);
      picture->set(left + x, top + y, colors[bits]);
    }
}

// Sprite k of the sheet at column k mod columns, row k div columns; a 0 bit
// or 00 pair is transparent and shows the background.
Status readSprites(std::span<const uint8_t> data, bool multicolor, bool withDisplayer, const RenderHints& hints,
                   Rendering* out) {
  std::array<uint8_t, 4> colors = hints.colors;
  int columns = hints.columns, rows = 0;
  if (withDisplayer) {
    // Columns, rows, then the colours in bitpair order.
    const size_t parameters = multicolor ? 6 : 4;
    if (data.size() < parameters) return errorf("%d bytes of data, fewer than the %d sprite parameters", data.size(), parameters);
    columns = data[0];
    rows = data[1];
    colors[0] = lowNibble(data[2]);
    colors[1] = lowNibble(data[3]);
    if (multicolor) {
      colors[2] = lowNibble(data[4]);
      colors[3] = lowNibble(data[5]);
    }
    data = data.subspan(parameters);
  }
  if (data.size() % spriteBytes != 0) return errorf("%d bytes of sprites, not a whole number of 64", data.size());
  const int count = static_cast<int>(data.size() / spriteBytes);
  if (columns <= 0) return errorf("a sheet of %d columns", columns);
  if (!withDisplayer) rows = count / columns;
  if (rows * columns != count) return errorf("%d sprites do not fill %d columns and %d rows", count, columns, rows);
  out->columns = columns;
  out->rows = rows;
  out->background = colors[0];
  out->border = withDisplayer ? 0 : hints.border;
  out->picture = C64Picture(24 * columns, 21 * rows, colors[0]);
  for (int k = 0; k < count; k++) {
    const uint8_t* sprite = &data[static_cast<size_t>(k) * spriteBytes];
    drawSprite(sprite, k, columns, multicolor, colors, &out->picture);
  }
  return Status::OK();
}

// Sprites with a colour per sprite: the 64th byte of each holds its colour
// and its multicolor flag, the shared colours follow the last sprite.
Status readSpritesWithColors(std::span<const uint8_t> data, bool withDisplayer, const RenderHints& hints,
                             Rendering* out) {
  int columns = hints.columns, rows = 0;
  if (withDisplayer) {
    if (data.size() < 2) return errorf("%d bytes of data, fewer than the 2 sprite parameters", data.size());
    columns = data[0];
    rows = data[1];
    data = data.subspan(2);
  }
  if (data.size() < 3 || (data.size() - 3) % spriteBytes != 0)
    return errorf("%d bytes of sprites and shared colours, not 64 a sprite and 3", data.size());
  const int count = static_cast<int>((data.size() - 3) / spriteBytes);
  if (columns <= 0) return errorf("a sheet of %d columns", columns);
  if (!withDisplayer) rows = count / columns;
  if (rows * columns != count) return errorf("%d sprites do not fill %d columns and %d rows", count, columns, rows);
  std::span<const uint8_t> shared = data.subspan(static_cast<size_t>(count) * spriteBytes);
  out->columns = columns;
  out->rows = rows;
  out->background = lowNibble(shared[0]);
  out->border = withDisplayer ? 0 : hints.border;
  out->picture = C64Picture(24 * columns, 21 * rows, out->background);
  for (int k = 0; k < count; k++) {
    const uint8_t* sprite = &data[static_cast<size_t>(k) * spriteBytes];
    const bool multicolor = sprite[63] & 0x80;
    const uint8_t own = lowNibble(sprite[63]);
    const std::array<uint8_t, 4> colors = multicolor ? std::array<uint8_t, 4>{out->background, lowNibble(shared[1]), own, lowNibble(shared[2])}
                                                     : std::array<uint8_t, 4>{out->background, own, 0, 0};
    drawSprite(sprite, k, columns, multicolor, colors, &out->picture);
  }
  return Status::OK();
}

// Applies one frame file (00 20, chunks, 00) to the koala blocks.
Status applyFrame(std::span<const uint8_t> file, std::span<uint8_t> bitmap, std::span<uint8_t> screen,
                  std::span<uint8_t> colorRam) {
  if (file.size() < 2 || file[0] != 0x00 || file[1] != 0x20) return Status::Error("the frame does not start with 00 20");
  size_t at = 2;
  while (true) {
    if (at >= file.size()) return Status::Error("the frame ends before its end mark");
    const size_t count = file[at];
    if (count == 0x00 || count == 0xFF) {
      at++;
      break;
    }
    if (at + 5 + 10 * count > file.size()) return errorf("the chunk at byte %d runs past the end", at);
    const size_t bitmapOffset = file[at + 1] | file[at + 2] << 8;
    const size_t screenOffset = file[at + 3] | file[at + 4] << 8;
    if (bitmapOffset + 8 * count > bitmapBytes || screenOffset + count > screenBytes)
      return errorf("the chunk at byte %d reaches beyond the screen", at);
    const uint8_t* cell = &file[at + 5];
    for (size_t i = 0; i < count; i++, cell += 10) {
      std::copy_n(cell, 8, &bitmap[bitmapOffset + 8 * i]);
      screen[screenOffset + i] = cell[8];
      colorRam[screenOffset + i] = cell[9];
    }
    at += 5 + 10 * count;
  }
  if (at != file.size()) return errorf("%d bytes after the end of the frame", file.size() - at);
  return Status::OK();
}

}  // namespace

namespace {

// A level (records.h, CharsetLevel): the header at $2800 tells its size
// and form; every cell is drawn through its code (and tile) and colours.
Status readLevel(std::span<const uint8_t> data, Rendering* r) {
  constexpr size_t headerAt = charsetBytes, mapAt = charsetBytes + 16;
  if (data.size() < mapAt) return errorf("%d bytes of data, fewer than a level's charset and header", data.size());
  const uint8_t* h = &data[headerAt];
  const size_t columns = h[0] | h[1] << 8, rows = h[2] | h[3] << 8;
  const size_t tileW = h[4], tileH = h[5], tiles = h[12] | h[13] << 8, bytes = h[14] | h[15] << 8;
  const bool multicolor = h[6] & 1;
  const int colors = h[6] >> 1 & 3;
  const bool tiled = tileW * tileH > 1;
  if (columns == 0 || rows == 0 || colors == 3 || tileW == 0 || tileH == 0 ||
      (tiled && (columns % tileW || rows % tileH))) {
    return Status::Error("the level's header holds no level");
  }
  const size_t cells = columns * rows;
  const size_t mapBytes = tiled ? tiles * tileW * tileH + cells / (tileW * tileH) : cells;
  const size_t colorBytes = colors == 0 ? 0 : colors == 1 ? cells : 256;
  if (bytes != (mapAt + mapBytes + colorBytes) % 65536 || data.size() != mapAt + mapBytes + colorBytes) {
    return errorf("%d bytes of data where the level's header asks for %d", data.size(), mapAt + mapBytes + colorBytes);
  }
  std::vector<uint8_t> map(cells);
  if (tiled) {
    const uint8_t* set = &data[mapAt];
    const uint8_t* tileMap = set + tiles * tileW * tileH;
    const size_t across = columns / tileW;
    for (size_t cell = 0; cell < cells; cell++) {
      const size_t cx = cell % columns, cy = cell / columns;
      const size_t tile = tileMap[cy / tileH * across + cx / tileW];
      if (tile >= tiles) return errorf("the tile map names tile %d of %d", tile, tiles);
      map[cell] = set[tile * tileW * tileH + cy % tileH * tileW + cx % tileW];
    }
  } else {
    std::copy_n(&data[mapAt], cells, map.begin());
  }
  const uint8_t* colorData = &data[mapAt + mapBytes];
  r->picture = C64Picture(static_cast<int>(columns * 8), static_cast<int>(rows * 8));
  r->border = lowNibble(h[10]);
  for (size_t cell = 0; cell < cells; cell++) {
    const uint8_t code = map[cell];
    const uint8_t value = colors == 0 ? h[11] : colors == 1 ? colorData[cell] : colorData[code];
    const bool pairs = multicolor && (value & 8);
    const uint8_t own = multicolor ? value & 7 : lowNibble(value);
    const uint8_t shown[4] = {lowNibble(h[7]), pairs ? lowNibble(h[8]) : own, lowNibble(h[9]), own};
    const int x0 = static_cast<int>(cell % columns * 8), y0 = static_cast<int>(cell / columns * 8);
    for (int y = 0; y < 8; y++) {
      const uint8_t byte = data[size_t{code} * 8 + static_cast<size_t>(y)];
      for (int x = 0; x < 8; x++) r->picture.set(x0 + x, y0 + y, shown[bitsAt(byte, x, pairs)]);
    }
  }
  return Status::OK();
}

}  // namespace

Status ScreenRows::open(graphicsType mode, std::span<const uint8_t> file, const RenderHints& hints) {
  *this = ScreenRows();
  std::span<const uint8_t> data;
  if (Status s = splitHeader(mode, file, &withDisplayer_, &data); !s.ok()) return s;
  const ModeInfo& info = modeInfo(mode);
  shownAs_ = info.shownAs;
  switch (info.shownAs) {
    case ShownAs::multicolorBitmap: {
      if (Status s = expectSize(data, info.dataBytes); !s.ok()) return s;
      const uint8_t colors = data[bitmapBytes + 2 * screenBytes];
      colorRam_ = data.subspan(bitmapBytes + screenBytes, screenBytes);
      fixed_[0] = lowNibble(colors);
      border_ = highNibble(colors);
      break;
    }
    case ShownAs::hiresBitmap:
      if (Status s = expectSize(data, info.dataBytes); !s.ok()) return s;
      border_ = lowNibble(data[bitmapBytes + screenBytes]);
      break;
    case ShownAs::singleColorCharset:
      if (Status s = expectSize(data, info.dataBytes); !s.ok()) return s;
      // The displayer shows white characters on black, whatever was drawn.
      fixed_ = withDisplayer_ ? std::array<uint8_t, 4>{0, 1, 0, 0}
                              : std::array<uint8_t, 4>{hints.colors[0], hints.colors[1], 0, 0};
      border_ = withDisplayer_ ? 0 : lowNibble(hints.border);
      break;
    case ShownAs::multiColorCharset: {
      if (Status s = expectSize(data, info.dataBytes); !s.ok()) return s;
      std::span<const uint8_t> registers = data.subspan(charsetBytes + screenBytes);
      // The displayer sets the multicolor flag itself. Without bit 3 a
      // cell shows bits in colour RAM's low three bits.
      const uint8_t colorRam = withDisplayer_ ? registers[0] | 8 : registers[0];
      multicolor_ = colorRam & 8;
      fixed_ = {lowNibble(registers[1]), lowNibble(registers[2]), lowNibble(registers[3]), 0};
      fixed_[multicolor_ ? 3 : 1] = colorRam & 7;
      border_ = lowNibble(registers[4]);
      break;
    }
    case ShownAs::charsetWithColors: {
      if (Status s = expectSize(data, info.dataBytes); !s.ok()) return s;
      colorRam_ = data.subspan(charsetBytes + screenBytes, screenBytes);
      std::span<const uint8_t> registers = data.subspan(charsetBytes + 2 * screenBytes);
      multicolor_ = info.multicolor;
      fixed_ = {lowNibble(registers[0]), lowNibble(registers[1]), lowNibble(registers[2]), 0};
      border_ = lowNibble(registers[3]);
      break;
    }
    case ShownAs::extendedColorText: {
      if (Status s = expectSize(data, info.dataBytes); !s.ok()) return s;
      colorRam_ = data.subspan(charsetBytes + screenBytes, screenBytes);
      std::span<const uint8_t> registers = data.subspan(charsetBytes + 2 * screenBytes);
      fixed_ = {lowNibble(registers[0]), lowNibble(registers[1]), lowNibble(registers[2]), lowNibble(registers[3])};
      border_ = lowNibble(registers[4]);
      break;
    }
    case ShownAs::nothing:
    case ShownAs::sprites:
    case ShownAs::spritesWithColors:
    case ShownAs::level: return errorf("cannot read %v files", mode);
  }
  const bool bitmap = info.shownAs == ShownAs::multicolorBitmap || info.shownAs == ShownAs::hiresBitmap;
  pixels_ = data.first(bitmap ? bitmapBytes : charsetBytes);
  screen_ = data.subspan(pixels_.size(), screenBytes);
  return Status::OK();
}

void ScreenRows::draw(int row, uint8_t* out) const {
  auto character = [&](int cell) { return &pixels_[size_t{screen_[static_cast<size_t>(cell)]} * 8]; };
  switch (shownAs_) {
    case ShownAs::multicolorBitmap: drawKoalaRow(pixels_, screen_, colorRam_, fixed_[0], row, out); break;
    case ShownAs::hiresBitmap:
      drawCellRow(row, out, [&](int cell) {
        const uint8_t c = screen_[static_cast<size_t>(cell)];
        return CellLook{&pixels_[static_cast<size_t>(cell) * 8], colorWords({lowNibble(c), highNibble(c), 0, 0}),
                        false};
      });
      break;
    case ShownAs::singleColorCharset:
    case ShownAs::multiColorCharset: {
      const ColorWords words = colorWords(fixed_);
      drawCellRow(row, out, [&](int cell) { return CellLook{character(cell), words, multicolor_}; });
      break;
    }
    case ShownAs::charsetWithColors:
      // A charset with a colour per cell: each cell shows its colour RAM
      // value; in multicolor mode bit 3 makes the cell a multicolor
      // character, whose bitpair 11 and whose singlecolor twin show only
      // the low three bits.
      drawCellRow(row, out, [&](int cell) {
        const uint8_t value = colorRam_[static_cast<size_t>(cell)];
        const bool multicolor = multicolor_ && (value & 8);
        const uint8_t own = multicolor_ ? value & 7 : lowNibble(value);
        std::array<uint8_t, 4> shown = fixed_;
        if (multicolor) {
          shown[3] = own;
        } else {
          shown[1] = own;
        }
        return CellLook{character(cell), colorWords(shown), multicolor};
      });
      break;
    case ShownAs::extendedColorText:
      // Bits 0-5 of a code pick the character, bits 6-7 its background;
      // the 1 bits show the cell's colour RAM nibble.
      drawCellRow(row, out, [&](int cell) {
        const uint8_t code = screen_[static_cast<size_t>(cell)];
        const uint8_t own = lowNibble(colorRam_[static_cast<size_t>(cell)]);
        return CellLook{&pixels_[size_t{code & 63u} * 8], colorWords({fixed_[code >> 6], own, 0, 0}), false};
      });
      break;
    case ShownAs::nothing:
    case ShownAs::sprites:
    case ShownAs::spritesWithColors:
    case ShownAs::level: break;  // open refuses them
  }
}

Status renderFile(graphicsType mode, std::span<const uint8_t> file, const RenderHints& hints, Rendering* out) {
  Rendering r;
  r.mode = mode;
  const ShownAs shownAs = modeInfo(mode).shownAs;
  if (shownAs != ShownAs::sprites && shownAs != ShownAs::spritesWithColors && shownAs != ShownAs::level) {
    ScreenRows screen;
    if (Status s = screen.open(mode, file, hints); !s.ok()) return s;
    r.withDisplayer = screen.withDisplayer();
    r.border = screen.border();
    r.picture = C64Picture(screenWidth, screenHeight);
    for (int row = 0; row < cellRows; row++) screen.draw(row, &r.picture.colors[ScreenRows::rowBytes * row]);
    *out = std::move(r);
    return Status::OK();
  }
  std::span<const uint8_t> data;
  Status s = splitHeader(mode, file, &r.withDisplayer, &data);
  if (!s.ok()) return s;
  switch (shownAs) {
    case ShownAs::sprites: s = readSprites(data, modeInfo(mode).multicolor, r.withDisplayer, hints, &r); break;
    case ShownAs::spritesWithColors: s = readSpritesWithColors(data, r.withDisplayer, hints, &r); break;
    case ShownAs::level: s = readLevel(data, &r); break;
    case ShownAs::nothing:
    case ShownAs::multicolorBitmap:
    case ShownAs::hiresBitmap:
    case ShownAs::singleColorCharset:
    case ShownAs::multiColorCharset:
    case ShownAs::charsetWithColors:
    case ShownAs::extendedColorText: return errorf("cannot read %v files", mode);
  }
  if (!s.ok()) return s;
  *out = std::move(r);
  return Status::OK();
}

C64Picture screenOf(const Rendering& r) {
  C64Picture shot(screenShotWidth, screenShotHeight, r.border);
  const bool sprites = isSpriteMode(r.mode);
  if (!sprites) {
    for (int y = 0; y < std::min(r.picture.height, screenHeight); y++)
      for (int x = 0; x < std::min(r.picture.width, screenWidth); x++)
        shot.set(screenLeft + x, screenTop + y, r.picture.at(x, y));
    return shot;
  }
  for (int y = 0; y < screenHeight; y++)
    for (int x = 0; x < screenWidth; x++) shot.set(screenLeft + x, screenTop + y, r.background);
  // The displayer lays out eight sprites at most, from X 64, Y 50 in sprite
  // coordinates, where the screen starts at X 24, Y 50; the border covers
  // what would stand beyond the screen.
  const int shown = std::min(8, r.columns * r.rows);
  for (int k = 0; k < shown; k++) {
    const int column = k % r.columns, row = k / r.columns;
    const int left = 40 + 24 * column, top = 21 * row;
    for (int y = 0; y < 21; y++)
      for (int x = 0; x < 24; x++) {
        const int sx = left + x, sy = top + y;
        if (sx < screenWidth && sy < screenHeight)
          shot.set(screenLeft + sx, screenTop + sy, r.picture.at(column * 24 + x, row * 21 + y));
      }
  }
  return shot;
}

Status KoalaPlayer::start(std::span<const uint8_t> first) {
  std::span<const uint8_t> data;
  Status s = splitHeader(graphicsType::koala, first, &withDisplayer_, &data);
  if (!s.ok()) return s;
  s = expectSize(data, bitmapBytes + 2 * screenBytes + 1);
  if (!s.ok()) return s;
  std::copy_n(data.begin(), bitmapBytes, bitmap_.begin());
  std::copy_n(data.begin() + bitmapBytes, screenBytes, screen_.begin());
  std::copy_n(data.begin() + bitmapBytes + screenBytes, screenBytes, colorRam_.begin());
  colors_ = data[bitmapBytes + 2 * screenBytes];
  return Status::OK();
}

Status KoalaPlayer::apply(std::span<const uint8_t> frame, Rendering* out) {
  Status s = applyFrame(frame, bitmap_, screen_, colorRam_);
  if (!s.ok()) return s;
  Rendering r;
  r.mode = graphicsType::koala;
  r.withDisplayer = withDisplayer_;
  showKoala(bitmap_, screen_, colorRam_, colors_, &r);
  *out = std::move(r);
  return Status::OK();
}
