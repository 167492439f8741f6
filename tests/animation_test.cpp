/*
 * Checks how a series of koala pictures becomes frames of changed cells, how those frames are
 * named and written, and what a failed run leaves in place. Expected frames are built from
 * hand-written chunk headers plus cell bytes read from the pictures, so the encoder is not checked
 * against itself. A small player also applies the frames in turn and must arrive at each picture.
 * Frame j turns picture j-1 into picture j, and frame 0 turns the last picture back into the
 * first, which closes the loop. Disk errors come from a fake file system that fails a chosen
 * create or write.
 */
#include "animation.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console_capture.h"
#include "fake_file_system.h"
#include "files.h"
#include "fixtures.h"
#include "text_format.h"
#include "legal_pictures.h"
#include "run.h"
#include "test_options.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A koala picture whose cells all differ from each other, so a cell copied
// to the wrong place shows.
Koala distinctCells() {
  Koala k;
  for (int cell = 0; cell < 1000; cell++) {
    // The cast keeps the low byte: cell 40, row 1 gives 280 + 31 = 311, stored as 55.
    for (int row = 0; row < 8; row++) k.Bitmap[8 * cell + row] = static_cast<uint8_t>(cell * 7 + row * 31);
    k.ScreenColor[cell] = static_cast<uint8_t>(cell * 13);
    // The remainder keeps colour RAM values within 0 to 15.
    k.D800Color[cell] = static_cast<uint8_t>(cell % 16);
  }
  // MultiColorCharReadsOneCell expects this 6, so change both together.
  k.BackgroundColor = 6;
  k.BorderColor = 14;
  return k;
}

// Flipping all bits makes each of the eight bytes differ from its old value, whatever that was. A
// second call on the same cell would restore it, so a test must change a cell once only.
void changeBitmap(Koala& k, int cell) {
  for (int row = 0; row < 8; row++) k.Bitmap[8 * cell + row] ^= 0xff;
}

// The ten bytes a frame holds for one cell, read from the record itself.
Bytes cellBytes(const Koala& k, int cell) {
  // The order matters: eight bitmap bytes, then screen colour, then colour RAM, as applyFrame
  // reads them back. Background and border are left out because a frame does not carry them.
  Bytes b(k.Bitmap.begin() + 8 * cell, k.Bitmap.begin() + 8 * cell + 8);
  b.push_back(k.ScreenColor[cell]);
  b.push_back(k.D800Color[cell]);
  return b;
}

// One expected chunk: its header as the format spells it, and the cells it
// carries, taken from image `image`.
struct ExpectedRun {
  // Five bytes: the cell count, the bitmap offset and the first cell, both low byte first. Cell
  // 100 has bitmap offset 800 = 0x320, so a lone chunk there is 01 20 03 64 00.
  Bytes header;
  // The header is written out by hand and not derived from these numbers, so both have to be kept
  // in step when a case is edited.
  int image, first, count;
};

// Joins the runs in the order given and closes with the zero byte that ends a frame. With no runs
// the result is that one byte, which is what a frame without changes looks like.
Bytes encode(const std::vector<Koala>& images, const std::vector<ExpectedRun>& runs) {
  Bytes out;
  for (const ExpectedRun& r : runs) {
    out.insert(out.end(), r.header.begin(), r.header.end());
    for (int c = r.first; c < r.first + r.count; c++) {
      Bytes cell = cellBytes(images[r.image], c);
      out.insert(out.end(), cell.begin(), cell.end());
    }
  }
  out.push_back(0x00);
  return out;
}

// Shared by all the suites here; the aliases only give groups of tests their own suite name.
// GoogleTest builds a new object for each test, so options changed in one test do not reach the
// next.
class AnimationTest : public ::testing::Test {
 protected:
  TestOptions options;
  std::unique_ptr<FileSystem> real = newRealFileSystem();
};

using FrameDifference = AnimationTest;

