// Converts one picture per mode with `pixfold -d`, runs each file in the
// C64 emulator and compares what the C64 shows with the source picture,
// plus the registers and the fade tables in memory at that frame.
//
// Then the space bar, pressed on the emulated keyboard: the two bitmap
// displayers fade the picture to black, and every displayer resets the C64
// to BASIC's start screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "c64shot.h"
#include "displayers.h"
#include "fixtures.h"

namespace {

constexpr int screenW = 320, screenH = 200;

// Colours that BASIC's text screen leaves in the registers (border light
// blue, background blue, $d022/$d023 white and red, sprite colours 1-7 and
// 12) or that the displayers write first (black) would hide a missed step;
// the fixtures avoid them where a register shows them.

/// A 384x272 emulator screenshot: `border` around a 320x200 picture.
Picture withBorder(const Picture& inner, int border) {
  Picture shot(384, 272, pepto(border));
  for (int y = 0; y < screenH; y++)
    for (int x = 0; x < screenW; x++) shot.set(innerLeft + x, innerTop + y, inner.at(x, y));
  return shot;
}

// Koala: background 9 in every cell, three more colours that change from
// cell to cell, and every pixel pair of a row in another bitpair.
Picture koalaPicture() {
  const int others[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};
  Picture p(screenW, screenH);
  for (int cell = 0; cell < 1000; cell++) {
    int a = cell % 15, b = (a + 1 + cell / 15 % 6) % 15, c = (b + 1 + cell / 90 % 7) % 15;
    const int colors[4] = {9, others[a], others[b], others[c]};
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++)
        p.set(cell % 40 * 8 + x, cell / 40 * 8 + y, pepto(colors[(x / 2 + y + cell) % 4]));
  }
  return withBorder(p, 10);
}

// Hires: two colours per cell, both changing from cell to cell.
Picture hiresPicture() {
  Picture p(screenW, screenH);
  for (int cell = 0; cell < 1000; cell++) {
    int fg = cell % 16, bg = (fg + 1 + cell / 16 % 15) % 16;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        bool set = (x * 3 + y * 5 + cell) % 7 < 3;
        p.set(cell % 40 * 8 + x, cell / 40 * 8 + y, pepto(set ? fg : bg));
      }
  }
  return withBorder(p, 13);
}

// 256 distinct characters spread over the screen: character n, row r is
// the byte n*$2b + r*$55, read as bits or as bitpairs. Character 0, in cell
// 0, holds every bit value.
uint8_t charRow(int cell, int row) {
  int n = cell * 37 % 256;
  return static_cast<uint8_t>(n * 0x2B + row * 0x55);
}

Picture singleColorCharsetPicture() {
  Picture p(screenW, screenH);
  for (int cell = 0; cell < 1000; cell++)
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++)
        p.set(cell % 40 * 8 + x, cell / 40 * 8 + y, pepto(charRow(cell, y) >> (7 - x) & 1 ? 2 : 14));
  return p;
}

// Background, $d022, $d023, colour RAM (0-7), fixed by -bitpair-colors.
const int mcCharColors[4] = {11, 8, 13, 5};

Picture multiColorCharsetPicture() {
  Picture p(screenW, screenH);
  for (int cell = 0; cell < 1000; cell++)
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        int pair = charRow(cell, y) >> (6 - x / 2 * 2) & 3;
        p.set(cell % 40 * 8 + x, cell / 40 * 8 + y, pepto(mcCharColors[pair]));
      }
  return withBorder(p, 4);
}

// Sprite k, row r, byte j of a sheet; each sprite its own pattern.
uint8_t spriteByte(int k, int r, int j) { return static_cast<uint8_t>(k * 73 + r * 151 + j * 29 + r * j * 7 + 1); }

// Singlecolor: background, sprite colour. Multicolor: background, $d025,
// sprite colour, $d026. All fixed by -bitpair-colors.
const int scSpriteColors[2] = {12, 10};
const int mcSpriteColors[4] = {12, 8, 10, 13};

Picture spriteSheet(int columns, int rows, bool multicolor) {
  Picture p(24 * columns, 21 * rows);
  for (int k = 0; k < columns * rows; k++)
    for (int r = 0; r < 21; r++)
      for (int x = 0; x < 24; x++) {
        uint8_t b = spriteByte(k, r, x / 8);
        int color = multicolor ? mcSpriteColors[b >> (6 - x % 8 / 2 * 2) & 3] : scSpriteColors[b >> (7 - x % 8) & 1];
        p.set(k % columns * 24 + x, k / columns * 21 + r, pepto(color));
      }
  return p;
}

