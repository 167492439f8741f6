// Decoders: format by content, pixel rules per stored form, the size guard,
// and damaged files of every format failing cleanly.

#include "decode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "inspect.h"
#include "text_format.h"

namespace {

// Decoding fails; with a message given, with exactly that message.
void expectDecodeFailure(const std::string& bytes, const std::string& message) {
  // An ASSERT failure here leaves only this function, so a caller's loop still goes on to its next
  // case.
  Raster raster;
  Status s = decodeImage(bytes, &raster);
  ASSERT_FALSE(s.ok());
  // Some damage can't be tied to one wording. Those cases pass an empty message, and the check is
  // then only that the failure says something.
  if (message.empty()) {
    EXPECT_FALSE(s.message().empty());
  } else {
    EXPECT_EQ(s.message(), message);
  }
}

// One pixel to check. x and y are what Raster::at takes, so for a GIF frame they count from the
// picture's corner, not from the frame's own: a frame at (5,7) has its first pixel at (5,7).
struct Probe {
  int x, y;
  RGB want;
};

// The fixture writer takes a path, so the bytes make a round trip through a file. The TempDir
// stays in scope until readFile has returned them.
std::string pngBytes(const PngSamples& png) {
  TempDir dir;
  writePng(dir.file("p.png"), png);
  return readFile(dir.file("p.png"));
}

std::string pngBytes(const Picture& picture) {
  TempDir dir;
  writePng(dir.file("p.png"), picture);
  return readFile(dir.file("p.png"));
}

std::string jpegBytes(const Picture& picture, JpegColorSpace space = JpegColorSpace::rgb) {
  TempDir dir;
  writeJpeg(dir.file("p.jpg"), picture, 95, space);
  return readFile(dir.file("p.jpg"));
}

// Overwrites size bytes in place, highest byte first; the length of the string doesn't change, so
// at + size must lie within it. For 60000 (0xEA60) in 2 bytes, i = 0 shifts by 8 and writes EA, i
// = 1 shifts by 0 and writes 60.
void putBigEndian(std::string& bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; i++) bytes[at + i] = static_cast<char>(value >> (8 * (size - 1 - i)));
}

// A valid PNG whose header claims another size.
std::string pngClaiming(uint32_t width, uint32_t height) {
  // Only the header is changed. The data stays that of a 24x21 picture, so a huge size can be
  // claimed without building a huge file.
  std::string bytes = pngBytes(Picture(24, 21));
  setPngSize(bytes, width, height);
  return bytes;
}

// A valid JPEG whose frame header claims another size.
std::string jpegClaiming(int width, int height) {
  std::string bytes = jpegBytes(Picture(24, 21, pepto(5)));
  size_t sof = bytes.find("\xff\xc0");
  if (sof == std::string::npos) ADD_FAILURE() << "no baseline frame header";
  // Behind the two marker bytes come a two-byte length and one byte of precision, which puts the
  // height at offset 5 and the width at offset 7. Height comes first, unlike in the parameters.
  putBigEndian(bytes, sof + 5, static_cast<uint32_t>(height), 2);
  putBigEndian(bytes, sof + 7, static_cast<uint32_t>(width), 2);
  return bytes;
}

// Colour that changes every few pixels, so that every scan has data.
Picture busyPicture() {
  // The x * y / 97 term bends the pattern so that it isn't a plain diagonal repeat. Pixel (30,40)
  // gives 10 + 8 + 12 = 30, and 30 % 16 picks colour 14.
  Picture picture(96, 84);
  for (int y = 0; y < 84; y++)
    for (int x = 0; x < 96; x++) picture.set(x, y, pepto((x / 3 + y / 5 + x * y / 97) % 16));
  return picture;
}

// libjpeg's own progression for three components: spectral selection and
// successive approximation, ten scans.
std::vector<JpegScan> tenScans() {
  // Each entry lists the components, the first and last coefficient, then the bit position reached
  // before and after the scan. {0}, 1, 5, 0, 2 sends coefficients 1 to 5 of component 0 without
  // their two lowest bits; {0}, 1, 63, 2, 1 later adds bit 1, and 1, 0 adds bit 0. The tests name
  // scans by their place in this list, so a changed order changes what they damage.
  return {{{0, 1, 2}, 0, 0, 0, 1}, {{0}, 1, 5, 0, 2},    {{2}, 1, 63, 0, 1}, {{1}, 1, 63, 0, 1},
          {{0}, 6, 63, 0, 2},    {{0}, 1, 63, 2, 1},   {{0, 1, 2}, 0, 0, 1, 0}, {{2}, 1, 63, 1, 0},
          {{1}, 1, 63, 1, 0},    {{0}, 1, 63, 1, 0}};
}

// The JPEG with the second half of the data of scan `index` removed.
std::string withoutSecondHalf(std::string jpeg, size_t index) {
  // at() throws on an index beyond the last scan, so a wrong index can't pass unnoticed.
  const ByteRange scan = jpegScans(jpeg).at(index);
  // The two bytes after the marker give the header's length, high byte first, counting themselves
  // but not the marker. With one component the length is 8, so the data starts at begin + 10. The
  // casts to uint8_t keep a byte above 0x7f from being sign-extended where char is signed.
  size_t data = scan.begin + 2 + (static_cast<size_t>(static_cast<uint8_t>(jpeg[scan.begin + 2])) << 8 |
                                  static_cast<uint8_t>(jpeg[scan.begin + 3]));
  // Only the tail of this scan's data goes. Its header and everything from scan.end on stay, so
  // the decoder meets the next marker too early instead of the end of the file.
  size_t half = (data + scan.end) / 2;
  jpeg.erase(half, scan.end - half);
  return jpeg;
}

