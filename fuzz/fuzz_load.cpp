// Fuzz target: the single-picture loader on arbitrary bytes.
//
// Every input goes through the loader as the run uses it (newSourceImage,
// which refuses sizes it cannot convert before decoding pixels), and again
// through decodeImage with a lenient size filter, so that the pixel paths of
// every decoder are exercised for pictures of any shape.

#include <cstddef>
#include <cstdint>
#include <string>

#include "console_capture.h"
#include "decode.h"
#include "fake_file_system.h"
#include "fuzz_check.h"
#include "image.h"
#include "inspect.h"
#include "source_image.h"
#include "text_format.h"

namespace {

// Pictures up to this many pixels are decoded in full by the second pass;
// larger ones only cost time without reaching new code.
constexpr int64_t lenientPixels = 512 * 512;

// Reads every pixel of the area to convert, so a raster too small for its
// rectangle shows as a read out of bounds.
uint32_t sumArea(const sourceImage& img) {
  uint32_t sum = 0;
  for (int y = 0; y < img.height; y++) {
    for (int x = 0; x < img.width; x++) sum += img.pixel(x, y).packed();
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FakeFileSystem fs;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fs.files["input.png"] = bytes;

  sourceImage img;
  if (newSourceImage("input.png", LoadSettings{.files = fs, .console = silentConsole()}, &img).ok()) {
    FUZZ_CHECK(hasPixels(img.image));
    FUZZ_CHECK(img.width >= 0 && img.height >= 0);
    FUZZ_CHECK(img.xOffset >= img.image.left && img.yOffset >= img.image.top);
    FUZZ_CHECK(img.xOffset + img.width <= img.image.right && img.yOffset + img.height <= img.image.bottom);
    volatile uint32_t sink = sumArea(img);
    (void)sink;
  }

  Raster raster;
  auto lenient = [](int width, int height) { return int64_t{width} * height <= lenientPixels; };
  if (decodeImage(bytes, &raster, lenient).ok()) {
    FUZZ_CHECK(raster.width() >= 0 && raster.height() >= 0);
    if (lenient(raster.width(), raster.height()) && raster.width() <= maxRasterSide &&
        raster.height() <= maxRasterSide) {
      FUZZ_CHECK(hasPixels(raster));
    }
  }
  return 0;
}
