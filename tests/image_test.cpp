// Loading source images: accepted sizes and the crop, the GIF path chosen
// by name, error texts and their order, and the verbose lines.

#include "image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console_capture.h"
#include "decode.h"
#include "fixtures.h"
#include "frame_source.h"
#include "source_image.h"
#include "test_options.h"
#include "text_format.h"

namespace {

// Takes the whole picture's width and height, in that order; the tests append the filled text to
// the prefix that names the file.
const char* const sizeError = "image is not 320x200, 384x272 or x*24 x y*21 pixels, but %d x %d pixels";

// Loads real files from a temporary directory through newSourceImages and captures what is
// printed. A test sets options and writes its files first, then calls load or loadError, which
// pass the current options on. gtest builds a new fixture for each test, so options, files and
// captured text carry over only between the loads within one test.
class Loading : public ::testing::Test {
 protected:
  // Built afresh for each load, so changed options take effect on the next one. A malformed
  // bitpair text is not reported here but comes back from newSourceImages as its error.
  LoadSettings settings() {
    return LoadSettings{.files = *realFiles,
                        .bitpairColors = BitpairPreferences(options.bitpairColors),
                        .console = console.console(options.quiet, options.verbose)};
  }
  std::unique_ptr<FileSystem> realFiles = newRealFileSystem();

  // Loads the files; on success returns the records.
  std::vector<sourceImage> load(const std::vector<std::string>& files) {
    std::vector<sourceImage> images;
    Status s = newSourceImages(files, settings(), &images);
    // A failed load is recorded but the list is still returned, so callers that index it assert
    // the number of records first.
    EXPECT_TRUE(s.ok()) << s.message();
    return images;
  }
  // Loads the files expecting failure; returns the message and checks that
  // nothing loaded survives.
  std::string loadError(const std::vector<std::string>& files) {
    // Starts with one record, so the emptiness check below also proves that the failing call
    // dropped what the list held before.
    std::vector<sourceImage> images(1);
    Status s = newSourceImages(files, settings(), &images);
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(images.empty());
    return s.message();
  }

  TempDir dir;
  TestOptions options;
  ConsoleCapture console;
};

// Frames of distinct colours, all 320 x 200.
std::vector<GifFrame> fullFrames(int count) {
  std::vector<GifFrame> frames;
  // Frame i has colour i + 1, so the first frame is colour 1; the tests tell frames and their
  // order apart by it.
  for (int i = 0; i < count; i++) frames.push_back(gifFrameOf(Picture(320, 200, pepto(i + 1))));
  return frames;
}

}  // namespace

