/*
 * Draws indexed pictures, marked copies of a source picture and animations as complete files in
 * memory or in a spool, and only then hands them to writeOutputFile. Still pictures go through an
 * RgbImage and writePng. The lost and clash maps first reduce their findings to one flag per 8x8
 * cell, which markedSource uses to choose between bright and dimmed pixels. An animation grows by
 * one add() per picture and ends with write(), which closes the encoder before copying the spool
 * out. Its State remembers the first failure of add(), so later calls return that failure and do
 * not carry on with a broken stream.
 */
#include "preview.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <array>

#include "color_convert.h"
#include "ecm_convert.h"
#include "level_convert.h"
#include "output_file.h"
#include "spool.h"
#include "text_format.h"

namespace {

constexpr int scale = 4;  // a source pixel becomes a 4x4 block in the maps

// Three bytes a pixel, row by row with no padding, and black until set. set() does not check its
// coordinates, so callers must stay inside width and height.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  RgbImage(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3) {}
  void set(int x, int y, RGB c) {
    uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    p[0] = c.R;
    p[1] = c.G;
    p[2] = c.B;
  }
};

// libpng's simplified API is called twice with the same arguments: without a buffer it only
// reports the size needed, then it encodes into a buffer of that size. A row stride of 0 tells it
// that the rows are packed, as RgbImage keeps them.
Status writePng(FileSystem& fs, const std::string& name, const RgbImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgb.data(), 0, nullptr))
    return errorf("encoding %q failed: %s", name, png.message);
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgb.data(), 0, nullptr))
    return errorf("encoding %q failed: %s", name, png.message);
  // The second call sets size to the bytes really written, so anything beyond them is cut off
  // before the file is written.
  bytes.resize(size);
  return writeOutputFile(fs, name, "writing preview %q failed: %v", [&](ByteSink& sink) {
    int64_t written = 0;
    return sink.write(bytes.data(), bytes.size(), &written);
  });
}

RgbImage inPalette(const C64Picture& picture, const Palette& palette) {
  RgbImage image(picture.width, picture.height);
  for (int y = 0; y < picture.height; y++)
    for (int x = 0; x < picture.width; x++) image.set(x, y, palette[picture.at(x, y) & 15].rgb);
  return image;
}

// A mark colour the picture does not use.
template <typename Picture>
RGB markColor(const Picture& img) {
  // The order is the order of preference. A picture that uses all four gets magenta anyway, so
  // there a mark can coincide with a source colour.
  const RGB candidates[] = {{255, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}};
  for (const RGB& c : candidates)
    if (std::find(img.sourceColors.begin(), img.sourceColors.end(), c) == img.sourceColors.end()) return c;
  return candidates[0];
}

// The result lies between 85 and 170 for every input: 0 gives 85, 200 gives 66 + 85 = 151 and 255
// gives 170. It therefore fits a byte, and dark and light pixels both move towards grey.
RGB dimmed(RGB c) {
  // A third of the colour over mid grey: still readable, plainly not at fault.
  auto d = [](uint8_t v) { return static_cast<uint8_t>(v / 3 + 85); };
  return {d(c.R), d(c.G), d(c.B)};
}

// The source enlarged; `marked(x, y)` says which 8x8 cells stay bright,
// `ring(x, y)` which pixels get a ring. Bright cells get a frame.
template <typename Picture, typename Bright, typename Ring>
RgbImage markedSource(const Picture& img, Bright bright, Ring ring, bool frameCells) {
  // The mark is chosen once for the whole picture, so all rings and frames share a colour.
  // `bright` is asked with cell coordinates and `ring` with pixel coordinates; both see only
  // positions inside the picture.
  const RGB mark = markColor(img);
  RgbImage out(img.width * scale, img.height * scale);
  for (int y = 0; y < img.height; y++)
    for (int x = 0; x < img.width; x++) {
      const bool lit = bright(x / 8, y / 8);
      const RGB c = lit ? img.pixel(x, y) : dimmed(img.pixel(x, y));
      const bool ringed = ring(x, y);
      for (int dy = 0; dy < scale; dy++)
        for (int dx = 0; dx < scale; dx++) {
          // True for the outer 12 of a block's 16 dots, which leaves the inner 2x2 in the pixel's
          // own colour.
          const bool edge = dx == 0 || dy == 0 || dx == scale - 1 || dy == scale - 1;
          // The frame is one dot wide and lies inside the cell: for the cell of pixels 8 to 15 it
          // takes the dot columns 32 and 63. A cell cut off by the picture's right or bottom
          // border has no frame on that side, as its pixel 7 does not exist.
          const bool cellEdge = frameCells && lit &&
                                ((x % 8 == 0 && dx == 0) || (x % 8 == 7 && dx == scale - 1) ||
                                 (y % 8 == 0 && dy == 0) || (y % 8 == 7 && dy == scale - 1));
          out.set(x * scale + dx, y * scale + dy, (ringed && edge) || cellEdge ? mark : c);
        }
    }
  return out;
}

