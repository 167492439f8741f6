// Writes the seed corpora of the fuzz targets: small valid inputs of every
// kind each target reads, so that fuzzing starts from the deep paths.
//
//   make_seeds DIR     -> DIR/load, DIR/png, DIR/gif, DIR/pipeline, DIR/flags

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "pipeline_input.h"

namespace fs = std::filesystem;

namespace {

// Set once by main before the seed functions run; every path written or read here is built below
// it.
std::string root;

// Makes the target's directory on demand, so a new target needs no setup elsewhere; an existing
// directory is left as it is.
void seed(const std::string& target, const std::string& name, const std::string& bytes) {
  fs::create_directories(root + "/" + target);
  writeFile(root + "/" + target + "/" + name, bytes);
}

// Writes with one of the fixture writers through a scratch file.
template <typename Write>
std::string bytesOf(const std::string& extension, Write write) {
  // The scratch file sits directly in root, not in a target's directory, so it never becomes a
  // seed. Its name is fixed per extension, so two runs must not share one DIR at the same time.
  std::string path = root + "/scratch" + extension;
  write(path);
  std::string bytes = readFile(path);
  fs::remove(path);
  return bytes;
}

std::string png(const Picture& p) {
  return bytesOf(".png", [&](const std::string& path) { writePng(path, p); });
}
std::string png(const PngSamples& p) {
  return bytesOf(".png", [&](const std::string& path) { writePng(path, p); });
}
std::string jpeg(const Picture& p, JpegColorSpace space) {
  return bytesOf(".jpg", [&](const std::string& path) { writeJpeg(path, p, 90, space); });
}

// Cells of up to four colours over a black background, as a koala screen.
Picture koalaScreen(int width = 320, int height = 200) {
  Picture p(width, height, pepto(0));
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      // Counts 40 cells a row even for the 384 pixel screenshot, so there x = 320, y = 0 gives
      // cell 40, as does x = 0, y = 8. The number only varies the colours.
      int cell = (y / 8) * 40 + x / 8;
      // Quadrants are 4 by 4 pixels, so their edges fall on multicolour pixel pairs. The top left
      // one (0) keeps the background.
      int quadrant = (y % 8 / 4) * 2 + (x % 8 / 4);
      // The result is 1 to 15, never the background, and the steps of 4 keep a cell's three
      // colours distinct: cell 0 gets 5, 9 and 13.
      if (quadrant) p.set(x, y, pepto((cell + 4 * quadrant) % 15 + 1));
    }
  }
  return p;
}

// Runs of b are 3 pixels wide, so edges cut through multicolour pairs, while an 8 by 8 cell still
// holds no more than two colours.
Picture twoColours(int width, int height, int a, int b) {
  Picture p(width, height, pepto(a));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      if ((x / 3 + y / 2) % 3 == 0) p.set(x, y, pepto(b));
  return p;
}

// Diagonal bands of blocks 4 pixels wide and 3 high. The list must not be empty: its first entry
// is read and its size is the divisor. With {0, 2, 5, 7}, pixel (4, 3) takes entry 2, colour 5.
Picture sprites(int width, int height, std::vector<int> colours) {
  Picture p(width, height, pepto(colours[0]));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) p.set(x, y, pepto(colours[static_cast<size_t>((x / 4 + y / 3)) % colours.size()]));
  return p;
}

// Builds the header that preparePipeline takes apart. At most four bitpairs fit, and the count is
// read modulo 5, so a list of five would be read as none.
std::string pipelineSeed(uint8_t mode, uint8_t flags, std::vector<int> bitpairs, uint8_t rawSize,
                         const std::string& body) {
  std::string header(pipelineHeaderSize, '\0');
  header[0] = static_cast<char>(mode);
  header[1] = static_cast<char>(flags);
  header[2] = static_cast<char>(bitpairs.size());
  // Stored one higher because bitpairText subtracts 1 again: {0, -1, 5, 7} becomes bytes 1, 0, 6,
  // 8 and reads back as "0,-1,5,7".
  for (size_t i = 0; i < bitpairs.size() && i < 4; i++) header[3 + i] = static_cast<char>(bitpairs[i] + 1);
  // The low three bits choose the size and the rest the palette, so values below 8 keep the first
  // palette.
  header[7] = static_cast<char>(rawSize);
  return header + body;
}

