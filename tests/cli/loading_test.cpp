// Loading through the command line: every unreadable input ends the run
// with status 1 and one clear logger line, never with a crash.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "text_format.h"

namespace {

// Newlines at the end are cut first, so that "a\nb\n" gives "b" and not an empty string. Text
// without another newline comes back whole, and empty text stays empty.
std::string lastLine(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
  size_t start = trimmed.find_last_of('\n');
  return start == std::string::npos ? trimmed : trimmed.substr(start + 1);
}

// Compares only the last line of standard error, with the dates taken out, so warnings before it
// do not matter. The message is what follows the two fixed wrappings and must match to the last
// character. A successful run prints an elapsed line, so none may appear here.
void expectLoadFailure(const RunResult& r, const std::string& message) {
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(lastLine(r.errWithoutDates()), "processFiles failed: newSourceImages failed: " + message);
  EXPECT_EQ(r.out.find("elapsed"), std::string::npos) << r.out;
}

}  // namespace

TEST(Loading, DamagedInputsOfEveryFormatFailCleanly) {
  TempDir dir;
  writePng(dir.file("good.png"), Picture(320, 200, pepto(6)));
  writeJpeg(dir.file("good.jpg"), Picture(320, 200, pepto(6)));
  const std::string png = readFile(dir.file("good.png")), jpeg = readFile(dir.file("good.jpg"));
  // Half of this GIF is used under two names below: as cut.gif it is read frame by frame and the
  // error counts the frame, as gif-cut.png it is decoded as one picture and the error has the
  // wrapping of a single image.
  const std::string gif = gifBytes({gifFrameOf(Picture(320, 200, pepto(6)))});
  std::string hugePng = png;
  // 1u << 30 is 1073741824, the number the huge.png message repeats. The picture has to be refused
  // for its claimed size, not for running out of pixel data.
  setPngSize(hugePng, 1u << 30, 1u << 30);

  struct Case {
    std::string file, bytes;
    std::string message;  // %q is the file name
  } cases[] = {
      {"cut.png", png.substr(0, png.size() / 2), "newSourceImage %q failed: decode %q failed: unexpected end of PNG data"},
      {"cut.jpg", jpeg.substr(0, jpeg.size() / 2), "newSourceImage %q failed: decode %q failed: Premature end of JPEG file"},
      {"cut.gif", gif.substr(0, gif.size() / 2), "decode all frames of %q failed: frame 1: unexpected end of GIF data"},
      {"gif-cut.png", gif.substr(0, gif.size() / 2),
       "newSourceImage %q failed: decode %q failed: unexpected end of GIF data"},
      {"empty.png", "", "newSourceImage %q failed: decode %q failed: empty file"},
      {"notes.png", "just some text\n", "newSourceImage %q failed: decode %q failed: unknown image format"},
      {"huge.png", hugePng,
       "newSourceImage %q failed: img.checkBounds failed %q: image is not 320x200, 384x272 or x*24 x y*21 pixels, "
       "but 1073741824 x 1073741824 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    writeFile(dir.file(c.file), c.bytes);
    RunResult r = runPixfold({c.file}, dir.path());
    // Every wrapping names the file; the one- and two-name messages alike.
    expectLoadFailure(r, sformat(c.message, c.file, c.file));
  }
}

TEST(Loading, UnopenableInputs) {
  TempDir dir;
  // A directory with a picture's name: it exists, so the expected reason differs from that of
  // gone.png.
  std::filesystem::create_directory(dir.file("shots.png"));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"shots.png"}, "newSourceImage \"shots.png\" failed: open \"shots.png\" failed: Is a directory"},
      {{"gone.png"}, "newSourceImage \"gone.png\" failed: open \"gone.png\" failed: No such file or directory"},
      {{"gone.gif"}, "open \"gone.gif\" failed: No such file or directory"},
      // The bitpair text is applied before a single picture is opened.
      {{"-bpc", "0,99", "gone.png"},
       "newSourceImage \"gone.png\" failed: setPreferredBitpairColors failed: parseBitPairColors \"0,99\" failed: "
       "incorrect color 99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    expectLoadFailure(runPixfold(c.args, dir.path()), c.message);
  }
}

TEST(Loading, VerboseNamesCropOffsetsAndFrames) {
  TempDir dir;
  // A screen with its border: the 320x200 picture at 32,35 leaves 32 pixels on the right but 37
  // below. A crop that assumed a centred picture would report 36 for the second offset.
  Picture shot(384, 272, pepto(14));
  shot.fillRect(32, 35, 320, 200, pepto(6));
  writePng(dir.file("shot.png"), shot);
  writeGif(dir.file("anim.gif"), {gifFrameOf(Picture(320, 200, pepto(6))), gifFrameOf(Picture(320, 200, pepto(1)))});

  RunResult r = runPixfold({"-v", "shot.png"}, dir.path());
  EXPECT_NE(r.errWithoutDates().find("img.xOffset, yOffset = 32, 35\n"), std::string::npos) << r.err;
  r = runPixfold({"-v", "anim.gif"}, dir.path());
  EXPECT_NE(r.errWithoutDates().find("file \"anim.gif\" has 2 frames\n"), std::string::npos) << r.err;
  r = runPixfold({"shot.png"}, dir.path());
  EXPECT_EQ(r.errWithoutDates().find("img.xOffset"), std::string::npos) << r.err;
}

// A GIF cut inside the extension blocks before a frame names the frame
// they belong to, whether the GIF is read frame by frame or as one picture.
TEST(Loading, GifCutInAnExtensionNamesTheFrame) {
  Picture a(24, 21, pepto(0)), b(24, 21, pepto(0));
  b.fillRect(0, 0, 8, 21, pepto(1));
  std::vector<GifFrame> frames = {gifFrameOf(a), gifFrameOf(b)};
  for (GifFrame& f : frames) f.delay = 10;  // a control block before each frame
  const std::string gif = gifBytes(frames);
  std::vector<size_t> controls;
  // 0x21 0xf9 opens a graphic control extension in a GIF. The pair could also turn up inside
  // compressed pixels, which is why the count is checked before the positions are used as cuts.
  for (size_t at = gif.find("\x21\xf9"); at != std::string::npos; at = gif.find("\x21\xf9", at + 1)) controls.push_back(at);
  ASSERT_EQ(controls.size(), 2u);
  struct Case {
    const char* name;
    size_t cut;
    const char* message;
  };
  // A cut at +3 keeps the two marker bytes and the block's length byte but loses its contents. The
  // first block stands before frame 1, the second between the frames, so its error says "after
  // frame 1".
  const Case cases[] = {
      {"x.gif", controls[0] + 3, "decode all frames of \"x.gif\" failed: before frame 1: unexpected end of GIF data"},
      {"x.gif", controls[1] + 3, "decode all frames of \"x.gif\" failed: after frame 1: unexpected end of GIF data"},
      {"gif.png", controls[0] + 3,
       "newSourceImage \"gif.png\" failed: decode \"gif.png\" failed: before frame 1: unexpected end of GIF data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    TempDir dir;
    writeFile(dir.file(c.name), gif.substr(0, c.cut));
    expectLoadFailure(runPixfold({c.name}, dir.path()), c.message);
  }
}
