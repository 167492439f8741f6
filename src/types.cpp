/*
 * Measures colour distance channel by channel and joins bitpair entries with commas; an empty list
 * gives empty text.
 */
#include "types.h"

double RGB::distanceTo(const RGB& o) const {
  auto diff = [](uint8_t a, uint8_t b) { return a > b ? double(a - b) : double(b - a); };
  return diff(R, o.R) + diff(G, o.G) + diff(B, o.B);
}

std::string String(const bitpairColors& list) {
  std::string s;
  for (size_t i = 0; i < list.size(); i++) {
    if (i) s += ',';
    s += std::to_string(list[i]);
  }
  return s;
}
