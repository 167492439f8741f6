#include "png_rows.h"

#include <cstring>

SampleColors paletteColors(const uint8_t* rgb, int entries, const uint8_t* alpha, int alphaEntries) {
  SampleColors colors{};  // black past the palette's end
  for (int i = 0; i < entries && i < 256; i++) {
    if (i < alphaEntries && alpha[i] == 0) continue;
    colors[static_cast<size_t>(i)] = RGB{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
  }
  return colors;
}

SampleColors greyColors(int bitDepth, int transparent) {
  SampleColors colors{};
  const int top = (1 << bitDepth) - 1;
  for (int i = 0; i <= top; i++) {
    // Bit replication: for 1, 2 and 4 bits the same as i * 255 / top.
    auto g = static_cast<uint8_t>(i * 255 / top);
    if (i != transparent) colors[static_cast<size_t>(i)] = RGB{g, g, g};
  }
  return colors;
}

SampleRows::SampleRows(const SampleColors& colors, int bitDepth)
    : bitDepth_(bitDepth), perByte_(static_cast<size_t>(8 / bitDepth)), stride_(strideOf(perByte_)) {
  table_.assign(256 * stride_, 0);
  const unsigned mask = (1u << bitDepth) - 1;
  for (unsigned byte = 0; byte < 256; byte++) {
    uint8_t* to = &table_[byte * stride_];
    for (size_t k = 0; k < perByte_; k++, to += 3) {
      const unsigned shift = 8 - static_cast<unsigned>(bitDepth) * static_cast<unsigned>(k + 1);
      const RGB& c = colors[(byte >> shift) & mask];
      to[0] = c.R;
      to[1] = c.G;
      to[2] = c.B;
    }
  }
}

namespace {

// Whole bytes of a row of N samples each, from a table of STRIDE bytes an
// entry. One or two samples are copied as a word of 4 or 8 bytes, whose
// last byte the next copy writes over; the row's last byte exactly.
template <size_t N, size_t STRIDE>
void expandBytes(const uint8_t* table, const uint8_t* packed, uint8_t* rgb, size_t bytes) {
  constexpr size_t wide = 3 * N < 4 ? 4 : 3 * N < 8 ? 8 : 3 * N;
  static_assert(wide <= STRIDE);
  if (bytes == 0) return;
  for (size_t i = 0; i + 1 < bytes; i++, rgb += 3 * N) std::memcpy(rgb, table + packed[i] * STRIDE, wide);
  std::memcpy(rgb, table + packed[bytes - 1] * STRIDE, 3 * N);
}

}  // namespace

void SampleRows::expand(const uint8_t* packed, uint8_t* rgb, size_t width) const {
  const size_t whole = width / perByte_;
  switch (bitDepth_) {
    case 1:
      expandBytes<8, strideOf(8)>(table_.data(), packed, rgb, whole);
      break;
    case 2:
      expandBytes<4, strideOf(4)>(table_.data(), packed, rgb, whole);
      break;
    case 4:
      expandBytes<2, strideOf(2)>(table_.data(), packed, rgb, whole);
      break;
    case 8:
      expandBytes<1, strideOf(1)>(table_.data(), packed, rgb, whole);
      break;
  }
  // The samples of a last, partly used byte.
  if (const size_t rest = width - whole * perByte_; rest > 0) {
    std::memcpy(rgb + whole * perByte_ * 3, &table_[packed[whole] * stride_], rest * 3);
  }
}
