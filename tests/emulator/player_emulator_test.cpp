// The animation players on an emulated C64: pixfold -play converts GIFs
// of long frame delays, the emulator takes a screenshot in the middle of
// every frame's time, through the loop back to the first frame, and a key
// press then ends the player with the restart of the C64.

#include <gtest/gtest.h>

#include <memory>

#include "animated_gif.h"
#include "c64shot.h"
#include "fixtures.h"

namespace {

constexpr int screenW = 320, screenH = 200;
// 100/100 s: 50 PAL refreshes, 0.9975 s. The first picture shows after the
// player's set-up (under 0.2 s); a shot 0.55 s into each second is well
// inside its frame.
constexpr int delay = 100;
const std::vector<double> shotTimes = {0.55, 1.55, 2.55, 3.55, 7.0};
const std::vector<std::pair<double, std::string>> keys = {{4.0, "q"}};  // any key; then 3 s for the restart

// Koala frames: background 0 in every cell, three colours that change from
// cell to cell, and a band of cells whose colours move on with the frame.
Picture koalaFrame(int frame) {
  Picture p(screenW, screenH);
  for (int cell = 0; cell < 1000; cell++) {
    const int row = cell / 40, column = cell % 40;
    const bool band = row >= 6 && row < 18 && column >= 8 * frame && column < 8 * frame + 14;
    const int shift = band ? 5 * frame + 3 : 0;
    int a = 1 + (cell + shift) % 15, b = 1 + (a + 2 + cell / 15 % 6) % 15, c = 1 + (b + 4 + cell / 90 % 7) % 15;
    const int colors[4] = {0, a, b == a ? b % 15 + 1 : b, c};
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) p.set(column * 8 + x, row * 8 + y, pepto(colors[(x / 2 + y + cell + frame) % 4]));
  }
  return p;
}

// Hires frames: two colours per cell; the frame turns the pattern of a
// block of cells.
Picture hiresFrame(int frame) {
  Picture p(screenW, screenH);
  for (int cell = 0; cell < 1000; cell++) {
    const int row = cell / 40, column = cell % 40;
    const bool block = row >= 3 * frame && row < 3 * frame + 10 && column >= 5 && column < 30;
    int fg = cell % 16, bg = (fg + 1 + cell / 16 % 15) % 16;
    if (block) std::swap(fg, bg);
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        bool set = (x * 3 + y * 5 + cell + (block ? frame : 0)) % 7 < 3;
        p.set(column * 8 + x, row * 8 + y, pepto(set ? fg : bg));
      }
  }
  return p;
}

// Multicolor sprites, two across: background 12, $d025 8, sprite colour
// 10, $d026 13, every frame its own pattern.
const int spriteColors[4] = {12, 8, 10, 13};
Picture spriteFrame(int frame) {
  Picture p(48, 21);
  for (int y = 0; y < 21; y++)
    for (int x = 0; x < 48; x += 2) {
      int pair = (x / 2 * 7 + y * 3 + frame * 5 + x / 24 * 11) % 4;
      p.set(x, y, pepto(spriteColors[pair]));
      p.set(x + 1, y, pepto(spriteColors[pair]));
    }
  return p;
}

// The inner screen of the sprite player: the sheet in its grid from X 64
// (screen column 40), Y 50 (screen row 0), over the background.
Picture spriteScreen(const Picture& sheet) {
  Picture screen(screenW, screenH, pepto(spriteColors[0]));
  for (int y = 0; y < sheet.height; y++)
    for (int x = 0; x < sheet.width; x++) screen.set(40 + x, y, sheet.at(x, y));
  return screen;
}

struct Case {
  std::string name;
  std::vector<std::string> options;
  std::vector<Picture> frames;   // as drawn in the GIF
  std::vector<Picture> screens;  // the inner screen the C64 must show for each
  int border;
};

std::vector<Case> cases() {
  std::vector<Case> list;
  Case k{"koala", {}, {}, {}, 0};
  for (int f = 0; f < 3; f++) k.frames.push_back(koalaFrame(f));
  k.screens = k.frames;
  list.push_back(k);
  Case h{"hires", {"-m", "hires"}, {}, {}, 0};
  for (int f = 0; f < 3; f++) h.frames.push_back(hiresFrame(f));
  h.screens = h.frames;
  list.push_back(h);
  Case s{"sprites", {"-m", "mcsprites", "-bpc", "12,8,10,13"}, {}, {}, 0};
  for (int f = 0; f < 3; f++) {
    s.frames.push_back(spriteFrame(f));
    s.screens.push_back(spriteScreen(s.frames.back()));
  }
  list.push_back(s);
  return list;
}

