/// Test fixtures: pictures built in memory, written as PNG (and GIF/JPEG)
/// with the same libraries pixfold reads them with, and a runner for the
/// built pixfold binary.
#pragma once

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
    r.pixels = rgb;
    return r;
  }
};

/// Writes an 8-bit RGB PNG. Aborts the test on failure.
void writePng(const std::string& path, const Picture& picture);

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

struct RunResult {
  int status = -1;  // exit status, or 128+signal
  std::string out;  // standard output
  std::string err;  // standard error
  /// Standard error with the logger's date-time prefixes removed.
  std::string errWithoutDates() const;
};

/// Runs the built pixfold binary with the arguments, in directory cwd.
RunResult runPixfold(const std::vector<std::string>& args, const std::string& cwd = ".");
