// Fuzz target: the PNG fast path against libpng on the same bytes.
//
// The fast path may hand a file over that libpng reads (decodeImage then
// reads it with libpng), but it must never take a file libpng refuses, and
// where it takes one, its picture must be libpng's to the byte. Both
// readers skip the checksums in this build, so mutated data gets through
// to the inflate, the filters and the chunk rules.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decode.h"
#include "fuzz_check.h"
#include "inspect.h"
#include "png_fast.h"

namespace {

// Larger pictures only cost time without reaching new code.
constexpr int64_t lenientPixels = 512 * 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto lenient = [](int width, int height) { return int64_t{width} * height <= lenientPixels; };
  Raster fast;
  const bool took = decodePngFast(bytes, &fast, lenient);
  Raster reference;
  const Status libpng = decodePngWithLibpng(bytes, &reference, lenient);
  if (!took) {
    FUZZ_CHECK(fast.pixels.empty());
    return 0;
  }
  FUZZ_CHECK(libpng.ok());
  FUZZ_CHECK(hasPixels(reference));
  FUZZ_CHECK(fast.left == reference.left && fast.top == reference.top);
  FUZZ_CHECK(fast.right == reference.right && fast.bottom == reference.bottom);
  FUZZ_CHECK(fast.pixels == reference.pixels);
  return 0;
}