// Each case gives the runs of every frame in frame order. With two pictures both frames name the
// same cells, but frame 0 takes the contents from picture 0 and frame 1 from picture 1. If only
// picture 2 of three differs, frame 1 is empty, since pictures 0 and 1 are equal.
TEST_F(FrameDifference, EncodesChangedCellsAsChunks) {
  struct Case {
    const char* name;
    int images;
    // Gets pictures that are still identical, so the edit is the only source of differences.
    std::function<void(std::vector<Koala>&)> edit;
    std::vector<std::vector<ExpectedRun>> frames;
  } cases[] = {
      {"cell 0 only", 2, [](auto& v) { changeBitmap(v[1], 0); },
       {{{{0x01, 0x00, 0x00, 0x00, 0x00}, 0, 0, 1}}, {{{0x01, 0x00, 0x00, 0x00, 0x00}, 1, 0, 1}}}},
      {"cells 5 6 7 and 100", 2,
       [](auto& v) {
         // Cells 5 to 7 are neighbours and share one chunk at bitmap offset 8 * 5 = 40 = 0x28;
         // cell 100 is apart from them and needs its own.
         for (int c : {5, 6, 7, 100}) changeBitmap(v[1], c);
       },
       {{{{0x03, 0x28, 0x00, 0x05, 0x00}, 0, 5, 3}, {{0x01, 0x20, 0x03, 0x64, 0x00}, 0, 100, 1}},
        {{{0x03, 0x28, 0x00, 0x05, 0x00}, 1, 5, 3}, {{0x01, 0x20, 0x03, 0x64, 0x00}, 1, 100, 1}}}},
      {"cell 999", 2, [](auto& v) { changeBitmap(v[1], 999); },
       {{{{0x01, 0x38, 0x1f, 0xe7, 0x03}, 0, 999, 1}}, {{{0x01, 0x38, 0x1f, 0xe7, 0x03}, 1, 999, 1}}}},
      {"identical images", 3, [](auto&) {}, {{}, {}, {}}},
      {"only image 2 differs in cell 10", 3, [](auto& v) { changeBitmap(v[2], 10); },
       {{{{0x01, 0x50, 0x00, 0x0a, 0x00}, 0, 10, 1}}, {}, {{{0x01, 0x50, 0x00, 0x0a, 0x00}, 2, 10, 1}}}},
      {"run across the row end 39 to 40", 2,
       [](auto& v) {
         // Cells count straight through the screen, so 39 and 40 are neighbours although they lie
         // on different rows. One chunk of two starts at 312 = 0x138.
         changeBitmap(v[1], 39);
         changeBitmap(v[1], 40);
       },
       {{{{0x02, 0x38, 0x01, 0x27, 0x00}, 0, 39, 2}}, {{{0x02, 0x38, 0x01, 0x27, 0x00}, 1, 39, 2}}}},
      {"screen colour alone changes", 2, [](auto& v) { v[1].ScreenColor[3] ^= 0x10; },
       {{{{0x01, 0x18, 0x00, 0x03, 0x00}, 0, 3, 1}}, {{{0x01, 0x18, 0x00, 0x03, 0x00}, 1, 3, 1}}}},
      {"colour RAM alone changes", 2, [](auto& v) { v[1].D800Color[3] ^= 0x01; },
       {{{{0x01, 0x18, 0x00, 0x03, 0x00}, 0, 3, 1}}, {{{0x01, 0x18, 0x00, 0x03, 0x00}, 1, 3, 1}}}},
      // A new background changes all 1000 cells: cut after every 254.
      {"background colour change", 2, [](auto& v) { v[1].BackgroundColor = 0; },
       {{{{0xfe, 0x00, 0x00, 0x00, 0x00}, 0, 0, 254},
         {{0xfe, 0xf0, 0x07, 0xfe, 0x00}, 0, 254, 254},
         {{0xfe, 0xe0, 0x0f, 0xfc, 0x01}, 0, 508, 254},
         {{0xee, 0xd0, 0x17, 0xfa, 0x02}, 0, 762, 238}},
        {{{0xfe, 0x00, 0x00, 0x00, 0x00}, 1, 0, 254},
         {{0xfe, 0xf0, 0x07, 0xfe, 0x00}, 1, 254, 254},
         {{0xfe, 0xe0, 0x0f, 0xfc, 0x01}, 1, 508, 254},
         {{0xee, 0xd0, 0x17, 0xfa, 0x02}, 1, 762, 238}}}},
      // The border colour is not part of a frame.
      {"border colour change", 2, [](auto& v) { v[1].BorderColor = 0; }, {{}, {}}},
  };
  // In the background case 1000 cells split into 254 + 254 + 254 + 238. The second chunk starts at
  // cell 254 = 0xfe with bitmap offset 2032 = 0x7f0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Koala> images(c.images, distinctCells());
    c.edit(images);
    std::vector<Bytes> frames;
    ASSERT_TRUE(processKoalaAnimation(images, &frames).ok());
    // Must stop the test on a mismatch, because the loop below indexes c.frames by the number of
    // frames returned.
    ASSERT_EQ(frames.size(), c.frames.size());
    for (size_t j = 0; j < frames.size(); j++) EXPECT_EQ(frames[j], encode(images, c.frames[j])) << "frame " << j;
  }
}

