#include "zlib_rules.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

// Bits read least significant first, as deflate packs them. The state is
// plain values, so that the symbol loop can keep it in registers.
struct Bits {
  const uint8_t* at;
  const uint8_t* end;
  uint64_t buffer = 0;
  unsigned count = 0;

  // Makes at least 56 bits available, or all that are left.
  void refill() {
    if (end - at >= 8) {
      uint64_t word;
      std::memcpy(&word, at, 8);  // little-endian machines only, as the build is
      buffer |= word << count;
      at += (63 - count) >> 3;
      count |= 56;
      return;
    }
    while (count <= 56 && at < end) {
      buffer |= uint64_t{*at++} << count;
      count += 8;
    }
  }
  // Takes n bits (n <= count).
  uint32_t take(unsigned n) {
    const auto value = static_cast<uint32_t>(buffer & ((uint64_t{1} << n) - 1));
    buffer >>= n;
    count -= n;
    return value;
  }
  bool has(unsigned n) {
    if (count < n) refill();
    return count >= n;
  }
  // Drops the bits up to the next byte boundary.
  void align() { take(count & 7); }
  // Skips whole bytes after align(); false when they are not there.
  bool skipBytes(size_t n) {
    while (n > 0 && count >= 8) {
      take(8);
      n--;
    }
    if (n == 0) return true;
    // The buffer is empty now; what refill() read ahead is skipped too.
    buffer = 0;
    if (static_cast<size_t>(end - at) < n) return false;
    at += n;
    return true;
  }
};

// A canonical Huffman code as a lookup table: an entry holds the symbol and
// its code length, 0 for a bit pattern no symbol has; codes longer than the
// first level's bits continue in a second-level table.
class Code {
 public:
  static constexpr unsigned firstBits = 10;

  // Builds the code of these lengths by zlib's rules: false for an
  // over-full code, and for an incomplete one unless `singleAllowed` and it
  // is one code of one bit. An empty code is allowed when `emptyAllowed`.
  bool build(const uint8_t* lengths, unsigned count, bool singleAllowed, bool emptyAllowed) {
    std::array<unsigned, 16> perLength{};
    for (unsigned i = 0; i < count; i++) perLength[lengths[i]]++;
    perLength[0] = 0;
    unsigned longest = 0;
    for (unsigned n = 1; n < 16; n++) {
      if (perLength[n]) longest = n;
    }
    empty_ = longest == 0;
    table_.assign(size_t{1} << firstBits, 0);
    if (empty_) return emptyAllowed;
    int left = 1;
    for (unsigned n = 1; n < 16; n++) {
      left = 2 * left - static_cast<int>(perLength[n]);
      if (left < 0) return false;
    }
    if (left > 0 && !(singleAllowed && longest == 1)) return false;

    std::array<unsigned, 16> next{};
    for (unsigned n = 1, code = 0; n < 16; n++) {
      code = (code + perLength[n - 1]) << 1;
      next[n] = code;
    }
    const unsigned secondBits = longest > firstBits ? longest - firstBits : 0;
    secondBits_ = secondBits;
    for (unsigned symbol = 0; symbol < count; symbol++) {
      const unsigned length = lengths[symbol];
      if (length == 0) continue;
      const unsigned reversed = reverse(next[length]++, length);
      if (length <= firstBits) {
        for (unsigned k = reversed; k < (1u << firstBits); k += 1u << length) table_[k] = symbol << 8 | length;
        continue;
      }
      const unsigned first = reversed & ((1u << firstBits) - 1);
      if (table_[first] == 0) {
        table_[first] = second | static_cast<uint32_t>(table_.size()) << 8;
        table_.resize(table_.size() + (size_t{1} << secondBits), 0);
      }
      const size_t base = table_[first] >> 8 & 0xfffff;
      for (unsigned k = reversed >> firstBits; k < (1u << secondBits); k += 1u << (length - firstBits)) {
        table_[base + k] = symbol << 8 | length;
      }
    }
    return true;
  }

  bool empty() const { return empty_; }

  // The entry for the next bits: symbol << 8 | length, or 0.
  uint32_t lookup(uint64_t bits) const {
    const uint32_t entry = table_[bits & ((1u << firstBits) - 1)];
    if (!(entry & second)) return entry;
    return table_[(entry >> 8 & 0xfffff) + (bits >> firstBits & ((1u << secondBits_) - 1))];
  }

 private:
  static constexpr uint32_t second = 1u << 31;
  static unsigned reverse(unsigned code, unsigned length) {
    unsigned r = 0;
    for (unsigned i = 0; i < length; i++, code >>= 1) r = r << 1 | (code & 1);
    return r;
  }
  std::vector<uint32_t> table_;
  unsigned secondBits_ = 0;
  bool empty_ = false;
};

constexpr uint16_t lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t distanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                       193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// A decoded symbol, after checking its code has one and its bits are there.
bool decode(Bits& bits, const Code& code, unsigned* symbol) {
  const uint32_t entry = code.lookup(bits.buffer);
  const unsigned length = entry & 0xff;
  if (length - 1 >= bits.count) return false;  // also for length 0: no code
  bits.take(length);
  *symbol = entry >> 8;
  return true;
}