struct Case {
  std::string name;  // the mode word, also the fixture's name
  std::vector<std::string> options;
  Picture picture;
  std::span<const uint8_t> displayer;
};

std::vector<Case> cases() {
  return {
      {"koala", {}, koalaPicture(), koalaDisplayer},
      {"hires", {}, hiresPicture(), hiresDisplayer},
      {"sccharset", {}, singleColorCharsetPicture(), sccharsetDisplayer},
      {"mccharset", {"-bitpair-colors", "11,8,13,5"}, multiColorCharsetPicture(), mccharsetDisplayer},
      {"scsprites", {"-bitpair-colors", "12,10"}, spriteSheet(3, 2, false), scspritesDisplayer},
      {"mcsprites", {"-bitpair-colors", "12,8,10,13"}, spriteSheet(5, 2, true), mcspritesDisplayer},
  };
}

struct Outcome {
  Case fixture;
  RunResult conversion;
  std::vector<uint8_t> file;  // the .prg pixfold wrote
  C64Frame frame;

  /// The bytes behind the displayer: the blocks of the mode.
  std::vector<uint8_t> data() const {
    size_t start = std::min(fixture.displayer.size(), file.size());
    return {file.begin() + static_cast<std::ptrdiff_t>(start), file.end()};
  }
  /// First C64 address behind the displayer.
  int dataAddress() const { return 0x0801 + static_cast<int>(fixture.displayer.size()) - 2; }
};

/// Converts the case with `pixfold -d` in `dir` into `o`; empty on success,
/// otherwise what failed.
std::string convert(Case c, const TempDir& dir, Outcome& o) {
  writePng(dir.file(c.name + ".png"), c.picture);
  std::vector<std::string> args = {"-d", "-m", c.name};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back(c.name + ".png");
  o.conversion = runPixfold(args, dir.path());
  if (o.conversion.status != 0)
    return "pixfold -d -m " + c.name + " failed:\n" + o.conversion.out + o.conversion.errWithoutDates();
  std::string prg = readFile(dir.file(c.name + ".prg"));
  o.file.assign(prg.begin(), prg.end());
  o.fixture = std::move(c);
  return "";
}

std::string hex(int value) {
  std::ostringstream s;
  s << "$" << std::hex << value;
  return s.str();
}

std::string describe(RGB c) {
  for (int i = 0; i < 16; i++)
    if (pepto(i) == c) return "colour " + std::to_string(i);
  return "{" + std::to_string(c.R) + " " + std::to_string(c.G) + " " + std::to_string(c.B) + "}";
}

