/*
 * Builds the picture files that tests read and runs the pixfold program. PNG and JPEG files go
 * through libpng and libjpeg, while GIF bytes are put together by hand from a header, colour
 * tables and LZW data that does no compressing. setPngSize and jpegScans work on finished bytes,
 * to change a header or to find the scans. TempDir and TmpfsMount own their places on disk and
 * undo them when destroyed. runPixfold waits for its child and collects the output, while
 * spawnPixfold returns at once and leaves the wait to waitForPixfold.
 */
#include "fixtures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <sys/mount.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <jpeglib.h>

void writePng(const std::string& path, const Picture& picture) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a non-zero result, so the writer and the
  // file are released before the exception leaves.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    throw std::runtime_error("libpng failed writing " + path);
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < picture.height; y++) {
    // Rows follow each other at three bytes a pixel, so at width 320 row 2 starts at byte 1920.
    png_write_row(png, const_cast<png_bytep>(&picture.rgb[static_cast<size_t>(y) * picture.width * 3]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

namespace {

int pngChannels(PngColorType type) {
  switch (type) {
    case PngColorType::grey: return 1;
    case PngColorType::greyAlpha: return 2;
    case PngColorType::rgb: return 3;
    case PngColorType::rgba: return 4;
    // A palette pixel is a single index, whatever its colour has.
    case PngColorType::palette: return 1;
  }
  return 0;
}

int pngType(PngColorType type) {
  switch (type) {
    case PngColorType::grey: return PNG_COLOR_TYPE_GRAY;
    case PngColorType::greyAlpha: return PNG_COLOR_TYPE_GRAY_ALPHA;
    case PngColorType::rgb: return PNG_COLOR_TYPE_RGB;
    case PngColorType::rgba: return PNG_COLOR_TYPE_RGB_ALPHA;
    case PngColorType::palette: return PNG_COLOR_TYPE_PALETTE;
  }
  return 0;
}

// One row packed as the PNG stores it: sub-byte samples high bits first,
// 16-bit samples big-endian.
std::vector<uint8_t> packRow(const PngSamples& png, int y) {
  size_t perRow = static_cast<size_t>(png.width) * pngChannels(png.colorType);
  const uint16_t* samples = &png.samples[static_cast<size_t>(y) * perRow];
  std::vector<uint8_t> row;
  if (png.bitDepth == 16) {
    for (size_t i = 0; i < perRow; i++) {
      row.push_back(static_cast<uint8_t>(samples[i] >> 8));
      row.push_back(static_cast<uint8_t>(samples[i]));
    }
  } else if (png.bitDepth == 8) {
    for (size_t i = 0; i < perRow; i++) row.push_back(static_cast<uint8_t>(samples[i]));
  } else {
    // Each row starts on a fresh byte, so the count is rounded up: five 2-bit samples take (5 + 3)
    // / 4 = 2 bytes, with the unused low bits left zero.
    int perByte = 8 / png.bitDepth;
    row.assign((perRow + perByte - 1) / perByte, 0);
    for (size_t i = 0; i < perRow; i++) {
      // At depth 2 the shifts run 6, 4, 2, 0, so samples 1, 2, 3, 0 pack to 0x6C. Samples are not
      // masked, so each must fit the bit depth or it spills into its neighbour.
      int shift = 8 - png.bitDepth * (static_cast<int>(i % perByte) + 1);
      row[i / perByte] = static_cast<uint8_t>(row[i / perByte] | (samples[i] << shift));
    }
  }
  return row;
}

}  // namespace

void writePng(const std::string& path, const PngSamples& png) {
  // packRow indexes the samples without a bounds check and relies on this count.
  if (png.samples.size() != static_cast<size_t>(png.width) * png.height * pngChannels(png.colorType)) {
    throw std::runtime_error("writePng: sample count does not match the size of " + path);
  }
  // Rows are packed up front because png_write_image takes them all at once, which lets libpng
  // make the seven Adam7 passes over them when the image is interlaced.
  std::vector<std::vector<uint8_t>> rows;
  std::vector<png_bytep> rowPointers;
  for (int y = 0; y < png.height; y++) rows.push_back(packRow(png, y));
  for (auto& row : rows) rowPointers.push_back(row.data());

  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path);
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(writer);
  if (setjmp(png_jmpbuf(writer))) {
    png_destroy_write_struct(&writer, &info);
    std::fclose(f);
    throw std::runtime_error("libpng failed writing " + path);
  }
  png_init_io(writer, f);
  png_set_IHDR(writer, info, static_cast<png_uint_32>(png.width), static_cast<png_uint_32>(png.height), png.bitDepth,
               pngType(png.colorType), png.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  for (RGB c : png.palette) palette.push_back(png_color{c.R, c.G, c.B});
  if (!palette.empty()) png_set_PLTE(writer, info, palette.data(), static_cast<int>(palette.size()));
  // Palette alpha takes precedence over a single transparent colour. It may be shorter than the
  // palette; PNG treats the remaining entries as opaque.
  if (!png.paletteAlpha.empty()) {
    png_set_tRNS(writer, info, png.paletteAlpha.data(), static_cast<int>(png.paletteAlpha.size()), nullptr);
  } else if (!png.transparent.empty()) {
    png_color_16 color{};
    // One value is a grey level; otherwise three values, red, green and blue, must be there.
    if (png.transparent.size() == 1) {
      color.gray = png.transparent[0];
    } else {
      color.red = png.transparent[0];
      color.green = png.transparent[1];
      color.blue = png.transparent[2];
    }
    png_set_tRNS(writer, info, nullptr, 0, &color);
  }
  // The filter flags are consecutive bits, so shifting by the PNG filter number selects one: 0
  // none, 1 sub, 2 up, 3 average, 4 Paeth. A negative number leaves the choice to libpng.
  if (png.rowFilter >= 0) png_set_filter(writer, 0, PNG_FILTER_NONE << png.rowFilter);
  png_write_info(writer, info);
  png_write_image(writer, rowPointers.data());
  png_write_end(writer, nullptr);
  png_destroy_write_struct(&writer, &info);
  std::fclose(f);
}

// Rewrites the size in place and leaves the image data alone, so a header can claim a size that
// the data does not have. The checksum is renewed so that the header chunk still reads as intact.
void setPngSize(std::string& png, uint32_t width, uint32_t height) {
  // Signature (8), chunk length (4), "IHDR" at 12, width at 16, height at
  // 20, then 5 more bytes of data and the CRC of type and data at 29.
  if (png.size() < 33 || png.compare(12, 4, "IHDR") != 0) throw std::runtime_error("setPngSize: no PNG header");
  // PNG stores numbers with the high byte first: 320 becomes 00 00 01 40.
  auto put = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) png[at + i] = static_cast<char>(value >> (24 - 8 * i));
  };
  put(16, width);
  put(20, height);
  // The CRC is computed after both sizes are in place, since it covers them. It starts as all ones
  // and is stored inverted, as PNG requires.
  uint32_t crc = 0xffffffff;
  for (size_t i = 12; i < 29; i++) {
    crc ^= static_cast<unsigned char>(png[i]);
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
  }
  put(29, ~crc);
}

namespace {

// Table size as stored: 2^(bits) entries, at least 2.
int tableBits(size_t colors) {
  // Starting at 1 gives 0, 1 or 2 colours one bit; 5 colours take 3 bits and 256 take 8.
  int bits = 1;
  while ((size_t{1} << bits) < colors) bits++;
  return bits;
}

// GIF stores words with the low byte first: 320 becomes 40 01.
void putWord(std::string& out, int value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}

void putTable(std::string& out, const std::vector<RGB>& colors) {
  // The header can state only powers of two, so the table is filled up with RGB{}: 5 colours are
  // stored as 8 entries, 24 bytes.
  size_t size = size_t{1} << tableBits(colors.size());
  for (size_t i = 0; i < size; i++) {
    RGB c = i < colors.size() ? colors[i] : RGB{};
    out += static_cast<char>(c.R);
    out += static_cast<char>(c.G);
    out += static_cast<char>(c.B);
  }
}

// LZW data that never builds on its dictionary: a clear code before the
// dictionary would grow the code width, so every code has codeSize+1 bits.
std::string lzwUncompressed(const std::vector<uint8_t>& indexes, int codeSize) {
  // With codeSize 2, clear is 4, end is 5 and codes are 3 bits wide. A decoder adds an entry for
  // each code after the first since a clear, so after two indexes its next free code is 7 and the
  // width still holds.
  const int clear = 1 << codeSize, end = clear + 1, width = codeSize + 1;
  // The lower bound keeps the modulo below from dividing by zero at codeSize 1.
  const int run = std::max(1, clear - 2);
  std::string bytes;
  uint32_t buffer = 0;
  int bits = 0;
  auto put = [&](int code) {
    // Codes are packed from the low bit up: 4 followed by 1, at 3 bits each, gives 4 | 1 << 3 =
    // 12. Fewer than 8 bits stay behind between calls, so the buffer cannot overflow.
    buffer |= static_cast<uint32_t>(code) << bits;
    bits += width;
    while (bits >= 8) {
      bytes += static_cast<char>(buffer & 0xff);
      buffer >>= 8;
      bits -= 8;
    }
  };
  for (size_t i = 0; i < indexes.size(); i++) {
    if (i % static_cast<size_t>(run) == 0) put(clear);
    put(indexes[i]);
  }
  put(end);
  // The last code may end inside a byte, whose remaining high bits stay zero.
  if (bits > 0) bytes += static_cast<char>(buffer & 0xff);
  std::string blocks;
  blocks += static_cast<char>(codeSize);
  // GIF data travels in blocks of at most 255 bytes, each led by its length: 300 bytes become 255
  // and 45. A length of zero ends the chain.
  for (size_t i = 0; i < bytes.size(); i += 255) {
    std::string block = bytes.substr(i, 255);
    blocks += static_cast<char>(block.size());
    blocks += block;
  }
  blocks += '\0';
  return blocks;
}

}  // namespace

std::string gifBytes(const std::vector<GifFrame>& frames, const std::vector<RGB>& globalColors) {
  int screenWidth = 0, screenHeight = 0;
  for (const GifFrame& f : frames) {
    // The screen reaches from the origin to the farthest frame edge, so a frame at left 10 with
    // width 20 needs at least 30.
    screenWidth = std::max(screenWidth, f.left + f.width);
    screenHeight = std::max(screenHeight, f.top + f.height);
  }
  std::string out = "GIF89a";
  putWord(out, screenWidth);
  putWord(out, screenHeight);
  bool global = !globalColors.empty();
  // 0x80 announces a global table and the low three bits hold its size in bits less one, so 5
  // colours give 0xf2.
  out += static_cast<char>(global ? 0xf0 | (tableBits(globalColors.size()) - 1) : 0x70);
  out += '\0';  // background index
  out += '\0';  // aspect ratio
  if (global) putTable(out, globalColors);
  for (const GifFrame& f : frames) {
    // A frame without indexes is accepted and gets LZW data that holds just the end code.
    if (!f.indexes.empty() && f.indexes.size() != static_cast<size_t>(f.width) * f.height) {
      throw std::runtime_error("gifBytes: index count does not match the frame size");
    }
    // The control block comes before the image it applies to and is left out when it would carry
    // neither transparency nor a delay.
    if (f.transparentIndex >= 0 || f.delay > 0) {
      out += "\x21\xf9\x04";
      out += static_cast<char>(f.transparentIndex >= 0 ? 1 : 0);
      putWord(out, f.delay);
      out += static_cast<char>(f.transparentIndex >= 0 ? f.transparentIndex : 0);
      out += '\0';
    }
    out += '\x2c';
    putWord(out, f.left);
    putWord(out, f.top);
    putWord(out, f.width);
    putWord(out, f.height);
    bool local = !f.colors.empty();
    out += static_cast<char>((local ? 0x80 | (tableBits(f.colors.size()) - 1) : 0) | (f.interlaced ? 0x40 : 0));
    if (local) putTable(out, f.colors);

    std::vector<uint8_t> stored;
    if (f.interlaced) {
      // Interlaced rows are stored in four passes; a frame 10 rows high goes out as 0, 8, 4, 2, 6,
      // 1, 3, 5, 7, 9.
      static const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; pass++) {
        for (int y = starts[pass]; y < f.height; y += steps[pass]) {
          auto row = f.indexes.begin() + static_cast<ptrdiff_t>(y) * f.width;
          stored.insert(stored.end(), row, row + f.width);
        }
      }
    } else {
      stored = f.indexes;
    }
    size_t tableSize = std::max(local ? f.colors.size() : globalColors.size(), size_t{2});
    int largest = stored.empty() ? 0 : *std::max_element(stored.begin(), stored.end());
    // GIF wants at least 2 here. The largest index counts too, so an index beyond the table can
    // still be encoded: 5 with a table of two colours gives 3 bits.
    int codeSize = std::max({2, tableBits(tableSize), tableBits(static_cast<size_t>(largest) + 1)});
    out += lzwUncompressed(stored, codeSize);
  }
  out += '\x3b';
  return out;
}

