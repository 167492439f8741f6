// The level displayer on an emulated C64: each level is converted with
// `pixfold -d -map`, run in the emulator with cursor keys pressed on its
// keyboard, and every screenshot must show the level's window at the place
// the keys moved it to, pixel for pixel, clamped at the level's edges.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "c64shot.h"
#include "displayers.h"
#include "fixtures.h"
#include "render.h"

namespace {

constexpr int screenW = 320, screenH = 200;

// A level of random shapes (a pool of `pool`), each cell with an own
// colour that changes from cell to cell: multicolor in pixel pairs over
// 11, 8 and 13 with own colours 0-7, singlecolor over 9 with one of three
// own colours per shape.
Picture levelPicture(unsigned seed, int columns, int rows, bool multicolor, size_t pool) {
  std::mt19937 rng(seed);
  std::vector<uint64_t> shapes(pool);
  for (uint64_t& s : shapes) s = uint64_t{rng()} << 32 | rng();
  Picture p(8 * columns, 8 * rows);
  for (int cy = 0; cy < rows; cy++)
    for (int cx = 0; cx < columns; cx++) {
      const size_t n = rng() % shapes.size();
      const uint64_t shape = shapes[n];
      const int own = multicolor ? static_cast<int>(rng() % 8) : static_cast<int>(n + rng() % 3) % 9;
      const int colors[4] = {multicolor ? 11 : 9, 8, 13, own};
      for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
          const int bit = y * 8 + x;
          const int c = multicolor ? colors[shape >> (bit & ~1) & 3] : (shape >> bit & 1 ? own : 9);
          p.set(cx * 8 + x, cy * 8 + y, pepto(c));
        }
    }
  return p;
}

// A level of 3x2 tiles (12 of them, random cells of levelPicture's
// multicolor level), each cell in its own colour.
Picture tiledLevel(unsigned seed, int columns, int rows) {
  const Picture cells = levelPicture(seed, 36, 2, true, 40);
  std::mt19937 rng(seed);
  Picture p(8 * columns, 8 * rows);
  for (int ty = 0; ty < rows / 2; ty++)
    for (int tx = 0; tx < columns / 3; tx++) {
      const int t = static_cast<int>(rng() % 12);
      for (int y = 0; y < 16; y++)
        for (int x = 0; x < 24; x++) p.set(tx * 24 + x, ty * 16 + y, cells.at(t * 24 + x, y));
    }
  return p;
}

struct Case {
  std::string name;
  std::vector<std::string> options;
  Picture picture;
  // Keys pressed, and after which of them a shot is taken; the window's
  // top-left cell expected at each shot.
  std::vector<std::string> keys;
  std::vector<size_t> shotAfter;  // number of keys pressed before the shot
  std::vector<std::pair<int, int>> windows;
};

std::vector<Case> cases() {
  return {
      {"colourpercell",
       {"-cc"},
       levelPicture(1, 60, 35, true, 90),
       {"right", "right", "right", "down", "down", "left", "up"},
       {0, 5, 7},
       {{0, 0}, {3, 2}, {2, 1}}},
      {"colourperchar",
       {"-pcc"},
       levelPicture(2, 50, 29, false, 20),
       {"left",  "up",    "right", "right", "right", "right", "right", "right", "right", "right",
        "right", "right", "right", "right", "down",  "down",  "down",  "down",  "down",  "down"},
       {2, 20},
       {{0, 0}, {10, 4}}},
      // More than 255 columns: the map's rows step by more than a page.
      {"wide",
       {"-cc"},
       levelPicture(4, 300, 30, true, 60),
       {"right", "right", "right", "down", "down", "down"},
       {6},
       {{3, 3}}},
      {"tiles",
       {"-cc", "-tile", "3x2"},
       tiledLevel(3, 63, 30),
       {"right", "right", "down", "right", "down", "down", "down", "down", "down", "down"},
       {3, 10},
       {{2, 1}, {3, 5}}},
  };
}

constexpr double firstShot = 3, keyGap = 0.3;

class LevelInEmulator : public EmulatorSuite<LevelInEmulator> {
 protected:
  static void SetUpTestSuite() {
    try {
      if (!emulatorReady(&missing, &failure)) return;
      std::vector<C64Session> sessions;
      for (const Case& c : cases()) {
        writePng(dir->file(c.name + ".png"), c.picture);
        std::vector<std::string> args = {"-d", "-map"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.name + ".png");
        RunResult run = runPixfold(args, dir->path());
        if (run.status != 0) {
          failure = "pixfold on " + c.name + " failed:\n" + run.out + run.errWithoutDates();
          return;
        }
        C64Session s{dir->file(c.name + ".prg"), {}, {}};
        for (size_t k = 0; k < c.keys.size(); k++)
          s.keys.push_back({firstShot + 0.2 + keyGap * static_cast<double>(k), c.keys[k]});
        for (size_t after : c.shotAfter) s.shots.push_back(firstShot + 0.1 + keyGap * static_cast<double>(after));
        sessions.push_back(s);
      }
      shots = runC64Sessions(sessions, dir->path());
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  static inline std::vector<std::vector<C64Frame>> shots;
};

}  // namespace

TEST_F(LevelInEmulator, ShowsTheWindowTheCursorKeysMovedTo) {
  const std::vector<Case> list = cases();
  ASSERT_EQ(shots.size(), list.size());
  for (size_t i = 0; i < list.size(); i++) {
    const Case& c = list[i];
    SCOPED_TRACE(c.name);
    const std::string prg = readFile(dir->file(c.name + ".prg"));
    const std::vector<uint8_t> file(prg.begin(), prg.end());
    Rendering level;
    const Status s = renderFile(graphicsType::charsetLevel, file, {}, &level);
    ASSERT_TRUE(s.ok()) << s.message();
    ASSERT_TRUE(level.withDisplayer);
    ASSERT_EQ(shots[i].size(), c.windows.size());
    for (size_t k = 0; k < c.windows.size(); k++) {
      const auto [left, top] = c.windows[k];
      SCOPED_TRACE("shot after " + std::to_string(c.shotAfter[k]) + " keys");
      const Picture& shot = shots[i][k].screen;
      int misses = 0, borderMisses = 0;
      for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++) {
          const int sx = x - innerLeft, sy = y - innerTop;
          const bool inner = sx >= 0 && sx < screenW && sy >= 0 && sy < screenH;
          if (inner) {
            // The level as drawn and as the file reads back agree.
            const RGB drawn = c.picture.at(8 * left + sx, 8 * top + sy);
            misses += shot.at(x, y) != drawn || pepto(level.picture.at(8 * left + sx, 8 * top + sy)) != drawn;
          } else {
            borderMisses += shot.at(x, y) != pepto(level.border);
          }
        }
      EXPECT_EQ(misses, 0) << "window at " << left << "," << top;
      EXPECT_EQ(borderMisses, 0);
    }
  }
}
