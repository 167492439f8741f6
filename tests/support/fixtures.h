/// Test fixtures: pictures built in memory, written as PNG and JPEG with
/// the libraries pixfold reads them with and as GIF by a small writer of
/// our own (which can also write what no encoder library would), and a
/// runner for the built pixfold binary.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "raster.h"
#include "types.h"

/// An RGB picture under construction.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;

  Picture() = default;
  Picture(int w, int h, RGB fill = {}) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3) {
    fillRect(0, 0, w, h, fill);
  }
  void set(int x, int y, RGB c) {
    size_t i = (static_cast<size_t>(y) * width + x) * 3;
    rgb[i] = c.R;
    rgb[i + 1] = c.G;
    rgb[i + 2] = c.B;
  }
  RGB at(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  void fillRect(int x0, int y0, int w, int h, RGB c) {
    for (int y = y0; y < y0 + h; y++)
      for (int x = x0; x < x0 + w; x++) set(x, y, c);
  }
  /// The picture as a Raster at (0,0), as a decoder would give it.
  Raster toRaster() const {
    Raster r = Raster::make(width, height);
    r.pixels.assign(rgb.begin(), rgb.end());
    return r;
  }
};

/// Writes an 8-bit RGB PNG. Aborts the test on failure.
void writePng(const std::string& path, const Picture& picture);

/// The stored forms of a PNG, for pictures written sample by sample.
enum class PngColorType { grey, greyAlpha, rgb, rgba, palette };

/// A PNG as libpng stores it: samples at the given bit depth, and the
/// optional palette and tRNS chunk.
struct PngSamples {
  int width = 0, height = 0;
  PngColorType colorType = PngColorType::rgb;
  int bitDepth = 8;               // 1, 2, 4, 8 or 16, as the colour type allows
  std::vector<uint16_t> samples{};  // width*height*channels, row by row; palette: indexes
  std::vector<RGB> palette{};       // palette type only
  std::vector<uint8_t> paletteAlpha{};  // tRNS of a palette image, entry by entry
  std::vector<uint16_t> transparent{};  // tRNS of grey (one value) or RGB (three values)
  bool interlaced = false;
  int rowFilter = -1;  // the filter of every row (0 none to 4 Paeth); -1: libpng's choice
};

/// Writes a PNG in exactly the stored form given. Aborts the test on failure.
void writePng(const std::string& path, const PngSamples& png);

/// Rewrites the size in the header of PNG file bytes (CRC included), for
/// files that claim another size than their data holds.
void setPngSize(std::string& png, uint32_t width, uint32_t height);

/// One GIF frame: its rectangle on the logical screen, its pixels as colour
/// indexes and, optionally, its own colour table and transparent index.
struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<RGB> colors{};       // local colour table; empty: none (the global one applies)
  std::vector<uint8_t> indexes{};  // width*height, row by row; empty: no pixel data at all
  int transparentIndex = -1;     // >= 0: written in a graphic control block
  int delay = 0;                 // > 0: in 1/100 s, written in a graphic control block
  bool interlaced = false;
};

/// The bytes of a GIF89a of these frames. The logical screen spans all
/// frames; the global colour table is written when not empty. Colour tables
/// are padded with black to a power of two; the LZW code size fits both the
/// table and the largest index, so indexes beyond a table can be written.
std::string gifBytes(const std::vector<GifFrame>& frames, const std::vector<RGB>& globalColors = {});
void writeGif(const std::string& path, const std::vector<GifFrame>& frames,
              const std::vector<RGB>& globalColors = {});

/// A full frame of a picture with its own colour table (in order of first
/// appearance, at most 256 colours).
GifFrame gifFrameOf(const Picture& picture, int left = 0, int top = 0);

/// How a JPEG stores its colours. cmyk writes Adobe-style inverted inks.
enum class JpegColorSpace { rgb, grey, cmyk };

/// Writes a baseline JPEG of the picture (grey: the mean of R, G and B).
void writeJpeg(const std::string& path, const Picture& picture, int quality = 95,
               JpegColorSpace space = JpegColorSpace::rgb);

/// One scan of a progressive JPEG: the components it holds (by index), its
/// band of coefficients first..last and its successive approximation
/// bits (high: the bit the earlier scan stopped at, 0 for a first scan).
struct JpegScan {
  std::vector<int> components;
  int first = 0, last = 0, high = 0, low = 0;
};

/// The bytes of a progressive JPEG of the picture (rgb or grey) made of
/// exactly these scans, Huffman- or arithmetic-coded. libjpeg checks the
/// script: each scan must add to what the earlier ones hold.
std::string jpegOfScans(const Picture& picture, const std::vector<JpegScan>& scans, bool arithmetic,
                        JpegColorSpace space = JpegColorSpace::rgb);

/// Where each scan of JPEG bytes lies: from its SOS marker to the marker
/// after its data.
struct ByteRange {
  size_t begin = 0, end = 0;
};
std::vector<ByteRange> jpegScans(const std::string& jpeg);

/// "pepto" colour i, the palette most fixtures are drawn in.
RGB pepto(int index);

/// Writes bytes to a file as they are.
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

/// A fresh empty directory under the system's temp dir, removed at exit of
/// the returned object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// A tmpfs mounted over a directory while the object lives (mount options
/// such as "size=8k"); mounted() says whether it could be. Tests mount in a
/// mount namespace of their own, so nothing stays mounted however they end.
class TmpfsMount {
 public:
  TmpfsMount(std::string dir, const char* options);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

struct RunResult {
  int status = -1;  // exit status, or 128+signal
  std::string out;  // standard output
  std::string err;  // standard error
  /// Standard error with the logger's date-time prefixes removed.
  std::string errWithoutDates() const;
};

/// Runs the built pixfold binary with the arguments, in directory cwd, its
/// standard input the file `input` (by default /dev/null).
RunResult runPixfold(const std::vector<std::string>& args, const std::string& cwd = ".",
                     const std::string& input = "/dev/null");

/// Starts the built pixfold in the background in cwd, all of its output
/// dropped; waitForPixfold gives its exit status (or 128 + its signal).
pid_t spawnPixfold(const std::vector<std::string>& args, const std::string& cwd);
int waitForPixfold(pid_t pid);
