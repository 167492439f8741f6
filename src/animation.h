/// The animation run: several images become a koala or hires animation
/// (first frame plus one file of changed cells per frame) or one sprite
/// animation file; with -play also the player of player.h.
///
/// Koala frame files list the cells that differ from the image before:
///   00 20                       load address $2000
///   per chunk of consecutive changed cells, in ascending cell order:
///     count (1..254), bitmap offset 8*cell (LE), screen offset cell (LE),
///     then per cell 8 bitmap bytes, screen byte, colour RAM byte
///   00                          end of frame
/// A count of 00 ends a frame and $FF ends all frames, so longer runs are
/// cut into chunks of at most 254 cells. Frame j holds the cells where image
/// j differs from image j-1, frame 0 those where it differs from the last
/// image, so playing frames 1..n-1, 0 over the first image loops.
///
/// Hires frame files are the same chunks with 9 bytes per cell, as hires
/// has no colour RAM:
///   00 20                       load address $2000
///   per chunk: count (1..254), bitmap offset 8*cell (LE), screen offset
///     cell (LE), then per cell 8 bitmap bytes, screen byte
///   00                          end of frame
///
/// With a source format (-format asm, acme or c) one source file takes the
/// place of these files: the first picture's blocks and values, then the
/// bytes of each frame file behind its load address as LABEL_frame<k>; a
/// sprite animation gives each picture's sprites and colours as
/// LABEL_frame<k>_sprites and the like.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "analyze.h"
#include "bitpair_list.h"
#include "console.h"
#include "formats.h"
#include "frame_source.h"
#include "output_name.h"
#include "records.h"
#include "source_image.h"
#include "status.h"

/// What an animation run takes from the command line.
struct AnimationSettings {
  FileSystem& files;
  AnalysisSettings analysis{};
  OutputNaming naming{};
  bool display = false;  // the first picture of a koala animation gets its displayer
  bool strict = false;   // a picture that will not show as drawn fails the run, nothing written
  bool preview = false;  // NAME.preview.gif of all pictures in order
  Console console{};
  bool play = false;  // -play: the player NAME.play.prg as well
  BitpairPreferences bitpairColors{};  // -bitpair-colors: its first colour is the koala background asked for
  // prg, or a source format: then one source file holds the first picture
  // and every frame (sources.h) in place of the prg files.
  OutputFormat format = OutputFormat::prg;
};

/// The contents of one screen cell of a Koala record.
struct MultiColorChar {
  int64_t CharIndex = 0;
  std::array<uint8_t, 8> Bitmap{};
  uint8_t BackgroundColor = 0;
  uint8_t ScreenColor = 0;
  uint8_t D800Color = 0;

  MultiColorChar() = default;
  /// Cell `cell` (0 to 999) of the record.
  MultiColorChar(const Koala& k, int64_t cell);

  friend bool operator==(const MultiColorChar&, const MultiColorChar&) = default;
};

/// One run of changed cells with consecutive numbers, within one frame.
struct chunk {
  int64_t CharIndex = 0;  // first cell of the run
  uint8_t CharCount = 0;
  uint8_t BitmapLo = 0, BitmapHi = 0;  // 8 * CharIndex
  uint8_t CharLo = 0, CharHi = 0;      // CharIndex
  std::vector<uint8_t> Chars;          // 10 bytes per cell

  /// "chunk charindex: 41 charcount 3 bitmap: $148 char: $29"
  std::string String() const;
};

/// Most cells one chunk may hold: its count byte may be neither 00 nor $FF.
inline constexpr int maxChunkCells = 254;

/// Frame bytes (without load address) of every record, in frame order.
/// Fails with fewer than two records.
Status processKoalaAnimation(const std::vector<Koala>& frames, std::vector<std::vector<uint8_t>>* out,
                             const Console& console = Console());

/// Encodes each change list (cells in ascending order) as frame bytes.
std::vector<std::vector<uint8_t>> exportKoalaAnims(const std::vector<std::vector<MultiColorChar>>& changes,
                                                   const Console& console = Console());

/// The name of frame file `frame` of a source: its output name with the
/// extension replaced by ".frame<frame>.prg".
std::string frameFilename(int64_t frame, const std::string& sourceFilename, const OutputNaming& naming);

/// Writes `bytes` behind the load address $2000 to the file `name`,
/// complete or not at all (a frame file of a bitmap animation).
Status writePrgFile(FileSystem& fs, const std::string& name, const std::vector<uint8_t>& bytes, const Console& console);

/// Analyses, converts and writes every record of `source` as a frame of one
/// animation, one frame at a time: only the first and the previous
/// converted picture are kept, frame files and sprites wait in a scratch
/// file, and all files are committed together at the end (a failure takes
/// back those already in place, so a failed animation leaves no file).
/// All frames must end up in the same mode: koala, hires or one of the
/// sprite modes. The koala frames share one background: the first frame's
/// when every frame can take it, otherwise a second pass converts them all
/// with a colour that every frame can take (-bitpair-colors' first, then
/// the first frame's, then the lowest), or the run fails naming for each
/// colour the first frame and cell that rule it out. *loadFailed tells a
/// failure of loading a frame from the others.
Status handleAnimation(FrameSource& source, const AnimationSettings& settings, bool* loadFailed);
