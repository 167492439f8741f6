// The extended background mode through the command line: the refusals
// name the cell and the rule, a refused picture gets its clash map, and
// -f raw writes the mode's blocks.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

// White with a red dot in every cell: one background serves it.
Picture dots() {
  Picture p(320, 200, pepto(1));
  for (int cell = 0; cell < 1000; cell++) p.set(cell % 40 * 8 + 3, cell / 40 * 8 + 3, pepto(2));
  return p;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(EcmCli, RefusalsNameTheCellAndTheRule) {
  Picture three = dots();
  three.set(9, 9, pepto(7));  // cell 41
  Picture fifth = dots();
  const int pairs[4][2] = {{5, 7}, {8, 9}, {10, 11}, {12, 13}};
  for (int k = 0; k < 4; k++) {
    fifth.fillRect(8 * (k + 1), 0, 8, 8, pepto(pairs[k][0]));
    fifth.set(8 * (k + 1) + 3, 3, pepto(pairs[k][1]));
  }
  // The dot, the dot with one more pixel anywhere else (63 shapes), then
  // in cell 143 the dot with two more: the 65th shape.
  Picture shapes = dots();
  for (int k = 0, p = 0; k < 63; k++, p++) {
    if (p == 27) p++;
    shapes.set(8 * ((80 + k) % 40) + p % 8, 8 * ((80 + k) / 40) + p / 8, pepto(2));
  }
  shapes.set(184, 24, pepto(2));
  shapes.set(185, 24, pepto(2));

  struct Case {
    const char* name;
    const Picture& picture;
    std::string line;     // the cell named
    std::string failure;  // the run's last word
  } cases[] = {
      {"three colours", three, "char 41 (x=8, y=8) colours [1 2 7]: three colours",
       "the extended background mode cannot show 1 of the 1000 cells"},
      {"fifth background", fifth,
       "char 4 (x=32, y=0) colours [12 13]: neither is one of the backgrounds [1 5 8 10], it would need a fifth "
       "background",
       "the extended background mode cannot show 1 of the 1000 cells"},
      {"65th character", shapes,
       "char 143 (x=184, y=24) needs character 65, past the 64 of the extended background mode",
       "image packs to 65 unique chars, the max is 64 in the extended background mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writePng(dir.file("pic.png"), c.picture);
    RunResult run = runPixfold({"-p", "-m", "ecm", "pic.png"}, dir.path());
    EXPECT_EQ(run.status, 1);
    const std::string err = run.errWithoutDates();
    EXPECT_TRUE(contains(err, c.line)) << err;
    EXPECT_TRUE(contains(err, c.failure)) << err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("pic.prg")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("pic.clashes.png")));
  }
}

TEST(EcmCli, RawWritesEachBlock) {
  TempDir dir;
  writePng(dir.file("pic.png"), dots());
  RunResult run = runPixfold({"-m", "ecm", "-f", "raw", "-bpc", "2,1", "pic.png"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.errWithoutDates();
  const std::string charset = readFile(dir.file("pic.charset.bin"));
  const std::string screen = readFile(dir.file("pic.screen.bin"));
  const std::string colorRam = readFile(dir.file("pic.colorram.bin"));
  EXPECT_EQ(charset.size(), 2048u);
  EXPECT_EQ(screen.size(), 1000u);
  EXPECT_EQ(colorRam.size(), 1000u);
  // -bpc 2,1 puts red in $d021 and white in $d022; the cells show more
  // white than red, so white is behind them (code bits 01) and the dot is
  // character 0 in red.
  EXPECT_EQ(readFile(dir.file("pic.colors.bin")), std::string("\x00\x02\x01\x00\x00", 5));
  EXPECT_EQ(screen, std::string(1000, '\x40'));
  EXPECT_EQ(colorRam, std::string(1000, '\x02'));
  EXPECT_EQ(charset.substr(0, 8), std::string("\x00\x00\x00\x10\x00\x00\x00\x00", 8));
  EXPECT_EQ(charset.substr(8), std::string(2040, '\0'));
}
