/// ColorLanes: four 32-bit colour keys in one vector (a GCC vector type),
/// so that a pixel is compared with up to four colours in one step and
/// without a branch per colour, which dithered cells would mispredict.
#pragma once

#include <cstdint>
#include <cstring>

using ColorLanes = uint32_t __attribute__((vector_size(16)));

/// Lanes that no colour key matches (keys hold 24 bits).
inline ColorLanes noColorLanes() { return ColorLanes{} + 0xFFFFFFFFu; }

/// Whether any lane of a comparison result is set.
inline bool anyLane(ColorLanes lanes) {
  uint64_t half[2];
  std::memcpy(half, &lanes, sizeof half);
  return (half[0] | half[1]) != 0;
}

/// The OR of the four lanes.
inline uint32_t orLanes(ColorLanes lanes) {
  uint64_t half[2];
  std::memcpy(half, &lanes, sizeof half);
  const uint64_t both = half[0] | half[1];
  return static_cast<uint32_t>(both | (both >> 32));
}