// giflib writes through this into memory.
// The encoded animation goes to a spool in blocks of this size, so that a
// preview of any length keeps only a few megabytes in memory.
constexpr size_t spoolBlock = size_t{64} << 10;

// Collects the encoder's small writes and passes them to the spool in larger blocks. The reason of
// a failed append stays in `failure`, because giflib's callback can only report that a write
// failed.
struct SpooledBytes {
  std::vector<uint8_t> pending;
  Spool spool;
  Status failure;

  // Called for a full block and once more at the end for the remainder. With nothing pending it
  // succeeds without adding an empty block; after a failure it appends nothing more and keeps
  // returning false.
  bool flush() {
    if (pending.empty() || !failure.ok()) return failure.ok();
    failure = spool.append(pending);
    pending.clear();
    return failure.ok();
  }
};

// giflib's output callback; UserData is the SpooledBytes given to EGifOpen. Returning the full
// size means success. The data is added before the size is compared, so a block may be slightly
// longer than spoolBlock.
int appendToSpool(GifFileType* gif, const GifByteType* data, int size) {
  auto* bytes = static_cast<SpooledBytes*>(gif->UserData);
  bytes->pending.insert(bytes->pending.end(), data, data + size);
  if (bytes->pending.size() >= spoolBlock && !bytes->flush()) return 0;  // giflib then fails the write
  return size;
}

}  // namespace

// Only a dot behind the last slash or backslash starts an extension: "a.b/pic" keeps its whole
// name and becomes "a.b/pic.preview.png", while "a.b/pic.prg" loses ".prg" first.
std::string previewName(const std::string& output, std::string_view kind, std::string_view extension) {
  std::string name = output;
  const size_t separator = name.find_last_of("/\\");
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) name.erase(dot);
  return sformat("%s.%s%s", name, kind, extension);
}

Status writePreview(FileSystem& fs, const std::string& name, const Rendering& shown, const Palette& palette) {
  return writePng(fs, name, inPalette(isSpriteMode(shown.mode) ? shown.picture : screenOf(shown), palette));
}

namespace {

// Works for both sourceImage and SourcePixels, which offer the same width, height, pixel() and
// sourceColors. The size check comes first because the losses are indexed by the picture's width
// below.
template <typename Picture>
Status writeLostMapOf(FileSystem& fs, const std::string& name, const Picture& img, const PixelLoss& loss) {
  if (loss.width != img.width || loss.height != img.height) return errorf("the losses do not cover %q", name);
  // Rounded up, so that a partial cell at the right still counts: 320 pixels give 40 cells, 321
  // give 41. With 40 across, a lost pixel at (17, 9) marks cell 1 * 40 + 2 = 42.
  const int across = (img.width + 7) / 8;
  std::vector<uint8_t> cells(static_cast<size_t>(across) * ((img.height + 7) / 8), 0);
  for (int y = 0; y < img.height; y++)
    for (int x = 0; x < img.width; x++)
      if (loss.lost[static_cast<size_t>(y) * img.width + x]) cells[static_cast<size_t>(y / 8 * across + x / 8)] = 1;
  return writePng(fs, name,
                  markedSource(
                      img, [&](int cx, int cy) { return cells[static_cast<size_t>(cy * across + cx)] != 0; },
                      [&](int x, int y) { return loss.lost[static_cast<size_t>(y) * img.width + x] != 0; }, false));
}

}  // namespace

Status writeLostMap(FileSystem& fs, const std::string& name, const sourceImage& img, const PixelLoss& loss) {
  return writeLostMapOf(fs, name, img, loss);
}

Status writeLostMap(FileSystem& fs, const std::string& name, const SourcePixels& picture, const PixelLoss& loss) {
  return writeLostMapOf(fs, name, picture, loss);
}

// Negative sizes become 0, which gives an empty picture instead of a huge reserve. Pixels are
// pushed row by row, the order in which pixel() looks them up.
SourcePixels SourcePixels::of(const sourceImage& img) {
  SourcePixels kept;
  kept.width = std::max(img.width, 0);
  kept.height = std::max(img.height, 0);
  kept.pixels.reserve(static_cast<size_t>(kept.width) * static_cast<size_t>(kept.height));
  for (int y = 0; y < kept.height; y++)
    for (int x = 0; x < kept.width; x++) kept.pixels.push_back(img.pixel(x, y));
  kept.sourceColors = img.sourceColors;
  return kept;
}