// The JPEG with scan `index` (marker, header and data) copied `times`
// more times right after itself.
std::string withScanRepeated(const std::string& jpeg, size_t index, size_t times) {
  const ByteRange scan = jpegScans(jpeg).at(index);
  std::string copy = jpeg.substr(scan.begin, scan.end - scan.begin);
  std::string out = jpeg.substr(0, scan.end);
  // The original is already in out, so the file ends up with times + 1 copies of the scan.
  for (size_t i = 0; i < times; i++) out += copy;
  return out + jpeg.substr(scan.end);
}

void expectPixels(const Raster& raster, const std::vector<Probe>& probes) {
  for (const Probe& p : probes) {
    // EXPECT rather than ASSERT, so that one wrong pixel doesn't hide the others.
    EXPECT_EQ(raster.at(p.x, p.y), p.want) << "at " << p.x << "," << p.y;
  }
}

// The raster's bytes, to compare with a Picture's.
std::vector<uint8_t> rgbOf(const Raster& raster) { return {raster.pixels.begin(), raster.pixels.end()}; }

// The tolerance holds for each channel by itself and is inclusive: with 12, channel values 100 and
// 112 are near, 100 and 113 are not.
bool near(RGB a, RGB b, int tolerance) {
  return std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance && std::abs(a.B - b.B) <= tolerance;
}

}  // namespace

TEST(DecodeFormat, ToldByContentNotName) {
  Picture picture(24, 21, pepto(6));
  GifFrame frame = gifFrameOf(picture);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"png", pngBytes(picture)},
      {"jpeg", jpegBytes(picture)},
      {"gif", gifBytes({frame})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster raster;
    ASSERT_TRUE(decodeImage(c.bytes, &raster).ok());
    EXPECT_EQ(raster.width(), 24);
    EXPECT_EQ(raster.height(), 21);
    // JPEG is lossy, so the one check shared by all three formats allows 8 per channel. The
    // picture is flat and the probe sits in its middle.
    EXPECT_TRUE(near(raster.at(12, 10), pepto(6), 8)) << toString(raster.at(12, 10));
  }
}

TEST(DecodeFormat, RejectsWhatIsNoPicture) {
  struct Case {
    std::string bytes, message;
  } cases[] = {
      {"", "empty file"},
      {"hello, world\n", "unknown image format"},
      {"BM\x36\x00\x00\x00", "unknown image format"},
  };
  for (const Case& c : cases) {
    Raster raster;
    Status s = decodeImage(c.bytes, &raster);
    EXPECT_EQ(s.message(), c.message) << quote(c.bytes);
  }
}