void writeGif(const std::string& path, const std::vector<GifFrame>& frames, const std::vector<RGB>& globalColors) {
  writeFile(path, gifBytes(frames, globalColors));
}

// Colours are numbered in order of first appearance, row by row, so the top left pixel has index
// 0. The 257th distinct colour throws, as an index must fit one byte.
GifFrame gifFrameOf(const Picture& picture, int left, int top) {
  GifFrame frame;
  frame.left = left;
  frame.top = top;
  frame.width = picture.width;
  frame.height = picture.height;
  for (int y = 0; y < picture.height; y++) {
    for (int x = 0; x < picture.width; x++) {
      RGB c = picture.at(x, y);
      auto it = std::find(frame.colors.begin(), frame.colors.end(), c);
      if (it == frame.colors.end()) {
        if (frame.colors.size() == 256) throw std::runtime_error("gifFrameOf: more than 256 colours");
        frame.colors.push_back(c);
        // push_back may have moved the colours, so the iterator is taken anew.
        it = frame.colors.end() - 1;
      }
      frame.indexes.push_back(static_cast<uint8_t>(it - frame.colors.begin()));
    }
  }
  return frame;
}

void writeJpeg(const std::string& path, const Picture& picture, int quality, JpegColorSpace space) {
  const int components = space == JpegColorSpace::grey ? 1 : space == JpegColorSpace::cmyk ? 4 : 3;
  std::vector<uint8_t> samples;
  for (size_t i = 0; i < picture.rgb.size(); i += 3) {
    int r = picture.rgb[i], g = picture.rgb[i + 1], b = picture.rgb[i + 2];
    if (space == JpegColorSpace::grey) {
      samples.push_back(static_cast<uint8_t>((r + g + b) / 3));
    } else if (space == JpegColorSpace::cmyk) {
      // Inks from the brightest channel; Adobe files store 255 - ink.
      int most = std::max({r, g, b});
      // For (100, 200, 50) the brightest is 200, so 127, 255 and 63 are stored, then 200 for
      // black. Multiplying each by 200 / 255 gives back nearly the original. Pure black would
      // divide by zero, so its colour inks are stored as 255, meaning none.
      auto stored = [&](int channel) { return most == 0 ? 255 : static_cast<uint8_t>(channel * 255 / most); };
      samples.push_back(stored(r));
      samples.push_back(stored(g));
      samples.push_back(stored(b));
      samples.push_back(static_cast<uint8_t>(most));
    } else {
      samples.insert(samples.end(), {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
    }
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path);
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);  // fixtures are well formed; failing here ends the test run
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, f);
  info.image_width = static_cast<JDIMENSION>(picture.width);
  info.image_height = static_cast<JDIMENSION>(picture.height);
  info.input_components = components;
  info.in_color_space = space == JpegColorSpace::grey ? JCS_GRAYSCALE : space == JpegColorSpace::cmyk ? JCS_CMYK : JCS_RGB;
  // The defaults depend on the input colour space, so that is set first, and they would overwrite
  // a quality set earlier.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = &samples[static_cast<size_t>(info.next_scanline) * picture.width * components];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(f);
}