// The charset modes and levels have their own rules and return at once. The other modes count the
// distinct colours of each cell against a limit of 2 or 4, with the extra background test for
// koala cells.
std::vector<int> cellsAtFault(const sourceImage& img, graphicsType mode, const LevelSettings& level) {
  const ModeInfo& info = modeInfo(mode);
  size_t limit = 4;
  bool background = false;  // whether a cell of four needs the shared background
  switch (info.cells) {
    case CellRule::charsetColors: return charColorCellsAtFault(img, info.multicolor);
    case CellRule::extendedColors: return extendedColorCellsAtFault(img);
    case CellRule::levelCells: return levelCellsAtFault(img, level);
    case CellRule::twoColors: limit = 2; break;
    case CellRule::fourColors: break;
    case CellRule::fourWithBackground: background = true; break;
  }
  // One flag per C64 colour and cell. Several RGB values of a cell may share a colour index; the
  // flag is tested before it is set, so that they count once.
  std::vector<std::array<bool, 16>> colorsOf(img.charColors.size());
  std::vector<size_t> counts(img.charColors.size(), 0);
  for (size_t cell = 0; cell < img.charColors.size(); cell++) {
    for (const auto& [rgb, index] : img.charColors[cell]) {
      if (!colorsOf[cell][index & 15]) counts[cell]++;
      colorsOf[cell][index & 15] = true;
    }
  }
  // A koala cell of four colours needs the background among them. Where the
  // analysis found none, the colour that the most such cells hold stands in
  // (the one it found is in all of them).
  uint8_t shared = img.backgroundColor.ColorIndex & 15;
  if (background) {
    // Counts for each colour the full cells that hold it. Only a strictly higher count replaces
    // the current choice, so the analysed background wins a tie. If it is in 3 of these cells and
    // colour 6 in 5, colour 6 takes over and the cells without it are at fault.
    std::array<size_t, 16> holders{};
    for (size_t cell = 0; cell < counts.size(); cell++)
      if (counts[cell] == 4)
        for (int c = 0; c < 16; c++) holders[static_cast<size_t>(c)] += colorsOf[cell][static_cast<size_t>(c)];
    for (int c = 0; c < 16; c++)
      if (holders[static_cast<size_t>(c)] > holders[shared]) shared = static_cast<uint8_t>(c);
  }
  std::vector<int> cells;
  for (size_t cell = 0; cell < counts.size(); cell++) {
    // A cell of three or fewer colours still has room for the background, and one of five or more
    // already exceeds the limit, so only cells of exactly four need this test.
    const bool noRoom = background && counts[cell] == 4 && !colorsOf[cell][shared];
    if (counts[cell] > limit || noRoom) cells.push_back(static_cast<int>(cell));
  }
  return cells;
}

Status writeClashMap(FileSystem& fs, const std::string& name, const sourceImage& img, const std::vector<int>& cells,
                     int numbered) {
  if (cells.empty()) return Status::OK();
  const int across = (img.width + 7) / 8;
  std::vector<uint8_t> faulty(static_cast<size_t>(across) * ((img.height + 7) / 8), 0);
  for (int cell : cells) {
    // Cells count `numbered` to a row: 40 on the 320x200 screen.
    const int cx = cell % numbered, cy = cell / numbered;
    // Converts from the numbering of the cells to the picture's own grid. On a picture 160 pixels
    // wide, cell 85 of 40 to a row is column 5 of row 2, so index 2 * 20 + 5 = 45. Without the
    // column test, a cell right of the picture would mark one in the next row.
    if (cx < across && static_cast<size_t>(cy * across + cx) < faulty.size()) faulty[static_cast<size_t>(cy * across + cx)] = 1;
  }
  return writePng(fs, name,
                  markedSource(
                      img, [&](int cx, int cy) { return faulty[static_cast<size_t>(cy * across + cx)] != 0; },
                      [](int, int) { return false; }, true));
}

// Never returns success in place of the refusal: every path gives back `failure`, alone or with
// the reason why there is no map.
Status refusedWithClashMap(FileSystem& fs, const sourceImage& img, graphicsType mode, const std::string& output,
                           const std::vector<std::string>& inputs, const Console& console, const Status& failure,
                           const LevelSettings& level) {
  // Tested before the cells are searched, so an oversized level costs no further work. The product
  // is taken in 64 bits because two large int sizes could overflow.
  const bool levelCells = modeInfo(mode).level;
  if (levelCells && int64_t{img.width} * img.height > maxLevelClashPixels) {
    return errorf("%v; no clash map: a level of more than %d pixels gets none", failure, maxLevelClashPixels);
  }
  const std::vector<int> cells = cellsAtFault(img, mode, level);
  if (cells.empty()) return failure;
  const std::string name = previewName(output, "clashes");
  // The name is claimed before anything is written to it; if the claim fails, writeClashMap is not
  // called.
  OutputClaim claim(fs);
  Status s = claim.claim(inputs, {name});
  if (s.ok()) s = writeClashMap(fs, name, img, cells, levelCells ? img.width / 8 : 40);
  if (!s.ok()) return errorf("%v; no clash map: %v", failure, s);
  console.progress("clash map %q\n", name);
  return failure;
}

