#include "decode.h"

// clang-format off
#include <cstdio>   // jpeglib.h needs FILE and size_t first
#include <csetjmp>
#include <jpeglib.h>
#include <jerror.h>  // after jpeglib.h: which messages it lists depends on jconfig.h
// clang-format on
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "png_fast.h"
#include "png_rows.h"
#include "text_format.h"

namespace {

// A GIF file with more frames than this is refused: every frame becomes a
// record of its own, whatever its size.
constexpr size_t maxGifFrames = 65536;

// A progressive JPEG may hold any number of scans, each a pass over the
// blocks of its components; a crafted file with thousands of them decodes
// for ages. Both the scans and the blocks they visit together are capped.
constexpr int maxJpegScans = 1000;

bool sizeWanted(int width, int height, const SizeFilter& wanted) {
  if (width > maxRasterSide || height > maxRasterSide) return false;
  return !wanted || wanted(width, height);
}

void setRectangle(Raster* out, int left, int top, int width, int height) {
  out->left = left;
  out->top = top;
  out->right = left + width;
  out->bottom = top + height;
  out->pixels.clear();
}

// Resizes without throwing, the new bytes zeroed: the callers sit between
// setjmp and longjmp, where an exception must not pass.
bool allocate(PixelBuffer& buffer, size_t size) {
  try {
    buffer.assign(size, 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// As allocate, with the bytes left unset, for a decoder that writes every
// one of them.
bool allocateForOverwrite(PixelBuffer& buffer, size_t size) {
  try {
    buffer.clear();
    buffer.resize(size);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Turns `count` RGBA samples of 1 or 2 bytes (big-endian) into 3-byte RGB:
// the high byte of each channel, and black where alpha is 0. Transparency
// is decided on the full alpha, so 1/65535 is not clear. `to` may be
// `from` itself: each pixel is read before its bytes are written over.
void rgbaToRgb(const uint8_t* from, uint8_t* to, size_t count, size_t sampleBytes) {
  const size_t step = 4 * sampleBytes;
  for (size_t i = 0; i < count; i++, from += step, to += 3) {
    bool clear = from[3 * sampleBytes] == 0 && from[3 * sampleBytes + sampleBytes - 1] == 0;
    uint8_t r = from[0], g = from[sampleBytes], b = from[2 * sampleBytes];
    to[0] = clear ? 0 : r;
    to[1] = clear ? 0 : g;
    to[2] = clear ? 0 : b;
  }
}

// ---------------------------------------------------------------- PNG

struct PngState {
  std::string_view data;
  size_t position = 0;
  std::string error;
  PixelBuffer row;  // one row as libpng delivers it, when that is not RGB
  std::optional<SampleRows> palette;  // the colours of a palette picture's indexes
};

[[noreturn]] void pngError(png_structp png, png_const_charp message) {
  // libpng's own allocations fail as "Out of memory" or "Insufficient
  // memory ...", zlib's as "CHUNK: insufficient memory"; they read as every
  // other allocation failure does.
  const std::string_view text(message);
  const bool memory = text == "Out of memory" || text.rfind("Insufficient memory", 0) == 0 ||
                      (text.size() == 26 && text.substr(4) == ": insufficient memory");
  static_cast<PngState*>(png_get_error_ptr(png))->error = memory ? "out of memory" : message;
  png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, size_t size) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  if (size > state->data.size() - state->position) png_error(png, "unexpected end of PNG data");
  std::memcpy(out, state->data.data() + state->position, size);
  state->position += size;
}

// Everything that libpng may leave by longjmp lives in `state` or `out`,
// both owned by the caller, so no destructor of this frame is skipped.
//
// A palette picture is delivered by libpng as packed indexes, expanded here
// through a table (png_rows.h): half the work of libpng's own expansion for
// 4-bit files. Any other picture without transparency comes as 8-bit RGB
// straight into the raster. One with an alpha channel or a tRNS chunk is
// read as RGBA, at 16 bits when stored so (the transparency test must see
// the full alpha), and cut to RGB row by row; an interlaced one is read
// whole, as its passes revisit every row, and cut in place.
Status readPng(png_structp png, png_infop info, PngState& state, Raster* out, const SizeFilter& wanted) {
  if (setjmp(png_jmpbuf(png))) {
    out->pixels.clear();
    return Status::Error(state.error);
  }
  png_set_read_fn(png, &state, pngRead);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // Mutated bytes never carry valid checksums; let them reach the decoder.
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  // Any size the format allows passes the header, so that the size check
  // below, not libpng, refuses it; nothing is allocated before that check.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);
  // The format caps both sides at 2^31 - 1, so they fit an int.
  int width = static_cast<int>(png_get_image_width(png, info));
  int height = static_cast<int>(png_get_image_height(png, info));
  setRectangle(out, 0, 0, width, height);
  if (!sizeWanted(width, height, wanted)) return Status::OK();

  int colorType = png_get_color_type(png, info);
  int bitDepth = png_get_bit_depth(png, info);
  bool tRNS = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  const size_t rgbRow = static_cast<size_t>(width) * 3;
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int entryCount = 0;
    png_get_PLTE(png, info, &entries, &entryCount);
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    if (tRNS) png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
    static_assert(sizeof(png_color) == 3);
    state.palette.emplace(
        paletteColors(reinterpret_cast<const uint8_t*>(entries), entryCount, alphas, tRNS ? alphaCount : 0), bitDepth);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t packedRow = (static_cast<size_t>(width) * static_cast<size_t>(bitDepth) + 7) / 8;
    if (png_get_rowbytes(png, info) != packedRow) png_error(png, "unexpected row layout");
    // Interlaced: the passes revisit every row, so all rows are kept.
    const size_t kept = passes > 1 ? static_cast<size_t>(height) : 1;
    if (!allocateForOverwrite(out->pixels, count * 3) || !allocate(state.row, kept * packedRow)) {
      png_error(png, "out of memory");
    }
    for (int pass = 0; pass < passes; pass++) {
      for (size_t y = 0; y < static_cast<size_t>(height); y++) {
        uint8_t* row = &state.row[(passes > 1 ? y : 0) * packedRow];
        png_read_row(png, row, nullptr);
        if (pass == passes - 1) state.palette->expand(row, &out->pixels[y * rgbRow], static_cast<size_t>(width));
      }
    }
    return Status::OK();
  }

  bool alpha = tRNS || (colorType & PNG_COLOR_MASK_ALPHA) != 0;
  size_t sampleBytes = alpha && bitDepth == 16 ? 2 : 1;
  png_set_packing(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (tRNS) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Without alpha the low byte of a 16-bit sample is never looked at:
  // libpng drops it (it does not round).
  if (!alpha && bitDepth == 16) png_set_strip_16(png);
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = static_cast<size_t>(width) * (alpha ? 4 * sampleBytes : 3);
  if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row layout");

  const bool whole = !alpha || passes > 1;  // rows read into the raster itself
  if (!allocateForOverwrite(out->pixels, whole ? static_cast<size_t>(height) * rowBytes : count * 3)) {
    png_error(png, "out of memory");
  }
  if (whole) {
    for (int pass = 0; pass < passes; pass++) {
      for (size_t y = 0; y < static_cast<size_t>(height); y++) png_read_row(png, &out->pixels[y * rowBytes], nullptr);
    }
    if (alpha) {
      rgbaToRgb(out->pixels.data(), out->pixels.data(), count, sampleBytes);
      out->pixels.resize(count * 3);
    }
  } else {
    if (!allocateForOverwrite(state.row, rowBytes)) png_error(png, "out of memory");
    for (size_t y = 0; y < static_cast<size_t>(height); y++) {
      png_read_row(png, state.row.data(), nullptr);
      rgbaToRgb(state.row.data(), &out->pixels[y * rgbRow], static_cast<size_t>(width), sampleBytes);
    }
  }
  return Status::OK();
}

Status readPngWithLibpng(std::string_view data, Raster* out, const SizeFilter& wanted) {
  PngState state;
  state.data = data;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
  if (!png) return Status::Error("out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Status::Error("out of memory");
  }
  Status result = readPng(png, info, state, out, wanted);
  png_destroy_read_struct(&png, &info, nullptr);
  return result;
}

// ---------------------------------------------------------------- JPEG

struct JpegState {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};
  PixelBuffer row;        // one row of CMYK inks
  bool inHeader = false;  // reading the segments before the first scan
  int scan = 0;           // the scan last counted
  int64_t blocks = 0;     // blocks of all scans so far
};

JpegState* jpegState(j_common_ptr info) { return static_cast<JpegState*>(info->client_data); }

[[noreturn]] void jpegFail(j_common_ptr info) {
  JpegState* state = jpegState(info);
  info->err->format_message(info, state->message);
  std::longjmp(state->jump, 1);
}

// Warnings that the data is damaged or the scans contradict each other
// end the decode: the library would go on with zeros or grey in place of
// what it could not read. Bytes before a marker count once the scans have
// begun, where they are data the decoder did not take (a scan cut short
// or out of step); among the header's segments they touch no pixel. The
// other warnings (an unknown JFIF revision or Adobe transform, SOS
// parameters a sequential file does not use) leave every pixel as stored
// and are dropped, as are trace messages.
void jpegMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  switch (info->err->msg_code) {
    case JWRN_EXTRANEOUS_DATA:
      if (jpegState(info)->inHeader) return;
      [[fallthrough]];
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
      jpegFail(info);
    default:
      break;
  }
}

void jpegOutput(j_common_ptr) {}

// Called before each step of reading the input; a new scan is counted,
// with its blocks, before any of its data is decoded.
void jpegProgress(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  JpegState* state = jpegState(info);
  if (decompress->input_scan_number == state->scan) return;
  state->scan = decompress->input_scan_number;
  if (state->scan > maxJpegScans) {
    std::snprintf(state->message, sizeof state->message, "more than %d scans", maxJpegScans);
    std::longjmp(state->jump, 1);
  }
  state->blocks += int64_t{decompress->MCUs_per_row} * decompress->MCU_rows_in_scan * decompress->blocks_in_MCU;
  if (state->blocks > maxJpegBlocks) {
    std::snprintf(state->message, sizeof state->message, "the scans hold more than %lld blocks",
                  static_cast<long long>(maxJpegBlocks));
    std::longjmp(state->jump, 1);
  }
}

uint8_t scale255(int a, int b) { return static_cast<uint8_t>((a * b + 127) / 255); }

// The state lives in the caller, so no destructor of this frame is
// skipped when libjpeg leaves by longjmp.
Status readJpeg(JpegState& state, std::string_view data, Raster* out, const SizeFilter& wanted) {
  jpeg_decompress_struct& info = state.info;
  if (setjmp(state.jump)) {
    out->pixels.clear();
    return Status::Error(state.message);
  }
  jpeg_create_decompress(&info);
  info.progress = &state.progress;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
  state.inHeader = true;
  jpeg_read_header(&info, TRUE);
  state.inHeader = false;
  // The format itself limits both sides to 65500.
  int width = static_cast<int>(info.image_width);
  int height = static_cast<int>(info.image_height);
  setRectangle(out, 0, 0, width, height);
  if (!sizeWanted(width, height, wanted)) return Status::OK();

  bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);
  size_t channels = static_cast<size_t>(info.output_components);
  if (static_cast<int>(info.output_width) != width || static_cast<int>(info.output_height) != height ||
      channels != (cmyk ? 4u : 3u)) {
    std::snprintf(state.message, sizeof state.message, "unexpected output layout");
    return Status::Error(state.message);
  }
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  const size_t rgbRow = static_cast<size_t>(width) * 3;
  if (!allocateForOverwrite(out->pixels, count * 3)) {
    out->pixels.clear();
    return Status::Error("out of memory");
  }
  if (!cmyk) {
    // As many rows a call as the library produces at once, so that it
    // writes them into the raster instead of copying them from its own.
    JSAMPROW rows[16];
    const JDIMENSION most = static_cast<JDIMENSION>(std::clamp(info.rec_outbuf_height, 1, 16));
    while (info.output_scanline < info.output_height) {
      JDIMENSION n = std::min(most, info.output_height - info.output_scanline);
      for (JDIMENSION i = 0; i < n; i++) rows[i] = &out->pixels[(info.output_scanline + i) * rgbRow];
      jpeg_read_scanlines(&info, rows, n);
    }
  } else {
    // Adobe's CMYK files store the inks inverted; others store them as they are.
    bool inverted = info.saw_Adobe_marker;
    PixelBuffer& inks = state.row;
    if (!allocateForOverwrite(inks, static_cast<size_t>(width) * 4)) {
      out->pixels.clear();
      return Status::Error("out of memory");
    }
    while (info.output_scanline < info.output_height) {
      uint8_t* to = &out->pixels[info.output_scanline * rgbRow];
      JSAMPROW row = inks.data();
      jpeg_read_scanlines(&info, &row, 1);
      for (size_t x = 0; x < static_cast<size_t>(width); x++, to += 3) {
        const uint8_t* from = &inks[x * 4];
        int c = from[0], m = from[1], y = from[2], k = from[3];
        if (!inverted) {
          c = 255 - c;
          m = 255 - m;
          y = 255 - y;
          k = 255 - k;
        }
        to[0] = scale255(c, k);
        to[1] = scale255(m, k);
        to[2] = scale255(y, k);
      }
    }
  }
  jpeg_finish_decompress(&info);
  return Status::OK();
}

Status decodeJpeg(std::string_view data, Raster* out, const SizeFilter& wanted) {
  JpegState state;
  state.info.err = jpeg_std_error(&state.errors);
  state.errors.error_exit = jpegFail;
  state.errors.emit_message = jpegMessage;
  state.errors.output_message = jpegOutput;
  state.info.client_data = &state;
  state.progress.progress_monitor = jpegProgress;
  Status result = readJpeg(state, data, out, wanted);
  jpeg_destroy_decompress(&state.info);
  return result;
}

// ---------------------------------------------------------------- GIF

struct GifInput {
  std::string_view data;
  size_t position = 0;
  bool ranOut = false;
};

int gifRead(GifFileType* gif, GifByteType* out, int size) {
  auto* input = static_cast<GifInput*>(gif->UserData);
  size_t wanted = static_cast<size_t>(std::max(size, 0));
  size_t available = std::min(wanted, input->data.size() - input->position);
  if (available < wanted) input->ranOut = true;
  std::memcpy(out, input->data.data() + input->position, available);
  input->position += available;
  return static_cast<int>(available);
}

class GifReader {
 public:
  explicit GifReader(std::string_view data) {
    input_.data = data;
    int error = 0;
    gif_ = DGifOpen(&input_, gifRead, &error);
    if (!gif_) openError_ = error;
  }
  ~GifReader() {
    if (gif_) DGifCloseFile(gif_, nullptr);
  }
  GifReader(const GifReader&) = delete;
  GifReader& operator=(const GifReader&) = delete;

  GifFileType* gif() const { return gif_; }

  /// The error of the last failed call, in giflib's words, except that
  /// running out of data is said plainly.
  Status failure() const {
    if (input_.ranOut) return Status::Error("unexpected end of GIF data");
    const char* message = GifErrorString(gif_ ? gif_->Error : openError_);
    return Status::Error(message ? message : "GIF decoding failed");
  }

 private:
  GifInput input_;
  GifFileType* gif_ = nullptr;
  int openError_ = 0;
};

// Reads past the pixel data of the current frame without decoding it.
Status skipFrameData(GifReader& reader) {
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(reader.gif(), &codeSize, &block) == GIF_ERROR) return reader.failure();
  while (block) {
    if (DGifGetCodeNext(reader.gif(), &block) == GIF_ERROR) return reader.failure();
  }
  return Status::OK();
}

Status readGifFrame(GifReader& reader, int number, int transparent, const SizeFilter& wanted, int64_t* budget,
                    Raster* out) {
  GifFileType* gif = reader.gif();
  const GifImageDesc& desc = gif->Image;
  setRectangle(out, desc.Left, desc.Top, desc.Width, desc.Height);
  if (desc.Width == 0 || desc.Height == 0 || !sizeWanted(desc.Width, desc.Height, wanted)) {
    return skipFrameData(reader);
  }
  const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!colors) return errorf("frame %d has no colour table", number);

