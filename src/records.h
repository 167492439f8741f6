/// The output records (one per record type below; a type may serve two
/// modes), their .prg block layouts and writeData.
///
/// A converter fills a record; the record writes itself through WriteTo as
/// a C64 program file: the load address $2000 (or the displayer program it
/// is given, which carries its own load address $0801),
/// then the data blocks of the mode in a fixed order. Displayers read their
/// data at fixed offsets behind themselves, so block order and sizes are a
/// file format and must not change.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "render.h"
#include "status.h"
#include "types.h"

using Block = std::span<const uint8_t>;

/// The program a file starts with: a displayer with its own load address
/// (see displayers.h), or, when empty, the plain load address $2000.
using Displayer = std::span<const uint8_t>;

/// Hands each block to the sink in one write, in order; stops at the first
/// failing block. *total counts what the sink reported, failed write included.
Status writeData(ByteSink& sink, const std::vector<Block>& blocks, int64_t* total);

/// The two bytes 00 20: load address $2000, little-endian.
std::vector<uint8_t> defaultHeader();

/// What every record does.
class PrgWriter {
 public:
  virtual ~PrgWriter() = default;
  virtual Status WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const = 0;
  virtual graphicsType mode() const = 0;
  /// The files of -format raw, in the order of the mode's rawFiles
  /// (modes.h): pixels, screen, colour RAM, then the colour registers as
  /// formats.h lists them.
  virtual std::vector<std::vector<uint8_t>> rawBlocks() const = 0;
  /// The colours and sheet width a file of the record without displayer
  /// does not hold, for reading it back (render.h).
  virtual RenderHints hints() const { return {}; }
  /// The bytes of a level from $2000 on as the C64 holds them, with the
  /// displayer's expanded map where it has one; 0 for the layouts of
  /// fixed size, which always fit.
  virtual size_t memoryFrom2000(bool /*withDisplayer*/) const { return 0; }
};

struct Koala : PrgWriter {
  std::string SourceFilename;
  std::array<uint8_t, 8000> Bitmap{};
  std::array<uint8_t, 1000> ScreenColor{};  // high nibble 01, low nibble 10
  std::array<uint8_t, 1000> D800Color{};    // colour of 11
  uint8_t BackgroundColor = 0;
  uint8_t BorderColor = 0;
  Status WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const override;
  graphicsType mode() const override { return graphicsType::koala; }
  std::vector<std::vector<uint8_t>> rawBlocks() const override;
};

struct Hires : PrgWriter {
  std::string SourceFilename;
  std::array<uint8_t, 8000> Bitmap{};
  std::array<uint8_t, 1000> ScreenColor{};  // high nibble bit 1, low nibble bit 0
  uint8_t BorderColor = 0;
  Status WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const override;
  graphicsType mode() const override { return graphicsType::hires; }
  std::vector<std::vector<uint8_t>> rawBlocks() const override;
};

struct SingleColorCharset : PrgWriter {
  std::string SourceFilename;
  std::array<uint8_t, 2048> Bitmap{};
  std::array<uint8_t, 1000> Screen{};
  uint8_t BorderColor = 0;  // never written to the file
  // The colours of bits 0 and 1, never written to the file either: the
  // check of what the C64 shows reads the file with them.
  uint8_t BackgroundColor = 0;
  uint8_t ForegroundColor = 0;
  Status WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const override;
  graphicsType mode() const override { return graphicsType::singleColorCharset; }
  std::vector<std::vector<uint8_t>> rawBlocks() const override;
  RenderHints hints() const override;
};

struct MultiColorCharset : PrgWriter {
  std::string SourceFilename;
  std::array<uint8_t, 2048> Bitmap{};
  std::array<uint8_t, 1000> Screen{};
  uint8_t CharColor = 0;  // colour of 11 with bit 3 set
  uint8_t BackgroundColor = 0;
  uint8_t D022Color = 0;
  uint8_t D023Color = 0;
  uint8_t BorderColor = 0;
  Status WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const override;
  graphicsType mode() const override { return graphicsType::multiColorCharset; }
  std::vector<std::vector<uint8_t>> rawBlocks() const override;
};