TEST_F(FrameDifference, SplitsLongRunsAt254Cells) {
  // Run lengths around the limit, each followed by a gap and a lone cell.
  for (int length : {253, 254, 255, 508, 509}) {
    SCOPED_TRACE(length);
    std::vector<MultiColorChar> changes;
    Koala k = distinctCells();
    // Cell number length is left out on purpose: the gap keeps the lone cell at length + 1 from
    // joining the run.
    for (int c = 0; c < length; c++) changes.push_back(MultiColorChar(k, c));
    changes.push_back(MultiColorChar(k, length + 1));
    Bytes frame = exportKoalaAnims({changes}).front();

    std::vector<int> counts, firsts;
    size_t at = 0;
    // Walks from header to header. at() throws past the end, so a frame without its end byte fails
    // the test instead of reading beyond the buffer.
    while (frame.at(at) != 0) {
      counts.push_back(frame[at]);
      firsts.push_back(frame[at + 3] | frame[at + 4] << 8);
      // A chunk takes five header bytes and ten per cell, so one of 254 cells is 2545 bytes long.
      at += 5 + 10 * frame[at];
    }
    // The zero that stopped the walk has to be the last byte of the frame.
    EXPECT_EQ(at, frame.size() - 1);
    std::vector<int> wantCounts, wantFirsts;
    // For length 255 this wants counts 254 and 1 at cells 0 and 254, then the lone cell at 256.
    // For 508 it wants two full chunks and no empty third one.
    for (int first = 0; first < length; first += maxChunkCells) {
      wantFirsts.push_back(first);
      wantCounts.push_back(std::min(maxChunkCells, length - first));
    }
    wantFirsts.push_back(length + 1);
    wantCounts.push_back(1);
    EXPECT_EQ(counts, wantCounts);
    EXPECT_EQ(firsts, wantFirsts);
  }
}

// Applies a frame to a picture as a C64 player would.
void applyFrame(const Bytes& frame, Koala& k) {
  // The assertions below leave only this function when they fail; the calling test goes on and
  // compares the picture as far as it was filled.
  size_t at = 0;
  while (frame.at(at) != 0) {
    const int count = frame[at];
    // A chunk holds at most 254 cells, so this count must not turn up.
    ASSERT_NE(count, 0xff);
    const int bitmap = frame[at + 1] | frame[at + 2] << 8;
    const int screen = frame[at + 3] | frame[at + 4] << 8;
    // The header states the position twice, as bitmap offset and as cell number, and the two must
    // agree.
    ASSERT_EQ(bitmap, 8 * screen);
    at += 5;
    for (int i = 0; i < count; i++, at += 10) {
      std::copy(frame.begin() + at, frame.begin() + at + 8, k.Bitmap.begin() + bitmap + 8 * i);
      k.ScreenColor[screen + i] = frame[at + 8];
      k.D800Color[screen + i] = frame[at + 9];
    }
  }
  ASSERT_EQ(at, frame.size() - 1) << "bytes after the end of frame";
}

