/*
 * Runs libpng's writer with a callback that appends each piece of output to a string, passed along
 * as the io pointer. Errors end in a handler that aborts, so encodePng needs no setjmp and returns
 * only complete files.
 */
#include "png_encode.h"

#include <png.h>

#include <cstdlib>

namespace {

void append(png_structp png, png_bytep data, size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

// Given a null flush callback, libpng may fall back to its default, which takes the io pointer for
// a FILE.
void flush(png_structp) {}

[[noreturn]] void fail(png_structp, png_const_charp message) {
  // Encoding what the harness built never fails; if it does, say so loudly.
  __builtin_printf("encodePng: %s\n", message);
  std::abort();
}

}  // namespace

std::string encodePng(int width, int height, const std::vector<uint8_t>& rgb) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, append, flush);
  png_set_compression_level(png, 1);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; y++) {
    // Rows are packed without padding, so row y starts at y * width * 3.
    png_write_row(png, &rgb[static_cast<size_t>(y) * static_cast<size_t>(width) * 3]);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}
