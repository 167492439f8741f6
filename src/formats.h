/// Output formats: the files other C64 tools load, made from the records.
///
/// `prg` is pixfold's own program file (records.h). The others:
///
/// kla, Koala Painter (koala only), 10003 bytes:
///   00 60                 load address $6000
///   8000 bytes bitmap     $6000-$7F3F
///   1000 bytes screen     $7F40-$8327  high nibble bitpair 01, low nibble 10
///   1000 bytes colour RAM $8328-$870F  bitpair 11
///   1 byte background     $8710        bitpair 00 ($D021), 0-15
///
/// art, Art Studio (hires only), 9009 bytes:
///   00 20                 load address $2000
///   8000 bytes bitmap     $2000-$3F3F
///   1000 bytes screen     $3F40-$4327  high nibble the 1 bits, low nibble the 0 bits
///   1 byte border         $4328        ($D020)
///   6 zero bytes          $4329-$432E
///
/// raw (every mode): one headerless file per block, named NAME + suffix
/// (the rawFiles column of modes.cpp):
///   koala      .bitmap.bin (8000) .screen.bin (1000) .colorram.bin (1000) .colors.bin
///   hires      .bitmap.bin (8000) .screen.bin (1000)                      .colors.bin
///   sccharset  .charset.bin (2048) .screen.bin (1000)                     .colors.bin
///   mccharset  .charset.bin (2048) .screen.bin (1000)                     .colors.bin
///   sprites    .sprites.bin (64 per sprite)                               .colors.bin
///   charsets with a colour per cell: .charset.bin .screen.bin .colorram.bin .colors.bin
///   ecm        .charset.bin (2048) .screen.bin (1000) .colorram.bin (1000) .colors.bin
///   levels     .charset.bin (2048) .level.bin (16) .map.bin, or .tiles.bin and
///              .tilemap.bin, .colormap.bin (records.h, CharsetLevel)
/// .colors.bin holds the colour registers of the mode in ascending register
/// order, then, for the charsets with one colour for all cells, that colour
/// RAM value:
///   koala      D020 border, D021 background
///   hires      D020 border
///   sccharset  D020 border, D021 background, colour RAM (the 1 bits)
///   mccharset  D020 border, D021 background, D022, D023, colour RAM (bit 3 set)
///   scsprites  D021 background, D027 sprite colour
///   mcsprites  D021 background, D025, D026, D027 sprite colour
///   a colour per cell    D020 border, D021, D022, D023
///   a colour per sprite  D021, D025, D026 (each sprite's colour is in its 64th byte)
///   ecm        D020 border, D021, D022, D023, D024
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records.h"
#include "status.h"
#include "types.h"

/// "prg", "kla", "art", "raw", "asm", "acme" or "c" (exact, lower case);
/// false for anything else.
bool parseOutputFormat(std::string_view name, OutputFormat* format);

/// The format's name as -format takes it.
std::string_view formatName(OutputFormat format);

/// What the default output name ends in: ".prg", ".kla", ".art", ".s" (asm),
/// ".a" (acme), ".h" (c); nothing for raw, whose output name is the stem of
/// its files.
std::string_view formatExtension(OutputFormat format);

/// Whether the format can hold a picture of this mode (prg and raw: every
/// mode; kla and art: the modes whose row says so).
bool formatHolds(OutputFormat format, graphicsType mode);

/// The picture file formats that hold the mode, in the form "prg, kla or
/// raw" (the source formats, which hold every mode, are not named).
std::string formatsHolding(graphicsType mode);

/// The accepted format names, "prg, kla, art, raw, asm, acme or c", for messages.
std::string formatNames();

/// What the files of the format may add to the output name: "" for prg,
/// kla, art and the source formats; for raw the suffixes of every mode.
std::vector<std::string_view> formatSuffixes(OutputFormat format);

/// One file of an output: what follows the output name, and its bytes.
struct FormatFile {
  std::string suffix;  // "" for kla and art, ".bitmap.bin" and the like for raw
  std::vector<uint8_t> bytes;
};

/// The raw files of a record, in the order listed above; empty for a mode
/// without a raw layout. The source formats are made of these blocks.
std::vector<FormatFile> rawFiles(const PrgWriter& record);

/// The files of a record in kla, art or raw, in the order listed above.
/// Fails with "format %s cannot hold a %q picture; %s can be written as %s"
/// (format, mode, mode, formatsHolding) when the format cannot hold the
/// record's mode; prg is not made here (records write it with WriteTo), nor
/// are the source formats (sources.h).
Status formatFiles(const PrgWriter& record, OutputFormat format, std::vector<FormatFile>* files);