// One picture is carried through all the frames and never reset, so a cell that a frame forgets
// stays wrong and shows in the comparison.
TEST_F(FrameDifference, PlayingFramesOneToNThenZeroLoopsOverTheImages) {
  std::vector<Koala> images(4, distinctCells());
  // Frame 1 has to carry 600 cells in a row, more than two full chunks: 254 + 254 + 92.
  for (int c = 100; c < 700; c++) changeBitmap(images[1], c);  // long run
  // Every third cell, so changes with gaps between them are covered too.
  for (int c = 0; c < 1000; c += 3) images[2].ScreenColor[c] ^= 0x11;
  // Together with cell 0 below this touches both ends of the picture.
  images[3].D800Color[999] ^= 0x01;
  changeBitmap(images[3], 0);
  std::vector<Bytes> frames;
  ASSERT_TRUE(processKoalaAnimation(images, &frames).ok());
  ASSERT_EQ(frames.size(), 4u);

  Koala shown = images[0];
  // Frame 0 comes last, as it leads from picture 3 back to picture 0.
  for (size_t j : {1, 2, 3, 0}) {
    SCOPED_TRACE(j);
    applyFrame(frames[j], shown);
    EXPECT_EQ(shown.Bitmap, images[j].Bitmap);
    EXPECT_EQ(shown.ScreenColor, images[j].ScreenColor);
    EXPECT_EQ(shown.D800Color, images[j].D800Color);
  }
}

TEST_F(FrameDifference, NeedsTwoImages) {
  for (size_t n : {0, 1}) {
    std::vector<Bytes> frames;
    Status s = processKoalaAnimation(std::vector<Koala>(n, distinctCells()), &frames);
    EXPECT_EQ(s.message(), sformat("insufficient number of images %d < 2", n));
  }
}

TEST_F(FrameDifference, EmptyChangeListIsTheEndByteAlone) {
  // An empty list still yields a frame, so the number of frames stays equal to the number of
  // lists.
  EXPECT_EQ(exportKoalaAnims({{}, {}}), (std::vector<Bytes>{{0x00}, {0x00}}));
}

TEST_F(FrameDifference, MultiColorCharReadsOneCell) {
  Koala k = distinctCells();
  MultiColorChar c(k, 41);
  EXPECT_EQ(c.CharIndex, 41);
  // Cell 41 starts at byte 8 * 41 = 328.
  EXPECT_TRUE(std::equal(c.Bitmap.begin(), c.Bitmap.end(), k.Bitmap.begin() + 328));
  EXPECT_EQ(c.ScreenColor, k.ScreenColor[41]);
  EXPECT_EQ(c.D800Color, k.D800Color[41]);
  // The background is kept with the cell although no frame stores it: a change of it alone makes
  // all 1000 cells count as changed.
  EXPECT_EQ(c.BackgroundColor, 6);
}

TEST_F(FrameDifference, ChunkString) {
  chunk c;
  c.CharIndex = 41;
  c.CharCount = 3;
  c.BitmapLo = 0x48;
  c.BitmapHi = 0x01;
  c.CharLo = 0x29;
  c.CharHi = 0x00;
  // The index is printed in decimal and the offsets in hexadecimal without leading zeros: 0x01 and
  // 0x48 give $148 = 328 = 8 * 41.
  EXPECT_EQ(c.String(), "chunk charindex: 41 charcount 3 bitmap: $148 char: $29");
  c.CharIndex = 999;
  c.CharCount = 1;
  c.BitmapLo = 0x38;
  c.BitmapHi = 0x1f;
  c.CharLo = 0xe7;
  c.CharHi = 0x03;
  EXPECT_EQ(c.String(), "chunk charindex: 999 charcount 1 bitmap: $1f38 char: $3e7");
}