// Sets only the image rectangle, then compares the offsets and the area after checkBounds, on
// refusal too: a refused picture keeps its own corner and full size. Only an exact 384 x 272 is
// cropped, by 32 and 35 from its corner, so a frame at 3, 4 gives 35, 39.
TEST(CheckBounds, AcceptedSizesAndCrop) {
  const std::string accepted;
  auto sizeRefused = [](int w, int h) { return sformat(sizeError, w, h); };
  // What the sprite converters say of a sheet of more than 255 x 255.
  auto tooManySprites = [](int w, int h) {
    return sformat("%d Xsprites x %d Ysprites: too many sprites, the max is 255 x 255", w / 24, h / 21);
  };
  struct Case {
    int left, top, width, height;
    std::string error;  // empty: accepted
    int xOffset, yOffset, areaWidth, areaHeight;
  } cases[] = {
      {0, 0, 320, 200, accepted, 0, 0, 320, 200},
      {0, 0, 384, 272, accepted, 32, 35, 320, 200},
      {3, 4, 384, 272, accepted, 35, 39, 320, 200},  // a frame rectangle moves the crop
      {0, 0, 24, 21, accepted, 0, 0, 24, 21},
      {0, 0, 96, 42, accepted, 0, 0, 96, 42},
      {0, 0, 384, 273, accepted, 0, 0, 384, 273},  // a sprite sheet, not a screenshot
      {10, 5, 48, 21, accepted, 10, 5, 48, 21},
      {0, 0, 0, 0, accepted, 0, 0, 0, 0},  // left to the sprite analysis
      {0, 0, 0, 5376, accepted, 0, 0, 0, 5376},  // no area: also left to it
      {0, 0, 321, 200, sizeRefused(321, 200), 0, 0, 321, 200},
      {0, 0, 384, 271, sizeRefused(384, 271), 0, 0, 384, 271},
      {0, 0, 320, 201, sizeRefused(320, 201), 0, 0, 320, 201},
      {0, 0, 24, 22, sizeRefused(24, 22), 0, 0, 24, 22},
      {0, 0, 6120, 5355, accepted, 0, 0, 6120, 5355},  // 255 x 255 sprites
      {0, 0, 6144, 21, tooManySprites(6144, 21), 0, 0, 6144, 21},
      {0, 0, 24, 5376, tooManySprites(24, 5376), 0, 0, 24, 5376},
      {0, 0, 8184, 8190, tooManySprites(8184, 8190), 0, 0, 8184, 8190},
      {0, 0, 8208, 21, sizeRefused(8208, 21), 0, 0, 8208, 21},  // beyond what is ever decoded
      {0, 0, 24, 8211, sizeRefused(24, 8211), 0, 0, 24, 8211},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(sformat("%dx%d at %d,%d", c.width, c.height, c.left, c.top));
    sourceImage img;
    img.image.left = c.left;
    img.image.top = c.top;
    // right and bottom are exclusive: left 3 with width 384 gives right 387.
    img.image.right = c.left + c.width;
    img.image.bottom = c.top + c.height;
    Status s = img.checkBounds();
    if (c.error.empty()) {
      EXPECT_TRUE(s.ok()) << s.message();
    } else {
      EXPECT_EQ(s.message(), c.error);
    }
    EXPECT_EQ(img.xOffset, c.xOffset);
    EXPECT_EQ(img.yOffset, c.yOffset);
    EXPECT_EQ(img.width, c.areaWidth);
    EXPECT_EQ(img.height, c.areaHeight);
  }
}

// The width must be a multiple of 24 and the height of 21, and 0 counts as one, so 0 x 0 passes.
// 384 x 273 is 16 x 13 sprites; 48 x 20 fails by its height alone and 25 x 21 by its width.
TEST(CheckBounds, SpriteDimensions) {
  struct Case {
    int width, height;
    bool sprites;
  } cases[] = {{24, 21, true}, {0, 0, true}, {0, 21, true}, {384, 273, true}, {320, 200, false},
               {48, 20, false}, {25, 21, false}};
  for (const Case& c : cases) {
    sourceImage img;
    img.width = c.width;
    img.height = c.height;
    EXPECT_EQ(img.hasSpriteDimensions(), c.sprites) << c.width << "x" << c.height;
  }
}

TEST_F(Loading, SinglePictureRecord) {
  // Three colours mark the regions: 14 the border, 6 the inner screen and 1 the inner screen's
  // first pixel, which a crop that is off by one would miss.
  Picture picture(384, 272, pepto(14));
  picture.fillRect(32, 35, 320, 200, pepto(6));
  picture.set(32, 35, pepto(1));
  std::string name = dir.file("shot.png");
  writePng(name, picture);

  std::vector<sourceImage> images = load({name});
  ASSERT_EQ(images.size(), 1u);
  const sourceImage& img = images[0];
  EXPECT_EQ(img.sourceFilename, name);
  EXPECT_EQ(img.xOffset, 32);
  EXPECT_EQ(img.yOffset, 35);
  EXPECT_EQ(img.width, 320);
  EXPECT_EQ(img.height, 200);
  // pixel counts from the crop and image.at from the picture's corner, so pixel(0, 0) is the spot
  // at 32, 35 and pixel(319, 199) the one at 351, 234.
  EXPECT_EQ(img.pixel(0, 0), pepto(1));
  EXPECT_EQ(img.pixel(319, 199), pepto(6));
  EXPECT_EQ(img.image.at(0, 0), pepto(14));
  // Only loading's fields are set.
  EXPECT_EQ(img.graphicsType, graphicsType::unknown);
  EXPECT_TRUE(img.preferredBitpairColors.empty());
  EXPECT_TRUE(img.palette.empty());
  EXPECT_TRUE(img.charColors.empty());
  EXPECT_EQ(img.backgroundColor, colorInfo{});
  EXPECT_EQ(img.borderColor, colorInfo{});
}

