// The forms with a colour per cell or per sprite on an emulated C64: each
// fixture is converted with `pixfold -d`, run in the emulator, and what the
// C64 shows is compared with the source picture; the VIC-II registers and
// colour RAM must hold what the file says.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "c64shot.h"
#include "displayers.h"
#include "fixtures.h"
#include "render.h"

namespace {

constexpr int screenW = 320, screenH = 200;

// BASIC leaves border 14, background 6, $d022/$d023 1 and 2, colour RAM 14
// and sprite colours of 1-7 and 12 behind; the fixtures' colours avoid them
// where a register would show them, so a missed step shows.

Picture withBorder(const Picture& inner, int border) {
  Picture shot(384, 272, pepto(border));
  for (int y = 0; y < screenH; y++)
    for (int x = 0; x < screenW; x++) shot.set(innerLeft + x, innerTop + y, inner.at(x, y));
  return shot;
}

// 256 distinct shapes spread over the screen, read as bits or bitpairs.
uint8_t charRow(int cell, int row) {
  int n = cell * 37 % 256;
  return static_cast<uint8_t>(n * 0x2B + row * 0x55);
}

// Singlecolor, a colour per cell: background 9, every cell one of the
// other 15 colours.
Picture singleColorCells() {
  const int others[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};
  Picture p(screenW, screenH);
  for (int cell = 0; cell < 1000; cell++)
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        bool set = charRow(cell, y) >> (7 - x) & 1;
        p.set(cell % 40 * 8 + x, cell / 40 * 8 + y, pepto(set ? others[cell * 7 % 15] : 9));
      }
  return withBorder(p, 13);
}

// Multicolor, mixed: background 11 and $d022/$d023 8 and 13 (above 7, so
// they can only be shared); even cells multicolor in pixel pairs with an
// own colour 0-7, odd cells singlecolor in an own colour 0-7.
Picture mixedCells() {
  Picture p(screenW, screenH);
  for (int cell = 0; cell < 1000; cell++) {
    const int own = (cell * 3 + cell / 40) % 8;  // no period of 256 cells, so no colour RAM page hides another
    const int colors[4] = {11, 8, 13, own};
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        int c = cell % 2 == 0 ? colors[charRow(cell, y) >> (6 - x / 2 * 2) & 3]
                              : (charRow(cell, y) >> (7 - x) & 1 ? own : 11);
        p.set(cell % 40 * 8 + x, cell / 40 * 8 + y, pepto(c));
      }
  }
  return withBorder(p, 5);
}

// The extended background mode: 64 shapes, each cell on one of the
// backgrounds 9, 11, 13 and 8 (none of them what BASIC leaves in
// $d021-$d024) in an own colour that runs through the other colours.
Picture extendedBackgrounds() {
  const int backs[4] = {9, 11, 13, 8};
  Picture p(screenW, screenH);
  for (int cell = 0; cell < 1000; cell++) {
    const int back = backs[(cell * 7 + cell / 40) % 4];
    const int own = (back + 1 + cell % 15) % 16;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        const bool set = charRow(cell % 64, y) >> (7 - x) & 1;
        p.set(cell % 40 * 8 + x, cell / 40 * 8 + y, pepto(set ? own : back));
      }
  }
  return withBorder(p, 7);
}

uint8_t spriteByte(int k, int r, int j) { return static_cast<uint8_t>(k * 73 + r * 151 + j * 29 + r * j * 7 + 1); }

const int spriteOwn[10] = {0, 8, 9, 14, 15, 0, 8, 9, 14, 15};

// Background 11, $d025 10, $d026 13; even sprites multicolor, odd ones
// singlecolor, each in its own colour.
Picture mixedSprites(int columns, int rows) {
  Picture p(24 * columns, 21 * rows);
  for (int k = 0; k < columns * rows; k++)
    for (int r = 0; r < 21; r++)
      for (int x = 0; x < 24; x++) {
        uint8_t b = spriteByte(k, r, x / 8);
        const int colors[4] = {11, 10, spriteOwn[k], 13};
        int c = k % 2 == 0 ? colors[b >> (6 - x % 8 / 2 * 2) & 3] : (b >> (7 - x % 8) & 1 ? spriteOwn[k] : 11);
        p.set(k % columns * 24 + x, k / columns * 21 + r, pepto(c));
      }
  return p;
}

