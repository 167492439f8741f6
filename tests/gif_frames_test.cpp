// The GIF frame reader against pictures drawn by hand: each case's frames
// are encoded with giflib's own writer (which sets disposal methods and
// delays), and every frame the reader hands out is compared with the
// picture a viewer shows, written out literally in the case.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decode.h"
#include "fixtures.h"
#include "gif_frames.h"

namespace {

// One character per pixel. 't' is the transparent index of frames that
// have one; its colour (magenta) must never show.
const std::string kColorChars = ".rgbwt";
// A colour's position here is its index in the encoded GIF and also the position of its character
// in kColorChars, so the two must keep the same order and length: 'b' is at 3, and so is {0, 0,
// 200}.
const RGB kColors[] = {{0, 0, 0}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {255, 255, 255}, {255, 0, 255}};
// The position of 't' in kColorChars.
constexpr int kTransparent = 5;

// A frame's rectangle on the screen and its pixels. If rows has fewer than width x height
// characters, at() throws while the frame is encoded.
struct TestFrame {
  int left = 0, top = 0, width = 0, height = 0;
  std::string rows;  // width*height characters, row by row
  int disposal = DISPOSAL_UNSPECIFIED;
  bool transparent = false;
  int delay = 0;
};

// The write callback for giflib. UserData is the string that encode passed to EGifOpen, and
// returning the full size reports that everything was written.
int writeToString(GifFileType* gif, const GifByteType* bytes, int size) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  return size;
}

// A GIF89a of the frames on a logical screen of the given size, all frames
// with a control block, encoded by giflib.
std::string encode(int screenWidth, int screenHeight, const std::vector<TestFrame>& frames) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, writeToString, &error);
  if (!gif) throw std::runtime_error("EGifOpen failed");
  // A GIF colour table has a power of two entries, so the six colours need a table of eight; the
  // last two stay black and unused.
  GifColorType table[8] = {};
  for (int i = 0; i < 6; i++) table[i] = {kColors[i].R, kColors[i].G, kColors[i].B};
  ColorMapObject* map = GifMakeMapObject(8, table);
  // Must come before the screen descriptor, because giflib writes the version with it at the start
  // of the file.
  EGifSetGifVersion(gif, true);
  // The giflib results are gathered in ok, so that a failed call still reaches the close and the
  // free below before the error is thrown.
  bool ok = EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, map) == GIF_OK;
  for (const TestFrame& f : frames) {
    // A control block applies to the image that follows it, so it is written before the image
    // descriptor.
    GraphicsControlBlock control{f.disposal, false, f.delay, f.transparent ? kTransparent : NO_TRANSPARENT_COLOR};
    GifByteType block[4];
    size_t length = EGifGCBToExtension(&control, block);
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block) == GIF_OK;
    // With no colour table of its own, the frame uses the screen's table.
    ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < f.height; y++) {
      std::vector<GifPixelType> line;
      for (int x = 0; x < f.width; x++) {
        // The character's position in kColorChars is the pixel's index: in a frame 4 wide, pixel
        // (1, 1) is character 1 x 4 + 1 = 5.
        line.push_back(static_cast<GifPixelType>(kColorChars.find(f.rows.at(static_cast<size_t>(y * f.width + x)))));
      }
      ok = EGifPutLine(gif, line.data(), f.width) == GIF_OK;
    }
  }
  // The call stands to the left of &&, so the file is closed even when ok is already false.
  // Closing also writes the trailer that ends the GIF.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  // giflib made its own copy of the map for the screen, so this one must be freed here.
  GifFreeMapObject(map);
  if (!ok) throw std::runtime_error("encoding the test GIF failed");
  return out;
}

// The raster as rows of colour characters, "?" for a colour of no character.
std::string shown(const Raster& r) {
  // Runs over the raster's own rectangle and not from 0, so a frame stored at (1, 2) is shown
  // without the screen around it. Rows are joined by "/", as in "rg/bw".
  std::string text;
  for (int y = r.top; y < r.bottom; y++) {
    if (y > r.top) text += '/';
    for (int x = r.left; x < r.right; x++) {
      const RGB c = r.at(x, y);
      // Compares whole colours. Magenta would give 't', which no expected string contains, so a
      // transparent pixel that shows its colour fails the case.
      auto it = std::find(std::begin(kColors), std::end(kColors), c);
      text += it == std::end(kColors) ? '?' : kColorChars[static_cast<size_t>(it - std::begin(kColors))];
    }
  }
  return text;
}

