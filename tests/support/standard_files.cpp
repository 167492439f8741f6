/*
 * Decodes two C64 picture formats into one colour number per pixel, and draws pictures that fit
 * their colour limits. Both readers check size and load address first, then find each pixel's bits
 * in the bitmap and its colours through the 8x8 cell it lies in. On a wrong header they set the
 * error and return a picture without pixels, so a caller must look at the error before reading
 * any.
 */
#include "standard_files.h"

namespace {

// char may be signed; without the cast a byte such as 0xF0 could turn negative, and >> 4 would not
// give 15.
uint8_t at(const std::string& file, size_t offset) { return static_cast<uint8_t>(file[offset]); }

// The byte of bitmap row y for pixel column x: cells of 8x8, 40 to a row.
size_t bitmapOffset(int x, int y) { return static_cast<size_t>((y / 8) * 40 + x / 8) * 8 + y % 8; }
size_t cellOf(int x, int y) { return static_cast<size_t>((y / 8) * 40 + x / 8); }

bool checkHeader(const std::string& file, size_t size, uint8_t high, std::string* error) {
  // The size comes first because the header reads below and the readers' fixed offsets rely on it.
  if (file.size() != size) {
    *error = "size " + std::to_string(file.size()) + ", not " + std::to_string(size);
    return false;
  }
  if (at(file, 0) != 0x00 || at(file, 1) != high) {
    *error = "wrong load address";
    return false;
  }
  return true;
}

}  // namespace

StandardPicture readKoalaPainter(const std::string& file, std::string* error) {
  error->clear();
  StandardPicture picture;
  if (!checkHeader(file, 10003, 0x60, error)) return picture;
  const size_t bitmap = 2, screen = 8002, colorRam = 9002, background = 10002;
  picture.pixels.resize(320 * 200);
  for (int y = 0; y < 200; y++) {
    for (int x = 0; x < 320; x++) {
      // Column 5 lies in the third pair of its byte: 5 / 2 * 2 = 4 gives a shift of 2, so bits 3
      // and 2.
      const int pair = at(file, bitmap + bitmapOffset(x, y)) >> (6 - (x % 8) / 2 * 2) & 3;
      const size_t cell = cellOf(x, y);
      int color = 0;
      switch (pair) {
        case 0: color = at(file, background) & 15; break;
        case 1: color = at(file, screen + cell) >> 4; break;
        case 2: color = at(file, screen + cell) & 15; break;
        default: color = at(file, colorRam + cell) & 15; break;
      }
      picture.pixels[static_cast<size_t>(y) * 320 + x] = static_cast<uint8_t>(color);
    }
  }
  return picture;
}

StandardPicture readArtStudio(const std::string& file, std::string* error) {
  error->clear();
  StandardPicture picture;
  if (!checkHeader(file, 9009, 0x20, error)) return picture;
  const size_t bitmap = 2, screen = 8002, border = 9002;
  picture.pixels.resize(320 * 200);
  for (int y = 0; y < 200; y++) {
    for (int x = 0; x < 320; x++) {
      const bool set = at(file, bitmap + bitmapOffset(x, y)) >> (7 - x % 8) & 1;
      const uint8_t colors = at(file, screen + cellOf(x, y));
      picture.pixels[static_cast<size_t>(y) * 320 + x] = static_cast<uint8_t>(set ? colors >> 4 : colors & 15);
    }
  }
  picture.border = at(file, border) & 15;
  return picture;
}

Picture koalaPicture() {
  Picture p(320, 200, pepto(0));
  for (int cell = 0; cell < 1000; cell++) {
    const int a = 1 + cell % 15, b = 1 + (cell / 15 + a) % 15, c = 1 + (cell / 7 + b) % 15;
    // In cell 210 both a and b come out as 1; b is then replaced by 2, which keeps them different.
    const int colors[4] = {0, a, b == a ? a % 15 + 1 : b, c};
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x += 2)
        p.fillRect(8 * (cell % 40) + x, 8 * (cell / 40) + y, 2, 1, pepto(colors[(x / 2 + y + cell) % 4]));
  }
  return p;
}

Picture hiresPicture() {
  Picture p(320, 200);
  for (int cell = 0; cell < 1000; cell++) {
    // bg lies 1 to 15 steps after fg, modulo 16, so they never meet: cell 17 has fg 1 and bg 3.
    const int fg = cell % 16, bg = (fg + 1 + cell / 16 % 15) % 16;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++)
        p.set(8 * (cell % 40) + x, 8 * (cell / 40) + y, pepto((x * 3 + y * 5 + cell) % 7 < 3 ? fg : bg));
  }
  return p;
}