// Singlecolor sprites in three colours over background 11: four colours in
// all, a colour per sprite only with -cc.
Picture singleColorSprites(int columns, int rows) {
  const int own[3] = {0, 8, 14};
  Picture p(24 * columns, 21 * rows, pepto(11));
  for (int k = 0; k < columns * rows; k++)
    for (int r = 0; r < 21; r++)
      for (int x = 0; x < 24; x++)
        if (spriteByte(k, r, x / 8) >> (7 - x % 8) & 1) p.set(k % columns * 24 + x, k / columns * 21 + r, pepto(own[k % 3]));
  return p;
}

struct Case {
  std::string name;
  std::vector<std::string> options;
  Picture picture;
  std::span<const uint8_t> displayer;
  graphicsType mode = graphicsType::unknown;
};

std::vector<Case> cases() {
  return {
      {"sccells", {"-cc"}, singleColorCells(), sccharcolorsDisplayer, graphicsType::singleColorCharsetPerCell},
      {"mccells",
       {"-m", "mccharset", "-cc"},
       mixedCells(),
       mccharcolorsDisplayer,
       graphicsType::multiColorCharsetPerCell},
      {"mcsprites", {}, mixedSprites(5, 2), spritecolorsDisplayer, graphicsType::multiColorSpritesPerSprite},
      {"scsprites",
       {"-cc"},
       singleColorSprites(3, 2),
       spritecolorsDisplayer,
       graphicsType::singleColorSpritesPerSprite},
      {"ecm", {"-m", "ecm"}, extendedBackgrounds(), ecmDisplayer, graphicsType::extendedColorCharset},
  };
}

struct Outcome {
  Case fixture;
  std::vector<uint8_t> file;
  C64Frame frame;
  std::vector<uint8_t> colorRam;

  std::vector<uint8_t> data() const {
    size_t start = std::min(fixture.displayer.size(), file.size());
    return {file.begin() + static_cast<std::ptrdiff_t>(start), file.end()};
  }
  int dataAddress() const { return 0x0801 + static_cast<int>(fixture.displayer.size()) - 2; }
};