struct SingleColorSprites : PrgWriter {
  std::string SourceFilename;
  std::vector<uint8_t> Bitmap;  // 64 bytes per sprite
  uint8_t SpriteColor = 0;
  uint8_t BackgroundColor = 0;
  uint8_t Columns = 0;
  uint8_t Rows = 0;
  Status WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const override;
  graphicsType mode() const override { return graphicsType::singleColorSprites; }
  std::vector<std::vector<uint8_t>> rawBlocks() const override;
  RenderHints hints() const override;
};

struct MultiColorSprites : PrgWriter {
  std::string SourceFilename;
  std::vector<uint8_t> Bitmap;  // 64 bytes per sprite
  uint8_t SpriteColor = 0;      // 10
  uint8_t BackgroundColor = 0;  // 00
  uint8_t D025Color = 0;        // 01
  uint8_t D026Color = 0;        // 11
  uint8_t Columns = 0;
  uint8_t Rows = 0;
  Status WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const override;
  graphicsType mode() const override { return graphicsType::multiColorSprites; }
  std::vector<std::vector<uint8_t>> rawBlocks() const override;
  RenderHints hints() const override;
};

/// A charset with a colour per cell (-char-colors), singlecolor or mixed
/// multicolor: Mode tells which (the file layouts are the same).
///
///   offset  C64 address   size  content
///   0       -             2     00 20 (or the mode's displayer)
///   2       $2000-$27FF   2048  256 characters, 8 bytes each
///   2050    $2800-$2BE7   1000  Screen: the character of every cell
///   3050    $2BE8-$2FCF   1000  ColorRam: the colour RAM value of every cell
///                               (multicolor form: bit 3 set for a multicolor
///                               character, then colours 0-7 in bits 0-2)
///   4050    $2FD0         1     BackgroundColor ($D021)
///   4051    $2FD1         1     D022Color (0 in the singlecolor form)
///   4052    $2FD2         1     D023Color (0 in the singlecolor form)
///   4053    $2FD3         1     BorderColor ($D020)
struct CharsetWithColors : PrgWriter {
  ::graphicsType Mode = graphicsType::singleColorCharsetPerCell;
  std::string SourceFilename;
  std::array<uint8_t, 2048> Bitmap{};
  std::array<uint8_t, 1000> Screen{};
  std::array<uint8_t, 1000> ColorRam{};
  uint8_t BackgroundColor = 0;
  uint8_t D022Color = 0;
  uint8_t D023Color = 0;
  uint8_t BorderColor = 0;
  Status WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const override;
  graphicsType mode() const override { return Mode; }
  std::vector<std::vector<uint8_t>> rawBlocks() const override;
};

/// The extended background colour text mode (-mode ecm): 64 characters,
/// and per cell a screen code whose bits 6-7 pick its background from
/// $D021-$D024 and a colour RAM value for its 1 bits.
///
///   offset  C64 address   size  content
///   0       -             2     00 20 (or the mode's displayer)
///   2       $2000-$21FF   512   Bitmap: 64 characters, 8 bytes each
///   514     $2200-$27FF   1536  zero, so that the screen stands where the
///                               other charsets keep theirs
///   2050    $2800-$2BE7   1000  Screen: character (bits 0-5) and background
///                               (bits 6-7) of every cell
///   3050    $2BE8-$2FCF   1000  ColorRam: the colour of every cell's 1 bits
///   4050    $2FD0         1     BackgroundColor ($D021, code bits 00)
///   4051    $2FD1         1     D022Color (01)
///   4052    $2FD2         1     D023Color (10)
///   4053    $2FD3         1     D024Color (11)
///   4054    $2FD4         1     BorderColor ($D020)
struct ExtendedColorCharset : PrgWriter {
  std::string SourceFilename;
  std::array<uint8_t, 512> Bitmap{};
  std::array<uint8_t, 1000> Screen{};
  std::array<uint8_t, 1000> ColorRam{};
  uint8_t BackgroundColor = 0;
  uint8_t D022Color = 0;
  uint8_t D023Color = 0;
  uint8_t D024Color = 0;
  uint8_t BorderColor = 0;
  Status WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const override;
  graphicsType mode() const override { return graphicsType::extendedColorCharset; }
  std::vector<std::vector<uint8_t>> rawBlocks() const override;
};

/// How a level keeps its colours.
enum class LevelColors : uint8_t {
  shared = 0,   // one colour RAM value for every cell (the charset forms without -char-colors)
  perCell = 1,  // a colour map as large as the map
  perChar = 2,  // a colour per character, wherever it stands
};