// A raw body: four colours, then one cell pattern (pipeline_input.h).
std::string rawBody(std::vector<uint8_t> colours, int pattern) {
  // Exactly four colours are needed, since the reader takes the first four bytes as colours
  // whatever they are.
  std::string body(colours.begin(), colours.end());
  for (int i = 0; i < 64; i++) {
    int x = i % 8, y = i / 8;
    // Values stay within 0 to 3 with the high bit clear, so rawPicture looks them up among the
    // four colours. Pattern 0 is aligned to pixel pairs, 1 is a checkerboard of two colours, and
    // others mix three colours without regard to pairs.
    body += static_cast<char>(pattern == 0 ? (x / 2 + y / 4) % 4 : pattern == 1 ? (x + y) % 2 : (x * y) % 3);
  }
  return body;
}

void loadSeeds() {
  seed("load", "koala.png", png(koalaScreen()));
  seed("load", "screenshot.png", png(koalaScreen(384, 272)));
  seed("load", "sprites.png", png(sprites(48, 42, {0, 2, 5, 7})));
  seed("load", "small.png", png(sprites(10, 7, {0, 1})));
  seed("load", "koala.jpg", jpeg(koalaScreen(), JpegColorSpace::rgb));
  seed("load", "grey.jpg", jpeg(sprites(24, 21, {0, 1, 11}), JpegColorSpace::grey));
  seed("load", "cmyk.jpg", jpeg(sprites(24, 21, {0, 2, 5}), JpegColorSpace::cmyk));
  seed("load", "first.gif", gifBytes({gifFrameOf(sprites(24, 21, {0, 6, 14}))}));
  // The stored forms of PNG, each small.
  PngSamples grey{8, 4, PngColorType::grey, 1, std::vector<uint16_t>(32, 1)};
  // The samples are all 1, a value that fits even one bit, so the same picture serves every depth.
  for (int depth : {1, 2, 4, 8, 16}) {
    grey.bitDepth = depth;
    grey.interlaced = depth == 4;
    seed("load", "grey" + std::to_string(depth) + ".png", png(grey));
  }
  PngSamples palette{24, 21, PngColorType::palette, 4};
  for (int i = 0; i < 24 * 21; i++) palette.samples.push_back(static_cast<uint16_t>(i % 3));
  palette.palette = {pepto(0), pepto(1), pepto(2)};
  // Shorter than the palette on purpose: PNG treats entries without an alpha value as opaque, so
  // only colour 0 is transparent.
  palette.paletteAlpha = {0, 255};
  seed("load", "palette.png", png(palette));
  PngSamples rgba{6, 3, PngColorType::rgba, 16};
  // The cast wraps at 65536, so sample 16 is 65584 - 65536 = 48. High and low bytes vary, which
  // exercises the reduction from 16 bits.
  for (int i = 0; i < 6 * 3 * 4; i++) rgba.samples.push_back(static_cast<uint16_t>(i * 4099));
  seed("load", "rgba16.png", png(rgba));
  PngSamples greyAlpha{5, 5, PngColorType::greyAlpha, 8, std::vector<uint16_t>(50, 128)};
  greyAlpha.interlaced = true;
  seed("load", "greyalpha.png", png(greyAlpha));
  PngSamples rgbKey{4, 4, PngColorType::rgb, 8, std::vector<uint16_t>(48, 7)};
  // Equals every pixel, so the whole picture matches the transparent colour.
  rgbKey.transparent = {7, 7, 7};
  seed("load", "rgbkey.png", png(rgbKey));
}

// The PNG with one more chunk right after its header.
std::string withChunkAfterHeader(const std::string& png, const std::string& name, const std::string& data) {
  std::string chunk;
  // Big-endian, as PNG stores it; the length counts the data alone, while the checksum below
  // covers name and data.
  for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>(data.size() >> shift);
  chunk += name + data;
  const std::string named = name + data;
  const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(named.data()), static_cast<uInt>(named.size())));
  for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>(crc >> shift);
  // Signature, then the header chunk's length and name, its data and its checksum: 33 bytes.
  const size_t afterHeader = 8 + 8 + 13 + 4;
  return png.substr(0, afterHeader) + chunk + png.substr(afterHeader);
}