// Calls next until it reports the end or an error. Frames read before an error are returned with
// it, which lets the error cases count them; *status holds the result of the last call.
std::vector<GifShownFrame> readAll(GifFrameReader& reader, Status* status) {
  std::vector<GifShownFrame> frames;
  while (true) {
    GifShownFrame frame;
    bool done = false;
    *status = reader.next(&frame, &done);
    if (!status->ok() || done) return frames;
    frames.push_back(std::move(frame));
  }
}

TEST(GifFrameReader, FramesAsAViewerShowsThem) {
  // Each expected string is the canvas while that frame is shown. Its disposal takes effect only
  // when the next frame is drawn: in the background case the second string still has "rggr", and
  // the third has "r..r".
  struct Case {
    const char* name;
    int screenWidth, screenHeight;
    std::vector<TestFrame> frames;
    std::vector<std::string> expected;  // rows joined by "/"
  } cases[] = {
      {"keep: later frames draw over earlier ones",
       4, 2,
       {{0, 0, 4, 2, "rrrrrrrr", DISPOSE_DO_NOT}, {1, 0, 2, 1, "gg", DISPOSE_DO_NOT}, {2, 1, 1, 1, "b"}},
       {"rrrr/rrrr", "rggr/rrrr", "rggr/rrbr"}},
      {"unspecified disposal keeps too",
       3, 1,
       {{0, 0, 3, 1, "rrr"}, {0, 0, 1, 1, "g"}, {2, 0, 1, 1, "b"}},
       {"rrr", "grr", "grb"}},
      {"background: the rectangle turns black before the next frame",
       4, 2,
       {{0, 0, 4, 2, "rrrrrrrr", DISPOSE_DO_NOT}, {1, 0, 2, 1, "gg", DISPOSE_BACKGROUND}, {0, 1, 1, 1, "b"}},
       {"rrrr/rrrr", "rggr/rrrr", "r..r/brrr"}},
      {"previous: the rectangle gets back what was under it",
       4, 2,
       {{0, 0, 4, 2, "rgbwrgbw", DISPOSE_DO_NOT}, {1, 0, 2, 2, "rrrr", DISPOSE_PREVIOUS}, {3, 1, 1, 1, "r"}},
       {"rgbw/rgbw", "rrrw/rrrw", "rgbw/rgbr"}},
      {"previous on the first frame restores the black canvas",
       2, 1,
       {{0, 0, 2, 1, "gg", DISPOSE_PREVIOUS}, {1, 0, 1, 1, "b"}},
       {"gg", ".b"}},
      {"previous after previous goes back to the last kept picture",
       3, 1,
       {{0, 0, 3, 1, "rrr"}, {0, 0, 1, 1, "g", DISPOSE_PREVIOUS}, {1, 0, 1, 1, "b", DISPOSE_PREVIOUS}, {2, 0, 1, 1, "w"}},
       {"rrr", "grr", "rbr", "rrw"}},
      {"transparent delta: unchanged pixels keep what is below",
       4, 2,
       {{0, 0, 4, 2, "rgbwwbgr"}, {0, 0, 4, 2, "tttrtgtt", DISPOSE_DO_NOT, true}, {0, 0, 4, 2, "ttttrttt", 0, true}},
       {"rgbw/wbgr", "rgbr/wggr", "rgbr/rggr"}},
      {"transparent pixels over a disposed rectangle show black",
       3, 1,
       {{0, 0, 3, 1, "rrr", DISPOSE_BACKGROUND}, {0, 0, 3, 1, "tgt", 0, true}},
       {"rrr", ".g."}},
      {"sub-rectangles on a larger screen, black around them",
       4, 3,
       {{1, 1, 2, 1, "gg"}, {3, 2, 1, 1, "b"}, {0, 0, 1, 1, "w"}},
       {"..../.gg./....", "..../.gg./...b", "w.../.gg./...b"}},
      {"a frame reaching beyond the screen is cut off",
       3, 2,
       {{0, 0, 3, 2, "rrrrrr"}, {2, 1, 3, 2, "gbwbwg"}},
       {"rrr/rrr", "rrr/rrg"}},
      {"a screen declared smaller than the first frame grows to it",
       1, 1,
       {{0, 0, 2, 2, "rgbw"}, {1, 1, 1, 1, "r"}},
       {"rg/bw", "rg/br"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = encode(c.screenWidth, c.screenHeight, c.frames);
    GifFrameReader reader(bytes);
    Status s;
    std::vector<GifShownFrame> frames = readAll(reader, &s);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_FALSE(reader.singleFrame());
    ASSERT_EQ(frames.size(), c.expected.size());
    for (size_t i = 0; i < frames.size(); i++) {
      EXPECT_EQ(frames[i].number, static_cast<int>(i) + 1);
      // Each picture of an animation is the whole canvas, so it begins at (0, 0) even when the
      // frame itself covers only a part.
      EXPECT_EQ(frames[i].picture.left, 0);
      EXPECT_EQ(frames[i].picture.top, 0);
      EXPECT_EQ(shown(frames[i].picture), c.expected[i]) << "frame " << i + 1;
    }
  }
}

TEST(GifFrameReader, SingleFrameAsStored) {
  // One frame keeps its own rectangle and reads black where transparent,
  // exactly as the general decoder reads it.
  std::string bytes = encode(5, 4, {{1, 2, 3, 1, "rtg", DISPOSE_BACKGROUND, true, 7}});
  GifFrameReader reader(bytes);
  Status s;
  std::vector<GifShownFrame> frames = readAll(reader, &s);
  ASSERT_TRUE(s.ok()) << s.message();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(reader.singleFrame());
  const Raster& r = frames[0].picture;
  // Right and bottom are exclusive: a 3 x 1 frame at (1, 2) ends at 1 + 3 = 4 and 2 + 1 = 3. The 5
  // x 4 screen plays no part.
  EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({1, 2, 4, 3}));
  EXPECT_EQ(shown(r), "r.g");
  EXPECT_EQ(frames[0].delay, 7);
  Raster decoded;
  ASSERT_TRUE(decodeImage(bytes, &decoded).ok());
  EXPECT_EQ(std::vector<int>({decoded.left, decoded.top, decoded.right, decoded.bottom}),
            std::vector<int>({r.left, r.top, r.right, r.bottom}));
  EXPECT_EQ(decoded.pixels, r.pixels);

  // No frame at all: done at once.
  std::string empty = gifBytes({});
  GifFrameReader none(empty);
  frames = readAll(none, &s);
  EXPECT_TRUE(s.ok());
  EXPECT_TRUE(frames.empty());
}

TEST(GifFrameReader, DelaysInterlaceAndAByteSource) {
  // Three different delays, with 0 between the others, so a delay carried over from the frame
  // before would show.
  std::vector<TestFrame> frames = {{0, 0, 2, 1, "rg", 0, false, 10}, {0, 0, 1, 1, "b", 0, false, 0},
                                   {1, 0, 1, 1, "w", 0, false, 255}};
  const std::string bytes = encode(2, 1, frames);
  // Fed a few bytes at a time, as from a file.
  size_t position = 0;
  GifFrameReader reader(
      [&](uint8_t* out, size_t size) {
        // Hands out at most seven bytes, however many are asked for, and 0 at the end, so the
        // reader must keep asking when it gets fewer than it wanted.
        size_t n = std::min({size, size_t{7}, bytes.size() - position});
        std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(position), n, out);
        position += n;
        return n;
      });
  Status s;
  std::vector<GifShownFrame> read = readAll(reader, &s);
  ASSERT_TRUE(s.ok()) << s.message();
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].delay, 10);
  EXPECT_EQ(read[1].delay, 0);
  EXPECT_EQ(read[2].delay, 255);
  // The row goes from "rg" to "bg" to "bw", as each later frame replaces one pixel.
  EXPECT_EQ(shown(read[2].picture), "bw");

  // An interlaced sub-rectangle lands row by row where it belongs.
  Picture picture(2, 5, pepto(0));
  // Only the right column gets a different colour in each row; the left one stays pepto(0), so a
  // shifted row or column can be told apart.
  for (int y = 0; y < 5; y++) picture.set(1, y, pepto(y + 1));
  GifFrame stripe = gifFrameOf(picture, 1, 0);
  // Interlaced, the five rows are stored in the order 0, 4, 2, 1, 3. A reader that took them from
  // top to bottom would put row 4's colour in row 1.
  stripe.interlaced = true;
  const std::string interlaced = gifBytes({gifFrameOf(Picture(3, 5, pepto(2))), stripe});
  GifFrameReader second(interlaced);
  read = readAll(second, &s);
  ASSERT_TRUE(s.ok()) << s.message();
  ASSERT_EQ(read.size(), 2u);
  for (int y = 0; y < 5; y++) {
    // The stripe is placed at x 1, so column 0 still shows the first frame, and columns 1 and 2
    // show the stripe's own columns 0 and 1.
    EXPECT_EQ(read[1].picture.at(0, y), pepto(2));
    EXPECT_EQ(read[1].picture.at(1, y), pepto(0));
    EXPECT_EQ(read[1].picture.at(2, y), pepto(y + 1));
  }
}