std::string describe(RGB c) {
  for (int i = 0; i < 16; i++)
    if (pepto(i) == c) return "colour " + std::to_string(i);
  return "{" + std::to_string(c.R) + " " + std::to_string(c.G) + " " + std::to_string(c.B) + "}";
}

// Counts the pixels of the inner screen that differ; names the first few.
void expectInner(const Picture& shot, const Picture& want, const std::string& what) {
  int misses = 0;
  std::string first;
  for (int y = 0; y < screenH; y++)
    for (int x = 0; x < screenW; x++) {
      RGB got = shot.at(innerLeft + x, innerTop + y), expected = want.at(x, y);
      if (got == expected) continue;
      if (misses++ < 5)
        first += " (" + std::to_string(x) + "," + std::to_string(y) + "): " + describe(got) + ", want " +
                 describe(expected);
    }
  EXPECT_EQ(misses, 0) << what << ": pixels differ, first:" << first;
}

int borderMisses(const Picture& shot, int color) {
  int misses = 0;
  for (int y = 0; y < shot.height; y++)
    for (int x = 0; x < shot.width; x++) {
      bool inner = x >= innerLeft && x < innerLeft + screenW && y >= innerTop && y < innerTop + screenH;
      if (!inner && shot.at(x, y) != pepto(color)) misses++;
    }
  return misses;
}

class PlayerInEmulator : public EmulatorSuite<PlayerInEmulator> {
 protected:
  static void SetUpTestSuite() {
    try {
      if (!emulatorReady(&missing, &failure)) return;
      std::vector<C64Session> runs;
      for (const Case& c : cases()) {
        std::vector<TimedGifFrame> frames;
        for (const Picture& p : c.frames) frames.push_back({p, 0, 0, delay, 1});
        const int width = c.frames.front().width, height = c.frames.front().height;
        writeFile(dir->file(c.name + ".gif"), timedGifBytes(width, height, frames));
        std::vector<std::string> args = {"-q", "-play"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.name + ".gif");
        RunResult r = runPixfold(args, dir->path());
        if (r.status != 0) {
          failure = "pixfold -play " + c.name + ".gif failed:\n" + r.out + r.errWithoutDates();
          return;
        }
        runs.push_back({dir->file(c.name + ".play.prg"), shotTimes, keys});
      }
      shots = runC64Sessions(runs, dir->path());
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  static inline std::vector<std::vector<C64Frame>> shots;  // per case of cases(), one frame per shot
};

}  // namespace

TEST_F(PlayerInEmulator, EveryFrameShowsAsDrawnInItsTime) {
  const std::vector<Case> list = cases();
  ASSERT_EQ(shots.size(), list.size());
  for (size_t i = 0; i < list.size(); i++) {
    SCOPED_TRACE(list[i].name);
    const std::vector<C64Frame>& run = shots[i];
    ASSERT_EQ(run.size(), shotTimes.size());
    // Frames 0, 1, 2, then frame 0 again: the loop.
    for (size_t t = 0; t + 1 < shotTimes.size(); t++) {
      const size_t frame = t % list[i].screens.size();
      expectInner(run[t].screen, list[i].screens[frame],
                  "shot at " + std::to_string(shotTimes[t]) + " s, frame " + std::to_string(frame));
      EXPECT_EQ(borderMisses(run[t].screen, list[i].border), 0) << "shot " << t;
    }
  }
}

TEST_F(PlayerInEmulator, AKeyRestartsTheC64) {
  for (size_t i = 0; i < shots.size(); i++) {
    SCOPED_TRACE(cases()[i].name);
    const C64Frame& last = shots[i].back();
    // The restarted C64: light blue border, BASIC's start message, waiting
    // in ROM for input.
    EXPECT_EQ(borderMisses(last.screen, 14), 0);
    const std::string banner = "**** COMMODORE 64 BASIC V2 ****";
    std::string screenLine;
    for (size_t k = 0; k < banner.size(); k++) {
      uint8_t code = last.ram[0x0400 + 40 + 4 + k];
      screenLine += static_cast<char>(code < 32 ? code + 64 : code);  // screen codes of letters are 1-26
    }
    EXPECT_EQ(screenLine, banner);
    EXPECT_GE(last.pc, 0xa000);
  }
}