// giflib keeps a pointer to `bytes` from the first add() on. State lives on the heap behind
// state_, so that address stays the same for as long as the encoder is open.
struct AnimationPreview::State {
  SpooledBytes bytes;
  GifFileType* gif = nullptr;
  int width = 0, height = 0;
  Status failure;
};

AnimationPreview::AnimationPreview() : state_(std::make_unique<State>()) {}

// Reached with an open encoder when write() was not called or returned early. Closing still sends
// bytes through appendToSpool, so it has to happen before State and its spool go away.
AnimationPreview::~AnimationPreview() {
  if (state_->gif) EGifCloseFile(state_->gif, nullptr);
}

Status AnimationPreview::add(const C64Picture& picture, const Palette& palette, int delay) {
  State& st = *state_;
  if (!st.failure.ok()) return st.failure;
  // Records the failure for all later calls. When the spool caused it, its error is reported
  // instead of the giflib step, which would only name the place.
  auto fail = [&](const char* what) {
    st.failure = st.bytes.failure.ok() ? errorf("encoding the animation preview failed: %s", what)
                                       : errorf("encoding the animation preview failed: %v", st.bytes.failure);
    return st.failure;
  };
  // The first picture opens the stream and fixes the size. The screen gets no global colour table,
  // since each picture brings its own.
  if (!st.gif) {
    int error = 0;
    st.gif = EGifOpen(&st.bytes, appendToSpool, &error);
    if (!st.gif) return fail(GifErrorString(error));
    st.width = picture.width;
    st.height = picture.height;
    EGifSetGifVersion(st.gif, true);
    if (EGifPutScreenDesc(st.gif, st.width, st.height, 4, 0, nullptr) == GIF_ERROR) return fail("screen");
    // Loop for ever.
    const GifByteType loop[3] = {1, 0, 0};
    // The block's last two bytes are the repeat count, low byte first, where 0 means without end.
    // The extension has to precede the first picture.
    if (EGifPutExtensionLeader(st.gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(st.gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(st.gif, 3, loop) == GIF_ERROR || EGifPutExtensionTrailer(st.gif) == GIF_ERROR)
      return fail("loop");
  }
  if (picture.width != st.width || picture.height != st.height) return fail("pictures of different sizes");
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delay;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  // A graphics control extension applies to the image that follows it, so it is written before the
  // image descriptor.
  if (EGifPutExtension(st.gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR) return fail("delay");
  GifColorType colors[16];
  for (size_t i = 0; i < 16; i++) colors[i] = {palette[i].rgb.R, palette[i].rgb.G, palette[i].rgb.B};
  ColorMapObject* map = GifMakeMapObject(16, colors);
  if (!map) return fail("colour table");
  // The result is kept so that the colour map is freed on success and on failure alike.
  const bool described = EGifPutImageDesc(st.gif, 0, 0, st.width, st.height, false, map) != GIF_ERROR;
  GifFreeMapObject(map);
  if (!described) return fail("picture");
  std::vector<GifPixelType> row(static_cast<size_t>(st.width));
  for (int y = 0; y < st.height; y++) {
    for (int x = 0; x < st.width; x++) row[static_cast<size_t>(x)] = picture.at(x, y) & 15;
    if (EGifPutLine(st.gif, row.data(), st.width) == GIF_ERROR) return fail("pixels");
  }
  return Status::OK();
}

// Closing writes the end of the stream, so the last flush comes after it. gif is cleared so that
// the destructor does not close it again; a second write() then reports that there is no picture.
Status AnimationPreview::write(FileSystem& fs, const std::string& name) {
  State& st = *state_;
  if (!st.failure.ok()) return st.failure;
  if (!st.gif) return errorf("no picture for %q", name);
  int error = 0;
  const bool closed = EGifCloseFile(st.gif, &error) != GIF_ERROR;
  st.gif = nullptr;
  if (!st.bytes.flush()) return errorf("encoding %q failed: %v", name, st.bytes.failure);
  if (!closed) return errorf("encoding %q failed: %s", name, GifErrorString(error));
  return writeOutputFile(fs, name, "writing preview %q failed: %v", [&](ByteSink& sink) {
    std::vector<uint8_t> block;
    // One block is in memory at a time, in the order appended, and the first failed read or write
    // ends the copy.
    for (size_t i = 0; i < st.bytes.spool.size(); i++) {
      if (Status s = st.bytes.spool.read(i, &block); !s.ok()) return s;
      int64_t written = 0;
      if (Status s = sink.write(block.data(), block.size(), &written); !s.ok()) return s;
    }
    return Status::OK();
  });
}