std::string jpegOfScans(const Picture& picture, const std::vector<JpegScan>& scans, bool arithmetic,
                        JpegColorSpace space) {
  const bool grey = space == JpegColorSpace::grey;
  const int components = grey ? 1 : 3;
  std::vector<uint8_t> row(static_cast<size_t>(picture.width) * components);
  std::vector<jpeg_scan_info> script;
  for (const JpegScan& scan : scans) {
    jpeg_scan_info info{};
    info.comps_in_scan = static_cast<int>(scan.components.size());
    for (size_t i = 0; i < scan.components.size(); i++) info.component_index[i] = scan.components[i];
    // Ss to Se is the range of coefficients in the scan, and Ah and Al are the bit positions of
    // successive approximation.
    info.Ss = scan.first;
    info.Se = scan.last;
    info.Ah = scan.high;
    info.Al = scan.low;
    script.push_back(info);
  }
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);  // a script libjpeg refuses ends the test run
  jpeg_create_compress(&info);
  // Given a null buffer, libjpeg allocates one and may replace it as it grows. Pointer and size
  // are final after jpeg_finish_compress, and the caller frees the buffer.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(picture.width);
  info.image_height = static_cast<JDIMENSION>(picture.height);
  info.input_components = components;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  info.arith_code = arithmetic ? TRUE : FALSE;
  // Arithmetic coding uses no Huffman tables, so there is nothing to optimise for it.
  info.optimize_coding = arithmetic ? FALSE : TRUE;
  // libjpeg keeps this pointer and does not copy the script, which must therefore outlive the
  // compression.
  info.scan_info = script.data();
  info.num_scans = static_cast<int>(script.size());
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < picture.width; x++) {
      RGB c = picture.at(x, y);
      uint8_t* to = &row[static_cast<size_t>(x) * components];
      if (grey) {
        to[0] = static_cast<uint8_t>((c.R + c.G + c.B) / 3);
      } else {
        to[0] = c.R;
        to[1] = c.G;
        to[2] = c.B;
      }
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

// Each range runs from the 0xff of a start-of-scan marker to just before the next marker, so
// tables between scans belong to no range.
std::vector<ByteRange> jpegScans(const std::string& jpeg) {
  std::vector<ByteRange> scans;
  // Reading past the end yields 0, so a cut-off file ends the search without touching memory
  // outside the string.
  auto byte = [&](size_t i) { return i < jpeg.size() ? static_cast<uint8_t>(jpeg[i]) : 0; };
  // The first segment follows the two bytes of the start-of-image marker.
  size_t i = 2;
  while (i + 4 <= jpeg.size() && byte(i) == 0xff && byte(i + 1) != 0xd9) {
    const uint8_t marker = byte(i + 1);
    // The length counts its own two bytes but not the marker, hence i + 2: a stored 00 11 puts the
    // end 19 bytes after i.
    size_t end = i + 2 + (static_cast<size_t>(byte(i + 2)) << 8 | byte(i + 3));
    if (marker == 0xda) {
      // Entropy-coded data runs to the next marker that is neither a
      // stuffed zero nor a restart.
      while (end + 1 < jpeg.size() && !(byte(end) == 0xff && byte(end + 1) != 0 && (byte(end + 1) & 0xf8) != 0xd0)) end++;
      scans.push_back({i, end});
    }
    i = end;
  }
  return scans;
}

RGB pepto(int index) {
  static const uint32_t colors[16] = {0x000000, 0xFFFFFF, 0x68372B, 0x70A4B2, 0x6F3D86, 0x588D43,
                                      0x352879, 0xB8C76F, 0x6F4F25, 0x433900, 0x9A6759, 0x444444,
                                      0x6C6C6C, 0x9AD284, 0x6C5EB5, 0x959595};
  // Masking wraps the index into the table, so 16 gives black again. Entry 2 unpacks to 68, 37,
  // 2B.
  uint32_t c = colors[index & 15];
  return RGB{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed, so this one check covers opening as well as writing.
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  // For an empty file this sets the fail bit of s, which does not affect str(), so the result is
  // an empty string.
  s << f.rdbuf();
  return s.str();
}

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "pixfold-test-XXXXXX").string();
  // mkdtemp replaces the six X in place, so it needs a writable buffer with a terminating zero.
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
  path_ = name.data();
}

