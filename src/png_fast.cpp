#include "png_fast.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "png_rows.h"
#include "zlib_rules.h"

namespace {

constexpr std::string_view signature = "\x89PNG\r\n\x1a\n";

constexpr uint32_t chunkName(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
         uint32_t(uint8_t(name[3]));
}
constexpr uint32_t IHDR = chunkName("IHDR"), PLTE = chunkName("PLTE"), IDAT = chunkName("IDAT"), tRNS = chunkName("tRNS");

enum ColorType : uint8_t { grey = 0, rgb = 2, palette = 3, greyAlpha = 4, rgba = 6 };

uint32_t bigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
unsigned bigEndian16(const uint8_t* p) { return unsigned(p[0]) << 8 | p[1]; }

struct Chunk {
  uint32_t name = 0;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

// Walks the chunks of a file; each one is taken whole, its CRC checked.
class ChunkReader {
 public:
  explicit ChunkReader(std::string_view file)
      : at_(reinterpret_cast<const uint8_t*>(file.data()) + signature.size()),
        end_(reinterpret_cast<const uint8_t*>(file.data()) + file.size()) {}

  bool atEnd() const { return at_ == end_; }

  // The name of the next chunk, if its header is there; 0 if not.
  uint32_t peekName() const { return end_ - at_ >= 8 ? bigEndian32(at_ + 4) : 0; }

