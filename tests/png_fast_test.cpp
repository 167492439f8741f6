// The PNG fast path: which files it takes, that it reads them as libpng
// does, and that everything else reaches libpng and reads as libpng reads
// it (picture or message), through decodeImage.

#include "png_fast.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "decode.h"
#include "fixtures.h"
#include "inspect.h"

namespace {

// Goes through a file in a temporary directory because writePng takes a path; the bytes are read
// back before the directory goes out of scope.
std::string bytesOf(const PngSamples& png) {
  TempDir dir;
  writePng(dir.file("p.png"), png);
  return readFile(dir.file("p.png"));
}

// Keeps neither length nor CRC. fileOf works both out from the data, so a test can change name or
// data and still get a well-formed chunk.
struct PngChunk {
  std::string name, data;
};

// Needs four bytes from `at` on. The cast to uint8_t matters where char is signed: a byte such as
// 0x89 would otherwise widen to a negative value and set all the higher bits of v.
uint32_t bigEndian(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; i++) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

// The top byte comes first, the inverse of bigEndian: 45455 is 0xB18F and becomes the bytes 00 00
// B1 8F.
std::string bigEndianBytes(uint32_t v) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>(v >> shift);
  return s;
}

std::vector<PngChunk> chunksOf(const std::string& png) {
  std::vector<PngChunk> chunks;
  // Starts behind the 8-byte signature. A chunk is 12 bytes (length, name, CRC) plus its data, so
  // the walk ends when fewer than 12 bytes are left. The CRC is dropped here and made anew by
  // fileOf.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = bigEndian(png, at);
    chunks.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
    at += 12 + length;
  }
  return chunks;
}

// PNG's chunk CRC covers the name and the data but not the length, so the caller passes the two
// joined.
uint32_t crcOf(const std::string& bytes) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A PNG file of these chunks, each with its right CRC.
std::string fileOf(const std::vector<PngChunk>& chunks) {
  std::string png = "\x89PNG\r\n\x1a\n";
  for (const PngChunk& c : chunks) {
    png += bigEndianBytes(static_cast<uint32_t>(c.data.size())) + c.name + c.data + bigEndianBytes(crcOf(c.name + c.data));
  }
  return png;
}

// Finds the first chunk of that name. A missing one marks the test as failed but does not stop it;
// the 0 returned then still indexes a chunk, provided the list is not empty.
size_t indexOf(const std::vector<PngChunk>& chunks, const std::string& name) {
  for (size_t i = 0; i < chunks.size(); i++) {
    if (chunks[i].name == name) return i;
  }
  ADD_FAILURE() << "no " << name << " chunk";
  return 0;
}

std::string zlibOf(const std::string& raw) {
  // `size` goes in as the room available and comes back as the bytes written, so the string is cut
  // to it afterwards. Without the cut the stream would be followed by zero bytes.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

// The filtered rows of a file written as one IDAT chunk.
std::string rawRowsOf(const std::vector<PngChunk>& chunks, size_t rawSize) {
  // Reads only the first IDAT chunk. `rawSize` must be the exact size of the rows, filter bytes
  // included, since it is both the room given to zlib and the size expected back.
  const std::string& stream = chunks[indexOf(chunks, "IDAT")].data;
  std::string raw(rawSize, '\0');
  uLongf size = rawSize;
  uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(stream.data()),
             static_cast<uLong>(stream.size()));
  EXPECT_EQ(size, rawSize);
  return raw;
}

// A picture of 21 x 13 pixels in a stored form, its samples random (from a
// fixed seed): every filter meets every case of its arithmetic.
PngSamples sampled(PngColorType type, int depth, int channels, int rowFilter = -1) {
  PngSamples png{21, 13, type, depth, {}};
  // A palette picture draws indices 0 to 11 whatever the depth, for a palette of 12 entries. At
  // depths 1 and 2 these do not fit the bits, so the caller has to shrink the palette and the
  // samples.
  const int top = type == PngColorType::palette ? 11 : (1 << depth) - 1;
  uint32_t seed = 12345;
  for (int i = 0; i < 21 * 13 * channels; i++) {
    // Unsigned arithmetic wraps, so the sequence is the same on each run and platform. The sample
    // is taken from the upper 16 bits because the low bits of such a generator repeat after very
    // few steps.
    seed = seed * 1103515245 + 12345;
    png.samples.push_back(static_cast<uint16_t>((seed >> 16) % static_cast<uint32_t>(top + 1)));
  }
  if (type == PngColorType::palette) {
    for (int i = 0; i <= top; i++) png.palette.push_back(pepto(i));
  }
  png.rowFilter = rowFilter;
  return png;
}

