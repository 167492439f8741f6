// -format: the Koala Painter, Art Studio and raw files, read back with
// readers of the standard layouts and compared with the pictures and with
// the prg files of the same pictures.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "standard_files.h"

namespace {

namespace fs = std::filesystem;

// A 384x272 screenshot: the picture inside a border of colour `border`.
Picture screenshot(const Picture& inner, int border) {
  // The 320x200 picture sits at (32, 35), which leaves 32 columns on both sides, 35 rows above and
  // 37 below: 32 + 320 + 32 = 384 and 35 + 200 + 37 = 272. `inner` has to be at least 320x200.
  Picture shot(384, 272, pepto(border));
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++) shot.set(32 + x, 35 + y, inner.at(x, y));
  return shot;
}

// Looks for an exact RGB match and takes no nearest colour, so a pixel that is even slightly off
// the palette gets -1 and not a plausible index.
int peptoIndex(RGB c) {
  for (int i = 0; i < 16; i++)
    if (pepto(i) == c) return i;
  return -1;
}

// Counts the pixels where the decoded file differs from the picture.
int differences(const StandardPicture& decoded, const Picture& picture) {
  int wrong = 0;
  // The size is fixed, so callers pass the inner 320x200 picture, never the 384x272 screenshot
  // made from it.
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++) wrong += decoded.at(x, y) != peptoIndex(picture.at(x, y));
  return wrong;
}

// Half-open range: `to` is not included, so slice(s, 2, 10002) is 10000 bytes. substr cuts a range
// that runs past the end and throws if `from` lies beyond it, which is why the tests assert file
// sizes first.
std::string slice(const std::string& s, size_t from, size_t to) { return s.substr(from, to - from); }

// Lists one level only, subdirectories by name included. Directory iteration has no fixed order,
// so the names are sorted; lists compared with the result have to be in the same order.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Formats, KoalaPainterAndArtStudioFilesShowThePicture) {
  struct Case {
    std::string name;
    Picture picture;  // 320x200
    int border;       // -1: no screenshot
    std::string format, file, mode;
  };
  const std::vector<Case> cases = {
      {"kla", koalaPicture(), -1, "kla", "pic.kla", "koala"},
      {"kla from a screenshot", koalaPicture(), 5, "kla", "pic.kla", "koala"},
      {"art", hiresPicture(), -1, "art", "pic.art", "hires"},
      {"art from a screenshot keeps the border", hiresPicture(), 10, "art", "pic.art", "hires"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // A screenshot has to give the same 320x200 result as the bare picture, so c.picture stays the
    // reference below in both cases.
    writePng(dir.file("pic.png"), c.border < 0 ? c.picture : screenshot(c.picture, c.border));
    // No -m is passed: the mode expected in the message is the one the program picks for the
    // picture by itself.
    RunResult r = runPixfold({"-f", c.format, "pic.png"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("converted \"pic.png\" to \"" + c.file + "\" in \"" + c.mode + "\" format\n"),
              std::string::npos)
        << r.out;
    // Equality also rules out extra files, such as a prg written beside the requested format. The
    // literal is already sorted: both pic.art and pic.kla come before pic.png.
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{c.file, "pic.png"}));
    std::string error;
    const std::string bytes = readFile(dir.file(c.file));
    StandardPicture decoded = c.format == "kla" ? readKoalaPainter(bytes, &error) : readArtStudio(bytes, &error);
    // A decoding error makes the pixel count meaningless, so it stops here. ASSERT returns from
    // the whole test, so later cases do not run either.
    ASSERT_EQ(error, "");
    EXPECT_EQ(differences(decoded, c.picture), 0);
    // Only the Art Studio file has a byte for the border; the kla file ends with the background
    // colour.
    if (c.format == "art" && c.border >= 0) {
      EXPECT_EQ(decoded.border, c.border);
    }
  }
}

