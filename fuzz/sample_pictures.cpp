/*
 * Computes each pixel's colour index from its coordinates, turns it into RGB through one fixed
 * palette and encodes the result in memory. The pictures are drawn on the first call and kept in a
 * static map, so later calls cost nothing and references to it stay valid.
 */
#include "sample_pictures.h"

#include <cstdint>
#include <vector>

#include "palettes.h"
#include "png_encode.h"

namespace {

// Draws with the first known palette; colourOf(x, y) gives the C64 index.
template <typename ColourOf>
std::string draw(int width, int height, ColourOf colourOf) {
  const Palette& palette = c64Palettes[0].colors;
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      // The mask keeps an index within the 16 colours.
      const RGB& c = palette[colourOf(x, y) & 15].rgb;
      rgb.insert(rgb.end(), {c.R, c.G, c.B});
    }
  }
  return encodePng(width, height, rgb);
}

}  // namespace

const std::map<std::string, std::string>& samplePictures() {
  static const std::map<std::string, std::string> pictures = {
      // Black background and three colours per cell, varying from cell to cell.
      {"k.png", draw(320, 200,
                     [](int x, int y) {
                       int cell = (y / 8) * 40 + x / 8;
                       int quadrant = (y % 8 / 4) * 2 + (x % 8 / 4);
                       // The three values differ and are never 0, so every cell has exactly four
                       // colours: cell 0 shows 0, 5, 9 and 13.
                       return quadrant == 0 ? 0 : (cell + 4 * quadrant) % 15 + 1;
                     })},
      // Two colours per cell, many over the screen.
      {"h.png", draw(320, 200,
                     [](int x, int y) {
                       int cell = (y / 8) * 40 + x / 8;
                       // The two indexes are 5 apart modulo 16 and so never equal: cell 12
                       // alternates 12 and 1.
                       return (x + y) % 2 ? cell % 16 : (cell + 5) % 16;
                     })},
      {"s.png", draw(24, 21, [](int x, int y) { return x < 8    ? 0
                                                       : y < 10 ? 2
                                                                : 5; })},
      {"t.png", draw(24, 21, [](int x, int y) { return x < 12  ? 0
                                                       : y < 5 ? 2
                                                               : 5; })},
  };
  return pictures;
}