TEST(GifFrameReader, SizeGuard) {
  // The filter sees the canvas of an animation and the frame of a single
  // picture; refused sizes come without pixels.
  const std::string animation = encode(4, 2, {{0, 0, 4, 2, "rrrrrrrr"}, {0, 0, 1, 1, "g"}});
  std::vector<std::pair<int, int>> asked;
  GifFrameReader reader(animation, [&](int w, int h) {
    asked.emplace_back(w, h);
    // Refuses every size. The frames must still arrive, without an error and with their width and
    // height, but with no pixels.
    return false;
  });
  Status s;
  std::vector<GifShownFrame> frames = readAll(reader, &s);
  ASSERT_TRUE(s.ok()) << s.message();
  ASSERT_EQ(frames.size(), 2u);
  for (const GifShownFrame& f : frames) {
    EXPECT_TRUE(f.picture.pixels.empty());
    EXPECT_EQ(f.picture.width(), 4);
    EXPECT_EQ(f.picture.height(), 2);
  }
  // Looks at the first question only; how often the reader asks is left open.
  EXPECT_EQ(asked.front(), std::make_pair(4, 2));

  const std::string single = encode(9, 9, {{2, 2, 2, 1, "rg"}});
  // Accepts only the frame's own 2 x 1. If the reader asked about the 9 x 9 screen instead, the
  // picture would come without pixels and the text below would not match.
  GifFrameReader one(single, [](int w, int h) { return w == 2 && h == 1; });
  frames = readAll(one, &s);
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(shown(frames[0].picture), "rg");
}