  int64_t count = int64_t{desc.Width} * desc.Height;
  *budget -= count;
  if (*budget < 0) return errorf("the frames hold more than %d pixels", maxGifPixels);
  if (!allocate(out->pixels, static_cast<size_t>(count) * 3)) return Status::Error("out of memory");

  std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
  for (int y : gifRowOrder(desc.Height, desc.Interlace)) {
    if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return reader.failure();
    for (int x = 0; x < desc.Width; x++) {
      int index = line[static_cast<size_t>(x)];
      if (index == transparent) continue;  // already black
      if (index >= colors->ColorCount) {
        return errorf("frame %d: colour index %d is beyond its colour table of %d entries", number, index,
                      colors->ColorCount);
      }
      const GifColorType& c = colors->Colors[index];
      out->set(desc.Left + x, desc.Top + y, RGB{c.Red, c.Green, c.Blue});
    }
  }
  return Status::OK();
}

// Reads frames in stored order until the trailer, or only the first one.
Status readGif(std::string_view data, const SizeFilter& wanted, bool firstOnly, std::vector<Raster>* frames) {
  GifReader reader(data);
  if (!reader.gif()) return reader.failure();
  GifFileType* gif = reader.gif();
  int transparent = NO_TRANSPARENT_COLOR;  // from the control block of the next frame
  int64_t budget = maxGifPixels;
  while (true) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return reader.failure();
    if (type == TERMINATE_RECORD_TYPE) return Status::OK();
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      // The extension blocks come before the frame they belong to.
      auto cut = [&] { return errorf("before frame %d: %v", frames->size() + 1, reader.failure()); };
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return cut();
      GraphicsControlBlock control;
      if (code == GRAPHICS_EXT_FUNC_CODE && block && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
        transparent = control.TransparentColor;
      }
      while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return cut();
      }
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (frames->size() == maxGifFrames) return errorf("more than %d frames", maxGifFrames);
      if (DGifGetImageDesc(gif) == GIF_ERROR) return reader.failure();
      // giflib keeps a copy of every descriptor read, growing its array by
      // one entry each time, which is quadratic over thousands of frames.
      // Frames are taken one at a time here, so the copy goes at once.
      GifFreeSavedImages(gif);
      gif->ImageCount = 0;
      frames->emplace_back();
      Status s = readGifFrame(reader, static_cast<int>(frames->size()), transparent, wanted, &budget, &frames->back());
      if (!s.ok()) return s;
      transparent = NO_TRANSPARENT_COLOR;
      if (firstOnly) return Status::OK();
    }
  }
}

