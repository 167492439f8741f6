// The renderer against the real machine: for one `pixfold -d` file per
// mode, the screen the renderer reads from the file's bytes, in the pepto
// palette, equals VICE's screenshot (c64shot --palette pepto-pal) pixel for
// pixel, border included.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "c64shot.h"
#include "fixtures.h"
#include "legal_pictures.h"
#include "render.h"

namespace {

struct Shot {
  std::string mode;  // the -mode word
  graphicsType type;
  Grid grid;
  int border = -1;  // >= 0: drawn as a screenshot in this border
  std::vector<std::string> options{};
};

// Colours that BASIC's screen leaves in the registers (border light blue,
// background blue) are avoided where a register shows them.
std::vector<Shot> shots() {
  return {
      {"koala", graphicsType::koala, bitmapGrid(31, true, 9), 10},
      {"hires", graphicsType::hires, bitmapGrid(32, false), 13},
      {"sccharset", graphicsType::singleColorCharset, charsetGrid(33, {2, 14}, 200)},
      {"mccharset", graphicsType::multiColorCharset, charsetGrid(34, {11, 8, 13, 5}, 256), 4,
       {"-bitpair-colors", "11,8,13,5"}},
      {"scsprites", graphicsType::singleColorSprites, spriteGrid(35, 3, 2, {12, 10}), -1, {"-bitpair-colors", "12,10"}},
      {"mcsprites", graphicsType::multiColorSprites, spriteGrid(36, 5, 2, {12, 8, 10, 13}), -1,
       {"-bitpair-colors", "12,8,10,13"}},
  };
}

struct Outcome {
  C64Picture rendered;  // 384x272 colour numbers
  C64Frame frame;
};

class RendererInEmulator : public EmulatorSuite<RendererInEmulator> {
 protected:
  static void SetUpTestSuite() {
    try {
      if (!emulatorReady(&missing, &failure)) return;
      std::vector<std::string> programs;
      for (const Shot& s : shots()) {
        writePng(dir->file(s.mode + ".png"), draw(s.grid, paletteNamed("pepto"), s.border));
        std::vector<std::string> args = {"-q", "-d", "-m", s.mode};
        args.insert(args.end(), s.options.begin(), s.options.end());
        args.push_back(s.mode + ".png");
        RunResult run = runPixfold(args, dir->path());
        if (run.status != 0) {
          failure = "pixfold -d -m " + s.mode + " failed:\n" + run.errWithoutDates();
          return;
        }
        std::string prg = readFile(dir->file(s.mode + ".prg"));
        Rendering r;
        Status status = renderFile(s.type, std::vector<uint8_t>(prg.begin(), prg.end()), {}, &r);
        if (!status.ok()) {
          failure = "reading " + s.mode + ".prg failed: " + status.message();
          return;
        }
        outcomes[s.mode].rendered = screenOf(r);
        programs.push_back(dir->file(s.mode + ".prg"));
      }
      std::vector<C64Frame> frames = runC64(programs, dir->path(), 2);
      std::vector<Shot> all = shots();
      for (size_t i = 0; i < all.size(); i++) outcomes[all[i].mode].frame = std::move(frames[i]);
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }


  static inline std::map<std::string, Outcome> outcomes;  // by mode word
};

std::string describe(RGB c) {
  return "{" + std::to_string(c.R) + " " + std::to_string(c.G) + " " + std::to_string(c.B) + "}";
}

}  // namespace

TEST_F(RendererInEmulator, EveryModeShowsAsRendered) {
  const Palette& pepto = paletteNamed("pepto");
  for (const Shot& s : shots()) {
    const Outcome& o = outcomes.at(s.mode);
    ASSERT_EQ(o.frame.screen.width, screenShotWidth) << s.mode;
    ASSERT_EQ(o.frame.screen.height, screenShotHeight) << s.mode;
    ASSERT_EQ(o.rendered.width, screenShotWidth) << s.mode;
    int misses = 0;
    std::string first;
    for (int y = 0; y < screenShotHeight; y++)
      for (int x = 0; x < screenShotWidth; x++) {
        const RGB want = pepto[o.rendered.at(x, y)].rgb, got = o.frame.screen.at(x, y);
        if (got == want) continue;
        if (misses++ < 5)
          first += "\n  (" + std::to_string(x) + "," + std::to_string(y) + "): VICE " + describe(got) +
                   ", rendered colour " + std::to_string(o.rendered.at(x, y));
      }
    EXPECT_EQ(misses, 0) << s.mode << ": pixels differ, first:" << first;
  }
}