TEST_F(FrameDifference, LogsFramesAndChunksOnlyWhenVerbose) {
  std::vector<Koala> images(2, distinctCells());
  for (int c : {5, 6, 7, 100}) changeBitmap(images[1], c);
  for (bool verbose : {false, true}) {
    options.verbose = verbose;
    ConsoleCapture console;
    std::vector<Bytes> frames;
    ASSERT_TRUE(processKoalaAnimation(images, &frames, console.console(options.quiet, options.verbose)).ok());
    // Four changed cells form two chunks, and the last one is logged with the curChunk prefix.
    // Both frames log the same text, since it holds positions and counts but no cell contents.
    const std::string frameLog =
        "frame length in changed chars: 4\n"
        "chunk charindex: 5 charcount 3 bitmap: $28 char: $5\n"
        "curChunk: chunk charindex: 100 charcount 1 bitmap: $320 char: $64\n";
    EXPECT_EQ(console.errWithoutDates(), verbose ? "total number of frames: 2\n" + frameLog + frameLog : "");
    EXPECT_EQ(console.out(), "");
  }
}

using FrameFile = AnimationTest;

// The frame number goes before the extension, and the source's own directory is dropped. A dot in
// the target directory, as in v1.2, must not be taken for the start of an extension.
TEST_F(FrameFile, NameFollowsTheOutputName) {
  struct Case {
    std::string out, targetDir, source;
    int64_t frame;
    std::string want;
  } cases[] = {
      {"", "", "anim.gif", 0, "anim.frame0.prg"},
      {"", "", "pics/anim.gif", 12, "anim.frame12.prg"},
      {"out.prg", "", "anim.gif", 0, "out.frame0.prg"},
      {"", "out", "anim.gif", 1, "out/anim.frame1.prg"},
      {"noext", "", "anim.gif", 0, "noext.frame0.prg"},
      {"", "v1.2", "anim.gif", 0, "v1.2/anim.frame0.prg"},
  };
  for (const Case& c : cases) {
    options.out = c.out;
    options.targetDir = c.targetDir;
    EXPECT_EQ(frameFilename(c.frame, c.source, options.naming()), c.want) << c.out << " " << c.targetDir << " " << c.source;
  }
}

TEST_F(FrameFile, WritesLoadAddressAndFrameBytes) {
  TempDir dir;
  const std::string name = dir.file("a.frame0.prg");
  writeFile(name, std::string(100, 'x'));  // a longer old file is replaced
  for (bool quiet : {false, true}) {
    options.quiet = quiet;
    options.verbose = !quiet;
    ConsoleCapture console;
    ASSERT_TRUE(
        writePrgFile(*real, name, {0x01, 0x00, 0x00, 0x00, 0x00, 0xaa}, console.console(options.quiet, options.verbose))
            .ok());
    // The first two bytes are the load address 0x2000, low byte first. The explicit length 8 is
    // needed because the text starts with a zero byte, where a plain C string would end.
    EXPECT_EQ(readFile(name), std::string("\x00\x20\x01\x00\x00\x00\x00\xaa", 8));
    EXPECT_EQ(console.out(), "");
    EXPECT_EQ(console.errWithoutDates(), quiet ? "" : sformat("going to write file %q\n", name));
  }
}

TEST_F(FrameFile, ReportsFailuresWithTheName) {
  ConsoleCapture console;
  Status s = writePrgFile(*real, "missing/dir/a.frame0.prg", {0x00}, console.console());
  EXPECT_EQ(s.message(), "create \"missing/dir/a.frame0.prg\" failed: No such file or directory");

  FakeFileSystem fs;
  // Counts from one: the first write fails. Zero, as in the table further down, means that none
  // does.
  fs.failingWrite = 1;
  s = writePrgFile(fs, "a.frame0.prg", {0x00}, console.console());
  EXPECT_EQ(s.message(), "writeData \"a.frame0.prg\" failed: No space left on device");
  EXPECT_TRUE(fs.outputs.empty()) << "a half-written frame file must not be put in place";
  EXPECT_EQ(console.out(), "") << "no \"write\" line for a file that was not written";
}

