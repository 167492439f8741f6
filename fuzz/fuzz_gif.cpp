// Fuzz target: the animated-GIF loader on arbitrary bytes.
//
// The input is loaded as the run loads a file named *.gif (every frame a
// record of its own), then decoded again frame by frame with a lenient size
// filter so that frames of any shape reach the pixel decoder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console_capture.h"
#include "decode.h"
#include "fake_file_system.h"
#include "frame_source.h"
#include "fuzz_check.h"
#include "image.h"
#include "inspect.h"
#include "source_image.h"
#include "text_format.h"

namespace {

constexpr int64_t lenientPixels = 256 * 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FakeFileSystem fs;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fs.files["input.gif"] = bytes;

  std::vector<sourceImage> images;
  if (newSourceImages({"input.gif"}, LoadSettings{.files = fs, .console = silentConsole()}, &images).ok()) {
    for (const sourceImage& img : images) {
      FUZZ_CHECK(img.sourceFilename == "input.gif");
      FUZZ_CHECK(hasPixels(img.image));
      uint32_t sum = 0;
      for (int y = 0; y < img.height; y++) {
        for (int x = 0; x < img.width; x++) sum += img.pixel(x, y).packed();
      }
      volatile uint32_t sink = sum;
      (void)sink;
    }
  } else {
    FUZZ_CHECK(images.empty());
  }

  std::vector<Raster> frames;
  auto lenient = [](int width, int height) { return int64_t{width} * height <= lenientPixels; };
  if (decodeGifFrames(bytes, &frames, lenient).ok()) {
    for (const Raster& frame : frames) {
      FUZZ_CHECK(frame.width() >= 0 && frame.height() >= 0);
      if (lenient(frame.width(), frame.height()) && frame.width() <= maxRasterSide && frame.height() <= maxRasterSide) {
        FUZZ_CHECK(hasPixels(frame));
      }
    }
  } else {
    FUZZ_CHECK(frames.empty());
  }
  return 0;
}
