#include "displayers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "memory_sink.h"
#include "records.h"

namespace {

// Load address $0801, then "2021 SYS2073 PIXFOLD 0.8" with its link to
// $0816, the end of the line and the end of the program.
const std::vector<uint8_t> basicStart = {
    0x01, 0x08, 0x16, 0x08, 0xE5, 0x07, 0x9E, 0x32, 0x30, 0x37, 0x33, 0x20, 0x50,
    0x49, 0x58, 0x46, 0x4F, 0x4C, 0x44, 0x20, 0x30, 0x2E, 0x38, 0x00, 0x00, 0x00};

struct Program {
  graphicsType mode;
  std::span<const uint8_t> bytes;
};

std::vector<Program> programs() {
  return {{graphicsType::hires, hiresDisplayer},
          {graphicsType::koala, koalaDisplayer},
          {graphicsType::singleColorCharset, sccharsetDisplayer},
          {graphicsType::multiColorCharset, mccharsetDisplayer},
          {graphicsType::singleColorSprites, scspritesDisplayer},
          {graphicsType::multiColorSprites, mcspritesDisplayer},
          {graphicsType::singleColorCharsetPerCell, sccharcolorsDisplayer},
          {graphicsType::multiColorCharsetPerCell, mccharcolorsDisplayer},
          // One program serves both sprite forms: each sprite names its mode.
          {graphicsType::singleColorSpritesPerSprite, spritecolorsDisplayer},
          {graphicsType::multiColorSpritesPerSprite, spritecolorsDisplayer}};
}

// C64 address of the first byte behind the program (the file holds the two
// load-address bytes in front of $0801).
int dataStart(std::span<const uint8_t> program) { return 0x0801 + static_cast<int>(program.size()) - 2; }

// Whether the machine code uses the address as an operand.
bool usesAddress(std::span<const uint8_t> program, int address) {
  const uint8_t operand[] = {static_cast<uint8_t>(address & 0xFF), static_cast<uint8_t>(address >> 8)};
  auto code = program.subspan(basicStart.size());
  return std::search(code.begin(), code.end(), std::begin(operand), std::end(operand)) != code.end();
}

}  // namespace

TEST(DisplayerTable, EveryModeHasItsProgram) {
  for (const auto& p : programs()) {
    std::span<const uint8_t> program = displayerProgram(p.mode);
    EXPECT_TRUE(std::equal(p.bytes.begin(), p.bytes.end(), program.begin(), program.end())) << String(p.mode);
  }
  EXPECT_TRUE(displayerProgram(graphicsType::unknown).empty());
}

TEST(Displayers, ShareTheBasicStartLine) {
  for (const auto& p : programs()) {
    ASSERT_GT(p.bytes.size(), basicStart.size()) << String(p.mode);
    EXPECT_TRUE(std::equal(basicStart.begin(), basicStart.end(), p.bytes.begin())) << String(p.mode);
    EXPECT_EQ(p.bytes[basicStart.size()], 0x78) << String(p.mode) << ": SYS 2073 enters at SEI";
  }
}

// Each displayer reads its blocks at their file offsets counted from its own
// last byte, so its code must name those addresses.
TEST(Displayers, ReadTheirDataDirectlyBehindThemselves) {
  struct Case {
    graphicsType mode;
    std::vector<int> offsets;  // from the first data byte
  } cases[] = {
      // bitmap end (copied backward), screen colours, border
      {graphicsType::hires, {7999, 8000, 9000}},
      // bitmap end, screen colours, colour RAM, packed border/background
      {graphicsType::koala, {7999, 8000, 9000, 10000}},
      // charset end, screen
      {graphicsType::singleColorCharset, {2047, 2048}},
      // charset end, screen, the five colour bytes
      {graphicsType::multiColorCharset, {2047, 2048, 3048, 3049, 3050, 3051, 3052}},
      // the four parameters, the end of the 8192 bytes from the first sprite
      {graphicsType::singleColorSprites, {0, 1, 2, 3, 4 + 0x1FFF}},
      {graphicsType::multiColorSprites, {0, 1, 2, 3, 4, 5, 6 + 0x1FFF}},
      // charset end, screen, colour RAM, $d021, $d022, $d023, border
      {graphicsType::singleColorCharsetPerCell, {2047, 2048, 3048, 4048, 4049, 4050, 4051}},
      {graphicsType::multiColorCharsetPerCell, {2047, 2048, 3048, 4048, 4049, 4050, 4051}},
      // columns, rows, the end of the 8192 bytes from the first sprite
      {graphicsType::multiColorSpritesPerSprite, {0, 1, 2 + 0x1FFF}},
  };
  for (const auto& c : cases) {
    std::span<const uint8_t> program;
    for (const auto& p : programs())
      if (p.mode == c.mode) program = p.bytes;
    for (int offset : c.offsets) {
      EXPECT_TRUE(usesAddress(program, dataStart(program) + offset))
          << String(c.mode) << ": no operand for data offset " << offset << " at $" << std::hex
          << dataStart(program) + offset;
    }
  }
}

// The fade lookup is built at $0a00 while the program still runs.
TEST(Displayers, BitmapProgramsEndBelowTheFadeLookup) {
  EXPECT_LE(dataStart(hiresDisplayer), 0x0A00);
  EXPECT_LE(dataStart(koalaDisplayer), 0x0A00);
}

// With -display a file is the displayer followed by the blocks without
// their $2000 load address; sprite files put their parameters in between.
TEST(DisplayerTable, FilesWithDisplayerAreItsBytesThenTheData) {
  Hires hiresRecord;
  Koala koalaRecord;
  SingleColorCharset scCharset;
  MultiColorCharset mcCharset;
  SingleColorSprites scSprites;
  scSprites.Bitmap.assign(3 * 64, 0);
  MultiColorSprites mcSprites;
  mcSprites.Bitmap.assign(10 * 64, 0);
  CharsetWithColors ccCharset;
  ccCharset.Mode = graphicsType::multiColorCharsetPerCell;
  SpritesWithColors ccSprites;
  ccSprites.Bitmap.assign(3 * 64, 0);
  struct Case {
    const PrgWriter& record;
    size_t dataSize;
  } cases[] = {
      {hiresRecord, 8000 + 1000 + 1},
      {koalaRecord, 8000 + 1000 + 1000 + 1},
      {scCharset, 2048 + 1000},
      {mcCharset, 2048 + 1000 + 5},
      {scSprites, 4 + 3 * 64},
      {mcSprites, 6 + 10 * 64},
      {ccCharset, 2048 + 1000 + 1000 + 4},
      {ccSprites, 2 + 3 * 64 + 3},
  };
  for (const auto& c : cases) {
    std::string mode = String(c.record.mode());
    std::span<const uint8_t> program = displayerProgram(c.record.mode());
    MemorySink sink;
    int64_t written = 0;
    ASSERT_TRUE(c.record.WriteTo(sink, program, &written).ok()) << mode;
    EXPECT_EQ(sink.bytes.size(), program.size() + c.dataSize) << mode;
    EXPECT_EQ(written, static_cast<int64_t>(sink.bytes.size())) << mode;
    EXPECT_TRUE(std::equal(program.begin(), program.end(), sink.bytes.begin())) << mode;
  }
}