// The fast PNG reader against libpng: every form it takes, a few it hands
// over, several IDAT chunks, every row filter, chunks it skips.
void pngSeeds() {
  // Needs loadSeeds to have run, as it copies the PNGs found there.
  for (const auto& entry : fs::directory_iterator(root + "/load")) {
    if (entry.path().extension() == ".png") seed("png", entry.path().filename().string(), readFile(entry.path().string()));
  }
  // An odd width leaves the last byte of a row partly used at depths below 8: 21 one-bit pixels
  // fill 2 bytes and 5 bits.
  const int w = 21, h = 13;
  auto samples = [&](int channels, int top) {
    std::vector<uint16_t> s;
    for (int i = 0; i < w * h * channels; i++) s.push_back(static_cast<uint16_t>((i * 7 + i / 5) % (top + 1)));
    return s;
  };
  std::vector<RGB> colours;
  for (int i = 0; i < 16; i++) colours.push_back(pepto(i));
  for (int depth : {1, 2, 4, 8}) {
    const int top = (1 << depth) - 1;
    // Depth 8 could index 256 colours but only 16 exist, so the samples are limited to the entries
    // present.
    const int entries = std::min(16, top + 1);
    PngSamples p{w, h, PngColorType::palette, depth, samples(1, entries - 1)};
    p.palette.assign(colours.begin(), colours.begin() + entries);
    p.paletteAlpha = {255, 0};
    seed("png", "palette" + std::to_string(depth) + ".png", png(p));
    PngSamples g{w, h, PngColorType::grey, depth, samples(1, top)};
    g.transparent = {static_cast<uint16_t>(top / 2)};
    seed("png", "greykey" + std::to_string(depth) + ".png", png(g));
  }
  seed("png", "greyalpha8.png", png(PngSamples{w, h, PngColorType::greyAlpha, 8, samples(2, 255)}));
  seed("png", "rgba8.png", png(PngSamples{w, h, PngColorType::rgba, 8, samples(4, 255)}));
  // libpng picks each row's filter; a picture of this many rows and
  // colours gets several filters and more than one IDAT chunk.
  Picture busy(96, 96);
  for (int y = 0; y < 96; y++)
    for (int x = 0; x < 96; x++) busy.set(x, y, RGB{static_cast<uint8_t>(x * y), static_cast<uint8_t>(x + 3 * y), static_cast<uint8_t>(x ^ y)});
  seed("png", "busy.png", png(busy));
  const std::string small = png(sprites(10, 7, {0, 1}));
  // The explicit length of 15 keeps the NUL between keyword and text, where a plain C string would
  // end.
  seed("png", "text.png", withChunkAfterHeader(small, "tEXt", std::string("Comment\0pixfold", 15)));
  // The lower-case first letter marks the chunk as ancillary, so a reader that doesn't know it may
  // skip it.
  seed("png", "private.png", withChunkAfterHeader(small, "prVt", "x"));
}

void gifSeeds() {
  Picture a = sprites(24, 21, {0, 2, 5}), b = sprites(24, 21, {0, 5, 2});
  seed("gif", "two.gif", gifBytes({gifFrameOf(a), gifFrameOf(b)}));
  GifFrame global = gifFrameOf(a);
  // Copied before the frame's own colours are cleared; the interlaced frame is copied afterwards,
  // so both rely on this shared table.
  std::vector<RGB> table = global.colors;
  global.colors.clear();
  GifFrame interlaced = global;
  interlaced.interlaced = true;
  interlaced.transparentIndex = 1;
  seed("gif", "global.gif", gifBytes({global, interlaced}, table));
  GifFrame partial = gifFrameOf(sprites(10, 5, {0, 1}), 3, 2);
  seed("gif", "partial.gif", gifBytes({gifFrameOf(sprites(24, 21, {0, 1})), partial}));
  // Declares a full 24 by 21 frame but carries no pixels.
  GifFrame empty{0, 0, 24, 21, {pepto(0)}, {}};
  seed("gif", "nodata.gif", gifBytes({empty}));
  seed("gif", "screen.gif", gifBytes({gifFrameOf(koalaScreen())}));
}

