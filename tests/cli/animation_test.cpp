/*
 * Runs the pixfold command line on small generated pictures and checks the files, messages and
 * exit status of animations made from several frames. Pictures are drawn in memory, written as PNG
 * or GIF into a temporary directory, converted there, and the results read back as bytes. Koala
 * results are checked by patching a model of the screen with the frame files, sprite results by
 * joining the output of separate conversions. Expected bytes thus come mostly from pixfold's own
 * single-picture runs, so these tests show that animations agree with those, not that a single
 * conversion is right.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

namespace fs = std::filesystem;

// A koala picture: every cell has a black top half and two colours below,
// in double-wide pixels; `shift` changes the colours of the cells it names.
Picture koalaPicture(int shift = 0, int firstShiftedCell = 0, int shiftedCells = 0) {
  // The black top half gives all cells a common colour, which leaves two more per cell to vary.
  Picture p(320, 200, pepto(0));
  for (int cell = 0; cell < 1000; cell++) {
    const int x = 8 * (cell % 40), y = 8 * (cell / 40);
    const bool shifted = cell >= firstShiftedCell && cell < firstShiftedCell + shiftedCells;
    // The two colours come from 2 to 7 and repeat every six cells, so a shift of 6 would change
    // nothing. With shift 3, cell 45 goes from base 3 (colours 5 and 6) to base 0 (colours 2 and
    // 3).
    const int base = (cell + (shifted ? shift : 0)) % 6;
    p.fillRect(x, y + 4, 4, 4, pepto(2 + base));
    p.fillRect(x + 4, y + 4, 4, 4, pepto(2 + (base + 1) % 6));
  }
  return p;
}

// Many colours but at most two per cell: analysed as hires.
Picture hiresPicture() {
  Picture p(320, 200, pepto(0));
  // The bars start at an odd x and are 3 pixels wide, so double-wide pixels could not hold them.
  // Black and colours 2 to 7 make seven in all.
  for (int cell = 0; cell < 1000; cell++) p.fillRect(8 * (cell % 40) + 1, 8 * (cell / 40), 3, 5, pepto(2 + cell % 6));
  return p;
}

// A sprite sheet of 24x21 sprites in `colors` colours (2 to 4).
Picture spritePicture(int columns, int colors, int variant = 0) {
  Picture p(24 * columns, 21, pepto(0));
  // The marks sit at even x and are 2 wide, so they fit double-wide pixels. The remainder keeps
  // them within x 0 to 23, so only the first sprite of a sheet is drawn on: variant 9 puts colours
  // 1 to 3 at x 20, 22 and 0.
  for (int c = 1; c < colors; c++) p.fillRect(2 * ((c + variant) % 12), 2 * c, 2, 3, pepto(c + 1));
  return p;
}

std::vector<uint8_t> bytesOf(const std::string& path) {
  // Going from char to uint8_t keeps bytes from 0x80 up positive, which the offset arithmetic in
  // apply() relies on.
  std::string s = readFile(path);
  return {s.begin(), s.end()};
}

// A koala file's data: bitmap, screen and colour RAM, as a frame patches it.
struct KoalaScreen {
  std::vector<uint8_t> bitmap, screen, colorRam;
  // Skips the 2-byte load address and takes 8000, 1000 and 1000 bytes. The file must hold at least
  // 10002 bytes, as nothing is checked here. A byte after those is not kept, so comparing two
  // screens does not cover it.
  explicit KoalaScreen(const std::vector<uint8_t>& file)
      : bitmap(file.begin() + 2, file.begin() + 8002),
        screen(file.begin() + 8002, file.begin() + 9002),
        colorRam(file.begin() + 9002, file.begin() + 10002) {}
  friend bool operator==(const KoalaScreen&, const KoalaScreen&) = default;

  // Applies a frame file (load address, chunks, 00) as a player would.
  void apply(const std::vector<uint8_t>& frame) {
    // A failed ASSERT returns from apply() only: the calling test goes on with a screen that is
    // partly patched or untouched.
    ASSERT_GE(frame.size(), 3u);
    ASSERT_EQ(frame[0], 0x00);
    ASSERT_EQ(frame[1], 0x20);
    size_t at = 2;
    // A count of 0 ends the list. at() throws when that end mark is missing, instead of reading
    // past the data.
    while (frame.at(at) != 0) {
      const int count = frame[at];
      const int offset = frame[at + 3] | frame[at + 4] << 8;
      // The chunk header is the count, then the bitmap offset and the cell offset, both low byte
      // first. The bitmap has 8 bytes per cell, so a chunk starting at cell 45 must carry 360 and
      // 45.
      ASSERT_EQ(frame[at + 1] | frame[at + 2] << 8, 8 * offset);
      at += 5;
      // A cell takes 10 bytes: 8 of bitmap, then one of screen and one of colour RAM.
      for (int i = 0; i < count; i++, at += 10) {
        std::copy(frame.begin() + at, frame.begin() + at + 8, bitmap.begin() + 8 * (offset + i));
        screen[offset + i] = frame[at + 8];
        colorRam[offset + i] = frame[at + 9];
      }
    }
    // The end mark must be the last byte, so trailing data fails too.
    ASSERT_EQ(at, frame.size() - 1);
  }
};

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory order is unspecified; sorting lets the tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(KoalaAnimation, WritesFirstImageAndOneFilePerFrame) {
  TempDir dir;
  writePng(dir.file("a.png"), koalaPicture());
  // 300 changed cells are more than one chunk holds, so the frame file has to split them.
  writePng(dir.file("b.png"), koalaPicture(3, 45, 300));
  RunResult r = runPixfold({"a.png", "b.png"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("converted \"a.png\" to \"a.prg\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("write \"a.frame0.prg\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("write \"a.frame1.prg\"\n"), std::string::npos) << r.out;

  // The main file is what converting a.png alone gives; each frame turns
  // the picture shown into the next one.
  TempDir single;
  writePng(single.file("a.png"), koalaPicture());
  writePng(single.file("b.png"), koalaPicture(3, 45, 300));
  ASSERT_EQ(runPixfold({"a.png"}, single.path()).status, 0);
  ASSERT_EQ(runPixfold({"b.png"}, single.path()).status, 0);
  const std::vector<uint8_t> a = bytesOf(single.file("a.prg")), b = bytesOf(single.file("b.prg"));
  // 2 + 8000 + 1000 + 1000 + 1 bytes. This stops the test before KoalaScreen would read past the
  // end of a short file.
  ASSERT_EQ(a.size(), 10003u);
  EXPECT_EQ(bytesOf(dir.file("a.prg")), a);

  KoalaScreen shown(a);
  // Order matters: frame 1 expects a on the screen, and frame 0 expects the last picture, here b,
  // which closes the loop.
  shown.apply(bytesOf(dir.file("a.frame1.prg")));
  EXPECT_TRUE(shown == KoalaScreen(b)) << "frame 1 does not turn a into b";
  shown.apply(bytesOf(dir.file("a.frame0.prg")));
  EXPECT_TRUE(shown == KoalaScreen(a)) << "frame 0 does not turn b back into a";
  // The changed cells 45..344 need two chunks: 254 and 46 cells.
  const std::vector<uint8_t> frame1 = bytesOf(dir.file("a.frame1.prg"));
  // Load address, two chunks of a 5-byte header and 10 bytes per cell, and the end mark: 3013
  // bytes.
  EXPECT_EQ(frame1.size(), 2 + 5 + 2540 + 5 + 460 + 1u);
}

TEST(KoalaAnimation, DisplayerGoesIntoTheMainFileOnly) {
  TempDir plain, shown, single;
  for (const TempDir* d : {&plain, &shown, &single}) {
    writePng(d->file("a.png"), koalaPicture());
    writePng(d->file("b.png"), koalaPicture(1, 500, 20));
  }
  ASSERT_EQ(runPixfold({"a.png", "b.png"}, plain.path()).status, 0);
  ASSERT_EQ(runPixfold({"-d", "a.png", "b.png"}, shown.path()).status, 0);
  ASSERT_EQ(runPixfold({"-d", "a.png"}, single.path()).status, 0);
  // With -d the main file must match a single picture converted with -d, while the frame files
  // must match those made without it.
  EXPECT_EQ(bytesOf(shown.file("a.prg")), bytesOf(single.file("a.prg")));
  for (const char* name : {"a.frame0.prg", "a.frame1.prg"})
    EXPECT_EQ(bytesOf(shown.file(name)), bytesOf(plain.file(name))) << name;
}

TEST(KoalaAnimation, IdenticalFramesGiveEmptyFrameFiles) {
  TempDir dir;
  writePng(dir.file("a.png"), koalaPicture());
  writePng(dir.file("b.png"), koalaPicture());
  writePng(dir.file("c.png"), koalaPicture());
  RunResult r = runPixfold({"a.png", "b.png", "c.png"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The explicit length 3 is needed because the expected bytes contain zeros, at which a plain C
  // string would end. They are the load address and the end mark, with no chunk between.
  for (const char* name : {"a.frame0.prg", "a.frame1.prg", "a.frame2.prg"})
    EXPECT_EQ(readFile(dir.file(name)), std::string("\x00\x20\x00", 3)) << name;
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.frame0.prg", "a.frame1.prg", "a.frame2.prg",
                                                           "a.png", "a.prg", "b.png", "c.png"}));
}

TEST(KoalaAnimation, FrameFilesFollowTheOutputOptions) {
  TempDir dir;
  fs::create_directory(dir.file("out"));
  writePng(dir.file("a.png"), koalaPicture());
  writePng(dir.file("b.png"), koalaPicture());
  ASSERT_EQ(runPixfold({"-td", "out", "-o", "anim.bin", "a.png", "b.png"}, dir.path()).status, 0);
  // Frame files take the directory and stem of the output but keep .prg, whatever extension -o
  // gives.
  EXPECT_EQ(filesIn(dir.file("out")), (std::vector<std::string>{"anim.bin", "anim.frame0.prg", "anim.frame1.prg"}));
}

TEST(KoalaAnimation, QuietAndVerboseRouting) {
  TempDir dir;
  writePng(dir.file("a.png"), koalaPicture());
  writePng(dir.file("b.png"), koalaPicture(1, 0, 1));

  RunResult quiet = runPixfold({"-q", "a.png", "b.png"}, dir.path());
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
  // Checked before the later runs, which write the same names into this directory.
  EXPECT_TRUE(fs::exists(dir.file("a.frame1.prg")));

  RunResult verbose = runPixfold({"-v", "a.png", "b.png"}, dir.path());
  ASSERT_EQ(verbose.status, 0) << verbose.err;
  const std::string log = verbose.errWithoutDates();
  for (const char* line : {"processing \"a.png\" frame 0\n", "processing \"b.png\" frame 1\n",
                           "going to write file \"a.frame0.prg\"\n", "going to write file \"a.frame1.prg\"\n",
                           "total number of frames: 2\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "missing in\n" << log;
  }
  EXPECT_EQ(verbose.out.find("going to write"), std::string::npos);

  RunResult plain = runPixfold({"a.png", "b.png"}, dir.path());
  EXPECT_EQ(plain.errWithoutDates().find("frame 0"), std::string::npos) << "frame lines are verbose only";
}

// A directory in the way of a frame file fails the run, and no file of it
// stays (on POSIX it is found before anything is written).
TEST(KoalaAnimation, UncreatableFrameFileStopsTheRunRemovingEarlierFiles) {
  TempDir dir;
  writePng(dir.file("a.png"), koalaPicture());
  writePng(dir.file("b.png"), koalaPicture(2, 0, 1));
  writePng(dir.file("c.png"), koalaPicture(4, 0, 1));
  // Frame 0 comes before the blocked name and frame 2 after it, so the checks below cover both
  // sides.
  fs::create_directory(dir.file("a.frame1.prg"));  // in the way of frame 1
  RunResult r = runPixfold({"a.png", "b.png", "c.png"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errWithoutDates().find(
                "create \"a.frame1.prg\" failed: Is a directory"),
            std::string::npos)
      << r.err;
  // The files of an animation come as one set: none of them stays.
  EXPECT_FALSE(fs::exists(dir.file("a.prg")));
  EXPECT_FALSE(fs::exists(dir.file("a.frame0.prg")));
  EXPECT_FALSE(fs::exists(dir.file("a.frame2.prg")));
  EXPECT_EQ(r.out.find("write \""), std::string::npos) << "no file is reported before all are in place";
}

// 00 20 and the sprites of each picture as converting it alone gives them.
std::vector<uint8_t> spritesConvertedAlone(const std::vector<Picture>& frames) {
  TempDir single;
  std::vector<uint8_t> want = {0x00, 0x20};
  for (size_t i = 0; i < frames.size(); i++) {
    const std::string stem = "f" + std::to_string(i);
    writePng(single.file(stem + ".png"), frames[i]);
    // EXPECT, as ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(runPixfold({stem + ".png"}, single.path()).status, 0);
    const std::vector<uint8_t> file = bytesOf(single.file(stem + ".prg"));
    // Drops the load address of the single file, since the joined data has just one at the front.
    want.insert(want.end(), file.begin() + 2, file.end());
  }
  return want;
}

TEST(SpriteAnimation, ConcatenatesTheSpritesOfEveryFrame) {
  const std::vector<Picture> frames = {spritePicture(2, 3, 0), spritePicture(2, 3, 5), spritePicture(2, 4, 9)};
  const std::vector<uint8_t> want = spritesConvertedAlone(frames);
  // 2 + 3 frames * 2 sprites * 64 bytes. It also shows that the single files hold nothing but
  // sprites.
  ASSERT_EQ(want.size(), 386u);

  for (bool display : {false, true}) {
    SCOPED_TRACE(display ? "with -d" : "without -d");
    TempDir dir;
    writeGif(dir.file("anim.gif"), {gifFrameOf(frames[0]), gifFrameOf(frames[1]), gifFrameOf(frames[2])});
    std::vector<std::string> args = {"anim.gif"};
    if (display) args.insert(args.begin(), "-d");
    RunResult r = runPixfold(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(bytesOf(dir.file("anim.prg")), want) << "no displayer, colours or sizes in a sprite animation";
    const std::string converted = "converted \"anim.gif\" to \"anim.prg\"\n";
    size_t lines = 0;
    // All frames come from one GIF, so the same line is expected once per frame and has to be
    // counted.
    for (size_t at = r.out.find(converted); at != std::string::npos; at = r.out.find(converted, at + 1)) lines++;
    EXPECT_EQ(lines, 3u) << r.out;
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"anim.gif", "anim.prg"}));
  }
}

TEST(SpriteAnimation, SingleColorFramesFromSeveralFiles) {
  const std::vector<Picture> frames = {spritePicture(1, 2, 0), spritePicture(1, 2, 3)};
  TempDir dir;
  writePng(dir.file("a.png"), frames[0]);
  writePng(dir.file("b.png"), frames[1]);
  RunResult r = runPixfold({"a.png", "b.png"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(bytesOf(dir.file("a.prg")), spritesConvertedAlone(frames));
  // One string holds both lines, so they must follow each other in frame order, both naming the
  // output of the first picture.
  EXPECT_NE(r.out.find("converted \"a.png\" to \"a.prg\"\nconverted \"b.png\" to \"a.prg\"\n"), std::string::npos)
      << r.out;
}

TEST(Animation, RefusedFramesLeaveNoFile) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Picture>> frames;
    std::string error;
  } cases[] = {
      {"hires after koala",
       {{"a.png", koalaPicture()}, {"b.png", hiresPicture()}, {"c.png", koalaPicture()}},
       "animation mixes \"koala\" and \"hires\" frames, use -mode to force one"},
      {"sprites after koala",
       {{"a.png", koalaPicture()}, {"b.png", spritePicture(2, 3)}},
       "animation mixes \"koala\" and \"multicolor sprites\" frames, use -mode to force one"},
      {"singlecolor after multicolor sprites",
       {{"a.png", spritePicture(2, 3)}, {"b.png", spritePicture(2, 3, 1)}, {"c.png", spritePicture(2, 2)}},
       "animation mixes \"multicolor sprites\" and \"singlecolor sprites\" frames, use -mode to force one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> args;
    // Arguments follow the list, so the first picture sets the mode named first in the error.
    for (const auto& [name, picture] : c.frames) {
      writePng(dir.file(name), picture);
      args.push_back(name);
    }
    RunResult r = runPixfold(args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errWithoutDates().find("processFiles failed: handleAnimation failed: " + c.error + "\n"),
              std::string::npos)
        << r.err;
    // Only the input pictures may remain, even when frames that matched came before the refused
    // one.
    for (const std::string& name : filesIn(dir.path())) EXPECT_EQ(fs::path(name).extension(), ".png") << name;
  }
}

TEST(Animation, ForcedModeJoinsMixedSpriteFrames) {
  TempDir dir;
  writePng(dir.file("a.png"), spritePicture(2, 3));
  writePng(dir.file("b.png"), spritePicture(2, 2));
  RunResult r = runPixfold({"-m", "mcsprites", "a.png", "b.png"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // Load address plus 2 pictures * 2 sprites * 64 bytes, 258 in all: the two-colour picture,
  // refused in the test above without a forced mode, is now joined.
  EXPECT_EQ(fs::file_size(dir.file("a.prg")), 2 + 2 * 2 * 64u);
}

}  // namespace