  // False for a chunk cut short, a length or name libpng refuses, or a bad CRC.
  bool next(Chunk* chunk) {
    if (end_ - at_ < 12) return false;
    const uint32_t length = bigEndian32(at_);
    if (length > 0x7fffffffu || static_cast<size_t>(end_ - at_) - 12 < length) return false;
    for (int i = 4; i < 8; i++) {
      const uint8_t c = at_[i] & 0xdf;  // letters only, either case
      if (c < 'A' || c > 'Z') return false;
    }
    chunk->name = bigEndian32(at_ + 4);
    chunk->data = at_ + 8;
    chunk->length = length;
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    if (libdeflate_crc32(0, at_ + 4, size_t{length} + 4) != bigEndian32(at_ + 8 + length)) return false;
#endif
    at_ += size_t{length} + 12;
    return true;
  }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
};

struct Header {
  uint32_t width = 0, height = 0;
  int bitDepth = 0;
  ColorType colorType = grey;
  int channels = 0;
};

// The header of a form this path reads; false for any other.
bool readHeader(const Chunk& chunk, Header* h) {
  if (chunk.name != IHDR || chunk.length != 13) return false;
  const uint8_t* d = chunk.data;
  h->width = bigEndian32(d);
  h->height = bigEndian32(d + 4);
  h->bitDepth = d[8];
  const uint8_t type = d[9];
  // Compression and filter method 0, not interlaced.
  if (h->width == 0 || h->height == 0 || d[10] != 0 || d[11] != 0 || d[12] != 0) return false;
  const bool low = h->bitDepth == 1 || h->bitDepth == 2 || h->bitDepth == 4 || h->bitDepth == 8;
  if (type == grey || type == palette) {
    if (!low) return false;
    h->channels = 1;
  } else if (type == greyAlpha || type == rgb || type == rgba) {
    if (h->bitDepth != 8) return false;
    h->channels = type == greyAlpha ? 2 : type == rgb ? 3 : 4;
  } else {
    return false;  // not a colour type of the format
  }
  h->colorType = static_cast<ColorType>(type);
  return true;
}

// What the chunks between the header and the data say about the pixels.
struct Colors {
  const uint8_t* palette = nullptr;
  int paletteEntries = 0;
  const uint8_t* alpha = nullptr;  // tRNS: alpha of palette entries, or the transparent sample(s)
  int alphaLength = 0;
  bool hasTransparent = false;
};

// PLTE and tRNS as libpng takes them when nothing about them is amiss;
// false where libpng would refuse, warn or ignore the chunk.
bool readColorChunk(const Chunk& chunk, const Header& h, Colors* colors) {
  if (chunk.name == PLTE) {
    if (h.colorType != palette || colors->palette || chunk.length == 0 || chunk.length % 3 != 0 ||
        chunk.length > 3 * 256) {
      return false;
    }
    colors->palette = chunk.data;
    // Entries past what the bit depth can index are dropped, as libpng does.
    colors->paletteEntries = std::min(static_cast<int>(chunk.length / 3), 1 << h.bitDepth);
    return true;
  }
  // tRNS
  if (colors->hasTransparent) return false;
  const int top = (1 << h.bitDepth) - 1;
  switch (h.colorType) {
    case palette:
      if (!colors->palette || chunk.length == 0 || chunk.length > static_cast<uint32_t>(colors->paletteEntries)) {
        return false;
      }
      break;
    case grey:
      if (chunk.length != 2 || bigEndian16(chunk.data) > static_cast<unsigned>(top)) return false;
      break;
    case rgb:
      if (chunk.length != 6) return false;
      for (int i = 0; i < 3; i++) {
        if (bigEndian16(chunk.data + 2 * i) > static_cast<unsigned>(top)) return false;
      }
      break;
    case greyAlpha:
    case rgba:
      return false;
  }
  colors->alpha = chunk.data;
  colors->alphaLength = static_cast<int>(chunk.length);
  colors->hasTransparent = true;
  return true;
}

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One decompressor per thread, kept: it is some 10 KB of tables. One that
// could not be made is tried again the next time.
libdeflate_decompressor* decompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d;
  if (!d) d.reset(libdeflate_alloc_decompressor());
  return d.get();
}

// Inflates the zlib stream into exactly `outSize` bytes.
bool inflate(const uint8_t* in, size_t size, uint8_t* out, size_t outSize) {
  libdeflate_decompressor* d = decompressor();
  if (!d) return false;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // Mutated bytes never carry a valid Adler-32: the header is checked as
  // libdeflate checks it, the stream inflated, and the checksum's four
  // bytes only required to be there.
  if (size < 2) return false;
  const unsigned header = unsigned(in[0]) << 8 | in[1];
  if ((in[0] & 0x0f) != 8 || (in[0] >> 4) > 7 || (header & 0x20) != 0 || header % 31 != 0) return false;
  size_t used = 0;
  if (libdeflate_deflate_decompress_ex(d, in + 2, size - 2, out, outSize, &used, nullptr) !=
      LIBDEFLATE_SUCCESS) {
    return false;
  }
  if (size - 2 - used < 4) return false;
#else
  if (libdeflate_zlib_decompress(d, in, size, out, outSize, nullptr) != LIBDEFLATE_SUCCESS) return false;
#endif
  // What libdeflate reads but zlib refuses goes to libpng, for zlib's message.
  return zlibTakesStream(in, size);
}

// The predictor of filter 4: of left (a), above (b) and upper left (c), the
// one nearest to a + b - c, ties in that order.
uint8_t paeth(int a, int b, int c) {
  const int pa = b > c ? b - c : c - b, pb = a > c ? a - c : c - a, pc = a + b - 2 * c;
  const int pcAbs = pc < 0 ? -pc : pc;
  return static_cast<uint8_t>(pa <= pb && pa <= pcAbs ? a : pb <= pcAbs ? b : c);
}

// Undoes one row's filter in place; `prior` is the row above, unfiltered
// (zeros above the first). BPP is the bytes of one pixel, at least 1; n is
// a multiple of it. The filters that read the pixel to the left keep it in
// a register: read back from the row, each byte would wait for the store
// of the one before.
template <size_t BPP>
bool unfilterRow(uint8_t filter, uint8_t* row, const uint8_t* prior, size_t n) {
  if (filter > 4) return false;  // libpng: "bad adaptive filter value"
  uint8_t left[BPP] = {}, upperLeft[BPP] = {};
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (size_t i = 0; i < n; i += BPP) {
        for (size_t k = 0; k < BPP; k++) left[k] = row[i + k] = static_cast<uint8_t>(row[i + k] + left[k]);
      }
      return true;
    case 2:
      for (size_t i = 0; i < n; i++) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
      return true;
    case 3:
      for (size_t i = 0; i < n; i += BPP) {
        for (size_t k = 0; k < BPP; k++) {
          left[k] = row[i + k] = static_cast<uint8_t>(row[i + k] + ((left[k] + prior[i + k]) >> 1));
        }
      }
      return true;
    case 4:
      for (size_t i = 0; i < n; i += BPP) {
        for (size_t k = 0; k < BPP; k++) {
          const uint8_t above = prior[i + k];
          left[k] = row[i + k] = static_cast<uint8_t>(row[i + k] + paeth(left[k], above, upperLeft[k]));
          upperLeft[k] = above;
        }
      }
      return true;
  }
  return true;
}