TEST_F(Loading, OffsetLineOnlyForCroppedPicturesWithVerbose) {
  writePng(dir.file("shot.png"), Picture(384, 272));
  writePng(dir.file("screen.png"), Picture(320, 200));
  const std::string line = "img.xOffset, yOffset = 32, 35\n";
  struct Case {
    const char* file;
    bool verbose;
    std::string log;
  } cases[] = {
      {"shot.png", true, line},
      {"shot.png", false, ""},
      {"screen.png", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    options.verbose = c.verbose;
    // The loop shares one console, so the text of the previous load has to go first.
    console.clear();
    load({dir.file(c.file)});
    EXPECT_EQ(console.errWithoutDates(), c.log);
    EXPECT_EQ(console.out(), "");
  }
}

TEST_F(Loading, RejectedSizeNamesFileAndSize) {
  std::string name = dir.file("odd.png");
  writePng(name, Picture(321, 200));
  // The file is named twice, once by the loader and once by the bounds check whose error it wraps.
  EXPECT_EQ(loadError({name}), sformat("newSourceImage %q failed: img.checkBounds failed %q: ", name, name) +
                                   sformat(sizeError, 321, 200));
}

TEST_F(Loading, HugeDeclaredSizeFailsBySizeAlone) {
  // The headers claim far more than is accepted; the files hold almost no
  // pixel data, so only the size check can stop them cleanly.
  writePng(dir.file("small.png"), Picture(24, 21));
  std::string png = readFile(dir.file("small.png"));
  // 240000 x 210000 is 10000 x 10000 whole sprites, so divisibility alone would let it pass; the
  // upper limit on the sides has to refuse it.
  setPngSize(png, 240000, 210000);
  writeFile(dir.file("huge.png"), png);
  writeGif(dir.file("huge.gif"), {{0, 0, 24 * 1000, 21 * 1000}});

  std::string pngName = dir.file("huge.png"), gifName = dir.file("huge.gif");
  EXPECT_EQ(loadError({pngName}), sformat("newSourceImage %q failed: img.checkBounds failed %q: ", pngName, pngName) +
                                      sformat(sizeError, 240000, 210000));
  // This message has no frame number, while that of a GIF with a 100 x 50 screen, further down,
  // starts with frame 1.
  EXPECT_EQ(loadError({gifName}), sformat("img.checkBounds failed %q: ", gifName) + sformat(sizeError, 24000, 21000));
}

TEST_F(Loading, AnimatedGifGivesOneRecordPerFrame) {
  std::string name = dir.file("anim.gif");
  writeGif(name, fullFrames(5));
  options.verbose = true;
  std::vector<sourceImage> images = load({name});
  ASSERT_EQ(images.size(), 5u);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(images[i].sourceFilename, name);
    EXPECT_EQ(images[i].pixel(100, 100), pepto(i + 1)) << "frame " << i;
    EXPECT_EQ(images[i].width, 320);
  }
  // The count is printed once for the file, not once per frame, and frames of 320 x 200 add no
  // offset line.
  EXPECT_EQ(console.errWithoutDates(), sformat("file %q has 5 frames\n", name));
}

// The same two-frame GIF is written under each name, so the number of records shows which path
// read it. The extension is compared without regard to case, only the last one counts, and a name
// without a dot has none.
TEST_F(Loading, GifPathIsChosenByNameAlone) {
  std::string gifData = gifBytes(fullFrames(2));
  struct Case {
    const char* name;
    size_t records;
  } cases[] = {
      {"pic.gif", 2},
      {"pic.GIF", 2},
      {"pic.Gif", 2},
      {"pic.png", 1},  // the general decoder reads the first frame
      {"pic.gif.png", 1},
      {"gif", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir.file(c.name), gifData);
    std::vector<sourceImage> images = load({dir.file(c.name)});
    ASSERT_EQ(images.size(), c.records);
    EXPECT_EQ(images[0].pixel(0, 0), pepto(1));
  }
  // A dot in a directory name is no extension.
  std::filesystem::create_directory(dir.file("frames.gif"));
  writeFile(dir.file("frames.gif/pic"), gifData);
  EXPECT_EQ(load({dir.file("frames.gif/pic")}).size(), 1u);
}

