/// How the pipeline fuzz target reads its input, shared with the seed
/// generator so that seeds say what they mean.
///
/// An input is an 8-byte header and a body:
///   [0] mode: index into pipelineModes (modulo its size)
///   [1] flags: the bits below
///   [2] bitpair count, modulo 5 (0: no -bitpair-colors)
///   [3..6] bitpair entries: value % 18 - 1 gives -1..15, and 16 a malformed
///       entry "x"
///   [7] raw pictures only: size (low 3 bits, pipelineSizes) and palette
///       (the rest, modulo the number of palettes)
/// The body is split into equal parts, one per file. An encoded file part
/// is a picture file as it is. A raw part is 4 colour indexes and then one
/// byte per pixel, laid out cell by cell (64 bytes an 8x8 cell) and repeated
/// over the picture: a byte with bit 7 set is colour (byte & 15), any other
/// takes one of the 4 colours by its low 2 bits.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr size_t pipelineHeaderSize = 8;

inline constexpr std::array<std::string_view, 8> pipelineModes = {"",          "koala",     "hires",     "mccharset",
                                                                  "sccharset", "scsprites", "mcsprites", "KOALA"};

enum PipelineFlag : uint8_t {
  flagNoGuess = 1,
  flagNoPack = 2,
  flagDisplay = 4,
  flagVerbose = 8,
  flagRaw = 16,         // the parts are raw pictures, encoded as PNG by the target
  flagTwoFiles = 32,    // two files ...
  flagThreeFiles = 64,  // ... or three (both bits: three)
  flagGifName = 128,    // encoded parts are named *.gif, so read as animations
};

struct PipelineSize {
  int width, height;
};

inline constexpr std::array<PipelineSize, 8> pipelineSizes = {{
    {320, 200},
    {384, 272},
    {24, 21},
    {48, 21},
    {24, 42},
    {96, 63},
    {312, 210},
    {321, 200},
}};