// Undoes the filters of all rows: `rows` holds `height` rows of a filter
// byte and `n` bytes each.
template <size_t BPP>
bool unfilter(uint8_t* rows, size_t n, size_t height, const uint8_t* zeros) {
  const uint8_t* prior = zeros;
  for (size_t y = 0; y < height; y++, rows += n + 1) {
    if (!unfilterRow<BPP>(rows[0], rows + 1, prior, n)) return false;
    prior = rows + 1;
  }
  return true;
}

bool unfilterAll(uint8_t* rows, size_t n, size_t height, int channels, int bitDepth) {
  const std::vector<uint8_t> zeros(n, 0);
  switch (bitDepth < 8 ? 1 : channels) {
    case 1:
      return unfilter<1>(rows, n, height, zeros.data());
    case 2:
      return unfilter<2>(rows, n, height, zeros.data());
    case 3:
      return unfilter<3>(rows, n, height, zeros.data());
    case 4:
      return unfilter<4>(rows, n, height, zeros.data());
  }
  return false;
}

// Rows of BPP-byte pixels (RGB, RGBA, or grey and alpha for 2) to RGB,
// black where `clear` says so.
template <size_t BPP, class Clear>
void cutToRgb(const uint8_t* rows, size_t n, size_t width, size_t height, uint8_t* to, Clear clear) {
  constexpr size_t green = BPP == 2 ? 0 : 1, blue = BPP == 2 ? 0 : 2;
  for (size_t y = 0; y < height; y++) {
    const uint8_t* from = rows + y * (n + 1) + 1;
    for (size_t x = 0; x < width; x++, from += BPP, to += 3) {
      const uint8_t r = from[0], g = from[green], b = from[blue];
      const bool black = clear(from);
      to[0] = black ? 0 : r;
      to[1] = black ? 0 : g;
      to[2] = black ? 0 : b;
    }
  }
}

// The unfiltered rows to RGB; alpha 0 and the tRNS colour read as black.
// The rows may lie in the buffer written (see decode()): each pixel's
// bytes are read before its RGB is written.
void toRgb(const uint8_t* rows, size_t n, const Header& h, const Colors& colors, uint8_t* to) {
  const size_t width = h.width, height = h.height;
  switch (h.colorType) {
    case palette:
    case grey: {
      const SampleColors table =
          h.colorType == palette
              ? paletteColors(colors.palette, colors.paletteEntries, colors.alpha, colors.alphaLength)
              : greyColors(h.bitDepth, colors.hasTransparent ? static_cast<int>(bigEndian16(colors.alpha)) : -1);
      const SampleRows expander(table, h.bitDepth);
      for (size_t y = 0; y < height; y++) expander.expand(rows + y * (n + 1) + 1, to + y * width * 3, width);
      return;
    }
    case rgb:
      if (!colors.hasTransparent) {
        for (size_t y = 0; y < height; y++) std::memmove(to + y * n, rows + y * (n + 1) + 1, n);
        return;
      }
      cutToRgb<3>(rows, n, width, height, to, [tr = colors.alpha[1], tg = colors.alpha[3], tb = colors.alpha[5]](
                                                   const uint8_t* p) { return p[0] == tr && p[1] == tg && p[2] == tb; });
      return;
    case rgba:
      cutToRgb<4>(rows, n, width, height, to, [](const uint8_t* p) { return p[3] == 0; });
      return;
    case greyAlpha:
      cutToRgb<2>(rows, n, width, height, to, [](const uint8_t* p) { return p[1] == 0; });
      return;
  }
}