/// Compares the inner screen with want(x, y); reports the first few misses.
void expectInnerScreen(const C64Frame& frame, const std::function<RGB(int, int)>& want) {
  int misses = 0;
  std::string first;
  for (int y = 0; y < screenH; y++)
    for (int x = 0; x < screenW; x++) {
      RGB got = frame.screen.at(innerLeft + x, innerTop + y), expected = want(x, y);
      if (got == expected) continue;
      if (misses++ < 5)
        first += "\n  (" + std::to_string(x) + "," + std::to_string(y) + "): " + describe(got) + ", want " +
                 describe(expected);
    }
  EXPECT_EQ(misses, 0) << "pixels differ, first:" << first;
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

/// Register $d000 + reg as the emulator last saw it written, low bits only
/// where the VIC-II has no more.
void expectRegister(const C64Frame& frame, int reg, int want, int mask = 0xFF) {
  int got = frame.vic[reg] & mask, expected = want & mask;
  EXPECT_EQ(got, expected) << "register " << hex(0xD000 + reg);
}

void expectColorRegister(const C64Frame& frame, int reg, int want) { expectRegister(frame, reg, want, 0x0F); }

/// Still in the displayer: it waits for the space bar, it has not crashed
/// or reset.
void expectWaitingInDisplayer(const Outcome& o) {
  EXPECT_GE(o.frame.pc, 0x0819);
  EXPECT_LT(o.frame.pc, o.dataAddress()) << "pc " << hex(o.frame.pc);
}

const int fadeTable[16] = {0x00, 0x0D, 0x09, 0x0C, 0x02, 0x08, 0x00, 0x0F,
                           0x02, 0x00, 0x08, 0x09, 0x04, 0x03, 0x04, 0x05};

/// The lookup at $0a00 and the routine at $4000 that darken every colour.
void expectFadeTables(const C64Frame& frame, bool withColorRam) {
  for (int i = 0; i < 256; i++) {
    int want = fadeTable[i >> 4] << 4 | fadeTable[i & 15];
    ASSERT_EQ(frame.ram[0x0A00 + i], want) << "fade lookup at " << hex(0x0A00 + i);
  }
  std::vector<uint8_t> routine;
  auto darken = [&](int address) {
    uint8_t lo = address & 0xFF, hi = static_cast<uint8_t>(address >> 8);
    routine.insert(routine.end(), {0xAF, lo, hi, 0xBD, 0x00, 0x0A, 0x8D, lo, hi});
  };
  for (int n = 0; n < 1000; n++) {
    darken(0x0400 + n);
    if (withColorRam) darken(0xD800 + n);
  }
  routine.push_back(0x60);
  for (size_t i = 0; i < routine.size(); i++)
    ASSERT_EQ(frame.ram[0x4000 + i], routine[i]) << "fade routine at " << hex(0x4000 + static_cast<int>(i));
}

class DisplayerInEmulator : public EmulatorSuite<DisplayerInEmulator> {
 protected:
  // Converting takes a moment, the emulator seconds: all six files run at
  // once, before the first test.
  static void SetUpTestSuite() {
    try {
      if (!emulatorReady(&missing, &failure)) return;
      std::vector<std::string> names, programs;
      for (Case& c : cases()) {
        names.push_back(c.name);
        failure = convert(std::move(c), *dir, outcomes[names.back()]);
        if (!failure.empty()) return;
        programs.push_back(dir->file(names.back() + ".prg"));
      }
      std::vector<C64Frame> frames = runC64(programs, dir->path(), 2);
      for (size_t i = 0; i < names.size(); i++) outcomes[names[i]].frame = std::move(frames[i]);
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }


  /// The run of one mode; its file must begin with the mode's displayer.
  static const Outcome& outcome(const std::string& name) {
    const Outcome& o = outcomes.at(name);
    EXPECT_TRUE(o.file.size() > o.fixture.displayer.size() &&
                std::equal(o.fixture.displayer.begin(), o.fixture.displayer.end(), o.file.begin()))
        << name << ".prg does not start with its displayer";
    return o;
  }

  static inline std::map<std::string, Outcome> outcomes;  // by mode word
};

}  // namespace

TEST_F(DisplayerInEmulator, KoalaShowsThePictureAndPreparesTheFade) {
  const Outcome& o = outcome("koala");
  ASSERT_EQ(o.data().size(), 10001u);
  const Picture& source = o.fixture.picture;
  expectInnerScreen(o.frame, [&](int x, int y) { return source.at(innerLeft + x, innerTop + y); });
  expectBorder(o.frame, 10);
  uint8_t colors = o.data()[10000];
  EXPECT_EQ(colors >> 4, 10);
  expectRegister(o.frame, 0x11, 0x3B);
  expectRegister(o.frame, 0x16, 0xD8);
  expectRegister(o.frame, 0x18, 0x18);
  expectColorRegister(o.frame, 0x20, 10);
  expectColorRegister(o.frame, 0x21, colors & 15);
  expectFadeTables(o.frame, true);
  expectWaitingInDisplayer(o);
  // The displayer leaves the CPU port as RUN left it: BASIC, KERNAL and I/O.
  EXPECT_EQ(o.frame.cpuPort, 0x37);
}

TEST_F(DisplayerInEmulator, HiresShowsThePictureAndPreparesTheFade) {
  const Outcome& o = outcome("hires");
  ASSERT_EQ(o.data().size(), 9001u);
  const Picture& source = o.fixture.picture;
  expectInnerScreen(o.frame, [&](int x, int y) { return source.at(innerLeft + x, innerTop + y); });
  expectBorder(o.frame, 13);
  EXPECT_EQ(o.data()[9000], 13);
  expectRegister(o.frame, 0x11, 0x3B);
  expectRegister(o.frame, 0x16, 0xC8);
  expectRegister(o.frame, 0x18, 0x18);
  expectColorRegister(o.frame, 0x20, 13);
  expectFadeTables(o.frame, false);
  expectWaitingInDisplayer(o);
}

// White where a character bit is set, black elsewhere, whatever the source
// colours; the bits follow the source's two colours.
TEST_F(DisplayerInEmulator, SingleColorCharsetShowsWhiteOnBlack) {
  const Outcome& o = outcome("sccharset");
  std::vector<uint8_t> data = o.data();
  ASSERT_EQ(data.size(), 3048u);
  auto bit = [&](int x, int y) {
    int character = data[2048 + y / 8 * 40 + x / 8];
    return data[character * 8 + y % 8] >> (7 - x % 8) & 1;
  };
  expectInnerScreen(o.frame, [&](int x, int y) { return pepto(bit(x, y) ? 1 : 0); });
  std::map<RGB, int> bitOfColor;
  for (int y = 0; y < screenH; y++)
    for (int x = 0; x < screenW; x++) {
      auto [it, added] = bitOfColor.emplace(o.fixture.picture.at(x, y), bit(x, y));
      ASSERT_EQ(it->second, bit(x, y)) << "source colour shows as both bits, at " << x << "," << y;
      (void)added;
    }
  expectBorder(o.frame, 0);
  expectRegister(o.frame, 0x11, 0x1B);
  expectRegister(o.frame, 0x16, 0xC8);
  expectRegister(o.frame, 0x18, 0x18);
  expectColorRegister(o.frame, 0x21, 0);
  expectWaitingInDisplayer(o);
}

TEST_F(DisplayerInEmulator, MultiColorCharsetShowsThePicture) {
  const Outcome& o = outcome("mccharset");
  std::vector<uint8_t> data = o.data();
  ASSERT_EQ(data.size(), 3053u);
  const Picture& source = o.fixture.picture;
  expectInnerScreen(o.frame, [&](int x, int y) { return source.at(innerLeft + x, innerTop + y); });
  expectBorder(o.frame, 4);
  expectRegister(o.frame, 0x11, 0x1B);
  expectRegister(o.frame, 0x16, 0xD8);
  expectRegister(o.frame, 0x18, 0x18);
  expectColorRegister(o.frame, 0x20, data[3052]);
  expectColorRegister(o.frame, 0x21, data[3049]);
  expectColorRegister(o.frame, 0x22, data[3050]);
  expectColorRegister(o.frame, 0x23, data[3051]);
  EXPECT_EQ(data[3052], 4);
  expectWaitingInDisplayer(o);
}

namespace {

/// Sprite k of a sheet with `columns` sprites across stands at X 64 + 24·(k
/// mod columns), Y 50 + 21·(k div columns); the screen starts at X 24, Y 50.
/// The first eight sprites show, over the background.
void expectSpriteGrid(const Outcome& o, int columns, int rows, int background) {
  const Picture& sheet = o.fixture.picture;
  int shown = std::min(8, columns * rows);
  expectInnerScreen(o.frame, [&](int x, int y) {
    for (int k = 0; k < shown; k++) {
      int left = 64 + 24 * (k % columns) - 24, top = 50 + 21 * (k / columns) - 50;
      if (x >= left && x < left + 24 && y >= top && y < top + 21)
        return sheet.at(k % columns * 24 + x - left, k / columns * 21 + y - top);
    }
    return pepto(background);
  });
  for (int k = 0; k < 8; k++) {
    bool placed = k < shown;
    expectRegister(o.frame, 2 * k, placed ? 64 + 24 * (k % columns) : 0);
    expectRegister(o.frame, 2 * k + 1, placed ? 50 + 21 * (k / columns) : 0);
    EXPECT_EQ(o.frame.ram[0x07F8 + k], 0x80 + k) << "pointer of sprite " << k;
  }
  expectRegister(o.frame, 0x10, 0);
  expectRegister(o.frame, 0x15, 0xFF);
  expectRegister(o.frame, 0x17, 0);
  expectRegister(o.frame, 0x1B, 0);
  expectRegister(o.frame, 0x1D, 0);
  expectRegister(o.frame, 0x11, 0x1B);
  expectRegister(o.frame, 0x18, 0x14);
  expectBorder(o.frame, 0);
  expectWaitingInDisplayer(o);
}

}  // namespace

// 3x2 sprites: 0-2 at Y 50, 3-5 at Y 71; sprites 6 and 7 stay at 0,0.
TEST_F(DisplayerInEmulator, SingleColorSpritesStandInTheSheetsGrid) {
  const Outcome& o = outcome("scsprites");
  std::vector<uint8_t> data = o.data();
  ASSERT_EQ(data.size(), 4u + 6 * 64);
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 4), (std::vector<uint8_t>{3, 2, 12, 10}));
  expectSpriteGrid(o, 3, 2, 12);
  expectRegister(o.frame, 0x1C, 0);
  expectColorRegister(o.frame, 0x21, data[2]);
  for (int k = 0; k < 8; k++) expectColorRegister(o.frame, 0x27 + k, data[3]);
}

