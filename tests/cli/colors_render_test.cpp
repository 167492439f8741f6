// The forms with a colour per cell or per sprite show what was drawn:
// random pictures that keep their rules, in several palettes, converted by
// the pixfold binary with and without displayer, read back by the renderer
// pixel for pixel, and passed by the check after the conversion; the
// -preview picture is the drawing itself.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "decode.h"
#include "fixtures.h"
#include "legal_pictures.h"
#include "render.h"

namespace {

// Three distinct colours for the shared registers, then 0-7 or 0-15 for
// the own colours avoiding them.
struct Shared {
  uint8_t background, first, second;
};

uint8_t ownColor(std::mt19937& rng, const Shared& shared, int max) {
  while (true) {
    const uint8_t c = static_cast<uint8_t>(rng() % (max + 1));
    if (c != shared.background && c != shared.first && c != shared.second) return c;
  }
}

// 320x200 of cells drawn from 200 shapes; multicolor cells (when asked for)
// in pairs of the three shared colours and their own, the others in bits
// of the background and their own colour.
Grid cellsGrid(unsigned seed, bool multicolorMode, const Shared& shared) {
  std::mt19937 rng(seed);
  std::vector<uint64_t> shapes(200);
  for (uint64_t& s : shapes) s = (uint64_t(rng()) << 32) | rng();
  Grid g(320, 200);
  for (int cell = 0; cell < 1000; cell++) {
    const uint64_t shape = shapes[rng() % shapes.size()];
    const bool multicolor = multicolorMode && rng() % 2;
    const uint8_t own = ownColor(rng, shared, multicolorMode ? 7 : 15);
    const uint8_t colors[4] = {shared.background, shared.first, shared.second, own};
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        const uint8_t row = static_cast<uint8_t>(shape >> (8 * y));
        const uint8_t c = multicolor ? colors[row >> (6 - x / 2 * 2) & 3] : (row >> (7 - x) & 1 ? own : shared.background);
        g.at(cell % 40 * 8 + x, cell / 40 * 8 + y) = c;
      }
  }
  return g;
}

// A sheet of sprites, each in its own colour; multicolor ones (when asked
// for) in pairs with the background and the two shared colours.
Grid spritesGrid(unsigned seed, int columns, int rows, bool multicolorSheet, const Shared& shared) {
  std::mt19937 rng(seed);
  Grid g(24 * columns, 21 * rows);
  for (int k = 0; k < columns * rows; k++) {
    const bool multicolor = multicolorSheet && rng() % 2;
    const uint8_t own = ownColor(rng, shared, 15);
    const uint8_t colors[4] = {shared.background, shared.first, own, shared.second};
    for (int y = 0; y < 21; y++)
      for (int x = 0; x < 24; x += 2) {
        const unsigned bits = rng();
        for (int dx = 0; dx < 2; dx++) {
          const uint8_t c = multicolor ? colors[bits & 3] : ((bits >> dx) & 1 ? own : shared.background);
          g.at(k % columns * 24 + x + dx, k / columns * 21 + y) = c;
        }
      }
  }
  return g;
}

struct Fixture {
  std::string name;
  std::vector<std::string> options;
  graphicsType type;
  Grid grid;
  int border = -1;
};

std::vector<Fixture> fixtures() {
  return {
      {"sccells", {"-m", "sccharset", "-cc"}, graphicsType::singleColorCharsetPerCell, cellsGrid(1, false, {6, 0, 0}), 3},
      {"mccells", {"-m", "mccharset", "-cc"}, graphicsType::multiColorCharsetPerCell, cellsGrid(2, true, {0, 9, 12}), 14},
      {"mccells on blue", {"-cc"}, graphicsType::multiColorCharsetPerCell, cellsGrid(3, true, {6, 10, 15})},
      {"scsprites", {"-m", "scsprites", "-cc"}, graphicsType::singleColorSpritesPerSprite,
       spritesGrid(4, 4, 3, false, {11, 11, 11})},
      {"mcsprites", {}, graphicsType::multiColorSpritesPerSprite, spritesGrid(5, 5, 2, true, {0, 1, 12})},
  };
}

const std::vector<std::string_view> palettes = {"pepto", "vice", "colodore"};

}  // namespace

TEST(RenderedColorForms, EveryFormShowsWhatWasDrawn) {
  TempDir dir;
  for (const Fixture& f : fixtures()) {
    for (std::string_view paletteName : palettes) {
      writePng(dir.file("pic.png"), draw(f.grid, paletteNamed(paletteName), f.border));
      for (bool display : {true, false}) {
        const std::string what = f.name + " in " + std::string(paletteName) + (display ? " with displayer" : "");
        // -strict: the check after the conversion must find nothing lost.
        std::vector<std::string> args = {"-q", "-strict", "-preview"};
        if (display) args.push_back("-d");
        args.insert(args.end(), f.options.begin(), f.options.end());
        args.push_back("pic.png");
        RunResult run = runPixfold(args, dir.path());
        ASSERT_EQ(run.status, 0) << what << ": " << run.errWithoutDates();
        std::string bytes = readFile(dir.file("pic.prg"));
        std::vector<uint8_t> file(bytes.begin(), bytes.end());
        RenderHints hints;
        hints.columns = f.grid.width / 24;
        Rendering r;
        Status s = renderFile(f.type, file, hints, &r);
        ASSERT_TRUE(s.ok()) << what << ": " << s.message();
        EXPECT_EQ(r.withDisplayer, display) << what;
        ASSERT_EQ(r.picture.width, f.grid.width) << what;
        ASSERT_EQ(r.picture.height, f.grid.height) << what;
        int misses = 0;
        for (int y = 0; y < f.grid.height; y++)
          for (int x = 0; x < f.grid.width; x++) misses += r.picture.at(x, y) != f.grid.at(x, y);
        EXPECT_EQ(misses, 0) << what;
        if (f.border >= 0) {
          EXPECT_EQ(r.border, f.border) << what;
        }
        // A screen inside its border (black where the source had none), a
        // sprite sheet whole.
        const bool sprites = f.grid.width != 320;
        const Picture drawn = draw(f.grid, paletteNamed(paletteName), sprites ? -1 : std::max(f.border, 0));
        Raster preview;
        ASSERT_TRUE(decodeImage(readFile(dir.file("pic.preview.png")), &preview).ok()) << what;
        ASSERT_EQ(preview.width(), drawn.width) << what;
        ASSERT_EQ(preview.height(), drawn.height) << what;
        int previewMisses = 0;
        for (int y = 0; y < drawn.height; y++)
          for (int x = 0; x < drawn.width; x++) previewMisses += !(preview.at(x, y) == drawn.at(x, y));
        EXPECT_EQ(previewMisses, 0) << what << ": preview";
      }
    }
  }
}