bool decode(std::string_view data, Raster* out, const SizeFilter& wanted) {
  if (data.substr(0, signature.size()) != signature) return false;
  ChunkReader chunks(data);
  Chunk chunk;
  Header h;
  if (!chunks.next(&chunk) || !readHeader(chunk, &h)) return false;
  // The size guard before anything else: libpng's reader applies it.
  if (h.width > static_cast<uint32_t>(maxRasterSide) || h.height > static_cast<uint32_t>(maxRasterSide)) return false;
  const int width = static_cast<int>(h.width), height = static_cast<int>(h.height);
  if (wanted && !wanted(width, height)) return false;

  Colors colors;
  while (true) {
    if (!chunks.next(&chunk)) return false;
    if (chunk.name == IDAT) break;
    if (chunk.name == PLTE || chunk.name == tRNS) {
      if (!readColorChunk(chunk, h, &colors)) return false;
    } else if ((chunk.name >> 29 & 1) == 0) {
      return false;  // critical (IHDR again, IEND, or one libpng does not know)
    }
    // Any other ancillary chunk leaves the pixels as they are; libpng at
    // most warns about it.
  }
  if (h.colorType == palette && !colors.palette) return false;

  // The first run of IDAT chunks holds the stream; libpng never reads on
  // past it once the picture is complete. Several chunks are joined.
  const uint8_t* stream = chunk.data;
  size_t streamSize = chunk.length;
  std::vector<uint8_t> joined;
  if (chunks.peekName() == IDAT) {
    std::vector<Chunk> run{chunk};
    while (chunks.peekName() == IDAT) {
      if (!chunks.next(&chunk)) return false;
      run.push_back(chunk);
      streamSize += chunk.length;
    }
    joined.reserve(streamSize);
    for (const Chunk& c : run) joined.insert(joined.end(), c.data, c.data + c.length);
    stream = joined.data();
  }

  // The rows are inflated into the raster's own buffer, so that a picture
  // costs its memory once: RGB and RGBA at its start, cut to RGB forward
  // (a pixel is never smaller than its RGB); the other forms at its end,
  // expanded forward to the start, where the RGB written never reaches the
  // bytes still to be read (three bytes a pixel out, at most two in).
  const size_t n = (static_cast<size_t>(width) * static_cast<size_t>(h.channels) * static_cast<size_t>(h.bitDepth) + 7) / 8;
  const size_t rowsSize = (n + 1) * static_cast<size_t>(height);
  const size_t rgbSize = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  const bool atStart = h.colorType == rgb || h.colorType == rgba;
  out->pixels.resize(atStart ? rowsSize : rgbSize);
  uint8_t* rows = out->pixels.data() + (atStart ? 0 : rgbSize - rowsSize);
  if (!inflate(stream, streamSize, rows, rowsSize)) return false;
  if (!unfilterAll(rows, n, static_cast<size_t>(height), h.channels, h.bitDepth)) return false;
  toRgb(rows, n, h, colors, out->pixels.data());
  out->pixels.resize(rgbSize);
  out->left = out->top = 0;
  out->right = width;
  out->bottom = height;
  return true;
}

}  // namespace

bool decodePngFast(std::string_view data, Raster* out, const SizeFilter& wanted) {
  try {
    if (decode(data, out, wanted)) return true;
  } catch (const std::bad_alloc&) {
    // libpng then reports it in its words, or reads with less memory.
  }
  *out = Raster{};
  return false;
}