TEST(GifFrameReader, ErrorsNameTheFrame) {
  const std::vector<TestFrame> three = {{0, 0, 4, 2, "rrrrrrrr"}, {0, 0, 4, 2, "gggggggg"}, {0, 0, 4, 2, "bbbbbbbb"}};
  const std::string good = encode(4, 2, three);
  // The second pixel's index 5 lies outside the two colours given.
  GifFrame beyond{0, 0, 2, 1, {{1, 1, 1}, {2, 2, 2}}, {1, 5}};
  GifFrame full = gifFrameOf(Picture(2, 1, pepto(1)));
  // framesBefore counts the frames handed out ahead of the error. With only the trailer gone it is
  // still 2: the data of frame 3 is complete, but the error comes in its place.
  struct Case {
    const char* name;
    std::string bytes;
    size_t framesBefore;
    std::string message;
  } cases[] = {
      {"not a GIF", std::string("just some text"), 0, "Data is not in GIF format"},
      {"colour index beyond the table", gifBytes({full, beyond}), 1,
       "frame 2: colour index 5 is beyond its colour table of 2 entries"},
      {"no colour table", gifBytes({full, {0, 0, 2, 1, {}, {0, 0}}}), 1, "frame 2 has no colour table"},
      {"cut inside the last frame", good.substr(0, good.size() - 6), 2, "frame 3: unexpected end of GIF data"},
      {"cut before the trailer", good.substr(0, good.size() - 1), 2, "after frame 3: unexpected end of GIF data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifFrameReader reader(c.bytes);
    Status s;
    std::vector<GifShownFrame> frames = readAll(reader, &s);
    EXPECT_EQ(s.message(), c.message);
    EXPECT_EQ(frames.size(), c.framesBefore);
    GifShownFrame frame;
    bool done = false;
    EXPECT_FALSE(reader.next(&frame, &done).ok());  // stays failed
  }
}

}  // namespace

namespace {

TEST(GifFrameReader, RefusesMoreFramesThanTheLimit) {
  // One single-pixel frame more than the limit.
  std::vector<GifFrame> dots(maxAnimationFrames + 1, GifFrame{0, 0, 1, 1, {pepto(1)}, {0}});
  const std::string bytes = gifBytes(dots);
  GifFrameReader reader(bytes);
  Status s;
  std::vector<GifShownFrame> frames = readAll(reader, &s);
  EXPECT_EQ(s.message(), "more than 65536 frames");
  // Every frame up to the limit is still handed out; the error comes only with the one beyond it.
  EXPECT_EQ(frames.size(), static_cast<size_t>(maxAnimationFrames));
}

}  // namespace