void pipelineSeeds() {
  const std::string koala = png(koalaScreen());
  const std::string hires = png(twoColours(320, 200, 0, 1));
  const std::string screenshot = png(koalaScreen(384, 272));
  const std::string sheet = png(sprites(48, 21, {0, 2, 5, 7}));
  const std::string single = png(sprites(24, 21, {6, 14}));
  for (uint8_t mode = 0; mode < pipelineModes.size(); mode++) {
    std::string m = std::to_string(mode);
    seed("pipeline", "koala-" + m, pipelineSeed(mode, 0, {}, 0, koala));
    seed("pipeline", "hires-" + m, pipelineSeed(mode, flagNoGuess, {}, 0, hires));
    seed("pipeline", "sheet-" + m, pipelineSeed(mode, flagDisplay, {0, -1, 5, 7}, 0, sheet));
    seed("pipeline", "single-" + m, pipelineSeed(mode, 0, {6}, 0, single));
    for (uint8_t size = 0; size < pipelineSizes.size(); size++) {
      // Odd sizes split the 136 bytes into two bodies of 68, one per picture. Even sizes make one
      // picture, which reads the second body as further pixel bytes.
      seed("pipeline", "raw-" + m + "-" + std::to_string(size),
           pipelineSeed(mode, flagRaw | (size % 2 ? flagTwoFiles : 0), {}, size,
                        rawBody({0, 6, 14, 3}, size % 3) + rawBody({0, 14, 6, 3}, 0)));
    }
  }
  seed("pipeline", "screenshot", pipelineSeed(0, flagVerbose, {0, 6, 14, 3}, 0, screenshot));
  // The body is cut in equal parts, so both PNGs must have the same length for the cut to fall
  // between them.
  seed("pipeline", "animation", pipelineSeed(0, flagTwoFiles, {}, 0, koala + koala));
  seed("pipeline", "gif-sprites",
       pipelineSeed(0, flagGifName, {}, 0,
                    gifBytes({gifFrameOf(sprites(24, 21, {0, 2, 5})), gifFrameOf(sprites(24, 21, {0, 5, 2}))})));
  seed("pipeline", "charset-raw", pipelineSeed(3, flagRaw | flagNoPack, {0, 6}, 0, rawBody({0, 6, 0, 6}, 1)));
}

void flagSeeds() {
  auto args = [](std::vector<std::string> list) {
    std::string bytes;
    // NUL goes between arguments, not after the last, which the target adds itself if it isn't
    // empty. It is built with a count because the literal "\0" would convert to an empty string.
    for (size_t i = 0; i < list.size(); i++) bytes += (i ? std::string(1, '\0') : "") + list[i];
    return bytes;
  };
  seed("flags", "none", args({}));
  seed("flags", "help", args({"-h", "k.png"}));
  seed("flags", "display", args({"-d", "-q", "k.png"}));
  seed("flags", "mode", args({"-m", "hires", "h.png"}));
  seed("flags", "bitpairs", args({"--bitpair-colors=0,6,14,3", "-v", "k.png"}));
  seed("flags", "names", args({"-o", "x.bin", "-td", "./out/", "s.png"}));
  seed("flags", "animation", args({"-verbose=true", "s.png", "t.png"}));
  seed("flags", "bad", args({"-quiet=maybe", "k.png"}));
  seed("flags", "end", args({"-np", "--", "-ng"}));
  seed("flags", "missing", args({"-td"}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  root = argv[1];
  // Must come first: the PNG helpers write their scratch file here before seed creates any
  // directory.
  fs::create_directories(root);
  // Must stay ahead of pngSeeds, which reads its output.
  loadSeeds();
  pngSeeds();
  gifSeeds();
  pipelineSeeds();
  flagSeeds();
  return 0;
}