TEST_F(Loading, PartialGifFrameIsDrawnOverTheFramesBefore) {
  // A frame of a part of the screen is drawn over the frame before: the
  // record is the whole screen as a viewer shows it.
  std::vector<GifFrame> frames = fullFrames(3);
  // Covers x from 20 to 119 and y from 30 to 79 with colour 7.
  frames[1] = gifFrameOf(Picture(100, 50, pepto(7)), 20, 30);
  std::string name = dir.file("part.gif");
  writeGif(name, frames);
  std::vector<sourceImage> images = load({name});
  ASSERT_EQ(images.size(), 3u);
  // The patch's own position 20, 30 must not become the record's offset.
  EXPECT_EQ(images[1].xOffset, 0);
  EXPECT_EQ(images[1].yOffset, 0);
  EXPECT_EQ(images[1].width, 320);
  // The first two probes are opposite corners of the patch; the next two lie just outside it and
  // must still show colour 1 of the first frame.
  EXPECT_EQ(images[1].pixel(20, 30), pepto(7));
  EXPECT_EQ(images[1].pixel(119, 79), pepto(7));
  EXPECT_EQ(images[1].pixel(19, 30), pepto(1));
  EXPECT_EQ(images[1].pixel(120, 80), pepto(1));

  // A GIF whose screen is of no accepted size fails on its first frame, named.
  writeGif(name, {gifFrameOf(Picture(100, 50, pepto(2))), gifFrameOf(Picture(100, 50, pepto(3)))});
  EXPECT_EQ(loadError({name}), sformat("frame 1: img.checkBounds failed %q: ", name) + sformat(sizeError, 100, 50));
}

TEST_F(Loading, FilesLoadInOrderAndOneFailureDropsAll) {
  writePng(dir.file("a.png"), Picture(24, 21, pepto(3)));
  writeGif(dir.file("b.gif"), fullFrames(2));
  writePng(dir.file("c.png"), Picture(320, 200, pepto(4)));
  std::vector<sourceImage> images = load({dir.file("a.png"), dir.file("b.gif"), dir.file("c.png")});
  // One record from a.png, two from b.gif and one from c.png, so images[2] is the second GIF frame
  // with colour 2.
  ASSERT_EQ(images.size(), 4u);
  EXPECT_EQ(images[0].sourceFilename, dir.file("a.png"));
  EXPECT_EQ(images[1].sourceFilename, dir.file("b.gif"));
  EXPECT_EQ(images[2].pixel(0, 0), pepto(2));
  EXPECT_EQ(images[3].sourceFilename, dir.file("c.png"));

  std::string missing = dir.file("missing.png");
  // a.png can be loaded and comes before the missing file; loadError checks that its record is
  // gone as well.
  EXPECT_EQ(loadError({dir.file("a.png"), missing}),
            sformat("newSourceImage %q failed: open %q failed: No such file or directory", missing, missing));
}