// 5x2 sprites, ten in all: only the first eight show, 5-7 in the second row.
TEST_F(DisplayerInEmulator, MultiColorSpritesShowTheFirstEight) {
  const Outcome& o = outcome("mcsprites");
  std::vector<uint8_t> data = o.data();
  ASSERT_EQ(data.size(), 6u + 10 * 64);
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 6), (std::vector<uint8_t>{5, 2, 12, 8, 10, 13}));
  expectSpriteGrid(o, 5, 2, 12);
  expectRegister(o.frame, 0x1C, 0xFF);
  expectColorRegister(o.frame, 0x21, data[2]);
  expectColorRegister(o.frame, 0x25, data[3]);
  expectColorRegister(o.frame, 0x26, data[5]);
  for (int k = 0; k < 8; k++) expectColorRegister(o.frame, 0x27 + k, data[4]);
}

namespace {

// The space bar goes down at 2 s, when every displayer waits for it. A
// bitmap displayer darkens the picture one shade every four or five frames
// (black after seven shades, at most 0.7 s), takes ten shades in all, then
// resets; the reset tests the RAM for about 2.3 s before BASIC's start
// screen shows. The shots: two while the picture darkens, one after the
// fade (the reset keeps the screen black), one well after the reset.
constexpr double spaceAt = 2.0;
const std::vector<double> fadeShots = {2.2, 2.4, 3.5, 6.5};
const std::vector<double> resetShots = {6.5};

// After power-on the KERNAL shows the start screen from about 2.3 s until
// VICE types RUN at 3.05 s.
constexpr double freshBootShot = 2.7;

bool fades(const std::string& mode) { return mode == "koala" || mode == "hires"; }

/// The palette index of every pixel, -1 where a colour is not in "pepto".
std::vector<int> colorIndexes(const Picture& p) {
  std::map<RGB, int> index;
  for (int i = 0; i < 16; i++) index.emplace(pepto(i), i);
  std::vector<int> indexes;
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++) {
      auto it = index.find(p.at(x, y));
      indexes.push_back(it == index.end() ? -1 : it->second);
    }
  return indexes;
}