TmpfsMount::TmpfsMount(std::string dir, const char* options) : dir_(std::move(dir)) {
  // Mounting needs privileges that a test run may lack, so failure is remembered and not thrown;
  // the destructor then has nothing to undo.
  mounted_ = mount("pixfold-test", dir_.c_str(), "tmpfs", 0, options) == 0;
}

TmpfsMount::~TmpfsMount() {
  // MNT_DETACH takes the mount away even while files in it are still open.
  if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
}

TempDir::~TempDir() {
  // Errors go to ec because an exception leaving a destructor would end the program.
  std::error_code ec;
  // Tests may leave read-only directories behind; make them removable.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // This happens before the iterator advances, which is when it opens the directory it stands
    // on.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string RunResult::errWithoutDates() const {
  std::string result;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line)) {
    bool prefixed = line.size() >= 20;
    // Here d stands for a digit and other characters for themselves. A line loses its first 20
    // characters just when they all match; shorter lines stay whole.
    static const char shape[] = "dddd/dd/dd dd:dd:dd ";
    for (size_t i = 0; prefixed && i < 20; i++) {
      bool digit = line[i] >= '0' && line[i] <= '9';
      prefixed = shape[i] == 'd' ? digit : line[i] == shape[i];
    }
    result += prefixed ? line.substr(20) : line;
    result += '\n';
  }
  // The loop ends each line with a newline, so the last one is removed again when the text had
  // none.
  if (!err.empty() && err.back() != '\n' && !result.empty()) result.pop_back();
  return result;
}