void expectInnerScreen(const C64Frame& frame, const std::function<RGB(int, int)>& want) {
  int misses = 0;
  std::string first;
  for (int y = 0; y < screenH; y++)
    for (int x = 0; x < screenW; x++) {
      RGB got = frame.screen.at(innerLeft + x, innerTop + y), expected = want(x, y);
      if (got == expected) continue;
      if (misses++ < 5) first += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
  EXPECT_EQ(misses, 0) << "pixels differ, first at" << first;
}

void expectBorder(const C64Frame& frame, int color) {
  int misses = 0;
  for (int y = 0; y < frame.screen.height; y++)
    for (int x = 0; x < frame.screen.width; x++) {
      bool inner = x >= innerLeft && x < innerLeft + screenW && y >= innerTop && y < innerTop + screenH;
      if (!inner && frame.screen.at(x, y) != pepto(color)) misses++;
    }
  EXPECT_EQ(misses, 0) << "border pixels not in colour " << color;
}

void expectRegister(const C64Frame& frame, int reg, int want, int mask = 0xFF) {
  EXPECT_EQ(frame.vic[reg] & mask, want & mask) << "register $d0" << std::hex << reg;
}

void expectColorRegister(const C64Frame& frame, int reg, int want) { expectRegister(frame, reg, want, 0x0F); }

void expectWaitingInDisplayer(const Outcome& o) {
  EXPECT_GE(o.frame.pc, 0x0819);
  EXPECT_LT(o.frame.pc, o.dataAddress());
}

class ColorsInEmulator : public EmulatorSuite<ColorsInEmulator> {
 protected:
  static void SetUpTestSuite() {
    try {
      if (!emulatorReady(&missing, &failure)) return;
      std::vector<std::string> names, programs;
      for (Case& c : cases()) {
        Outcome& o = outcomes[c.name];
        names.push_back(c.name);
        writePng(dir->file(c.name + ".png"), c.picture);
        std::vector<std::string> args = {"-d"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.name + ".png");
        RunResult run = runPixfold(args, dir->path());
        if (run.status != 0) {
          failure = "pixfold on " + c.name + " failed:\n" + run.out + run.errWithoutDates();
          return;
        }
        std::string prg = readFile(dir->file(c.name + ".prg"));
        o.file.assign(prg.begin(), prg.end());
        o.fixture = std::move(c);
        programs.push_back(dir->file(o.fixture.name + ".prg"));
      }
      std::vector<C64Frame> frames = runC64(programs, dir->path(), 2);
      for (size_t i = 0; i < names.size(); i++) {
        outcomes[names[i]].frame = std::move(frames[i]);
        outcomes[names[i]].colorRam = colorRamOfRun(dir->path(), i);
      }
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }


  static const Outcome& outcome(const std::string& name) {
    const Outcome& o = outcomes.at(name);
    EXPECT_TRUE(o.file.size() > o.fixture.displayer.size() &&
                std::equal(o.fixture.displayer.begin(), o.fixture.displayer.end(), o.file.begin()))
        << name << ".prg does not start with its displayer";
    return o;
  }

  static inline std::map<std::string, Outcome> outcomes;
};

// The characters, screen, colour RAM and the four colour bytes; the C64
// shows the source picture, and its colour RAM and registers hold the file's.
void expectCharsetWithColors(const Outcome& o, int border, bool multicolor) {
  std::vector<uint8_t> data = o.data();
  ASSERT_EQ(data.size(), 2048u + 1000 + 1000 + 4);
  const Picture& source = o.fixture.picture;
  expectInnerScreen(o.frame, [&](int x, int y) { return source.at(innerLeft + x, innerTop + y); });
  expectBorder(o.frame, border);
  EXPECT_EQ(data[4051], border);
  int differing = 0;
  for (int cell = 0; cell < 1000; cell++) differing += o.colorRam[cell] != (data[3048 + cell] & 15);
  EXPECT_EQ(differing, 0) << "colour RAM cells differ from the file";
  expectRegister(o.frame, 0x11, 0x1B);
  expectRegister(o.frame, 0x16, multicolor ? 0xD8 : 0xC8);
  expectRegister(o.frame, 0x18, 0x18);
  expectColorRegister(o.frame, 0x20, data[4051]);
  expectColorRegister(o.frame, 0x21, data[4048]);
  expectColorRegister(o.frame, 0x22, data[4049]);
  expectColorRegister(o.frame, 0x23, data[4050]);
  expectWaitingInDisplayer(o);
}

// The sprites at their grid positions in their own colours and modes; the
// registers hold the colours of the 64th bytes and the shared ones behind
// the last sprite.
void expectSpritesWithColors(const Outcome& o, int columns, int rows) {
  std::vector<uint8_t> data = o.data();
  const size_t count = static_cast<size_t>(columns * rows);
  ASSERT_EQ(data.size(), 2 + 64 * count + 3);
  EXPECT_EQ(data[0], columns);
  EXPECT_EQ(data[1], rows);
  const uint8_t* shared = &data[2 + 64 * count];
  const Picture& sheet = o.fixture.picture;
  const int shown = std::min<int>(8, columns * rows);
  expectInnerScreen(o.frame, [&](int x, int y) {
    for (int k = 0; k < shown; k++) {
      int left = 64 + 24 * (k % columns) - 24, top = 21 * (k / columns);
      if (x >= left && x < left + 24 && y >= top && y < top + 21)
        return sheet.at(k % columns * 24 + x - left, k / columns * 21 + y - top);
    }
    return pepto(shared[0]);
  });
  int multicolorFlags = 0;
  for (int k = 0; k < shown; k++) {
    const uint8_t last = data[2 + 64 * static_cast<size_t>(k) + 63];
    expectColorRegister(o.frame, 0x27 + k, last & 15);
    multicolorFlags |= (last >> 7) << k;
    expectRegister(o.frame, 2 * k, 64 + 24 * (k % columns));
    expectRegister(o.frame, 2 * k + 1, 50 + 21 * (k / columns));
  }
  expectRegister(o.frame, 0x1C, multicolorFlags, (1 << shown) - 1);
  expectColorRegister(o.frame, 0x21, shared[0]);
  expectColorRegister(o.frame, 0x25, shared[1]);
  expectColorRegister(o.frame, 0x26, shared[2]);
  expectRegister(o.frame, 0x15, 0xFF);
  expectRegister(o.frame, 0x18, 0x14);
  expectBorder(o.frame, 0);
  expectWaitingInDisplayer(o);
}

}  // namespace

TEST_F(ColorsInEmulator, SingleColorCharsetWithAColourPerCell) {
  const Outcome& o = outcome("sccells");
  expectCharsetWithColors(o, 13, false);
  EXPECT_EQ(o.data()[4048], 9);
}

TEST_F(ColorsInEmulator, MixedMulticolorCharsetWithAColourPerCell) {
  const Outcome& o = outcome("mccells");
  expectCharsetWithColors(o, 5, true);
  std::vector<uint8_t> data = o.data();
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 4048, data.begin() + 4051), (std::vector<uint8_t>{11, 8, 13}));
  // Odd cells are singlecolor characters: colour RAM bit 3 clear.
  for (int cell = 1; cell < 1000; cell += 2) ASSERT_EQ(data[3048 + cell] & 8, 0) << "cell " << cell;
}