TEST(Formats, StandardFilesHoldTheBytesOfThePrg) {
  TempDir dir;
  writePng(dir.file("k.png"), screenshot(koalaPicture(), 5));
  writePng(dir.file("h.png"), screenshot(hiresPicture(), 10));
  // All four runs share one directory, as the outputs differ in name: k.prg, k.kla, h.prg and
  // h.art.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-q", "k.png"}, {"-q", "-f", "kla", "k.png"}, {"-q", "h.png"}, {"-q", "-f", "art", "h.png"}}) {
    ASSERT_EQ(runPixfold(args, dir.path()).status, 0);
  }
  const std::string kprg = readFile(dir.file("k.prg")), kla = readFile(dir.file("k.kla"));
  // 10003 = 2 bytes load address + 8000 bitmap + 1000 screen + 1000 colour RAM + 1 colour byte,
  // which puts the colours at index 10002.
  ASSERT_EQ(kprg.size(), 10003u);
  ASSERT_EQ(kla.size(), 10003u);
  // The length is given because the first byte is zero and would end a plain C string. The address
  // is stored low byte first: 00 60 is $6000.
  EXPECT_EQ(slice(kla, 0, 2), std::string("\x00\x60", 2));
  EXPECT_EQ(slice(kla, 2, 10002), slice(kprg, 2, 10002)) << "bitmap, screen and colour RAM";
  // The prg packs border and background into one byte, the background in the low four bits; the
  // kla file has the background alone, so the border is masked off.
  EXPECT_EQ(kla[10002], kprg[10002] & 0x0f) << "background";
  // The shift binds tighter than &. The mask also drops the sign bits that the shift copies in
  // where char is signed and the border is 8 or more.
  EXPECT_EQ(kprg[10002] >> 4 & 0x0f, 5) << "the prg's border";

  const std::string hprg = readFile(dir.file("h.prg")), art = readFile(dir.file("h.art"));
  // 9003 = 2 + 8000 + 1000 + 1 border byte; the art file is these bytes followed by six zeros.
  ASSERT_EQ(hprg.size(), 9003u);
  ASSERT_EQ(art.size(), 9009u);
  EXPECT_EQ(slice(art, 0, 9003), hprg) << "load address, bitmap, screen and border";
  EXPECT_EQ(slice(art, 9003, 9009), std::string(6, '\0'));
}