int darkened(int color, int steps) {
  for (int i = 0; i < steps; i++) color = fadeTable[color];
  return color;
}

/// The least K in 1-7 for which every pixel of `shot` is its colour in
/// `source` darkened K or K+1 times (a frame may catch the registers a shade
/// ahead of the cells); -1 if there is none.
int fadeSteps(const Picture& shot, const Picture& source) {
  std::vector<int> got = colorIndexes(shot), from = colorIndexes(source);
  if (got.size() != from.size()) return -1;
  for (int k = 1; k <= 7; k++) {
    bool fits = true;
    for (size_t i = 0; i < got.size() && fits; i++)
      fits = from[i] >= 0 && (got[i] == darkened(from[i], k) || got[i] == darkened(from[i], k + 1));
    if (fits) return k;
  }
  return -1;
}

bool allBlack(const Picture& p) {
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++)
      if (p.at(x, y) != pepto(0)) return false;
  return true;
}

// BASIC's start screen in screen codes: the banner, READY. and the cursor
// cell below it, which blinks between a space and a reversed space.
constexpr int cursorCell = 6 * 40;

std::vector<uint8_t> startScreenCodes() {
  std::vector<uint8_t> codes(1000, ' ');
  auto put = [&](int row, const std::string& text) {
    for (size_t i = 0; i < text.size(); i++) {
      char c = text[i];
      codes[static_cast<size_t>(row * 40) + i] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 1 : c);
    }
  };
  put(1, "    **** COMMODORE 64 BASIC V2 ****");
  put(3, " 64K RAM SYSTEM  38911 BASIC BYTES FREE");
  put(5, "READY.");
  return codes;
}

/// Screen RAM $0400-$07e7 of the frame shows the start screen.
void expectStartScreenCodes(const C64Frame& frame) {
  std::vector<uint8_t> want = startScreenCodes();
  int misses = 0;
  std::string first;
  for (int i = 0; i < 1000; i++) {
    int got = frame.ram[0x0400 + static_cast<size_t>(i)], expected = want[static_cast<size_t>(i)];
    if (i == cursorCell) got &= 0x7F;
    if (got == expected) continue;
    if (misses++ < 5) first += " " + hex(0x0400 + i) + ": " + hex(got) + " not " + hex(expected);
  }
  EXPECT_EQ(misses, 0) << "screen RAM is not the start screen:" << first;
}