TEST(DecodePng, PixelRulesPerStoredForm) {
  using T = PngColorType;
  // Samples are given one per channel and unpacked even below 8 bits; behind them come the
  // palette, the palette's alpha and the transparent colour. The cases pin these rules: 16 bits
  // are cut to the high byte, not rounded (0x12ff reads 0x12); shallow grey repeats its bits
  // (2-bit 1 is 01010101, 85); alpha 0 reads black and any other alpha leaves the colour alone.
  struct Case {
    const char* name;
    PngSamples png;
    // In the last case 0x1234 and 0x1235 share the high byte 0x12, yet only the exact match with
    // the transparent colour may turn black. The comparison therefore has to come before the cut
    // to 8 bits.
    std::vector<Probe> probes;
  } cases[] = {
      {"rgb 8-bit", {2, 1, T::rgb, 8, {1, 2, 3, 250, 128, 0}}, {{0, 0, {1, 2, 3}}, {1, 0, {250, 128, 0}}}},
      {"rgb 16-bit keeps the high byte",
       {2, 1, T::rgb, 16, {0x12ff, 0x3400, 0xab80, 0xffff, 0x00ff, 0x8001}},
       {{0, 0, {0x12, 0x34, 0xab}}, {1, 0, {0xff, 0x00, 0x80}}}},
      {"grey 1-bit", {2, 1, T::grey, 1, {0, 1}}, {{0, 0, {0, 0, 0}}, {1, 0, {255, 255, 255}}}},
      {"grey 2-bit replicates bits",
       {4, 1, T::grey, 2, {0, 1, 2, 3}},
       {{0, 0, {0, 0, 0}}, {1, 0, {85, 85, 85}}, {2, 0, {170, 170, 170}}, {3, 0, {255, 255, 255}}}},
      {"grey 4-bit replicates bits", {2, 1, T::grey, 4, {0x5, 0xe}}, {{0, 0, {0x55, 0x55, 0x55}}, {1, 0, {0xee, 0xee, 0xee}}}},
      {"grey 8-bit", {1, 1, T::grey, 8, {108}}, {{0, 0, {108, 108, 108}}}},
      {"grey 16-bit", {1, 1, T::grey, 16, {0x6cff}}, {{0, 0, {0x6c, 0x6c, 0x6c}}}},
      {"grey alpha: 0 is black, other alpha ignored",
       {2, 1, T::greyAlpha, 8, {200, 0, 200, 1}},
       {{0, 0, {0, 0, 0}}, {1, 0, {200, 200, 200}}}},
      {"rgba: not premultiplied",
       {3, 1, T::rgba, 8, {10, 20, 30, 0, 10, 20, 30, 1, 10, 20, 30, 255}},
       {{0, 0, {0, 0, 0}}, {1, 0, {10, 20, 30}}, {2, 0, {10, 20, 30}}}},
      {"rgba 16-bit", {1, 1, T::rgba, 16, {0x1100, 0x2200, 0x3300, 0x0001}}, {{0, 0, {0x11, 0x22, 0x33}}}},
      {"palette with tRNS",
       {3, 1, T::palette, 8, {0, 1, 2}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {255, 0, 128}},
       {{0, 0, {1, 2, 3}}, {1, 0, {0, 0, 0}}, {2, 0, {7, 8, 9}}}},
      {"palette 2-bit",
       {4, 1, T::palette, 2, {3, 2, 1, 0}, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}},
       {{0, 0, {4, 4, 4}}, {1, 0, {3, 3, 3}}, {2, 0, {2, 2, 2}}, {3, 0, {1, 1, 1}}}},
      {"grey tRNS colour", {2, 1, T::grey, 4, {3, 4}, {}, {}, {3}}, {{0, 0, {0, 0, 0}}, {1, 0, {0x44, 0x44, 0x44}}}},
      {"rgb tRNS colour", {2, 1, T::rgb, 8, {9, 9, 9, 9, 9, 8}, {}, {}, {9, 9, 9}}, {{0, 0, {0, 0, 0}}, {1, 0, {9, 9, 8}}}},
      {"rgb 16-bit tRNS compares all 16 bits",
       {2, 1, T::rgb, 16, {0x1234, 0x1234, 0x1234, 0x1235, 0x1234, 0x1234}, {}, {}, {0x1234, 0x1234, 0x1234}},
       {{0, 0, {0, 0, 0}}, {1, 0, {0x12, 0x12, 0x12}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster raster;
    Status s = decodeImage(pngBytes(c.png), &raster);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(raster.width(), c.png.width);
    EXPECT_EQ(raster.height(), c.png.height);
    expectPixels(raster, c.probes);
  }
}

TEST(DecodePng, InterlacedReadsLikeProgressive) {
  Picture picture(24, 21, pepto(0));
  // Neighbours differ by 3 colour numbers across and 7 down, so a pixel put one place off shows
  // up. A flat picture would hide it.
  for (int y = 0; y < 21; y++)
    for (int x = 0; x < 24; x++) picture.set(x, y, pepto((x * 3 + y * 7) % 16));
  PngSamples png{24, 21, PngColorType::rgb, 8, {}};
  // Samples are wide enough for 16-bit forms, so each 8-bit channel value becomes a sample of its
  // own.
  for (uint8_t b : picture.rgb) png.samples.push_back(b);
  png.interlaced = true;
  Raster raster;
  ASSERT_TRUE(decodeImage(pngBytes(png), &raster).ok());
  EXPECT_EQ(rgbOf(raster), picture.rgb);
}

TEST(DecodePng, WholePicturesOfEveryFormInterlacedOrNot) {
  // Pictures of many rows in each stored form that libpng delivers
  // differently: every pixel must land at its place, read straight or
  // through a pass per row or over the whole picture (interlaced).
  using T = PngColorType;
  // Interlacing works on 8x8 tiles. 21 rows are not a multiple of 8, so the passes also have to
  // cope with an incomplete last tile.
  const int w = 24, h = 21;
  struct Case {
    const char* name;
    T type;
    int depth;
    // Must agree with the colour type, since the loop below pushes exactly w * h * channels
    // samples.
    int channels;
    // The stored sample c of pixel (x, y), and the colour it must read as.
    std::function<uint16_t(int x, int y, int c)> sample;
    std::function<RGB(int x, int y)> want;
    // The defaults on the last three fields let a case without palette or transparency leave them
    // out.
    std::vector<RGB> palette{};
    std::vector<uint8_t> paletteAlpha{};
    std::vector<uint16_t> transparent{};
  };
  // Wraps at 256: x = 23, y = 20, c = 2 gives 230 + 60 + 140 = 430, stored as 174. The step of 70
  // between channels makes swapped channels visible, and it also means that an opaque pixel can't
  // equal the transparent colour 0x1234, 0x1234, 0x1234.
  auto ramp = [](int x, int y, int c) { return static_cast<uint8_t>(x * 10 + y * 3 + c * 70); };
  auto rampRgb = [&](int x, int y) { return RGB{ramp(x, y, 0), ramp(x, y, 1), ramp(x, y, 2)}; };
  // Alpha 0 on every third pixel; else 1, 1/65535 at 16 bits, or opaque.
  auto clear = [](int x, int y) { return (x + 2 * y) % 3 == 0; };
  // An alpha of 1 out of 65535 has a zero high byte. Cutting alpha to 8 bits before testing it for
  // 0 would wrongly turn these pixels black.
  auto alpha16 = [&](int x, int y) { return clear(x, y) ? uint16_t{0} : (x + y) % 2 ? uint16_t{1} : uint16_t{0xffff}; };
  auto alpha8 = [&](int x, int y) { return clear(x, y) ? uint16_t{0} : (x + y) % 2 ? uint16_t{1} : uint16_t{255}; };
  auto rampOrBlack = [&](int x, int y) { return clear(x, y) ? RGB{} : rampRgb(x, y); };
  std::vector<RGB> palette;
  std::vector<uint8_t> paletteAlpha;
  for (int i = 0; i < 16; i++) {
    palette.push_back({static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 5)});
    // Entries 0, 5, 10 and 15 are fully clear, and the others get alpha 1 to 14. Those are nearly
    // clear but must still read as their full colour: entry 3 stays (48, 252, 15).
    paletteAlpha.push_back(i % 5 == 0 ? 0 : static_cast<uint8_t>(i));
  }
  auto index = [](int x, int y) { return (x + 3 * y) % 16; };
  // The cases copy palette and paletteAlpha here, so both have to be filled first. The lambdas
  // refer to the locals above and may only run while those are in scope.
  const Case cases[] = {
      {"rgb 8-bit", T::rgb, 8, 3, [&](int x, int y, int c) { return uint16_t{ramp(x, y, c)}; }, rampRgb},
      {"rgb 16-bit", T::rgb, 16, 3, [&](int x, int y, int c) { return static_cast<uint16_t>(ramp(x, y, c) << 8 | (x * 37 & 0xff)); },
       rampRgb},
      {"rgb 16-bit with tRNS", T::rgb, 16, 3,
       [&](int x, int y, int c) { return clear(x, y) ? uint16_t{0x1234} : static_cast<uint16_t>(ramp(x, y, c) << 8 | 0x34); },
       [&](int x, int y) { return clear(x, y) ? RGB{} : rampRgb(x, y); }, {}, {}, {0x1234, 0x1234, 0x1234}},
      {"grey 2-bit", T::grey, 2, 1, [](int x, int y, int) { return static_cast<uint16_t>((x + y) % 4); },
       [](int x, int y) { uint8_t g = static_cast<uint8_t>((x + y) % 4 * 85); return RGB{g, g, g}; }},
      {"grey alpha 16-bit", T::greyAlpha, 16, 2,
       [&](int x, int y, int c) { return c == 1 ? alpha16(x, y) : static_cast<uint16_t>(ramp(x, y, 0) << 8 | 0xff); },
       [&](int x, int y) { uint8_t g = ramp(x, y, 0); return clear(x, y) ? RGB{} : RGB{g, g, g}; }},
      {"rgba 8-bit", T::rgba, 8, 4, [&](int x, int y, int c) { return c == 3 ? alpha8(x, y) : uint16_t{ramp(x, y, c)}; },
       rampOrBlack},
      {"rgba 16-bit", T::rgba, 16, 4,
       [&](int x, int y, int c) { return c == 3 ? alpha16(x, y) : static_cast<uint16_t>(ramp(x, y, c) << 8); }, rampOrBlack},
      {"palette 4-bit", T::palette, 4, 1, [&](int x, int y, int) { return static_cast<uint16_t>(index(x, y)); },
       [&](int x, int y) { return palette[static_cast<size_t>(index(x, y))]; }, palette},
      {"palette 4-bit with tRNS", T::palette, 4, 1, [&](int x, int y, int) { return static_cast<uint16_t>(index(x, y)); },
       [&](int x, int y) { return index(x, y) % 5 == 0 ? RGB{} : palette[static_cast<size_t>(index(x, y))]; }, palette,
       paletteAlpha},
  };
  for (const Case& c : cases) {
    for (bool interlaced : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (interlaced ? ", interlaced" : ""));
      PngSamples png{w, h, c.type, c.depth, {}, c.palette, c.paletteAlpha, c.transparent, interlaced};
      // The channel loop is innermost because samples are interleaved: all channels of one pixel,
      // then the next pixel, row by row. This holds for the interlaced files too.
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
          for (int k = 0; k < c.channels; k++) png.samples.push_back(c.sample(x, y, k));
      Picture want(w, h);
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) want.set(x, y, c.want(x, y));
      Raster raster;
      Status s = decodeImage(pngBytes(png), &raster);
      ASSERT_TRUE(s.ok()) << s.message();
      // An ok status doesn't prove that pixels were read, because a refused size is reported as ok
      // as well.
      ASSERT_TRUE(hasPixels(raster));
      EXPECT_EQ(rgbOf(raster), want.rgb);
    }
  }
}

