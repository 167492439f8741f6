/// Readers of the standard C64 picture files, written from their published
/// layouts and independent of pixfold's writers, so that a test can check
/// what another tool would see in a file pixfold wrote.
///
///   Koala Painter (.kla): load address $6000, 8000 bytes bitmap, 1000
///   screen RAM, 1000 colour RAM, 1 byte background: 10003 bytes.
///   Art Studio (.art): load address $2000, 8000 bytes bitmap, 1000 screen
///   RAM, 1 byte border, 6 bytes padding: 9009 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures.h"

/// A decoded 320x200 picture: the C64 colour index of every pixel, row by
/// row (a multicolor pixel covers two), and the border colour where the
/// file holds one (-1 otherwise).
struct StandardPicture {
  std::vector<uint8_t> pixels;  // 320*200
  int border = -1;
  int at(int x, int y) const { return pixels[static_cast<size_t>(y) * 320 + x]; }
};

/// Decodes a Koala Painter file. Empty `error` on success.
StandardPicture readKoalaPainter(const std::string& file, std::string* error);

/// Decodes an Art Studio file. Empty `error` on success.
StandardPicture readArtStudio(const std::string& file, std::string* error);

/// A koala picture for these files: background 0 in every cell and three
/// colours that change from cell to cell, every pixel pair of a row in
/// another bitpair.
Picture koalaPicture();

/// A hires picture for these files: two colours per cell, both changing
/// from cell to cell.
Picture hiresPicture();