// The picture or the message is libpng's.
void expectSameAsLibpng(const std::string& bytes, const Raster& raster, const Status& status,
                        const SizeFilter& wanted = {}) {
  // `wanted` has to be the filter the tested decoder was given, or libpng could refuse a size the
  // other accepted. Size and pixels are compared on failure too, so a decoder that leaves a
  // partial picture behind where libpng leaves none is noticed.
  Raster reference;
  const Status libpng = decodePngWithLibpng(bytes, &reference, wanted);
  EXPECT_EQ(status.ok(), libpng.ok());
  EXPECT_EQ(status.message(), libpng.message());
  EXPECT_EQ(raster.right, reference.right);
  EXPECT_EQ(raster.bottom, reference.bottom);
  EXPECT_TRUE(raster.pixels == reference.pixels);
}

void expectTakenAsLibpngReadsIt(const std::string& bytes) {
  Raster fast;
  // ASSERT leaves only this helper, so a loop in the calling test goes on with its next case.
  ASSERT_TRUE(decodePngFast(bytes, &fast, {}));
  ASSERT_TRUE(hasPixels(fast));
  // The fast path reports just true or false. Passing an OK status in its place demands that
  // libpng, too, read these bytes without an error.
  expectSameAsLibpng(bytes, fast, Status::OK());
}

}  // namespace

TEST(PngFastPath, TakesTheUsualFormsWithEveryRowFilter) {
  using T = PngColorType;
  struct Case {
    const char* name;
    PngSamples png;
  };
  std::vector<Case> cases;
  // PNG's row filter types are 0 to 4; -1 is the default of `sampled`. Each round adds 4 cases for
  // each of 4 depths and 4 more at 8 bits, 20 in all, so the six rounds make 120.
  for (int filter = -1; filter <= 4; filter++) {
    for (int depth : {1, 2, 4, 8}) {
      PngSamples palette = sampled(T::palette, depth, 1, filter);
      // Keeps as many entries as the depth can address: 2, 4, 12 and 12 for depths 1, 2, 4 and 8.
      // The samples are then wrapped into that range, so index 11 at depth 1 becomes 1.
      palette.palette.resize(std::min<size_t>(palette.palette.size(), size_t{1} << depth));
      for (uint16_t& s : palette.samples) s = static_cast<uint16_t>(s % palette.palette.size());
      cases.push_back({"palette", palette});
      // The case before holds its own copy, so the change affects only the next one. Two alpha
      // values cover the whole palette at depth 1 and only its start at the other depths, where
      // PNG takes the remaining entries as opaque.
      palette.paletteAlpha = {0, 128};
      cases.push_back({"palette with tRNS", palette});
      PngSamples grey = sampled(T::grey, depth, 1, filter);
      cases.push_back({"grey", grey});
      // The highest grey of the depth, 3 for 2 bits, is the largest value a tRNS chunk can validly
      // name.
      grey.transparent = {static_cast<uint16_t>((1 << depth) - 1)};
      cases.push_back({"grey with tRNS", grey});
    }
    PngSamples rgb = sampled(T::rgb, 8, 3, filter);
    cases.push_back({"rgb", rgb});
    // Taking the first pixel's colour makes sure that at least one pixel matches the transparent
    // colour.
    rgb.transparent = {rgb.samples[0], rgb.samples[1], rgb.samples[2]};
    cases.push_back({"rgb with tRNS", rgb});
    cases.push_back({"rgba", sampled(T::rgba, 8, 4, filter)});
    cases.push_back({"grey alpha", sampled(T::greyAlpha, 8, 2, filter)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.png.bitDepth) + " bits, filter " +
                 std::to_string(c.png.rowFilter));
    expectTakenAsLibpngReadsIt(bytesOf(c.png));
  }
}

