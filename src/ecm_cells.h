/// The extended background colour text mode (ECM) of a 320x200 picture of
/// colour indexes: the four backgrounds chosen, every cell encoded as a
/// screen code and a colour RAM value, the character shapes packed.
///
/// The VIC-II shows a cell of this mode in hires pixels: its 0 bits in the
/// background that bits 6-7 of its screen code pick from $D021-$D024, its 1
/// bits in its colour RAM value (0-15); bits 0-5 pick one of 64 characters.
/// So a cell holds at most two colours, one of them one of the four
/// backgrounds; a cell of one colour shows it as a background or as a full
/// character on any background. The rules a cell breaks are named:
///   three colours   more than two colours in the cell
///   fifth background  two colours, neither of them a chosen background
///   65th character  its shape comes after 64 others
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

/// The four backgrounds, $D021-$D024; openColor (255) where the choice may
/// pick.
using EcmBackgrounds = std::array<uint8_t, 4>;

/// A cell the mode cannot show, and why.
struct EcmMisfit {
  int cell = 0;
  std::string reason;
};

struct EcmScreen {
  EcmBackgrounds backgrounds{};  // 0 where no cell needs the register
  std::array<uint8_t, 512> bitmap{};
  std::array<uint8_t, 1000> screen{};
  std::array<uint8_t, 1000> colorRam{};
  size_t characters = 0;  // distinct shapes
  /// Cells of too many colours or that need a fifth background, in cell
  /// order; when there are any nothing else is filled.
  std::vector<EcmMisfit> colorMisfits;
  /// Cells whose shape came after the 64th, in cell order.
  std::vector<int> overflowCells;
  bool ok() const { return colorMisfits.empty() && overflowCells.empty(); }
};

/// The most characters the mode has.
inline constexpr size_t ecmCharacters = 64;

/// Chooses the backgrounds (those of `wanted` other than 255 are fixed at
/// their register) under which every cell of two colours has one of them
/// as its background, with the fewest character shapes; among equals the
/// fewest and lowest colours. Then encodes every cell.
EcmScreen encodeEcm(std::span<const uint8_t> picture, const EcmBackgrounds& wanted);

/// The cells encodeEcm names: colour misfits, else the overflowing cells.
std::vector<int> ecmCellsAtFault(const EcmScreen& screen);
