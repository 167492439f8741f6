/// The six output records, their .prg block layouts and writeData.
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

/// The one operation that all six records share.
class PrgWriter {
 public:
  virtual ~PrgWriter() = default;
  virtual Status WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const = 0;
  virtual ::graphicsType mode() const = 0;
};

struct Koala : PrgWriter {
  std::string SourceFilename;
  std::array<uint8_t, 8000> Bitmap{};
  std::array<uint8_t, 1000> ScreenColor{};  // high nibble 01, low nibble 10
  std::array<uint8_t, 1000> D800Color{};    // colour of 11
  uint8_t BackgroundColor = 0;
  uint8_t BorderColor = 0;
  Status WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const override;
  ::graphicsType mode() const override { return graphicsType::koala; }
};

struct Hires : PrgWriter {
  std::string SourceFilename;
  std::array<uint8_t, 8000> Bitmap{};
  std::array<uint8_t, 1000> ScreenColor{};  // high nibble bit 1, low nibble bit 0
  uint8_t BorderColor = 0;
  Status WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const override;
  ::graphicsType mode() const override { return graphicsType::hires; }
};

struct SingleColorCharset : PrgWriter {
  std::string SourceFilename;
  std::array<uint8_t, 2048> Bitmap{};
  std::array<uint8_t, 1000> Screen{};
  uint8_t BorderColor = 0;  // never written to the file
  Status WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const override;
  ::graphicsType mode() const override { return graphicsType::singleColorCharset; }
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
  ::graphicsType mode() const override { return graphicsType::multiColorCharset; }
};

struct SingleColorSprites : PrgWriter {
  std::string SourceFilename;
  std::vector<uint8_t> Bitmap;  // 64 bytes per sprite
  uint8_t SpriteColor = 0;
  uint8_t BackgroundColor = 0;
  uint8_t Columns = 0;
  uint8_t Rows = 0;
  Status WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const override;
  ::graphicsType mode() const override { return graphicsType::singleColorSprites; }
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
  ::graphicsType mode() const override { return graphicsType::multiColorSprites; }
};

/// %v of a sprite record: its fields in declaration order inside braces.
void appendValue(std::string& out, const SingleColorSprites& r);
void appendValue(std::string& out, const MultiColorSprites& r);