// The symbols of one block of codes, up to its end-of-block code. A local
// copy of the bits and the count, so that nothing aliases them.
bool readSymbols(Bits& in, const Code& literals, const Code& distances, size_t window, size_t* total) {
  Bits bits = in;
  size_t written = *total;
  bool ok = false;
  while (true) {
    if (bits.count < 32) bits.refill();
    unsigned symbol = 0;
    if (!decode(bits, literals, &symbol)) break;
    if (symbol < 256) {
      written++;
      continue;
    }
    if (symbol == 256) {
      ok = true;
      break;
    }
    if (symbol > 285) break;  // zlib: "invalid literal/length code"
    const unsigned l = symbol - 257;
    if (lengthExtra[l] > bits.count) break;
    const size_t length = lengthBase[l] + bits.take(lengthExtra[l]);
    if (distances.empty()) break;  // zlib: "invalid distance code"
    if (bits.count < 28) bits.refill();
    unsigned d = 0;
    if (!decode(bits, distances, &d) || d > 29 || distanceExtra[d] > bits.count) break;
    const size_t distance = distanceBase[d] + bits.take(distanceExtra[d]);
    if (distance > written || distance > window) break;
    written += length;
  }
  in = bits;
  *total = written;
  return ok;
}

// The lengths of a dynamic block's two codes, and the codes.
bool readDynamicCodes(Bits& bits, Code* literals, Code* distances) {
  if (!bits.has(14)) return false;
  const unsigned literalCount = 257 + bits.take(5), distanceCount = 1 + bits.take(5), lengthCodes = 4 + bits.take(4);
  if (literalCount > 286 || distanceCount > 30) return false;  // zlib: "too many length or distance symbols"
  static constexpr uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  uint8_t lengthOfLength[19] = {};
  for (unsigned i = 0; i < lengthCodes; i++) {
    if (!bits.has(3)) return false;
    lengthOfLength[order[i]] = static_cast<uint8_t>(bits.take(3));
  }
  Code lengthCode;
  if (!lengthCode.build(lengthOfLength, 19, false, false)) return false;  // zlib: "invalid code lengths set"
  uint8_t lengths[286 + 30] = {};
  const unsigned total = literalCount + distanceCount;
  for (unsigned have = 0; have < total;) {
    bits.refill();
    unsigned symbol = 0;
    if (!decode(bits, lengthCode, &symbol)) return false;
    if (symbol < 16) {
      lengths[have++] = static_cast<uint8_t>(symbol);
      continue;
    }
    unsigned repeat = 0;
    uint8_t value = 0;
    if (symbol == 16) {
      if (have == 0 || !bits.has(2)) return false;  // zlib: "invalid bit length repeat"
      value = lengths[have - 1];
      repeat = 3 + bits.take(2);
    } else if (symbol == 17) {
      if (!bits.has(3)) return false;
      repeat = 3 + bits.take(3);
    } else {
      if (!bits.has(7)) return false;
      repeat = 11 + bits.take(7);
    }
    if (have + repeat > total) return false;  // zlib: "invalid bit length repeat"
    std::memset(lengths + have, value, repeat);
    have += repeat;
  }
  if (lengths[256] == 0) return false;  // zlib: "invalid code -- missing end-of-block"
  return literals->build(lengths, literalCount, true, false) &&
         distances->build(lengths + literalCount, distanceCount, true, true);
}

const Code& fixedCode(bool distances) {
  static const auto codes = [] {
    std::array<Code, 2> c;
    uint8_t lengths[288];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    c[0].build(lengths, 288, false, false);
    std::memset(lengths, 5, 32);
    c[1].build(lengths, 32, false, false);
    return c;
  }();
  return codes[distances ? 1 : 0];
}

}  // namespace

bool zlibTakesStream(const uint8_t* stream, size_t size) {
  if (size < 2) return false;
  const size_t window = size_t{1} << ((stream[0] >> 4) + 8);
  Bits bits{stream + 2, stream + size};
  size_t written = 0;
  Code literals, distances;
  for (bool last = false; !last;) {
    if (!bits.has(3)) return false;
    last = bits.take(1) != 0;
    const unsigned type = bits.take(2);
    if (type == 0) {
      bits.align();
      if (!bits.has(32)) return false;
      const uint32_t length = bits.take(16), inverse = bits.take(16);
      if (length != (~inverse & 0xffff)) return false;  // zlib: "invalid stored block lengths"
      if (!bits.skipBytes(length)) return false;
      written += length;
    } else if (type == 1) {
      if (!readSymbols(bits, fixedCode(false), fixedCode(true), window, &written)) return false;
    } else if (type == 2) {
      if (!readDynamicCodes(bits, &literals, &distances)) return false;
      if (!readSymbols(bits, literals, distances, window, &written)) return false;
    } else {
      return false;  // zlib: "invalid block type"
    }
  }
  return true;
}