/// A level larger than a screen (-map): a charset, the map of its codes
/// and the colours, singlecolor or (mixed) multicolor as the charsets.
///
///   offset  C64 address      size        content
///   0       -                2           00 20 (or the level displayer)
///   2       $2000-$27FF      2048        256 characters, 8 bytes each
///   2050    $2800-$2801      2           Columns of the map (little-endian)
///           $2802-$2803      2           Rows
///           $2804            1           TileWidth  (1: no tiles)
///           $2805            1           TileHeight
///           $2806            1           bit 0 multicolor; bits 1-2 Colors
///           $2807-$280A      4           BackgroundColor ($D021), D022Color,
///                                        D023Color, BorderColor ($D020)
///           $280B            1           SharedColorRam (Colors shared)
///           $280C-$280D      2           Tiles in the tile set (0 without)
///           $280E-$280F      2           bytes from $2000 to the end
///   2066    $2810            C*R         Map: the code of every cell, row by row
///                                        (with tiles: the tile set, then the
///                                        tile map, see below)
///           behind it        C*R or 256  the colour map (perCell) or the colour
///                                        of every character (perChar); nothing
///                                        when shared
/// With tiles of W x H characters the map's place holds the tile set (each
/// tile its W*H codes row by row) and then the tile map, (C/W) x (R/H)
/// tile numbers row by row.
struct CharsetLevel : PrgWriter {
  std::string SourceFilename;
  std::array<uint8_t, 2048> Bitmap{};
  uint16_t Columns = 0, Rows = 0;
  uint8_t TileWidth = 1, TileHeight = 1;
  bool Multicolor = false;
  LevelColors Colors = LevelColors::shared;
  uint8_t BackgroundColor = 0, D022Color = 0, D023Color = 0, BorderColor = 0;
  uint8_t SharedColorRam = 0;
  std::vector<uint8_t> Map;       // Columns * Rows codes
  std::vector<uint8_t> Tiles;     // TileWidth * TileHeight codes per tile
  std::vector<uint8_t> TileMap;   // (Columns / TileWidth) * (Rows / TileHeight)
  std::vector<uint8_t> ColorMap;  // perCell: Columns * Rows; perChar: 256
  size_t Characters = 0;
  /// Bytes from $2000 on: what the C64 must hold of the level.
  size_t memoryBytes() const;
  size_t memoryFrom2000(bool withDisplayer) const override {
    return memoryBytes() + (withDisplayer && !TileMap.empty() ? Map.size() : 0);
  }
  Status WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const override;
  graphicsType mode() const override {
    return TileWidth * TileHeight > 1 ? graphicsType::tiledCharsetLevel : graphicsType::charsetLevel;
  }
  std::vector<std::vector<uint8_t>> rawBlocks() const override;
};

/// A sprite sheet with a colour per sprite, singlecolor or mixed
/// multicolor: Mode tells which (the file layouts are the same).
///
///   without displayer            with displayer
///   00 20                        the displayer
///                                Columns, Rows (one byte each)
///   sprite k at $2000 + 64*k     sprite k, 64 bytes each:
///     bytes 0-62  21 lines of 3 bytes
///     byte 63     bit 7 multicolor, bits 0-3 the sprite's colour ($D027+k)
///   behind the last sprite, one byte each:
///     BackgroundColor ($D021), D025Color, D026Color (0 and 0 in the
///     singlecolor form)
struct SpritesWithColors : PrgWriter {
  ::graphicsType Mode = graphicsType::singleColorSpritesPerSprite;
  std::string SourceFilename;
  std::vector<uint8_t> Bitmap;  // 64 bytes per sprite
  uint8_t BackgroundColor = 0;
  uint8_t D025Color = 0;
  uint8_t D026Color = 0;
  uint8_t Columns = 0;
  uint8_t Rows = 0;
  Status WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const override;
  graphicsType mode() const override { return Mode; }
  std::vector<std::vector<uint8_t>> rawBlocks() const override;
  RenderHints hints() const override;
};

/// %v of a sprite record: its fields in declaration order inside braces.
void appendValue(std::string& out, const SingleColorSprites& r);
void appendValue(std::string& out, const MultiColorSprites& r);

