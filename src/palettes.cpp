#include "palettes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "area_rows.h"
#include "color_table.h"
#include "format.h"
#include "source_image.h"

namespace {

constexpr RGB unpack(uint32_t v) {
  return RGB{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

constexpr Palette makePalette(const std::array<uint32_t, 16>& hex) {
  Palette p{};
  for (size_t i = 0; i < 16; i++) p[i] = colorInfo{static_cast<uint8_t>(i), unpack(hex[i])};
  return p;
}

}  // namespace

constexpr std::array<NamedPalette, 7> c64Palettes = {{
    {"vice", makePalette({0x000000, 0xFFFFFF, 0xBC5241, 0x8FEFFB, 0xB956EB, 0x7EDB40, 0x553FE4, 0xFFFF77,
                          0xC17B1D, 0x826300, 0xF49486, 0x727272, 0xA4A4A4, 0xCDFF98, 0x9E8DFF, 0xD5D5D5})},
    {"vice old lum",
     makePalette({0x000000, 0xFFFFFF, 0xA93826, 0xAEFFFF, 0xDF82FF, 0x7EDB40, 0x553FE4, 0xF7FF6D, 0xE7A453,
                  0x826300, 0xF49486, 0x5C5C5C, 0xB0B0B0, 0xC4FF8F, 0xAA99FF, 0xF2F2F2})},
    {"pepto", makePalette({0x000000, 0xFFFFFF, 0x68372B, 0x70A4B2, 0x6F3D86, 0x588D43, 0x352879, 0xB8C76F,
                           0x6F4F25, 0x433900, 0x9A6759, 0x444444, 0x6C6C6C, 0x9AD284, 0x6C5EB5, 0x959595})},
    {"pantaloon",
     makePalette({0x000000, 0xFFFFFF, 0x68372B, 0x83F0DC, 0x6F3D86, 0x59CD36, 0x4137CD, 0xB8C76F, 0xD17F30,
                  0x433900, 0x9A6759, 0x5B5B5B, 0x8E8E8E, 0x9DFF9D, 0x75A1EC, 0xC1C1C1})},
    {"archmage",
     makePalette({0x000000, 0xFFFFFF, 0x894036, 0x7ABFC7, 0x8A46AE, 0x68A941, 0x3E31A2, 0xD0DC71, 0x905F25,
                  0x5C4700, 0xBB776D, 0x555555, 0x808080, 0xACEA88, 0x7C70DA, 0xABABAB})},
    {"electric cocillana",
     makePalette({0x000000, 0xFFFFFF, 0x8B1F00, 0x6FDFB7, 0xA73B9F, 0x4AB510, 0x080094, 0xF3EB5B, 0xA54200,
                  0x632918, 0xCB7B6F, 0x454444, 0x9F9F9F, 0x94FF94, 0x4A94D6, 0xBDBDBD})},
    {"ste", makePalette({0x000000, 0xFFFFFF, 0xC83535, 0x83F0DC, 0xCC59C6, 0x59CD36, 0x4137CD, 0xF7EE59,
                         0xD17F30, 0x915F33, 0xF99B97, 0x5B5B5B, 0x8E8E8E, 0x9DFF9D, 0x75A1EC, 0xC1C1C1})},
}};

std::pair<uint8_t, double> colorIndexAndDistance(const RGB& c, const Palette& palette) {
  uint8_t best = 0;
  double bestDistance = c.distanceTo(palette[0].rgb);
  for (size_t i = 1; i < palette.size(); i++) {
    double d = c.distanceTo(palette[i].rgb);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<uint8_t>(i);
    }
  }
  return {best, bestDistance};
}

void sourceImage::setSourceColors() {
  // Every pixel is read, both of each horizontal pair, so a hires colour that
  // only sits at odd x still gets a palette entry. A row equal to the one
  // above holds no new colour and is skipped; every other pixel goes to the
  // table, where a colour already seen costs one probe and one compare.
  ColorTable seen;
  const size_t rowBytes = static_cast<size_t>(std::max(width, 0)) * 3;
  std::vector<uint8_t> scratch[2] = {std::vector<uint8_t>(rowBytes), std::vector<uint8_t>(rowBytes)};
  const uint8_t* previous = nullptr;
  for (int y = 0; width > 0 && y < height; y++) {
    const uint8_t* row = areaRow(*this, 0, y, width, scratch[y & 1].data());
    if (previous && std::memcmp(row, previous, rowBytes) == 0) continue;
    previous = row;
    for (int x = 0; x < width; x++) seen.insert(packedAt(row + 3 * x));
  }
  sourceColors.clear();
  sourceColors.reserve(seen.size());
  for (const auto& entry : seen.sorted()) sourceColors.push_back(unpack(entry.first));
}

std::pair<double, ColorMap> sourceImage::distanceAndMap(const Palette& p) const {
  ColorMap map(16);
  double total = 0;
  for (const RGB& c : sourceColors) {
    if (map.size() >= 16) break;
    auto [index, distance] = colorIndexAndDistance(c, p);
    if (map.insert(c, index)) total += distance;
  }
  return {total, map};
}

void sourceImage::setSourceColorsFromCells() {
  ColorTable seen;
  for (const ColorMap& cell : charColors) {
    for (const auto& [rgb, index] : cell) seen.insert(rgb.packed());
  }
  sourceColors.clear();
  sourceColors.reserve(seen.size());
  for (const auto& entry : seen.sorted()) sourceColors.push_back(unpack(entry.first));
}

void sourceImage::analyzePalette() {
  setSourceColors();
  choosePalette();
}

void sourceImage::choosePalette() {
  double bestTotal = 9e9;
  const NamedPalette* best = nullptr;
  ColorMap bestMap;
  for (const NamedPalette& candidate : c64Palettes) {
    auto [total, map] = distanceAndMap(candidate.colors);
    console.verbosef("color distance: %v => %v\n", candidate.name, total);
    if (total < bestTotal) {
      bestTotal = total;
      best = &candidate;
      bestMap = std::move(map);
    }
    if (total == 0) break;
  }
  // Totals never exceed 16 * 765, so the first palette always beats 9e9.
  console.verbosef("%v palette found: %v distance: %v\n", sourceFilename, best->name, bestTotal);
  console.verbosef("palette: %v\n", bestMap);
  palette = std::move(bestMap);
  chosenPalette = &best->colors;
}