TEST(PngFastPath, TakesTheChunkLayoutsLibpngReadsWhole) {
  const std::vector<PngChunk> plain = chunksOf(bytesOf(sampled(PngColorType::rgb, 8, 3)));
  const size_t idat = indexOf(plain, "IDAT");
  const std::string& stream = plain[idat].data;
  // Each case starts from a fresh copy of the plain chunks, so changes do not add up, and fileOf
  // gives the changed chunks matching lengths and CRCs.
  auto with = [&](const std::function<void(std::vector<PngChunk>&)>& change) {
    std::vector<PngChunk> chunks = plain;
    change(chunks);
    return fileOf(chunks);
  };
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"the stream over several IDAT chunks, one empty",
       with([&](auto& c) {
         // `stream` refers to the chunk in `plain`, not to the one in `c`, so it stays whole while
         // the copy is overwritten. The pieces are 10, 100 and 0 bytes and the rest; joined they
         // give the same stream.
         c[idat].data = stream.substr(0, 10);
         c.insert(c.begin() + static_cast<long>(idat) + 1,
                  {{"IDAT", stream.substr(10, 100)}, {"IDAT", ""}, {"IDAT", stream.substr(110)}});
       })},
      {"ancillary chunks before the data",
       with([&](auto& c) {
         // The explicit length 7 keeps the NUL between keyword and text and the byte after it; a
         // plain literal would end at the NUL. A lower-case first letter marks a chunk as
         // ancillary, one a reader may skip.
         c.insert(c.begin() + static_cast<long>(idat),
                  {{"gAMA", bigEndianBytes(45455)}, {"tEXt", std::string("Title\0x", 7)}, {"prVt", "private"}});
       })},
      {"anything after the data", with([&](auto& c) { c.insert(c.end() - 1, {"ZZZZ", "not read"}); }) + "junk"},
      {"no IEND", with([&](auto& c) { c.pop_back(); })},
      {"bytes after the stream, which libpng does not read", with([&](auto& c) { c[idat].data += "more"; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectTakenAsLibpngReadsIt(c.bytes);
  }
}

TEST(PngFastPath, HandsEverythingElseToLibpng) {
  const PngSamples rgbSamples = sampled(PngColorType::rgb, 8, 3);
  const std::vector<PngChunk> rgb = chunksOf(bytesOf(rgbSamples));
  PngSamples paletteSamples = sampled(PngColorType::palette, 4, 1);
  // Makes the file carry a tRNS chunk, which the cases on its order, length and repetition below
  // look up by name.
  paletteSamples.paletteAlpha = {0, 0, 0};
  const std::vector<PngChunk> palette = chunksOf(bytesOf(paletteSamples));
  PngSamples greySamples = sampled(PngColorType::grey, 2, 1);
  greySamples.transparent = {1};
  const std::vector<PngChunk> grey = chunksOf(bytesOf(greySamples));
  // Each of the 13 rows is one filter byte and 21 pixels of 3 bytes: 13 * 64 = 832.
  const size_t rawSize = 13 * (1 + 21 * 3);
  auto with = [](std::vector<PngChunk> chunks, const std::function<void(std::vector<PngChunk>&)>& change) {
    change(chunks);
    return fileOf(chunks);
  };
  auto idatOf = [](std::vector<PngChunk>& c) -> std::string& { return c[indexOf(c, "IDAT")].data; };
  // Unpacks the rows, changes them and packs them again. The Adler-32 and the chunk CRC are right
  // for the changed rows, so the rows themselves are all that is wrong with the file.
  auto withRows = [&](const std::function<void(std::string&)>& change) {
    return with(rgb, [&](auto& c) {
      std::string raw = rawRowsOf(c, rawSize);
      change(raw);
      idatOf(c) = zlibOf(raw);
    });
  };
  PngSamples interlaced = rgbSamples;
  interlaced.interlaced = true;
  std::string badHeaderCrc = fileOf(rgb);
  // The IHDR CRC begins at byte 29: 8 of signature, 4 of length, 4 of name and 13 of header data
  // come before it.
  badHeaderCrc[29] ^= 1;
  std::string badDataCrc = fileOf(rgb);
  badDataCrc[badDataCrc.size() - 13] ^= 1;  // the last byte of the IDAT CRC, before IEND's 12 bytes
  std::string badTextCrc = with(rgb, [](auto& c) { c.insert(c.begin() + 1, {"tEXt", std::string("a\0b", 3)}); });
  // The signature takes 8 bytes, the whole IHDR chunk 25, and the length and name of the tEXt
  // chunk 8. The flip comes after fileOf computed the CRC, so the two no longer agree.
  badTextCrc[8 + 25 + 8] ^= 1;  // in the text

  struct Case {
    const char* name;
    std::string bytes;
    // Cases that leave this out get a default-made filter; only the refused size sets one.
    SizeFilter wanted = {};
  } cases[] = {
      // Forms it does not read.
      {"interlaced", bytesOf(interlaced)},
      {"16-bit grey", bytesOf(PngSamples{3, 2, PngColorType::grey, 16, {1, 2, 3, 4, 5, 65535}})},
      {"16-bit RGBA", bytesOf(PngSamples{1, 1, PngColorType::rgba, 16, {1, 2, 3, 4}})},
      // Sizes the caller refuses: libpng reads the header only.
      {"size refused", fileOf(rgb), [](int, int) { return false; }},
      // Checksums: libpng refuses a bad critical chunk, skips a bad
      // ancillary one and never checks the Adler-32 after the last row.
      {"header CRC", badHeaderCrc},
      {"data CRC", badDataCrc},
      {"text CRC", badTextCrc},
      {"Adler-32", with(rgb, [&](auto& c) { idatOf(c).back() ^= 1; })},
      // The stream against the picture.
      {"stream cut short", with(rgb, [&](auto& c) { idatOf(c).resize(idatOf(c).size() / 2); })},
      {"stream without its Adler-32", with(rgb, [&](auto& c) { idatOf(c).resize(idatOf(c).size() - 4); })},
      {"a row more than the picture", withRows([](std::string& raw) { raw += raw.substr(0, 1 + 21 * 3); })},
      {"a row less", withRows([](std::string& raw) { raw.resize(raw.size() - (1 + 21 * 3)); })},
      {"unknown filter", withRows([](std::string& raw) { raw[1 + 21 * 3] = 5; })},
      {"a chunk inside the run of IDAT chunks",
       with(rgb, [&](auto& c) {
         const size_t i = indexOf(c, "IDAT");
         // The tail is copied before the resize below discards it. The two IDAT pieces still join
         // to the full stream; only the chunk between them breaks the rule that IDAT chunks follow
         // one another directly.
         std::string rest = c[i].data.substr(20);
         c[i].data.resize(20);
         c.insert(c.begin() + static_cast<long>(i) + 1, {{"tEXt", std::string("a\0b", 3)}, {"IDAT", rest}});
       })},
      // Chunks it does not know to be harmless.
      {"unknown critical chunk", with(rgb, [](auto& c) { c.insert(c.begin() + 1, {"ABCD", "x"}); })},
      {"second header", with(rgb, [&](auto& c) { c.insert(c.begin() + 1, c[0]); })},
      {"IEND before the data", with(rgb, [](auto& c) { c.insert(c.begin() + 1, {"IEND", ""}); })},
      {"PLTE in an RGB picture", with(rgb, [](auto& c) { c.insert(c.begin() + 1, {"PLTE", "\1\2\3"}); })},
      {"PLTE in a grey picture", with(grey, [](auto& c) { c.insert(c.begin() + 1, {"PLTE", "\1\2\3"}); })},
      {"palette picture without PLTE", with(palette, [](auto& c) { c.erase(c.begin() + static_cast<long>(indexOf(c, "PLTE"))); })},
      {"PLTE of no whole entry", with(palette, [](auto& c) { c[indexOf(c, "PLTE")].data += "\1"; })},
      {"second PLTE", with(palette, [](auto& c) { c.insert(c.begin() + static_cast<long>(indexOf(c, "PLTE")), c[indexOf(c, "PLTE")]); })},
      {"second tRNS", with(palette, [](auto& c) { c.insert(c.begin() + static_cast<long>(indexOf(c, "tRNS")), c[indexOf(c, "tRNS")]); })},
      {"tRNS before PLTE", with(palette, [](auto& c) { std::swap(c[indexOf(c, "PLTE")], c[indexOf(c, "tRNS")]); })},
      {"tRNS longer than the palette", with(palette, [](auto& c) { c[indexOf(c, "tRNS")].data.assign(13, '\0'); })},
      {"grey tRNS beyond the bit depth", with(grey, [](auto& c) { c[indexOf(c, "tRNS")].data = std::string("\0\5", 2); })},
      {"tRNS in an RGBA picture",
       with(chunksOf(bytesOf(sampled(PngColorType::rgba, 8, 4))),
            [](auto& c) { c.insert(c.begin() + 1, {"tRNS", std::string(6, '\0')}); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The refusal is checked in two steps. The fast path itself must return false and leave no
    // pixels behind; then decodeImage, given a fresh raster, must end up with libpng's picture or
    // message.
    Raster fast;
    EXPECT_FALSE(decodePngFast(c.bytes, &fast, c.wanted));
    EXPECT_TRUE(fast.pixels.empty());
    Raster raster;
    const Status s = decodeImage(c.bytes, &raster, c.wanted);
    expectSameAsLibpng(c.bytes, raster, s, c.wanted);
  }
}

namespace {

// Deflate's bits, least significant first; Huffman codes most significant
// bit first.
class BitWriter {
 public:
  // For header fields and extra bits. A count of 0 writes nothing, which matches without extra
  // bits rely on.
  void put(uint32_t value, int count) {
    for (int i = 0; i < count; i++) bit(value >> i & 1);
  }
  // The order is the reverse of put: code(1, 2) writes 0 then 1, while put(1, 2) writes 1 then 0.
  void code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; i--) bit(code >> i & 1);
  }
  std::string bytes() const { return bytes_; }

 private:
  // Fills each byte from its lowest bit up. The final-block bit 1 followed by put(1, 2) gives the
  // bits 1, 1, 0, so the first byte starts as 0x03; bits not written in the last byte stay 0.
  void bit(uint32_t b) {
    if (used_ == 0) bytes_ += '\0';
    bytes_.back() = static_cast<char>(bytes_.back() | b << used_);
    used_ = (used_ + 1) % 8;
  }
  std::string bytes_;
  // Bits taken in the last byte; 0 means that the next bit opens a new byte.
  int used_ = 0;
};

// The canonical codes of these code lengths.
std::vector<uint32_t> canonical(const std::vector<int>& lengths) {
  std::vector<uint32_t> codes(lengths.size());
  uint32_t code = 0;
  // Codes are numbered by length, then by symbol, and doubled on each step to the next length; 15
  // is deflate's longest. With lengths 1, 2 and 2 for symbols 0, 256 and 285 the codes are 0, 10
  // and 11. Symbols of length 0 get no code and keep the 0 as filler.
  for (int length = 1; length <= 15; code <<= 1, length++) {
    for (size_t s = 0; s < lengths.size(); s++) {
      if (lengths[s] == length) codes[s] = code++;
    }
  }
  return codes;
}

// One block of Huffman codes over a black grey picture's rows (all zero
// bytes): a literal 0, then matches. Lengths 3 to 10 and 258, distances
// of the table below; `distanceBits` overrides a distance's code.
struct Block {
  // Empty literalLengths alone select the fixed codes. For a block with its own codes, deflateOf
  // can write only the lengths 0, 1 and 2.
  std::vector<int> literalLengths, distanceLengths;  // empty: the fixed codes
  struct Match {
    int length, distance;
    // A distance above 4 needs its code and extra bits given here, as deflateOf derives codes for
    // 1 to 4 only. The extra value counts from the first distance of that code.
    int distanceCode = -1, extraBits = 0, extra = 0;  // distanceCode -1: from the distance
    int literalCode = -1;                             // -1: from the length
  };
  std::vector<Match> matches;
};

// Matches of distance `distance` (and the given code) that write `bytes` bytes.
void fill(std::vector<Block::Match>& matches, int bytes, Block::Match like) {
  while (bytes > 0) {
    // A match is at least 3 bytes long, so no step may leave 1 or 2 over: 11 is split into 8 and
    // 3, and 258 is used only from 261 up. The total must itself be 0 or at least 3. Lengths 3 to
    // 10 and 258 are the ones whose symbols need no extra bits here.
    like.length = bytes >= 261 ? 258 : bytes > 10 ? std::min(10, bytes - 3) : bytes;
    matches.push_back(like);
    bytes -= like.length;
  }
}

std::string deflateOf(const Block& block) {
  BitWriter w;
  w.put(1, 1);  // the last block
  std::vector<int> literals = block.literalLengths, distances = block.distanceLengths;
  const bool fixed = literals.empty();
  if (fixed) {
    w.put(1, 2);
    // The lengths deflate prescribes for its fixed codes. Symbols 286 and 287, and distances 30
    // and 31, have codes although no valid data uses them, which lets a test write one.
    literals.assign(288, 8);
    std::fill(literals.begin() + 144, literals.begin() + 256, 9);
    std::fill(literals.begin() + 256, literals.begin() + 280, 7);
    distances.assign(32, 5);
  } else {
    w.put(2, 2);
    // Deflate stores the literal count less 257 and the distance count less 1: 286 literal lengths
    // are written as 29, and 287 as 30.
    w.put(static_cast<uint32_t>(literals.size() - 257), 5);
    w.put(static_cast<uint32_t>(distances.size() - 1), 5);
    // Code length codes: 0, 1, 2 and 18 (runs of zeros), two bits each.
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    // Eighteen of the nineteen entries are sent, the count stored less 4. Symbol 1 stands
    // eighteenth in the order, so the list cannot be shorter; only the unused 15 is left off.
    w.put(18 - 4, 4);
    for (int i = 0; i < 18; i++) w.put(order[i] == 0 || order[i] == 1 || order[i] == 2 || order[i] == 18 ? 2 : 0, 3);
    // Four symbols of two bits each form a complete code, numbered in symbol order: 0, 1 and 2 are
    // their own codes and 18 gets 3.
    auto lengthCode = [&](int symbol) { w.code(symbol == 18 ? 3 : static_cast<uint32_t>(symbol), 2); };
    std::vector<int> all = literals;
    // Deflate sends both tables as one sequence, so a run of zeros may cross from the literals
    // into the distances.
    all.insert(all.end(), distances.begin(), distances.end());
    for (size_t i = 0; i < all.size();) {
      size_t run = 0;
      while (i + run < all.size() && all[i + run] == 0 && run < 138) run++;
      // Symbol 18 stands for 11 to 138 zeros, with the count less 11 in 7 bits. The 255 zeros
      // between symbols 0 and 256 become runs of 138 and 117; a run shorter than 11 is written
      // zero by zero.
      if (run >= 11) {
        lengthCode(18);
        w.put(static_cast<uint32_t>(run - 11), 7);
        i += run;
      } else {
        lengthCode(all[i++]);
      }
    }
  }
  const std::vector<uint32_t> literalCodes = canonical(literals), distanceCodes = canonical(distances);
  auto symbol = [&](int s) { w.code(literalCodes[static_cast<size_t>(s)], literals[static_cast<size_t>(s)]); };
  // The first byte has to be a literal, as a match needs something before it to copy. With all
  // bytes zero, a copy from any distance within the output gives the right bytes.
  symbol(0);
  for (const Block::Match& m : block.matches) {
    // Length 3 is symbol 257 and length 10 is symbol 264, hence 254 + length; 258 has a symbol of
    // its own, 285.
    symbol(m.literalCode >= 0 ? m.literalCode : m.length == 258 ? 285 : 254 + m.length);
    const int d = m.distanceCode >= 0 ? m.distanceCode : m.distance - 1;  // distances 1 to 4
    if (!distances.empty() && distances[static_cast<size_t>(d)] > 0) {
      w.code(distanceCodes[static_cast<size_t>(d)], distances[static_cast<size_t>(d)]);
    } else {
      w.put(0, 1);  // a code of no length: a bit that zlib and libdeflate read differently
    }
    w.put(static_cast<uint32_t>(m.extra), m.extraBits);
  }
  symbol(256);
  return w.bytes();
}

// A black grey picture of width x height whose IDAT holds this block, in a
// zlib stream with this window (2^(8 + windowCode) bytes).
std::string blackPicture(int width, int height, const Block& block, int windowCode = 7) {
  const auto cmf = static_cast<uint8_t>(windowCode << 4 | 8);
  // The second byte makes the two-byte header a multiple of 31, as zlib demands. For 0x78, 30720
  // leaves 30, so the byte is 1; the outer remainder turns 31 into 0.
  std::string stream{static_cast<char>(cmf), static_cast<char>((31 - cmf * 256 % 31) % 31)};
  stream += deflateOf(block);
  const std::string raw(static_cast<size_t>(height) * static_cast<size_t>(width + 1), '\0');
  stream += bigEndianBytes(static_cast<uint32_t>(
      adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(raw.data()), static_cast<uInt>(raw.size()))));
  std::string header = bigEndianBytes(static_cast<uint32_t>(width)) + bigEndianBytes(static_cast<uint32_t>(height));
  // Depth 8, then zeros for grey, compression, filter method and no interlacing. The explicit
  // length keeps the zero bytes.
  header += std::string("\x08\0\0\0\0", 5);
  return fileOf({{"IHDR", header}, {"IDAT", stream}, {"IEND", ""}});
}

}  // namespace

// Streams libdeflate inflates but zlib refuses go to libpng, which then
// gives zlib's error; each beside the same stream without the fault, which
// the fast path takes.
TEST(PngFastPath, HandsStreamsZlibRefusesToLibpng) {
  const int w = 36, h = 7;  // 259 bytes of rows: a literal and a match of 258
  Block fixed;
  fixed.matches = {{258, 1}};
  Block fixed286 = fixed;
  fixed286.matches[0].literalCode = 286;  // libdeflate: 258 as well

  // A distance of 24577, far enough back only in a large picture.
  const int bw = 255, bh = 100;
  auto farBlock = [&](int distanceCode) {
    Block b;
    // After the literal and these 24768 bytes the output is 24769 long, enough to reach back
    // 24577. The next fill makes the remaining 831 of the 25600 bytes.
    fill(b.matches, 24768, {0, 1});
    // Code 29 is deflate's last distance code, starting at 24577 with 13 extra bits. Code 30 is
    // written with the same extra bits, so the two streams differ only in the distance symbol.
    fill(b.matches, bh * (bw + 1) - 1 - 24768, {0, 24577, distanceCode, 13, 0});
    return b;
  };

  // Codes of their own: a literal 0, end-of-block and the match of 258.
  Block dynamic;
  dynamic.literalLengths.assign(286, 0);
  // Lengths 1, 2 and 2 use up the code space exactly (1/2 + 1/4 + 1/4), so the literal code is
  // complete.
  dynamic.literalLengths[0] = 1;
  dynamic.literalLengths[256] = dynamic.literalLengths[285] = 2;
  dynamic.distanceLengths = {1, 1};
  dynamic.matches = {{258, 1}};
  Block tooManyLiterals = dynamic;
  // The added symbol has length 0 and leaves the other codes as they were; only the count goes
  // beyond deflate's limit of 286.
  tooManyLiterals.literalLengths.push_back(0);  // 287 codes
  Block oneDistanceCode = dynamic;
  // Deflate allows a single distance code, of one bit; the match at distance 1 uses it.
  oneDistanceCode.distanceLengths = {1};
  Block itsUnusedPattern = oneDistanceCode;
  itsUnusedPattern.distanceLengths = {1, 1};  // written as the code of distance 2: pattern 1
  itsUnusedPattern.matches[0].distanceCode = 1;
  Block noDistanceCode = dynamic;
  noDistanceCode.distanceLengths = {0};

  // Distances of 300 after the first 309 bytes, into rows inflated before.
  const int rh = 10;
  Block window;
  fill(window.matches, 308, {0, 1});
  // Code 16 covers distances from 257 with 7 extra bits, so 300 is sent as 43. It lies beyond a
  // window of 256 bytes (window code 0) but within one of 512 (code 1). The 61 bytes written here
  // complete the 370 of the picture.
  fill(window.matches, rh * (w + 1) - 309, {0, 300, 16, 7, 300 - 257});

  struct Case {
    const char* name;
    std::string refused, taken;
  } cases[] = {
      {"fixed code: length symbol 286", blackPicture(w, h, fixed286), blackPicture(w, h, fixed)},
      {"fixed code: distance symbol 30", blackPicture(bw, bh, farBlock(30)), blackPicture(bw, bh, farBlock(29))},
      {"287 literal/length codes", blackPicture(w, h, tooManyLiterals), blackPicture(w, h, dynamic)},
      {"one distance code of one bit, its unused pattern", blackPicture(w, h, itsUnusedPattern),
       blackPicture(w, h, oneDistanceCode)},
      {"no distance code, and a match", blackPicture(w, h, noDistanceCode), blackPicture(w, h, oneDistanceCode)},
      {"distance beyond the window", blackPicture(w, rh, window, 0), blackPicture(w, rh, window, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The accepted twin comes first: it shows that the stream builder makes files both decoders
    // read, so a refusal afterwards is not due to the common parts.
    expectTakenAsLibpngReadsIt(c.taken);
    Raster fast;
    EXPECT_FALSE(decodePngFast(c.refused, &fast, {}));
    Raster raster;
    const Status s = decodeImage(c.refused, &raster);
    // Needed beside the comparison below, which would also pass if decodeImage and libpng both
    // accepted the stream.
    EXPECT_FALSE(s.ok());
    expectSameAsLibpng(c.refused, raster, s);
  }
}