// The raw blocks of every mode: the same bytes as the prg has, block by block.
TEST(Formats, RawFilesAreTheBlocksOfThePrg) {
  struct Case {
    std::string mode;
    Picture picture;
    // suffix, offset in the prg (without displayer), size
    std::vector<std::tuple<std::string, size_t, size_t>> blocks;
  };
  Picture charset(320, 200, pepto(0));  // four colours in the whole picture
  // Bars of 1 to 8 rows in colours 1 to 3. Height and colour repeat together after 24 cells, so
  // cell 24 looks like cell 0. Each bar is 2 pixels wide, one multicolour pixel.
  for (int cell = 0; cell < 40; cell++) charset.fillRect(8 * cell, 0, 2, 1 + cell % 8, pepto(cell % 3 + 1));
  // Two sprites of 24x21 side by side, stored in 64 bytes each, hence the 128 below. The first
  // rectangle falls in the left sprite, the other two in the right one, all on even columns.
  Picture sprites(48, 21, pepto(0));
  sprites.fillRect(2, 2, 4, 4, pepto(5));
  sprites.fillRect(30, 6, 2, 8, pepto(7));
  sprites.fillRect(34, 6, 2, 8, pepto(2));
  // The blocks follow each other without gaps from offset 2, behind the load address: 2 + 8000 =
  // 8002, 8002 + 1000 = 9002, and 2 + 2048 = 2050 for the charset.
  const std::vector<Case> cases = {
      {"koala",
       koalaPicture(),
       {{".bitmap.bin", 2, 8000}, {".screen.bin", 8002, 1000}, {".colorram.bin", 9002, 1000}}},
      {"hires", hiresPicture(), {{".bitmap.bin", 2, 8000}, {".screen.bin", 8002, 1000}}},
      {"mccharset", charset, {{".charset.bin", 2, 2048}, {".screen.bin", 2050, 1000}}},
      {"mcsprites", sprites, {{".sprites.bin", 2, 128}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    writePng(dir.file("pic.png"), c.picture);
    ASSERT_EQ(runPixfold({"-q", "-m", c.mode, "pic.png"}, dir.path()).status, 0);
    // A directory of its own keeps pic.png and pic.prg out of the listing compared below.
    fs::create_directory(dir.file("out"));
    RunResult r = runPixfold({"-m", c.mode, "-f", "raw", "-td", "out", "pic.png"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string prg = readFile(dir.file("pic.prg"));
    // Each mode also writes a colours file. Only its name is checked here;
    // RawColorsInRegisterOrder checks the bytes for koala and hires.
    std::vector<std::string> expected = {"pic.colors.bin"};
    for (const auto& [suffix, offset, size] : c.blocks) {
      expected.push_back("pic" + suffix);
      EXPECT_EQ(readFile(dir.file("out/pic" + suffix)), prg.substr(offset, size)) << suffix;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(dir.file("out")), expected);
    std::string files;
    // The message names the files in block order with the colours last, unlike the sorted
    // directory listing, so the text is built from c.blocks and not from `expected`.
    for (const auto& [suffix, offset, size] : c.blocks) files += "\"out/pic" + suffix + "\", ";
    EXPECT_NE(r.out.find("converted \"pic.png\" to " + files + "\"out/pic.colors.bin\" in"), std::string::npos)
        << r.out;
  }
}

// The colour registers: from the prg where it holds them, in ascending
// register order.
TEST(Formats, RawColorsInRegisterOrder) {
  TempDir dir;
  writePng(dir.file("k.png"), screenshot(koalaPicture(), 5));
  writePng(dir.file("h.png"), screenshot(hiresPicture(), 10));
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-q", "k.png"}, {"-q", "-f", "raw", "k.png"}, {"-q", "h.png"}, {"-q", "-f", "raw", "h.png"}}) {
    ASSERT_EQ(runPixfold(args, dir.path()).status, 0);
  }
  const std::string kprg = readFile(dir.file("k.prg"));
  // Unsigned, so that the shift below brings in zeros: 0x5b would give 5 and 11.
  const uint8_t packed = static_cast<uint8_t>(kprg[10002]);
  // Border first, then background, one byte each. The braces build the string from two characters,
  // so a zero colour is kept and does not end it.
  EXPECT_EQ(readFile(dir.file("k.colors.bin")), std::string({static_cast<char>(packed >> 4), static_cast<char>(packed & 15)}));
  // Hires has a single entry, the border: 10 from the screenshot is 0x0a.
  EXPECT_EQ(readFile(dir.file("h.colors.bin")), std::string(1, '\x0a'));
}

TEST(Formats, OutputNamesAndRefusals) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> files;  // besides the inputs
    std::string err;                 // part of standard error
  };
  // Status 2 is a command line that is wrong in itself and is answered with the usage text; status
  // 1 is a valid one whose pictures cannot be written as asked. Both leave no output file.
  const std::vector<Case> cases = {
      {"prg is the default", {"-f", "prg", "k.png"}, 0, {"k.prg"}, ""},
      {"-o is taken as given", {"-f", "kla", "-o", "title.bin", "k.png"}, 0, {"title.bin"}, ""},
      {"raw -o names the stem", {"-f", "raw", "-o", "title", "h.png"}, 0,
       {"title.bitmap.bin", "title.colors.bin", "title.screen.bin"}, ""},
      {"kla cannot hold hires", {"-f", "kla", "h.png"}, 1, {},
       "processFiles failed: format kla cannot hold a \"hires\" picture; hires can be written as prg, art or raw\n"},
      {"art cannot hold koala", {"-f", "art", "k.png"}, 1, {},
       "processFiles failed: format art cannot hold a \"koala\" picture; koala can be written as prg, kla or raw\n"},
      {"asm is NAME.s", {"-f", "asm", "k.png"}, 0, {"k.s"}, ""},
      {"acme is NAME.a", {"-f", "acme", "h.png"}, 0, {"h.a"}, ""},
      {"c with -o", {"-f", "c", "-o", "title.inc", "k.png"}, 0, {"title.inc"}, ""},
      {"an animation as source is one file", {"-f", "asm", "k.png", "k2.png"}, 0, {"k.s"}, ""},
      {"-d with c", {"-d", "-f", "c", "k.png"}, 2, {},
       "-display puts a program in front of a prg file; it does not apply to -format c\nUsage of"},
      {"an animation is prg only", {"-f", "kla", "k.png", "k2.png"}, 1, {},
       "processFiles failed: format kla holds one picture; an animation is written as prg\n"},
      {"unknown format", {"-f", "gif", "k.png"}, 2, {},
       "invalid value \"gif\" for flag -format: want prg, kla, art, raw, asm, acme or c\nUsage of"},
      {"-d with kla", {"-d", "-f", "kla", "k.png"}, 2, {},
       "-display puts a program in front of a prg file; it does not apply to -format kla\nUsage of"},
      {"-d with prg", {"-q", "-d", "-f", "prg", "k.png"}, 0, {"k.prg"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case, so that a k.prg or k.s from an earlier one cannot pass for
    // this one's output.
    TempDir dir;
    writePng(dir.file("k.png"), koalaPicture());
    writePng(dir.file("k2.png"), koalaPicture());
    writePng(dir.file("h.png"), hiresPicture());
    RunResult r = runPixfold(c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    // Inputs and outputs are merged into one sorted list, so a missing output, a stray file and a
    // lost input all fail the same comparison.
    std::vector<std::string> expected = c.files;
    for (const char* input : {"h.png", "k.png", "k2.png"}) expected.push_back(input);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(dir.path()), expected);
    EXPECT_NE(r.errWithoutDates().find(c.err), std::string::npos) << r.err;
    if (c.status == 2) {
      EXPECT_EQ(r.out, "") << "a malformed command line prints nothing on standard output";
    }
  }
}

}  // namespace