RunResult runPixfold(const std::vector<std::string>& args, const std::string& cwd, const std::string& input) {
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  // Another program may stand in for the built one: the Windows build
  // under Wine runs this same table (tests/windows/).
  const char* standIn = std::getenv("PIXFOLD_UNDER_TEST");
  // An empty variable counts as unset. The built program's path is made absolute because the child
  // changes directory before it runs it.
  std::string binary = standIn && *standIn ? standIn : std::filesystem::absolute(PIXFOLD_BINARY).string();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    // Opened after chdir, so a relative input is looked up in cwd. If it cannot be opened, the
    // child keeps the standard input it inherited.
    int in = open(input.c_str(), O_RDONLY);
    if (in >= 0) dup2(in, 0);
    std::vector<char*> argv;
    std::string name = "pixfold";
    argv.push_back(name.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    // Reached only when execv fails. 127 marks that and 126 a failed chdir.
    _exit(127);
  }
  // While the parent held the write ends, its reads would never see the end of the output.
  close(outPipe[1]);
  close(errPipe[1]);
  RunResult result;
  // Both pipes are watched together, since a child blocked on one full pipe would hang while the
  // parent read the other.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; i++) {
      // A closed pipe without data may report POLLHUP alone; the read then returns 0 and retires
      // it.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the other pipe can go on alone.
        fds[i].fd = -1;
        open--;
      } else {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal maps to 128 plus its number, as shells do: signal 9 gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// The caller must pass the returned pid to waitForPixfold once, or the finished child stays a
// zombie. Output is discarded, and the PIXFOLD_UNDER_TEST variable plays no part here.
pid_t spawnPixfold(const std::vector<std::string>& args, const std::string& cwd) {
  const std::string binary = std::filesystem::absolute(PIXFOLD_BINARY).string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The actions run in the child before the program starts, which is why the binary path must be
  // absolute.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<std::string> copy = args;
  std::vector<char*> argv{const_cast<char*>("pixfold")};
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Blocks until the child ends and encodes its status as runPixfold does, so a child killed by
// SIGINT gives 130.
int waitForPixfold(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

