// Whatever pixfold writes shows what was drawn: pictures that keep the
// rules of their mode, drawn at random in several palettes, are converted
// by the pixfold binary, with and without displayer, and the renderer's
// reading of each file must give back every pixel's colour.
#include "render.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "displayers.h"
#include "fixtures.h"
#include "inspect.h"
#include "legal_pictures.h"
#include "palettes.h"

namespace {

struct Fixture {
  std::string name;
  std::string mode;  // the -mode word
  graphicsType type;
  Grid grid;
  int border = -1;  // >= 0: drawn as a 384x272 screenshot in this border
  std::vector<std::string> options{};
  std::array<uint8_t, 4> bits{};  // singlecolor charset: colour of bit 0 and 1
};

std::string list(const std::vector<uint8_t>& colors) {
  std::string s;
  for (uint8_t c : colors) s += (s.empty() ? "" : ",") + std::to_string(c);
  return s;
}

std::vector<Fixture> fixtures() {
  std::vector<Fixture> out;
  for (unsigned seed : {1u, 2u, 3u}) {
    out.push_back({"koala" + std::to_string(seed), "koala", graphicsType::koala, bitmapGrid(seed, true), seed == 2 ? 14 : -1});
    out.push_back({"hires" + std::to_string(seed), "hires", graphicsType::hires, bitmapGrid(seed, false), seed == 2 ? 5 : -1});
  }
  for (unsigned seed : {4u, 5u}) {
    std::vector<uint8_t> two = distinctColors(seed, 2);
    Fixture sc{"sccharset" + std::to_string(seed), "sccharset", graphicsType::singleColorCharset,
               charsetGrid(seed, two, 200)};
    // Bit 0 goes to the colour named first.
    sc.options = {"-bitpair-colors", std::to_string(two[0])};
    sc.bits = {two[0], two[1], 0, 0};
    out.push_back(sc);

    // The colour of bitpair 11 sits in colour RAM's three low bits.
    const uint8_t low = static_cast<uint8_t>(7 - seed);
    std::vector<uint8_t> four = distinctColors(seed, 3, {low});
    four.push_back(low);
    Fixture mc{"mccharset" + std::to_string(seed), "mccharset", graphicsType::multiColorCharset,
               charsetGrid(seed, four, 256), seed == 5 ? 2 : -1};
    mc.options = {"-bitpair-colors", list(four)};
    out.push_back(mc);

    std::vector<uint8_t> sprite2 = distinctColors(seed + 10, 2), sprite4 = distinctColors(seed + 20, 4);
    out.push_back({"scsprites" + std::to_string(seed), "scsprites", graphicsType::singleColorSprites,
                   spriteGrid(seed, seed == 4 ? 1 : 5, seed == 4 ? 1 : 3, sprite2), -1,
                   {"-bitpair-colors", list(sprite2)}});
    out.push_back({"mcsprites" + std::to_string(seed), "mcsprites", graphicsType::multiColorSprites,
                   spriteGrid(seed, seed == 4 ? 3 : 2, seed == 4 ? 2 : 4, sprite4), -1,
                   {"-bitpair-colors", list(sprite4)}});
  }
  return out;
}

const std::vector<std::string_view> palettes = {"pepto", "vice", "ste", "colodore", "godot", "c64hq"};

std::vector<uint8_t> bytesOf(const std::string& path) {
  std::string s = readFile(path);
  return {s.begin(), s.end()};
}

// Every pixel of the rendering against the grid; names the first misses.
void expectShows(const C64Picture& shown, const Grid& want, const std::string& what) {
  ASSERT_EQ(shown.width, want.width) << what;
  ASSERT_EQ(shown.height, want.height) << what;
  int misses = 0;
  std::string first;
  for (int y = 0; y < want.height; y++)
    for (int x = 0; x < want.width; x++) {
      if (shown.at(x, y) == want.at(x, y)) continue;
      if (misses++ < 3)
        first += " (" + std::to_string(x) + "," + std::to_string(y) + ") shows " + std::to_string(shown.at(x, y)) +
                 " for " + std::to_string(want.at(x, y));
    }
  EXPECT_EQ(misses, 0) << what << ":" << first;
}

// Converts in every palette, bare and with displayer, and reads each file back.
void checkMode(const std::string& mode) {
  TempDir dir;
  int checked = 0;
  for (const Fixture& f : fixtures()) {
    if (f.mode != mode) continue;
    for (std::string_view paletteName : palettes) {
      writePng(dir.file(f.name + ".png"), draw(f.grid, paletteNamed(paletteName), f.border));
      RenderHints hints;
      hints.columns = f.grid.width / 24;
      hints.colors = f.bits;
      // Bare files hold no sprite colours; the displayer's parameters say
      // which colour the conversion gave each bit.
      for (bool display : {true, false}) {
        const std::string what = f.name + " in " + std::string(paletteName) + (display ? " with displayer" : "");
        std::vector<std::string> args = {"-q", "-m", f.mode};
        if (display) args.push_back("-d");
        args.insert(args.end(), f.options.begin(), f.options.end());
        args.push_back(f.name + ".png");
        RunResult run = runPixfold(args, dir.path());
        ASSERT_EQ(run.status, 0) << what << ": " << run.errWithoutDates();
        Rendering r;
        std::vector<uint8_t> file = bytesOf(dir.file(f.name + ".prg"));
        Status s = renderFile(f.type, file, hints, &r);
        ASSERT_TRUE(s.ok()) << what << ": " << s.message();
        EXPECT_EQ(r.withDisplayer, display) << what;
        if (display && f.type == graphicsType::singleColorSprites) {
          const uint8_t* colors = &file[scspritesDisplayer.size() + 2];  // behind columns and rows
          hints.colors = {colors[0], colors[1], 0, 0};
        } else if (display && f.type == graphicsType::multiColorSprites) {
          const uint8_t* colors = &file[mcspritesDisplayer.size() + 2];
          hints.colors = {colors[0], colors[1], colors[2], colors[3]};
        }
        Grid want = f.grid;
        if (display && f.type == graphicsType::singleColorCharset) {
          // The displayer shows white on black.
          for (uint8_t& c : want.colors) c = c == f.bits[0] ? 0 : 1;
        }
        expectShows(r.picture, want, what);
        if (f.border >= 0) {
          EXPECT_EQ(r.border, f.border) << what;
        }
        checked++;
      }
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace

TEST(RenderedFiles, KoalaShowsWhatWasDrawn) { checkMode("koala"); }
TEST(RenderedFiles, HiresShowsWhatWasDrawn) { checkMode("hires"); }
TEST(RenderedFiles, SingleColorCharsetShowsWhatWasDrawn) { checkMode("sccharset"); }
TEST(RenderedFiles, MultiColorCharsetShowsWhatWasDrawn) { checkMode("mccharset"); }
TEST(RenderedFiles, SingleColorSpritesShowWhatWasDrawn) { checkMode("scsprites"); }
TEST(RenderedFiles, MultiColorSpritesShowWhatWasDrawn) { checkMode("mcsprites"); }

// Three koala pictures over one background, each changing some cells of
// the one before: after frames 1, 2 and then 0 the screen shows pictures 1,
// 2 and 0 again.
TEST(RenderedFiles, KoalaAnimationShowsEveryPictureAfterItsFrame) {
  TempDir dir;
  const int background = 9;
  std::vector<Grid> grids = {bitmapGrid(7, true, background)};
  std::mt19937 rng(8);
  for (int i = 1; i < 3; i++) {
    Grid g = grids.back();
    Grid other = bitmapGrid(7 + 10 * i, true, background);
    for (int n = 0; n < 150; n++) {
      const int cell = static_cast<int>(rng() % 1000);
      for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) g.at(cell % 40 * 8 + x, cell / 40 * 8 + y) = other.at(cell % 40 * 8 + x, cell / 40 * 8 + y);
    }
    grids.push_back(g);
  }
  for (std::string_view paletteName : palettes) {
    for (bool display : {false, true}) {
      const std::string what = std::string(paletteName) + (display ? " with displayer" : "");
      std::vector<std::string> args = {"-q", "-m", "koala"};
      if (display) args.push_back("-d");
      for (size_t i = 0; i < grids.size(); i++) {
        const std::string name = "anim" + std::to_string(i) + ".png";
        writePng(dir.file(name), draw(grids[i], paletteNamed(paletteName), -1));
        args.push_back(name);
      }
      RunResult run = runPixfold(args, dir.path());
      ASSERT_EQ(run.status, 0) << what << ": " << run.errWithoutDates();
      std::vector<std::vector<uint8_t>> frameFiles;
      for (int frame : {1, 2, 0}) frameFiles.push_back(bytesOf(dir.file("anim0.frame" + std::to_string(frame) + ".prg")));
      std::vector<std::span<const uint8_t>> frames(frameFiles.begin(), frameFiles.end());
      std::vector<Rendering> shown;
      Status s = renderKoalaAnimation(bytesOf(dir.file("anim0.prg")), frames, &shown);
      ASSERT_TRUE(s.ok()) << what << ": " << s.message();
      ASSERT_EQ(shown.size(), 3u);
      expectShows(shown[0].picture, grids[1], what + ", after frame 1");
      expectShows(shown[1].picture, grids[2], what + ", after frame 2");
      expectShows(shown[2].picture, grids[0], what + ", after frame 0");
    }
  }
}