TEST_F(AnimationTest, RefusesAnEmptyList) {
  FakeFileSystem fs;
  FrameSource none({}, LoadSettings{.files = fs});
  // Starts as true so that the check below proves the call cleared it.
  bool loadFailed = true;
  EXPECT_EQ(handleAnimation(none, AnimationSettings{.files = fs}, &loadFailed).message(), "no sourceImage given");
  EXPECT_FALSE(loadFailed);
}

// The lost map of an animation and the clash map of a refused frame are
// written whole or not at all; a lost map that fails takes back the files
// of the animation already put in place.
TEST_F(AnimationTest, LostAndClashMapsAreWrittenWholeOrNotAtAll) {
  const Palette& pepto = paletteNamed("pepto");
  Grid lossy = bitmapGrid(93, true, 0);
  lossy.at(11, 10) = lossy.at(10, 10) == 0 ? 1 : 0;  // the right pixel of a pair, unlike the left
  Grid refused = bitmapGrid(94, true, 0);
  for (int c = 0; c < 8; c++) refused.at(c, 0) = static_cast<uint8_t>(c);  // 8 colours in cell 0
  // The pictures are made in a real directory and then copied into the fake file system under bare
  // names, so the run itself reads and writes in memory.
  TempDir dir;
  writePng(dir.file("a.png"), draw(bitmapGrid(95, true, 0), pepto));
  writePng(dir.file("lossy.png"), draw(lossy, pepto));
  writePng(dir.file("refused.png"), draw(refused, pepto));
  struct Case {
    const char* what;
    std::string second;  // after a.png
    bool strict;
    int failingCreate, failingWrite;
    std::string error;                 // the end of it
    // Listed in the order in which fs.outputs is walked, since the two lists are compared element
    // by element.
    std::vector<std::string> outputs;  // what is in place after the run
  } cases[] = {
      {"lost map", "lossy.png", false, 0, 0, "",
       {"a.frame0.prg", "a.frame1.prg", "a.lost.png", "a.preview.gif", "a.prg"}},
      {"lost map cannot be created", "lossy.png", false, 5, 0, "create \"a.lost.png\" failed: No space left on device",
       {}},
      {"lost map with -strict", "lossy.png", true, 0, 0, "-strict: \"a.prg\" will not show as drawn, nothing written",
       {"a.lost.png"}},
      {"lost map with -strict cannot be written", "lossy.png", true, 0, 1,
       "writing preview \"a.lost.png\" failed: No space left on device", {}},
      {"clash map", "refused.png", false, 0, 0, "unable to convert \"refused.png\"", {"a.clashes.png"}},
      {"clash map cannot be written", "refused.png", false, 0, 1,
       "unable to convert \"refused.png\"; no clash map: writing preview \"a.clashes.png\" failed: No space left on "
       "device",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFileSystem fs;
    fs.files["a.png"] = readFile(dir.file("a.png"));
    fs.files[c.second] = readFile(dir.file(c.second));
    fs.failingCreate = c.failingCreate;
    fs.failingWrite = c.failingWrite;
    ConsoleCapture capture;
    RunSettings settings = TestOptions{}.run(capture.console(/*quiet=*/true), fs);
    settings.preview = true;
    settings.strict = c.strict;
    // The first file names all the outputs, so even the maps of the second picture are called
    // a.lost.png and a.clashes.png.
    const std::string error = processFiles({"a.png", c.second}, settings).message();
    // Compares only the end of the message. The min keeps the start position from wrapping below
    // zero when the message is shorter than the expected text.
    EXPECT_EQ(error.substr(error.size() - std::min(error.size(), c.error.size())), c.error) << error;
    std::vector<std::string> outputs;
    for (const auto& [name, bytes] : fs.outputs) outputs.push_back(name);
    EXPECT_EQ(outputs, c.outputs);
    // No output may stay open, after a failure as well as after success.
    EXPECT_EQ(fs.openOutputs, 0);
    for (const auto& [name, bytes] : fs.outputs)
      if (name.ends_with(".png")) {
        // The eight signature bytes that start every PNG file.
        EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
      }
  }
}

}  // namespace
