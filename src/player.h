/// The animation players: one C64 program file (BASIC line, RUN) that plays
/// an animation in a loop at its frame delays until a key is pressed, then
/// restarts the C64 as the displayers do. The programs are display/play*.s,
/// assembled at build time; the builders here put the data behind them.
///
/// Time is counted in PAL refreshes of 1/50 s. A GIF delay (1/100 s) becomes
/// the nearest whole number of refreshes, at least one and at most
/// maxRefreshes; separate picture files show for 1/10 s each.
///
/// Bitmap players (koala, hires): data behind the program
///   first picture       the data blocks of its file (koala 10001 bytes:
///                       bitmap, screen, colour RAM, border<<4|background;
///                       hires 9001 bytes: bitmap, screen, border)
///   2 bytes (LE)        refreshes the first picture shows
///   per frame, in playing order 1, 2, ..., n-1, 0:
///     the frame file's bytes behind its load address (chunks, then 00)
///     2 bytes (LE)      refreshes the frame shows
///   FF                  end of the frames
/// The program shows the picture from VIC bank 3 (bitmap $e000, screen
/// $cc00, colour RAM $d800) and reads the frames where they were loaded, so
/// program and data must end below $cc00.
///
/// Sprite player: data behind the program
///   1 byte   $d015: one bit per shown sprite
///   1 byte   $d01c: 00 singlecolor, FF multicolor
///   1 byte   m, sprites shown per frame: the first 8 of the sheet at most
///   1 byte   n, frames
///   16 bytes $d000-$d00f: the grid positions of the shown sprites
///   n * 6    per frame: refreshes (LE), background, sprite colour,
///            $d025, $d026
///   n*m*64   the shown sprites of every frame, frame after frame
/// The program copies the sprites to $c800-$ffff of VIC bank 3: at most
/// maxPlayerSprites blocks of 64 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "records.h"
#include "status.h"

/// The assembled players, load address $0801 included (generated sources).
extern const std::span<const uint8_t> playkoalaDisplayer;
extern const std::span<const uint8_t> playhiresDisplayer;
extern const std::span<const uint8_t> playspritesDisplayer;

/// The most refreshes one frame may show (655 s): the player compares
/// times as signed 16-bit numbers.
inline constexpr int maxRefreshes = 32767;
/// How long each picture of an animation made of separate files shows.
inline constexpr int separateFileRefreshes = 5;
/// The first address the bitmap players may not load data to: their screen.
inline constexpr int bitmapPlayerDataEnd = 0xcc00;
/// Sprite blocks from $c800 to the end of VIC bank 3.
inline constexpr int maxPlayerSprites = (0x10000 - 0xc800) / 64;

/// Refreshes for a GIF delay in 1/100 s.
int refreshesForDelay(int centiseconds);

/// Collects a koala or hires animation for its player, frame by frame.
class BitmapPlayer {
 public:
  BitmapPlayer(const Koala& first, int refreshes);
  BitmapPlayer(const Hires& first, int refreshes);
  /// One frame's bytes (chunks and the 00 that ends them) and how long the
  /// picture it makes shows; in playing order: frames 1 to n-1, then 0.
  void addFrame(std::span<const uint8_t> frame, int refreshes);
  /// The program file, or an error naming the bytes needed and available
  /// when it does not fit in the C64's memory.
  Status finish(std::vector<uint8_t>* file) const;

 private:
  std::span<const uint8_t> program_;
  std::vector<uint8_t> data_;
  int64_t needed_ = 0;  // data bytes, also those not kept once too many
};

/// Collects a sprite animation for its player, frame by frame.
class SpritePlayer {
 public:
  /// One frame, in order. All frames must have the first frame's grid.
  void addFrame(const SingleColorSprites& frame, int refreshes);
  void addFrame(const MultiColorSprites& frame, int refreshes);
  Status finish(std::vector<uint8_t>* file) const;

 private:
  void add(const std::vector<uint8_t>& sprites, int columns, int rows, bool multicolor,
           const std::array<uint8_t, 4>& colors, int refreshes);
  int columns_ = 0, rows_ = 0, shown_ = 0;
  bool multicolor_ = false;
  int frames_ = 0;
  std::string mismatch_;  // the first frame whose grid differs
  std::vector<uint8_t> table_;
  std::vector<uint8_t> sprites_;
};