TEST(DecodePng, DamagedFilesFail) {
  std::string good = pngBytes(Picture(96, 42, pepto(2)));
  std::string badCrc = good;
  // The signature takes 8 bytes, the chunk's length and type 8 more and the header fields 13, so
  // the CRC fills bytes 29 to 32. XOR with a nonzero value is sure to change the byte.
  badCrc[30] ^= 0x55;  // inside the header's CRC
  std::string badData = good;
  // This is the position of the chunk's type; its data begins 4 bytes further on. Cutting at idat
  // + 10 thus leaves 6 bytes of data.
  size_t idat = good.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  // Starts at idat + 6 to leave the two-byte zlib header whole, so the damage lies in what follows
  // it.
  for (size_t i = idat + 6; i < idat + 20; i++) badData[i] = '\x7f';
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;  // empty: any message
  } cases[] = {
      {"signature only", good.substr(0, 8), "unexpected end of PNG data"},
      {"cut in the header", good.substr(0, 20), "unexpected end of PNG data"},
      {"cut in the data", good.substr(0, idat + 10), "unexpected end of PNG data"},
      {"header CRC", badCrc, "IHDR: CRC error"},
      {"corrupt data", badData, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectDecodeFailure(c.bytes, c.message);
  }
}

TEST(DecodeSizeGuard, RefusedSizesAreNotDecoded) {
  const SizeFilter spritesOnly = [](int w, int h) { return w % 24 == 0 && h % 21 == 0; };
  struct Case {
    const char* name;
    std::string bytes;
    // An empty filter leaves only the built-in limit at work. A 100000x100000 picture would need
    // 30,000,000,000 bytes at three per pixel, so the guard has to act on the header alone.
    SizeFilter wanted;
    int width, height;
    bool decoded;
  } cases[] = {
      {"png beyond any limit", pngClaiming(100000, 100000), {}, 100000, 100000, false},
      {"png just beyond the side limit", pngClaiming(maxRasterSide + 24, 21), {}, maxRasterSide + 24, 21, false},
      {"png refused by the filter", pngBytes(Picture(25, 21)), spritesOnly, 25, 21, false},
      {"png wanted by the filter", pngBytes(Picture(48, 21)), spritesOnly, 48, 21, true},
      {"jpeg beyond the side limit", jpegClaiming(60000, 50000), {}, 60000, 50000, false},
      {"jpeg refused by the filter", jpegBytes(Picture(25, 21)), spritesOnly, 25, 21, false},
      {"gif frame beyond the side limit", gifBytes({{0, 0, 24000, 21000}}), {}, 24000, 21000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster raster;
    Status s = decodeImage(c.bytes, &raster, c.wanted);
    // A refused size is no error: the status is ok and the raster carries the claimed width and
    // height without pixels. Callers have to ask hasPixels before reading any.
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(raster.width(), c.width);
    EXPECT_EQ(raster.height(), c.height);
    EXPECT_EQ(hasPixels(raster), c.decoded);
    if (!c.decoded) {
      EXPECT_TRUE(raster.pixels.empty());
    }
  }
}

TEST(DecodeJpeg, ApproximateColoursOfEachColourSpace) {
  // Lossy: blocks of 8x8 aligned flat colour come back close to the
  // original away from the block edges.
  Picture picture(48, 21, pepto(1));
  // Leaves three flat bands, at x 0 to 15, 16 to 31 and 32 to 47. The probes at x = 4, 20 and 40
  // fall one in each, and y = 4 keeps them in the middle of an 8x8 block.
  picture.fillRect(0, 0, 16, 21, pepto(2));
  picture.fillRect(16, 0, 16, 21, pepto(13));
  struct Case {
    const char* name;
    JpegColorSpace space;
  } cases[] = {{"rgb", JpegColorSpace::rgb}, {"grey", JpegColorSpace::grey}, {"cmyk", JpegColorSpace::cmyk}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster raster;
    Status s = decodeImage(jpegBytes(picture, c.space), &raster);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(raster.width(), 48);
    EXPECT_EQ(raster.height(), 21);
    for (int x : {4, 20, 40}) {
      RGB want = picture.at(x, 4);
      // A grey file holds one value per pixel, so the colour can't come back. The plain mean of
      // the three channels is expected instead, with the tolerance taking up differences in
      // weighting.
      if (c.space == JpegColorSpace::grey) {
        uint8_t g = static_cast<uint8_t>((want.R + want.G + want.B) / 3);
        want = {g, g, g};
      }
      EXPECT_TRUE(near(raster.at(x, 4), want, 12)) << toString(raster.at(x, 4)) << " want " << toString(want);
    }
  }
}

TEST(DecodeJpeg, EveryRowInPlace) {
  // Bands of flat colour across and down the picture, 16 pixels each so
  // that subsampled colour stays clean at their centres.
  Picture picture(48, 64);
  // No two rows and no two columns of this table are alike, so bands that trade places are
  // noticed.
  const int colours[4][3] = {{2, 5, 6}, {13, 7, 1}, {14, 8, 3}, {1, 4, 12}};
  for (int row = 0; row < 4; row++)
    for (int column = 0; column < 3; column++) picture.fillRect(column * 16, row * 16, 16, 16, pepto(colours[row][column]));
  for (JpegColorSpace space : {JpegColorSpace::rgb, JpegColorSpace::cmyk}) {
    SCOPED_TRACE(space == JpegColorSpace::rgb ? "rgb" : "cmyk");
    Raster raster;
    Status s = decodeImage(jpegBytes(picture, space), &raster);
    ASSERT_TRUE(s.ok()) << s.message();
    ASSERT_TRUE(hasPixels(raster));
    // The centres are at x = 8, 24, 40 and y = 8, 24, 40, 56, as far from the band edges as
    // possible.
    for (int y = 8; y < 64; y += 16)
      for (int x = 8; x < 48; x += 16)
        EXPECT_TRUE(near(raster.at(x, y), picture.at(x, y), 12))
            << x << "," << y << ": " << toString(raster.at(x, y)) << " want " << toString(picture.at(x, y));
  }
}

TEST(DecodeJpeg, DamagedFilesFail) {
  std::string good = jpegBytes(Picture(96, 42, pepto(7)));
  // The start-of-scan marker divides the file: cutting at scan / 2 ends in the tables before it,
  // cutting halfway from it to the end leaves part of the picture data.
  size_t scan = good.find("\xff\xda");
  ASSERT_NE(scan, std::string::npos);
  const Picture busy = busyPicture();
  // The same picture and scan list coded both ways, so that the two entropy decoders face the same
  // kind of loss. The expected count of 131 extraneous bytes depends on busyPicture and tenScans
  // and has to be worked out anew when either changes.
  const std::string arithmetic = jpegOfScans(busy, tenScans(), true);
  const std::string huffman = jpegOfScans(busy, tenScans(), false);
  struct Case {
    const char* name;
    // The case with bytes after the start marker passes its length, 6, because a string built from
    // the literal alone would end at the zero byte.
    std::string bytes;
    // Most of these texts are warnings in libjpeg, after which it carries on, so the decoder has
    // to turn them into failures itself. In the last case scan 5 takes component 0 from bit 2 to
    // bit 1; its copy again claims to start from bit 2, which no longer fits.
    std::string message;
  } cases[] = {
      {"start marker only", good.substr(0, 2), "Premature end of JPEG file"},
      {"cut in the tables", good.substr(0, scan / 2), "Premature end of JPEG file"},
      {"cut in the scan", good.substr(0, scan + (good.size() - scan) / 2), "Premature end of JPEG file"},
      {"no marker after the start", std::string("\xff\xd8\x00\x01\x02\x03", 6), ""},
      // The library would decode on with zeros in place of what is lost.
      {"arithmetic scan cut in half", withoutSecondHalf(arithmetic, 5), "Corrupt JPEG data: bad arithmetic code"},
      {"bytes left after an arithmetic scan", withoutSecondHalf(arithmetic, 2),
       "Corrupt JPEG data: 131 extraneous bytes before marker 0xcc"},
      {"huffman scan cut in half", withoutSecondHalf(huffman, 2), "Corrupt JPEG data: premature end of data segment"},
      {"a refinement scan twice", withScanRepeated(huffman, 5, 1),
       "Inconsistent progression sequence for component 0 coefficient 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectDecodeFailure(c.bytes, c.message);
  }
}

TEST(DecodeJpeg, WhatLeavesThePixelsAsStoredDecodes) {
  const Picture busy = busyPicture();
  std::string arithmetic = jpegOfScans(busy, tenScans(), true);
  // Bytes among the header's segments touch no pixel; the library skips them.
  std::string junkInHeader = arithmetic;
  // The bytes go right before the first scan's marker. None of them is 0xff, so they can't be
  // taken for the start of a marker.
  junkInHeader.insert(jpegScans(arithmetic).front().begin, "\x01\x02\x03");
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"arithmetic progressive", arithmetic},
               {"huffman progressive", jpegOfScans(busy, tenScans(), false)},
               {"bytes between header segments", junkInHeader}};
  Raster baseline;
  // The reference sends coefficients 0 to 63 of all components at full precision in a single scan.
  // Comparing with it allows an exact match, where a comparison with the source picture would need
  // a tolerance.
  ASSERT_TRUE(decodeImage(jpegOfScans(busy, {{{0, 1, 2}, 0, 63, 0, 0}}, false), &baseline).ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster raster;
    Status s = decodeImage(c.bytes, &raster);
    ASSERT_TRUE(s.ok()) << s.message();
    ASSERT_TRUE(hasPixels(raster));
    // The same coefficients in the end, so the same pixels as one scan.
    EXPECT_EQ(rgbOf(raster), rgbOf(baseline));
  }
}