bool startsWith(std::string_view data, std::string_view prefix) { return data.substr(0, prefix.size()) == prefix; }

}  // namespace

std::vector<int> gifRowOrder(int height, bool interlaced) {
  std::vector<int> order;
  order.reserve(static_cast<size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; y++) order.push_back(y);
    return order;
  }
  static const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; pass++) {
    for (int y = starts[pass]; y < height; y += steps[pass]) order.push_back(y);
  }
  return order;
}

Status decodeImage(std::string_view data, Raster* out, const SizeFilter& wanted) {
  *out = Raster{};
  if (data.empty()) return Status::Error("empty file");
  if (startsWith(data, "\x89PNG\r\n\x1a\n")) {
    if (decodePngFast(data, out, wanted)) return Status::OK();
    return readPngWithLibpng(data, out, wanted);
  }
  if (startsWith(data, "\xff\xd8")) return decodeJpeg(data, out, wanted);
  if (startsWith(data, "GIF8")) {
    std::vector<Raster> frames;
    Status s = readGif(data, wanted, true, &frames);
    if (!s.ok()) return s;
    if (frames.empty()) return Status::Error("GIF holds no picture");
    *out = std::move(frames.front());
    return Status::OK();
  }
  return Status::Error("unknown image format");
}

Status decodePngWithLibpng(std::string_view data, Raster* out, const SizeFilter& wanted) {
  *out = Raster{};
  return readPngWithLibpng(data, out, wanted);
}

Status decodeGifFrames(std::string_view data, std::vector<Raster>* frames, const SizeFilter& wanted) {
  frames->clear();
  Status s = readGif(data, wanted, false, frames);
  if (!s.ok()) frames->clear();
  return s;
}