TEST_F(Loading, OpenAndDecodeErrors) {
  writePng(dir.file("good.png"), Picture(24, 21));
  std::string png = readFile(dir.file("good.png"));
  // The first half still holds the PNG signature, so the format is recognised and the decoder
  // fails on the missing rest, unlike with text.png.
  writeFile(dir.file("cut.png"), png.substr(0, png.size() / 2));
  writeFile(dir.file("text.png"), "not a picture\n");
  writeFile(dir.file("empty.jpg"), "");
  writeFile(dir.file("text.gif"), "not a picture\n");
  // A valid PNG under a GIF name is not tried as a PNG, since the name alone picks the decoder.
  writeFile(dir.file("png.gif"), png);
  std::filesystem::create_directory(dir.file("folder.png"));
  std::filesystem::create_directory(dir.file("folder.gif"));

  // inner is itself a format with one %q, filled with the same name as the prefix. GIF errors come
  // without that prefix, hence the second helper.
  auto single = [&](const char* file, const std::string& inner) {
    std::string name = dir.file(file);
    return sformat("newSourceImage %q failed: ", name) + sformat(inner, name);
  };
  auto animated = [&](const char* file, const std::string& inner) { return sformat(inner, dir.file(file)); };
  struct Case {
    const char* file;
    std::string message;
  } cases[] = {
      {"missing.jpg", single("missing.jpg", "open %q failed: No such file or directory")},
      {"folder.png", single("folder.png", "open %q failed: Is a directory")},
      {"folder.gif", animated("folder.gif", "open %q failed: Is a directory")},
      {"missing.gif", animated("missing.gif", "open %q failed: No such file or directory")},
      {"cut.png", single("cut.png", "decode %q failed: unexpected end of PNG data")},
      {"text.png", single("text.png", "decode %q failed: unknown image format")},
      {"empty.jpg", single("empty.jpg", "decode %q failed: empty file")},
      {"text.gif", animated("text.gif", "decode all frames of %q failed: Data is not in GIF format")},
      {"png.gif", animated("png.gif", "decode all frames of %q failed: Data is not in GIF format")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(loadError({dir.file(c.file)}), c.message);
  }
}

TEST_F(Loading, BitpairColorsOnEveryRecord) {
  writePng(dir.file("a.png"), Picture(24, 21));
  writeGif(dir.file("b.gif"), fullFrames(2));
  // The -1 is stored as 255 and also printed that way.
  options.bitpairColors = "0,-1,14,3";
  options.verbose = true;
  std::vector<sourceImage> images = load({dir.file("a.png"), dir.file("b.gif")});
  ASSERT_EQ(images.size(), 3u);
  for (const sourceImage& img : images) EXPECT_EQ(img.preferredBitpairColors, (bitpairColors{{0, 255, 14, 3}}));
  std::string line = "will prefer bitpair colors: 0,255,14,3\n";
  // The frame count is known once the last frame is read.
  EXPECT_EQ(console.errWithoutDates(), line + line + sformat("file %q has 2 frames\n", dir.file("b.gif")) + line);
}

TEST_F(Loading, BadBitpairTextFailsBeforeOpeningOrAfterDecoding) {
  options.bitpairColors = "0,x";
  // Both paths end in this same text; only what stands before it differs.
  const std::string parse =
      "parseBitPairColors \"0,x\" failed: converting \"0,x\" to integers failed: parsing \"x\": invalid syntax";
  writeGif(dir.file("b.gif"), fullFrames(1));
  std::string missingPng = dir.file("missing.png"), missingGif = dir.file("missing.gif"), gif = dir.file("b.gif");
  // Single pictures: before the file is opened, so a missing file does not matter.
  EXPECT_EQ(loadError({missingPng}), sformat("newSourceImage %q failed: setPreferredBitpairColors failed: ", missingPng) + parse);
  // GIFs: only after decoding, quoting the text instead of the file.
  EXPECT_EQ(loadError({missingGif}), sformat("open %q failed: No such file or directory", missingGif));
  EXPECT_EQ(loadError({gif}), "setPreferredBitpairColors \"0,x\" failed: " + parse);
}

TEST(SetPreferredBitpairColors, KeepsWhatParsedAlsoOnError) {
  struct Case {
    std::string text;
    std::vector<uint8_t> list;
    std::string error;
  } cases[] = {
      {"", {7}, ""},  // empty text leaves the list alone
      {"0,6,14,3", {0, 6, 14, 3}, ""},
      {"1,16", {1}, "parseBitPairColors \"1,16\" failed: incorrect color 16"},
  };
  for (const Case& c : cases) {
    sourceImage img;
    // Starting from 7 tells an untouched list from a cleared or replaced one. With 1,16 the 7 is
    // gone, and the 1 that parsed before the error stays.
    img.preferredBitpairColors = bitpairColors{{7}};
    Status s = img.setPreferredBitpairColors(BitpairPreferences(c.text));
    EXPECT_EQ(s.message(), c.error) << c.text;
    EXPECT_EQ(img.preferredBitpairColors.values, c.list) << c.text;
  }
}