TEST(DecodeJpeg, ScansAreCounted) {
  // A first DC scan of all bits again and again is not inconsistent to
  // the library; the count is what stops it.
  const std::string dc = jpegOfScans(Picture(8, 8, pepto(3)), {{{0}, 0, 0, 0, 0}}, true, JpegColorSpace::grey);
  Raster raster;
  // 999 copies plus the original make 1000 scans, the highest number accepted.
  Status s = decodeImage(withScanRepeated(dc, 0, 999), &raster);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_TRUE(hasPixels(raster));
  // One scan more crosses the limit. The raster still holds the pixels of the call before, so the
  // next check also shows that a failure clears them.
  EXPECT_EQ(decodeImage(withScanRepeated(dc, 0, 1000), &raster).message(), "more than 1000 scans");
  EXPECT_TRUE(raster.pixels.empty());
}

TEST(DecodeGif, FirstFrameWithItsOwnRectangle) {
  // Left, top, width and height, then the colour table and one index per pixel. Right and bottom
  // are exclusive: 5 + 2 = 7 and 7 + 2 = 9.
  GifFrame first{5, 7, 2, 2, {{1, 1, 1}, {2, 2, 2}}, {0, 1, 1, 0}};
  // Covers the whole 24x21 area in another colour, so taking this frame or drawing it over the
  // first would break the probes.
  GifFrame second{0, 0, 24, 21, {{9, 9, 9}}, std::vector<uint8_t>(24 * 21, 0)};
  Raster raster;
  ASSERT_TRUE(decodeImage(gifBytes({first, second}), &raster).ok());
  EXPECT_EQ(raster.left, 5);
  EXPECT_EQ(raster.top, 7);
  EXPECT_EQ(raster.right, 7);
  EXPECT_EQ(raster.bottom, 9);
  // (5,8) is the third index, 1, so it reads (2,2,2). (0,0) lies outside the rectangle and reads
  // black.
  expectPixels(raster, {{5, 7, {1, 1, 1}}, {6, 7, {2, 2, 2}}, {5, 8, {2, 2, 2}}, {0, 0, {0, 0, 0}}});
}

