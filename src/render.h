/// The picture a C64 shows for a file pixfold wrote, read back from the
/// file's bytes.
///
/// A second reading of every format, kept apart from the converters so that
/// it catches their faults: it knows the file layouts (the block tables in
/// records.h, the frame format in animation.h) and the lengths of the
/// displayer programs (displayers.h), and nothing of the analysis. A file
/// starts with either the load address $2000 or the displayer of its mode,
/// with the data directly behind. Colours are C64 colour numbers 0-15 and
/// are taken as the VIC-II takes them: the low nibble of a register or of
/// colour RAM, and in a multicolor character only the low three bits.
///
/// Files that hold no colours (a singlecolor charset, sprites without
/// displayer) are read with the colours the caller gives in RenderHints; a
/// displayer's own colours (white on black for the singlecolor charset,
/// black border for sprites) are what the C64 shows and win over the hints.
///
/// How a mode is read is its row's shownAs (modes.h): a mode that reads
/// like an existing one names it there, a new way of reading adds a ShownAs
/// value, and the switches here name every place it needs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "status.h"
#include "types.h"

/// Colour numbers per pixel, row by row.
struct C64Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> colors;

  C64Picture() = default;
  C64Picture(int w, int h, uint8_t fill = 0) : width(w), height(h), colors(static_cast<size_t>(w) * h, fill) {}
  uint8_t at(int x, int y) const { return colors[static_cast<size_t>(y) * width + x]; }
  void set(int x, int y, uint8_t c) { colors[static_cast<size_t>(y) * width + x] = c; }
  friend bool operator==(const C64Picture&, const C64Picture&) = default;
};

/// What a file's bytes cannot tell.
struct RenderHints {
  /// Colour of bit 0 and 1, or of bitpairs 00 to 11: for a singlecolor
  /// charset or a sprite file without displayer.
  std::array<uint8_t, 4> colors{};
  /// Border of a singlecolor charset without displayer.
  uint8_t border = 0;
  /// Sprites across the sheet, for a sprite file without displayer.
  int columns = 0;
};

/// One file read back.
struct Rendering {
  graphicsType mode = graphicsType::unknown;
  bool withDisplayer = false;
  /// 320x200 for bitmaps and charsets; for sprites the whole sheet, sprite
  /// k at column k mod columns and row k div columns, over the background.
  C64Picture picture;
  uint8_t border = 0;
  uint8_t background = 0;  // sprites: the screen colour behind them
  int columns = 0, rows = 0;  // sprites only
};

/// Reads a whole file of the mode. Fails on a file of the wrong size or
/// one that starts with neither $2000 nor the mode's displayer.
Status renderFile(graphicsType mode, std::span<const uint8_t> file, const RenderHints& hints, Rendering* out);

/// A bitmap or charset file read back one row of cells at a time, for a
/// caller that looks at the screen as it goes and needs no whole picture.
/// It reads the file's bytes where they lie: the file outlives it.
class ScreenRows {
 public:
  /// 320 pixels by 8 rows.
  static constexpr size_t rowBytes = 320 * 8;
  /// Fails as renderFile does, and for a sprite mode.
  Status open(graphicsType mode, std::span<const uint8_t> file, const RenderHints& hints);
  /// After an open that succeeded: the 8 pixel rows of cell row `row`
  /// (0-24) at out, 320 colour numbers each, as renderFile's picture holds
  /// them.
  void draw(int row, uint8_t* out) const;
  uint8_t border() const { return border_; }
  bool withDisplayer() const { return withDisplayer_; }

 private:
  ShownAs shownAs_ = ShownAs::nothing;
  bool withDisplayer_ = false;
  std::span<const uint8_t> pixels_, screen_, colorRam_;  // bitmap or charset
  std::array<uint8_t, 4> fixed_{};  // colours every cell shares
  bool multicolor_ = false;  // multicolor charset, or multicolor text mode
  uint8_t border_ = 0;
};

/// The C64's screen in the geometry of a VICE screenshot with default
/// borders: 384x272 with the 320x200 screen at screenLeft, screenTop. The
/// border colour around the picture; sprites stand where the sprite
/// displayer puts them, the first eight of the sheet in its grid from the
/// screen's top-left corner, over the background.
C64Picture screenOf(const Rendering& r);
inline constexpr int screenShotWidth = 384, screenShotHeight = 272;
inline constexpr int screenLeft = 32, screenTop = 35;

/// A koala animation played one frame file at a time.
class KoalaPlayer {
 public:
  /// Loads the first file (with or without displayer).
  Status start(std::span<const uint8_t> first);
  /// Applies the next frame file; *out gets the picture after it.
  Status apply(std::span<const uint8_t> frame, Rendering* out);

 private:
  std::array<uint8_t, 8000> bitmap_{};
  std::array<uint8_t, 1000> screen_{};
  std::array<uint8_t, 1000> colorRam_{};
  uint8_t colors_ = 0;  // $d020 in the high nibble, $d021 in the low one
  bool withDisplayer_ = false;
};