/// The frame's screenshot is `fresh`, the start screen after power-on,
/// apart from the cursor, which shows in its cell or not.
void expectFreshScreen(const C64Frame& frame, const Picture& fresh) {
  int cursorLeft = innerLeft + cursorCell % 40 * 8, cursorTop = innerTop + cursorCell / 40 * 8;
  auto inCursor = [&](int x, int y) {
    return x >= cursorLeft && x < cursorLeft + 8 && y >= cursorTop && y < cursorTop + 8;
  };
  ASSERT_EQ(frame.screen.width, fresh.width);
  ASSERT_EQ(frame.screen.height, fresh.height);
  int misses = 0;
  for (int y = 0; y < fresh.height; y++)
    for (int x = 0; x < fresh.width; x++)
      if (!inCursor(x, y) && frame.screen.at(x, y) != fresh.at(x, y)) misses++;
  EXPECT_EQ(misses, 0) << "pixels differ from the start screen after power-on";
  RGB cursor = frame.screen.at(cursorLeft, cursorTop);
  EXPECT_TRUE(cursor == pepto(6) || cursor == pepto(14)) << "cursor cell in " << describe(cursor);
  for (int y = cursorTop; y < cursorTop + 8; y++)
    for (int x = cursorLeft; x < cursorLeft + 8; x++)
      ASSERT_EQ(frame.screen.at(x, y), cursor) << "cursor cell not in one colour, at " << x << "," << y;
}

class DisplayerOnSpace : public EmulatorSuite<DisplayerOnSpace> {
 protected:
  // All six displayers and a C64 just switched on run at once.
  static void SetUpTestSuite() {
    try {
      if (!emulatorReady(&missing, &failure)) return;
      std::vector<std::string> names;
      std::vector<C64Session> sessions;
      for (Case& c : cases()) {
        names.push_back(c.name);
        failure = convert(std::move(c), *dir, outcomes[names.back()]);
        if (!failure.empty()) return;
        sessions.push_back(
            {dir->file(names.back() + ".prg"), fades(names.back()) ? fadeShots : resetShots, {{spaceAt, "space"}}});
      }
      // Never started: the shot comes before VICE types RUN.
      sessions.push_back({dir->file(names.front() + ".prg"), {freshBootShot}, {}, true});
      std::vector<std::vector<C64Frame>> runs = runC64Sessions(sessions, dir->path());
      for (size_t i = 0; i < names.size(); i++) shots[names[i]] = std::move(runs[i]);
      freshBoot = std::move(runs.back().back());
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }


  static inline std::map<std::string, Outcome> outcomes;          // by mode word; the frames stay empty
  static inline std::map<std::string, std::vector<C64Frame>> shots;  // by mode word, one per shot
  static inline C64Frame freshBoot;
};

}  // namespace

// The whole picture, border included, darkens shade by shade along the
// fade table and ends black.
TEST_F(DisplayerOnSpace, BitmapDisplayersFadeToBlack) {
  for (const std::string mode : {"koala", "hires"}) {
    SCOPED_TRACE(mode);
    const std::vector<C64Frame>& frames = shots.at(mode);
    ASSERT_EQ(frames.size(), fadeShots.size());
    const Picture& source = outcomes.at(mode).fixture.picture;
    int first = fadeSteps(frames[0].screen, source), second = fadeSteps(frames[1].screen, source);
    EXPECT_GE(first, 1) << "at " << fadeShots[0] << " s the picture is not a darker shade of itself";
    EXPECT_GT(second, first) << "from " << fadeShots[0] << " s to " << fadeShots[1] << " s it did not darken";
    EXPECT_FALSE(allBlack(frames[0].screen));
    EXPECT_FALSE(allBlack(frames[1].screen));
    EXPECT_TRUE(allBlack(frames[2].screen)) << "not black at " << fadeShots[2] << " s";
  }
}

TEST_F(DisplayerOnSpace, EveryDisplayerResetsToTheStartScreen) {
  expectStartScreenCodes(freshBoot);  // the reference is what it should be
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const C64Frame& last = shots.at(c.name).back();
    expectStartScreenCodes(last);
    expectFreshScreen(last, freshBoot.screen);
  }
}