TEST(DecodeGif, PixelRules) {
  // Handed to gifBytes for every case; a frame with an empty table of its own falls back on it.
  std::vector<RGB> global = {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
  // Every row has one index, y % 3, which exposes misplaced rows. Interlaced storage begins with
  // rows 0, 8, 16, 4, 12, so without reordering row 4 would show row 12 and read (10,0,0) instead
  // of (20,0,0).
  std::vector<uint8_t> ramp;
  for (int y = 0; y < 21; y++)
    for (int x = 0; x < 24; x++) ramp.push_back(static_cast<uint8_t>(y % 3));
  struct Case {
    const char* name;
    GifFrame frame;
    std::vector<Probe> probes;
  } cases[] = {
      {"global table", {0, 0, 3, 1, {}, {2, 1, 0}}, {{0, 0, {30, 0, 0}}, {1, 0, {20, 0, 0}}, {2, 0, {10, 0, 0}}}},
      {"local table wins", {0, 0, 2, 1, {{1, 2, 3}, {4, 5, 6}}, {1, 0}}, {{0, 0, {4, 5, 6}}, {1, 0, {1, 2, 3}}}},
      {"transparent index reads black",
       {0, 0, 3, 1, {}, {2, 1, 0}, 1},
       {{0, 0, {30, 0, 0}}, {1, 0, {0, 0, 0}}, {2, 0, {10, 0, 0}}}},
      {"interlaced rows", {0, 0, 24, 21, {}, ramp, -1, true}, {{0, 0, {10, 0, 0}}, {0, 4, {20, 0, 0}}, {3, 20, {30, 0, 0}}}},
      {"large code size", {0, 0, 300, 1, std::vector<RGB>(256, RGB{7, 7, 7}), std::vector<uint8_t>(300, 255)},
       {{299, 0, {7, 7, 7}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster raster;
    Status s = decodeImage(gifBytes({c.frame}, global), &raster);
    ASSERT_TRUE(s.ok()) << s.message();
    expectPixels(raster, c.probes);
  }
}

TEST(DecodeGif, DamagedFilesFail) {
  // The signature takes 6 bytes and the screen descriptor 7, so cutting at 9 ends inside the
  // descriptor.
  std::string good = gifBytes({gifFrameOf(Picture(24, 21, pepto(4)))});
  struct Case {
    const char* name;
    std::string bytes;
    // Frames are counted from 1 in the messages. An index beyond the table is an error, not black.
    std::string message;
  } cases[] = {
      {"index beyond the table", gifBytes({{0, 0, 2, 1, {{1, 1, 1}, {2, 2, 2}}, {1, 5}}}),
       "frame 1: colour index 5 is beyond its colour table of 2 entries"},
      {"no colour table", gifBytes({{0, 0, 2, 1, {}, {0, 0}}}), "frame 1 has no colour table"},
      {"cut in the screen descriptor", good.substr(0, 9), "unexpected end of GIF data"},
      {"cut in the pixels", good.substr(0, good.size() - 20), "unexpected end of GIF data"},
      {"no frame", gifBytes({}), "GIF holds no picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster raster;
    EXPECT_EQ(decodeImage(c.bytes, &raster).message(), c.message);
  }
}

TEST(DecodeGifFrames, EveryFrameRawInStoredOrder) {
  GifFrame full = gifFrameOf(Picture(24, 21, pepto(1)));
  GifFrame part{4, 3, 2, 1, {{50, 60, 70}, {80, 90, 100}}, {0, 1}, 0};  // index 0 transparent
  GifFrame again{4, 3, 2, 1, {{50, 60, 70}, {80, 90, 100}}, {0, 1}};    // no control block: 0 is a colour
  std::vector<Raster> frames;
  ASSERT_TRUE(decodeGifFrames(gifBytes({full, part, again}), &frames).ok());
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].width(), 24);
  EXPECT_EQ(frames[0].at(10, 10), pepto(1));
  // Not composited: the partial frame is its own rectangle only.
  EXPECT_EQ(frames[1].left, 4);
  EXPECT_EQ(frames[1].top, 3);
  EXPECT_EQ(frames[1].width(), 2);
  EXPECT_EQ(frames[1].height(), 1);
  // (10,10) is outside this 2x1 frame. It must read black and not the colour that the full frame
  // before it has there.
  EXPECT_EQ(frames[1].at(10, 10), RGB{});
  expectPixels(frames[1], {{4, 3, {0, 0, 0}}, {5, 3, {80, 90, 100}}});
  expectPixels(frames[2], {{4, 3, {50, 60, 70}}, {5, 3, {80, 90, 100}}});
}

TEST(DecodeGifFrames, SizeGuardAndFailures) {
  GifFrame full = gifFrameOf(Picture(24, 21, pepto(1)));
  std::vector<Raster> frames;
  // The refused middle frame still takes its place in the list, so positions match the file and
  // the frame after it is decoded as usual.
  Status s = decodeGifFrames(gifBytes({full, {0, 0, 48000, 21}, full}), &frames);
  ASSERT_TRUE(s.ok()) << s.message();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_FALSE(hasPixels(frames[1]));
  EXPECT_EQ(frames[1].width(), 48000);
  EXPECT_EQ(frames[2].at(0, 0), pepto(1));

  // The filter is asked about each frame's own size, not the screen's, so one file can give frames
  // with and without pixels.
  const SizeFilter fullOnly = [](int w, int h) { return w == 24 && h == 21; };
  GifFrame part = gifFrameOf(Picture(2, 2, pepto(3)));
  ASSERT_TRUE(decodeGifFrames(gifBytes({full, part}), &frames, fullOnly).ok());
  EXPECT_TRUE(hasPixels(frames[0]));
  EXPECT_FALSE(hasPixels(frames[1]));

  // A GIF without frames is a valid, empty list here, whereas decodeImage fails on it because it
  // has no picture to return.
  ASSERT_TRUE(decodeGifFrames(gifBytes({}), &frames).ok());
  EXPECT_TRUE(frames.empty());

  std::string good = gifBytes({full, full});
  // Only the closing byte is gone and both frames are complete, yet the call fails and hands over
  // none of them.
  EXPECT_EQ(decodeGifFrames(good.substr(0, good.size() - 1), &frames).message(), "unexpected end of GIF data");
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(decodeGifFrames(pngBytes(Picture(24, 21)), &frames).message(), "Data is not in GIF format");
}

TEST(DecodeDamage, MutatedFilesFailWithAMessageOrDecode) {
  // Random damage to valid files of every format: each decode either
  // succeeds with a consistent raster or fails with a message; under the
  // sanitizer build this also guards against overruns and leaks.
  Picture picture(48, 42, pepto(1));
  picture.fillRect(0, 0, 24, 21, pepto(2));
  GifFrame interlaced = gifFrameOf(picture);
  interlaced.interlaced = true;
  interlaced.transparentIndex = 1;
  // One row of five 2-bit pixels fills only part of its last byte. Interlaced, pass 1 holds pixel
  // 0, pass 2 pixel 4, pass 4 pixel 2 and pass 6 pixels 1 and 3, while passes 3, 5 and 7 are
  // empty.
  PngSamples palette{5, 1, PngColorType::palette, 2, {0, 1, 2, 3, 0}, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}, {0}};
  palette.interlaced = true;
  const std::vector<std::string> seeds = {
      pngBytes(picture),
      pngBytes(palette),
      jpegBytes(picture),
      jpegBytes(picture, JpegColorSpace::cmyk),
      gifBytes({gifFrameOf(picture), gifFrameOf(Picture(24, 21, pepto(3)), 3, 4)}, {{1, 2, 3}}),
      gifBytes({interlaced}),
  };
  // The fixed start value makes every run alike, so the round number in a failure is enough to
  // find the same bytes again.
  uint32_t seed = 12345;
  // Each call advances seed, with unsigned arithmetic that wraps by definition. The low 8 bits are
  // dropped because they repeat after short periods in this kind of generator.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int round = 0; round < 3000; round++) {
    // Taking the seeds in turn gives each of the six 500 of the 3000 rounds.
    std::string bytes = seeds[static_cast<size_t>(round) % seeds.size()];
    // n is drawn once per round, 1 to 6 changes. The position is drawn anew for each change
    // because the length may have altered.
    for (uint32_t k = 0, n = 1 + next() % 6; k < n; k++) {
      size_t at = next() % bytes.size();
      switch (next() % 3) {
        case 0: bytes[at] = static_cast<char>(next()); break;
        // At least one byte is kept, or the next bytes.size() would be a division by zero.
        case 1: bytes.resize(std::max<size_t>(at, 1)); break;
        default: bytes.insert(at, 1, static_cast<char>(next())); break;
      }
    }
    Raster raster;
    Status s = decodeImage(bytes, &raster);
    if (s.ok()) {
      // Success without pixels is allowed, since damage to a header can claim a size that the
      // guard refuses.
      ASSERT_TRUE(hasPixels(raster) || raster.pixels.empty()) << "round " << round;
    } else {
      ASSERT_FALSE(s.message().empty()) << "round " << round;
    }
    // Runs on the damaged PNG and JPEG files as well, so the GIF reader also has to turn down
    // foreign data with a message and an empty list.
    std::vector<Raster> frames;
    s = decodeGifFrames(bytes, &frames);
    ASSERT_TRUE(s.ok() || (!s.message().empty() && frames.empty())) << "round " << round;
  }
}