// Ten sprites, even ones multicolor: the first eight show, 5-7 in row two.
TEST_F(ColorsInEmulator, MixedSpritesWithAColourPerSprite) {
  const Outcome& o = outcome("mcsprites");
  expectSpritesWithColors(o, 5, 2);
  std::vector<uint8_t> data = o.data();
  EXPECT_EQ(std::vector<uint8_t>(data.end() - 3, data.end()), (std::vector<uint8_t>{11, 10, 13}));
  for (int k = 0; k < 10; k++) EXPECT_EQ(data[2 + 64 * k + 63] & 15, spriteOwn[k]) << "sprite " << k;
}

TEST_F(ColorsInEmulator, SingleColorSpritesWithAColourPerSprite) {
  const Outcome& o = outcome("scsprites");
  expectSpritesWithColors(o, 3, 2);
  std::vector<uint8_t> data = o.data();
  for (int k = 0; k < 6; k++) EXPECT_EQ(data[2 + 64 * k + 63] >> 7, 0) << "sprite " << k;
}

// The extended background mode: the picture, the file's colour RAM, the
// mode bit in $d011 and the four backgrounds.
TEST_F(ColorsInEmulator, ExtendedBackgroundCharset) {
  const Outcome& o = outcome("ecm");
  std::vector<uint8_t> data = o.data();
  ASSERT_EQ(data.size(), 2048u + 1000 + 1000 + 5);
  const Picture& source = o.fixture.picture;
  expectInnerScreen(o.frame, [&](int x, int y) { return source.at(innerLeft + x, innerTop + y); });
  expectBorder(o.frame, 7);
  int differing = 0;
  for (int cell = 0; cell < 1000; cell++) differing += o.colorRam[cell] != (data[3048 + cell] & 15);
  EXPECT_EQ(differing, 0) << "colour RAM cells differ from the file";
  std::vector<uint8_t> backgrounds(data.begin() + 4048, data.begin() + 4052);
  std::sort(backgrounds.begin(), backgrounds.end());
  EXPECT_EQ(backgrounds, (std::vector<uint8_t>{8, 9, 11, 13}));
  expectRegister(o.frame, 0x11, 0x5B);
  expectRegister(o.frame, 0x16, 0xC8);
  expectRegister(o.frame, 0x18, 0x18);
  for (int k = 0; k < 4; k++) expectColorRegister(o.frame, 0x21 + k, data[4048 + static_cast<size_t>(k)]);
  expectColorRegister(o.frame, 0x20, data[4052]);
  expectWaitingInDisplayer(o);
}

// The renderer's reading of each file is the screen VICE showed, border
// included, pixel for pixel.
TEST_F(ColorsInEmulator, RendererShowsWhatVICEShows) {
  for (const char* name : {"sccells", "mccells", "mcsprites", "scsprites", "ecm"}) {
    SCOPED_TRACE(name);
    const Outcome& o = outcome(name);
    Rendering r;
    Status s = renderFile(o.fixture.mode, o.file, RenderHints{}, &r);
    ASSERT_TRUE(s.ok()) << s.message();
    const C64Picture shot = screenOf(r);
    ASSERT_EQ(shot.width, o.frame.screen.width);
    ASSERT_EQ(shot.height, o.frame.screen.height);
    int misses = 0;
    for (int y = 0; y < shot.height; y++)
      for (int x = 0; x < shot.width; x++) misses += pepto(shot.at(x, y)) != o.frame.screen.at(x, y);
    EXPECT_EQ(misses, 0);
  }
}
