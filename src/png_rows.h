/// PNG rows of palette and grey samples to the RGB the analysis reads, by
/// table: every byte of a packed row (eight 1-bit, four 2-bit, two 4-bit
/// samples or one 8-bit sample) is looked up once and its pixels copied.
///
/// The colours follow decode.h's pixel rules: a palette sample reads its
/// entry, black past the palette's end and where its tRNS alpha is 0; a
/// grey sample is widened by bit replication, and the tRNS grey value
/// reads as black. Both readers of PNG files (libpng and the libdeflate
/// fast path) expand through these tables, so they cannot differ here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "types.h"

/// The colour each possible sample value reads as.
using SampleColors = std::array<RGB, 256>;

/// `entries` RGB triples of a PLTE chunk and `alphaEntries` alphas of its
/// tRNS chunk (entries past them are opaque).
SampleColors paletteColors(const uint8_t* rgb, int entries, const uint8_t* alpha, int alphaEntries);

/// Grey samples of `bitDepth` bits (1, 2, 4 or 8); `transparent` is the
/// tRNS grey value, or -1 for none.
SampleColors greyColors(int bitDepth, int transparent);

/// Expands rows of packed `bitDepth`-bit samples, most significant bits
/// first, as PNG stores them.
class SampleRows {
 public:
  SampleRows(const SampleColors& colors, int bitDepth);

  /// Writes width * 3 bytes of RGB from the (width * bitDepth + 7) / 8
  /// bytes of `packed`.
  void expand(const uint8_t* packed, uint8_t* rgb, size_t width) const;

 private:
  // Bytes of a table entry: room for the word expand() copies.
  static constexpr size_t strideOf(size_t perByte) { return perByte == 1 ? 4 : perByte == 2 ? 8 : 3 * perByte; }

  int bitDepth_;
  size_t perByte_;              // samples in one byte
  size_t stride_;               // bytes of one entry of table_
  std::vector<uint8_t> table_;  // for each byte value, the RGB of its samples
};
