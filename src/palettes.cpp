/*
 * Holds the known C64 palettes and finds the one nearest to a picture. The picture's distinct
 * colours are gathered into sourceColors, from its pixels or from its cells; choosePalette then
 * scores each palette against them until one fits exactly, and keeps the best as chosenPalette
 * together with a map from source colour to colour index. The scoring pass uses whole numbers for
 * speed, while the final map and the report on inexact colours use colorIndexAndDistance.
 * sourceColors has to be filled before a palette is chosen, and in ascending order, because the
 * map is built by appending.
 */
#include "palettes.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "area_rows.h"
#include "color_table.h"
#include "text_format.h"
#include "source_image.h"

namespace {

// The value is read as 0xRRGGBB, each cast keeping the low 8 bits: 0xBC5241 gives R 0xBC, G 0x52
// and B 0x41. Bits above the lowest 24 are dropped.
constexpr RGB unpack(uint32_t v) {
  return RGB{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// The position in the list becomes the colour index, so the sixteen values must stand in C64
// order, black first and light grey last, to agree with colorName.
constexpr Palette makePalette(const std::array<uint32_t, 16>& hex) {
  Palette p{};
  for (size_t i = 0; i < 16; i++) p[i] = colorInfo{static_cast<uint8_t>(i), unpack(hex[i])};
  return p;
}

}  // namespace

// The order of the rows matters: choosePalette keeps the earlier of two palettes that score the
// same and stops at the first exact one. A new row therefore goes where it should rank in a tie,
// and the array size has to grow with it.
constexpr std::array<NamedPalette, 27> c64Palettes = {{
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
    // The palettes of VICE 3.9, as the emulator shows them.
    {"vice-default",
     makePalette({0x000000, 0xFFFFFF, 0x814738, 0x84BDCC, 0x924E98, 0x67AB62, 0x4436A9, 0xD0DE6B,
                  0x8C662B, 0x5B4E00, 0xB87F70, 0x575757, 0x868686, 0xA6E9A0, 0x8274E8, 0xAEAEAE})},
    {"colodore",
     makePalette({0x000000, 0xFFFFFF, 0x813338, 0x75CEC8, 0x8E3C97, 0x56AC4D, 0x2E2C9B, 0xEDF171,
                  0x8E5029, 0x553800, 0xC46C71, 0x4A4A4A, 0x7B7B7B, 0xA9FF9F, 0x706DEB, 0xB2B2B2})},
    {"pepto-palold",
     makePalette({0x000000, 0xFFFFFF, 0x58291D, 0x91C6D5, 0x915CA8, 0x588D43, 0x352879, 0xB8C76F,
                  0x916F43, 0x433900, 0x9A6759, 0x353535, 0x747474, 0x9AD284, 0x7466BE, 0xB8B8B8})},
    {"pepto-ntsc",
     makePalette({0x000000, 0xFFFFFF, 0x67372B, 0x70A3B1, 0x6F3D86, 0x588C42, 0x342879, 0xB7C66E,
                  0x6F4E25, 0x423800, 0x996659, 0x434343, 0x6B6B6B, 0x9AD183, 0x6B5EB5, 0x959595})},
    {"pepto-ntsc-sony",
     makePalette({0x000000, 0xFFFFFF, 0x7C352B, 0x5AA6B1, 0x694185, 0x5D8643, 0x212E78, 0xCFBE6F,
                  0x894A26, 0x5B3300, 0xAF6459, 0x434343, 0x6B6B6B, 0xA0CB84, 0x5665B3, 0x959595})},
    {"community-colors",
     makePalette({0x000000, 0xFFFFFF, 0xAF2A29, 0x62D8CC, 0xB03FB6, 0x4AC64A, 0x3739C4, 0xE4ED4E,
                  0xB6591C, 0x683808, 0xEA746C, 0x4D4D4D, 0x848484, 0xA6FA9E, 0x707CE6, 0xB6B6B5})},
    {"deekay",
     makePalette({0x000000, 0xFFFFFF, 0x882000, 0x68D0A8, 0xA838A0, 0x50B818, 0x181090, 0xF0E858,
                  0xA04800, 0x472B1B, 0xC87870, 0x484848, 0x808080, 0x98FF98, 0x5090D0, 0xB8B8B8})},
    {"ptoing",
     makePalette({0x000000, 0xFFFFFF, 0x8C3E34, 0x7ABFC7, 0x8D47B3, 0x68A941, 0x3E31A2, 0xD0DC71,
                  0x905F25, 0x574200, 0xBB776D, 0x545454, 0x808080, 0xACEA88, 0x7C70DA, 0xABABAB})},
    {"godot",
     makePalette({0x000000, 0xFFFFFF, 0x880000, 0xAAFFEE, 0xCC44CC, 0x00CC55, 0x0000AA, 0xEEEE77,
                  0xDD8855, 0x664400, 0xFE7777, 0x333333, 0x777777, 0xAAFF66, 0x0088FF, 0xBBBBBB})},
    {"c64hq",
     makePalette({0x0A0A0A, 0xFFF8FF, 0x851F02, 0x65CDA8, 0xA73B9F, 0x4DAB19, 0x1A0C92, 0xEBE353,
                  0xA94B02, 0x441E00, 0xD28074, 0x464646, 0x8B8B8B, 0x8EF68E, 0x4D91D1, 0xBABABA})},
    {"c64s",
     makePalette({0x000000, 0xFCFCFC, 0xA80000, 0x54FCFC, 0xA800A8, 0x00A800, 0x0000A8, 0xFCFC00,
                  0xA85400, 0x802C00, 0xFC5454, 0x545454, 0x808080, 0x54FC54, 0x5454FC, 0xA8A8A8})},
    {"ccs64",
     makePalette({0x101010, 0xFFFFFF, 0xE04040, 0x60FFFF, 0xE060E0, 0x40E040, 0x4040E0, 0xFFFF40,
                  0xE0A040, 0x9C7448, 0xFFA0A0, 0x545454, 0x888888, 0xA0FFA0, 0xA0A0FF, 0xC0C0C0})},
    {"cjam",
     makePalette({0x000000, 0xFFFFFF, 0x7D202C, 0x4FB3A5, 0x84258C, 0x339840, 0x2A1B9D, 0xBFD04A,
                  0x7F410D, 0x4C2E00, 0xB44F5C, 0x3C3C3C, 0x646464, 0x7CE587, 0x6351DB, 0x939393})},
    {"frodo",
     makePalette({0x000000, 0xFFFFFF, 0xCC0000, 0x00FFCC, 0xFF00FF, 0x00CC00, 0x0000CC, 0xFFFF00,
                  0xFF8800, 0x884400, 0xFF8888, 0x444444, 0x888888, 0x88FF88, 0x8888FF, 0xCCCCCC})},
    {"lemon64",
     makePalette({0x000000, 0xFFFFFF, 0x8B3E42, 0x7CD3CD, 0x9746A0, 0x5CB254, 0x3C39A9, 0xE3E76E,
                  0x945731, 0x593C07, 0xCD777C, 0x505050, 0x838383, 0xAFF8A6, 0x7F7DF4, 0xBABABA})},
    {"palette",
     makePalette({0x000000, 0xD5D5D5, 0x72352C, 0x659FA6, 0x733A91, 0x568D35, 0x2E237D, 0xAEB75E,
                  0x774F1E, 0x4B3C00, 0x9C635A, 0x474747, 0x6B6B6B, 0x8FC271, 0x675DB6, 0x8F8F8F})},
    {"pc64",
     makePalette({0x212121, 0xFFFFFF, 0xB52121, 0x73FFFF, 0xB521B5, 0x21B521, 0x2121B5, 0xFFFF21,
                  0xB57321, 0x944221, 0xFF7373, 0x737373, 0x949494, 0x73FF73, 0x7373FF, 0xB5B5B5})},
    {"palette_6569R1_v1r",
     makePalette({0x000000, 0xFFFFFF, 0x7B1F32, 0x86DFCD, 0xB358C2, 0x49A64B, 0x3829AD, 0xC7D555,
                  0xB1743A, 0x533D00, 0xBE6275, 0x3D3D3D, 0x808080, 0x8CE88E, 0x7B6CF0, 0xC2C2C2})},
    {"palette_6569R5_v1r",
     makePalette({0x000000, 0xFFFFFF, 0x8D3043, 0x66C0AD, 0x90359F, 0x49A64B, 0x3829AD, 0xC7D555,
                  0x8E5117, 0x533D00, 0xBE6275, 0x4E4E4E, 0x767676, 0x8CE88E, 0x7162E6, 0xA3A3A3})},
    {"palette_8565R2_v1r",
     makePalette({0x000000, 0xFFFFFF, 0x8B3436, 0x65BEB9, 0x8D36A2, 0x4AA646, 0x2D30A8, 0xD2CF57,
                  0x8E501B, 0x543D00, 0xBC6568, 0x4E4E4E, 0x767676, 0x8DE989, 0x6669E1, 0xA3A3A3})},
}};

// Splits the palette into one array per channel, so that a search can run over all sixteen entries
// of a channel side by side. int16_t holds 0 to 255 and also leaves room for signed differences
// down to -255.
PaletteLanes::PaletteLanes(const Palette& p) {
  for (size_t i = 0; i < 16; i++) {
    r_[i] = static_cast<int16_t>(p[i].rgb.R);
    g_[i] = static_cast<int16_t>(p[i].rgb.G);
    b_[i] = static_cast<int16_t>(p[i].rgb.B);
  }
}


// Tries all entries, starting from entry 0 as the best so far. Only a strictly smaller distance
// replaces it, so of two entries equally near the lower index wins. With the pepto palette
// 0x444444 meets its own value at entry 11 and gives index 11.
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
  // Three bytes a pixel, so a width of 320 gives 960. A negative width is raised to 0 before the
  // cast, which would otherwise turn it into a huge size.
  const size_t rowBytes = static_cast<size_t>(std::max(width, 0)) * 3;
  std::vector<uint8_t> scratch[2] = {std::vector<uint8_t>(rowBytes), std::vector<uint8_t>(rowBytes)};
  const uint8_t* previous = nullptr;
  for (int y = 0; width > 0 && y < height; y++) {
    const uint8_t* row = areaRow(*this, 0, y, width, scratch[y & 1].data());
    if (previous && std::memcmp(row, previous, rowBytes) == 0) continue;
    previous = row;
    for (int x = 0; x < width; x++) seen.insert(packedAt(row + 3 * x));
  }
  // The old list is dropped first, so a second call replaces the colours instead of adding to
  // them. A picture without width or height ends with an empty list.
  sourceColors.clear();
  sourceColors.reserve(seen.size());
  // Taking the entries sorted leaves sourceColors ascending, which distanceAndMap relies on when
  // it appends to its map.
  for (const auto& entry : seen.sorted()) sourceColors.push_back(unpack(entry.first));
}

namespace {

// The sum over every colour of its distance to the nearest palette entry,
// as colorIndexAndDistance measures it. A noisy picture holds a million
// colours or more, each scored against every palette: in whole numbers.
double totalDistance(const std::vector<RGB>& colors, const Palette& p) {
  // The lanes are built once per palette and then serve all the colours, of which there may be far
  // more than palette entries.
  const PaletteLanes lanes(p);
  // A 64-bit sum has room for millions of distances. Whole numbers up to 2^53 turn into a double
  // without rounding, so an exact fit returns exactly 0, which choosePalette tests for.
  int64_t total = 0;
  for (const RGB& c : colors) total += lanes.nearest(c).second;
  return static_cast<double>(total);
}

}  // namespace

// Matches each source colour by colorIndexAndDistance and returns the summed distance with the
// map. choosePalette calls it for the winning palette alone and takes just the map.
std::pair<double, ColorMap> sourceImage::distanceAndMap(const Palette& p) const {
  // Every colour gets its entry: a colour left out would read as colour 0
  // in every converter. sourceColors ascend, so each entry is appended.
  ColorMap map(sourceColors.size());
  double total = 0;
  for (const RGB& c : sourceColors) {
    auto [index, distance] = colorIndexAndDistance(c, p);
    map.append(c, index);
    total += distance;
  }
  return {total, map};
}

void sourceImage::setSourceColorsFromCells() {
  // The colour ids hold the same colours, in the same order.
  if (!colorIds.empty() && colorIds.masks.size() == charColors.size()) {
    // Taken only when the ids have one mask for each cell of charColors; with no ids or another
    // number of masks the colours are read from the cells below.
    sourceColors = colorIds.colors;
    return;
  }
  ColorTable seen;
  for (const ColorMap& cell : charColors) {
    // Only the colour counts here, not the index it was mapped to. The table holds a colour once
    // however many cells share it.
    for (const auto& [rgb, index] : cell) seen.insert(rgb.packed());
  }
  sourceColors.clear();
  sourceColors.reserve(seen.size());
  for (const auto& entry : seen.sorted()) sourceColors.push_back(unpack(entry.first));
}

void sourceImage::analyzePalette() {
  // Has to come first: choosePalette scores whatever sourceColors holds and would otherwise judge
  // old or missing colours.
  setSourceColors();
  choosePalette();
}

void sourceImage::choosePalette() {
  // The score counts every colour of the picture, so that the palette
  // chosen is the one nearest to all of them, not to the darkest sixteen.
  // (A picture of at most 16 colours scores as it always did.)
  double bestTotal = std::numeric_limits<double>::infinity();
  // Starting at the first palette keeps the pointer valid whatever the scores are. A picture
  // without colours scores 0 there and gets "vice".
  const NamedPalette* best = &c64Palettes.front();
  for (const NamedPalette& candidate : c64Palettes) {
    const double total = totalDistance(sourceColors, candidate.colors);
    console.verbosef("color distance: %v => %v\n", candidate.name, total);
    // Strictly smaller, so a tie goes to the earlier palette. A picture of pure black and white
    // fits "vice" with a total of 0, although many later palettes hold both colours too.
    if (total < bestTotal) {
      bestTotal = total;
      best = &candidate;
    }
    // No total can be lower than 0, so the rest is skipped, and the verbose log then ends with
    // this candidate.
    if (total == 0) break;
  }
  // Built once, after the loop, so that no map is made for the palettes that lose.
  ColorMap bestMap = distanceAndMap(best->colors).second;
  console.verbosef("%v palette found: %v distance: %v\n", sourceFilename, best->name, bestTotal);
  console.verbosef("palette: %v\n", bestMap);
  // The map is moved, not copied, so it must be logged before this line; bestMap is not to be read
  // afterwards.
  palette = std::move(bestMap);
  // Points into c64Palettes, which lives as long as the program, so the pointer does not dangle.
  // It must be set before logInexactColors, which dereferences it.
  chosenPalette = &best->colors;
  logInexactColors(best->name);
}

// Needs chosenPalette set. Counts the source colours that have no exact entry and remembers the
// one farthest from its match, then writes a single line for the whole picture, or none when all
// are exact.
void sourceImage::logInexactColors(std::string_view paletteName) const {
  // Colours of a JPEG or of an unknown palette are seen here at once.
  int64_t inexact = 0;
  RGB worst;
  std::pair<uint8_t, double> worstMatch{0, 0};
  for (const RGB& c : sourceColors) {
    auto match = colorIndexAndDistance(c, *chosenPalette);
    if (match.second == 0) continue;
    inexact++;
    // worstMatch starts at distance 0, so the first inexact colour always sets worst, and worst is
    // never printed unset. Among equal distances the first one, lowest in the sorted colours,
    // stays.
    if (match.second > worstMatch.second) {
      worst = c;
      worstMatch = match;
    }
  }
  if (inexact == 0) return;
  console.logf("%q: %d colors are not exact in the %s palette, the worst: %v is nearest to %s at distance %v",
               sourceFilename, inexact, paletteName, worst, colorName(worstMatch.first), worstMatch.second);
}

// The names follow the palette positions, so index 2 is red in each palette. An index of 16 or
// more gives "unknown" instead of reading past the array, and the views point at literals, so
// callers may keep them.
std::string_view colorName(uint8_t index) {
  static constexpr std::string_view names[16] = {
      "black",  "white", "red",       "cyan",      "purple", "green",       "blue",       "yellow",
      "orange", "brown", "light red", "dark grey", "grey",   "light green", "light blue", "light grey"};
  return index < 16 ? names[index] : "unknown";
}
