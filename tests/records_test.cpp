/*
 * Checks how each picture record is serialised, bare behind a two-byte load address or behind a
 * displayer program. One table builder fills a record per mode with random bytes and states by
 * hand which bytes belong at which offset; two tests loop over that table and compare the written
 * output with it. A sink that fails on demand covers the byte count and the stop after an error,
 * and the last test pins the text form of the sprite records.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "text_format.h"
#include "memory_sink.h"
#include "records.h"

namespace {

class RecordsTest : public ::testing::Test {};

// The fixed seed repeats the same bytes on each run, but the state is shared and moves on: a
// second call to layouts() yields other data, so expected bytes must come from the same Layout as
// the record.
std::mt19937 rng(64);

// Overwrites only elements that already exist, so a vector must be resized first; an empty one
// would stay empty. The cast keeps the low eight bits of each draw.
template <typename Bytes>
void fillRandom(Bytes& bytes) {
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
}

std::vector<uint8_t> bytesOf(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

// Where each piece of a record must land in a file without displayer.
struct Layout {
  std::string name;
  // Only marks the made-up displayer; the record alone decides what is written.
  graphicsType mode;
  std::shared_ptr<PrgWriter> record;
  // Whole file, load address included.
  size_t size;
  // Must be in ascending order without gaps, starting at 2: one test walks them as a chain, the
  // other simply joins them.
  std::vector<std::pair<size_t, std::vector<uint8_t>>> pieces;  // offset, bytes
  std::vector<uint8_t> spriteParameters;                        // only behind a displayer
};

std::vector<Layout> layouts() {
  std::vector<Layout> list;

  auto k = std::make_shared<Koala>();
  fillRandom(k->Bitmap);
  fillRandom(k->ScreenColor);
  fillRandom(k->D800Color);
  k->BorderColor = 14;
  k->BackgroundColor = 6;
  // 2 + 8000 + 1000 + 1000 + 1 = 10003. The last byte packs border 14 into the high nibble and
  // background 6 into the low one, giving 0xE6.
  list.push_back({"koala", graphicsType::koala, k, 10003,
                  {{2, bytesOf(k->Bitmap)}, {8002, bytesOf(k->ScreenColor)}, {9002, bytesOf(k->D800Color)},
                   {10002, {0xE6}}},
                  {}});

  auto h = std::make_shared<Hires>();
  fillRandom(h->Bitmap);
  fillRandom(h->ScreenColor);
  h->BorderColor = 9;
  list.push_back({"hires", graphicsType::hires, h, 9003,
                  {{2, bytesOf(h->Bitmap)}, {8002, bytesOf(h->ScreenColor)}, {9002, {9}}},
                  {}});

  auto mc = std::make_shared<MultiColorCharset>();
  fillRandom(mc->Bitmap);
  fillRandom(mc->Screen);
  mc->CharColor = 13;
  mc->BackgroundColor = 1;
  mc->D022Color = 2;
  mc->D023Color = 3;
  mc->BorderColor = 4;
  // The five colours have distinct values, so two swapped registers would show up: character,
  // background, $d022, $d023, border.
  list.push_back({"mccharset", graphicsType::multiColorCharset, mc, 3055,
                  {{2, bytesOf(mc->Bitmap)}, {2050, bytesOf(mc->Screen)}, {3050, {13, 1, 2, 3, 4}}},
                  {}});

  // The border colour is set but must not reach the file.
  auto sc = std::make_shared<SingleColorCharset>();
  fillRandom(sc->Bitmap);
  fillRandom(sc->Screen);
  sc->BorderColor = 5;
  list.push_back({"sccharset", graphicsType::singleColorCharset, sc, 3050,
                  {{2, bytesOf(sc->Bitmap)}, {2050, bytesOf(sc->Screen)}},
                  {}});

  auto ss = std::make_shared<SingleColorSprites>();
  ss->Bitmap.resize(3 * 64);
  fillRandom(ss->Bitmap);
  ss->Columns = 3;
  ss->Rows = 1;
  ss->BackgroundColor = 6;
  ss->SpriteColor = 7;
  // Parameters are columns, rows, background, sprite colour. Without a displayer they are absent,
  // leaving 2 + 192 = 194 bytes.
  list.push_back({"scsprites", graphicsType::singleColorSprites, ss, 2 + 3 * 64, {{2, ss->Bitmap}}, {3, 1, 6, 7}});

  auto ms = std::make_shared<MultiColorSprites>();
  ms->Bitmap.resize(2 * 64);
  fillRandom(ms->Bitmap);
  ms->Columns = 1;
  ms->Rows = 2;
  ms->BackgroundColor = 0;
  ms->D025Color = 11;
  ms->SpriteColor = 12;
  ms->D026Color = 15;
  // Here $d025 comes before the sprite colour and $d026 after it.
  list.push_back({"mcsprites", graphicsType::multiColorSprites, ms, 2 + 2 * 64, {{2, ms->Bitmap}}, {1, 2, 0, 11, 12, 15}});

  // A colour per cell: characters, screen, colour RAM, then $d021, $d022,
  // $d023 and the border at $2fd0-$2fd3.
  auto cc = std::make_shared<CharsetWithColors>();
  cc->Mode = graphicsType::multiColorCharsetPerCell;
  fillRandom(cc->Bitmap);
  fillRandom(cc->Screen);
  fillRandom(cc->ColorRam);
  cc->BackgroundColor = 6;
  cc->D022Color = 9;
  cc->D023Color = 12;
  cc->BorderColor = 14;
  // Offset 4050 is $2fd0: 4050 - 2 = 4048 = $fd0 past the load address $2000.
  list.push_back({"charset, colour per cell", cc->Mode, cc, 4054,
                  {{2, bytesOf(cc->Bitmap)}, {2050, bytesOf(cc->Screen)}, {3050, bytesOf(cc->ColorRam)},
                   {4050, {6, 9, 12, 14}}},
                  {}});

  // A colour per sprite: the colours ride in each sprite's 64th byte, the
  // shared ones follow the last sprite; a displayer is followed by the size.
  auto cs = std::make_shared<SpritesWithColors>();
  cs->Mode = graphicsType::multiColorSpritesPerSprite;
  cs->Bitmap.resize(3 * 64);
  fillRandom(cs->Bitmap);
  cs->Columns = 3;
  cs->Rows = 1;
  cs->BackgroundColor = 0;
  cs->D025Color = 11;
  cs->D026Color = 1;
  list.push_back({"sprites, colour per sprite", cs->Mode, cs, 2 + 3 * 64 + 3, {{2, cs->Bitmap}, {2 + 3 * 64, {0, 11, 1}}},
                  {3, 1}});

  // The extended background mode: 64 characters, zeros up to the screen
  // at $2800, colour RAM, then $d021-$d024 and the border at $2fd0-$2fd4.
  auto ecm = std::make_shared<ExtendedColorCharset>();
  fillRandom(ecm->Bitmap);
  fillRandom(ecm->Screen);
  fillRandom(ecm->ColorRam);
  ecm->BackgroundColor = 6;
  ecm->D022Color = 9;
  ecm->D023Color = 12;
  ecm->D024Color = 3;
  ecm->BorderColor = 14;
  // 64 characters take 512 bytes, so they end at offset 514; 1536 zeros then reach 2050, which is
  // $2800. Listing the zeros as a piece gets the padding checked too.
  list.push_back({"ecm",
                  graphicsType::extendedColorCharset,
                  ecm,
                  4055,
                  {{2, bytesOf(ecm->Bitmap)},
                   {514, std::vector<uint8_t>(1536, 0)},
                   {2050, bytesOf(ecm->Screen)},
                   {3050, bytesOf(ecm->ColorRam)},
                   {4050, {6, 9, 12, 3, 14}}},
                  {}});

  return list;
}

// An empty displayer selects the bare form. EXPECT is used because ASSERT cannot return from a
// function with a result; after a failure the bytes so far still come back.
std::vector<uint8_t> written(const PrgWriter& record, int64_t* count, Displayer displayer = {}) {
  MemorySink sink;
  Status s = record.WriteTo(sink, displayer, count);
  EXPECT_TRUE(s.ok()) << s.message();
  return sink.bytes;
}

TEST_F(RecordsTest, FileLayoutWithoutDisplayer) {
  for (const Layout& layout : layouts()) {
    SCOPED_TRACE(layout.name);
    // Starts at -1 so that a count never set cannot pass.
    int64_t count = -1;
    std::vector<uint8_t> file = written(*layout.record, &count);
    // Fatal, since the code below indexes into the file.
    ASSERT_EQ(file.size(), layout.size);
    EXPECT_EQ(count, static_cast<int64_t>(file.size()));
    // 00 20 is $2000, low byte first.
    EXPECT_EQ(file[0], 0x00);
    EXPECT_EQ(file[1], 0x20);
    size_t end = 2;
    for (const auto& [offset, bytes] : layout.pieces) {
      EXPECT_EQ(offset, end) << "gap or overlap before offset " << offset;
      std::vector<uint8_t> actual(file.begin() + static_cast<long>(offset),
                                  file.begin() + static_cast<long>(offset + bytes.size()));
      EXPECT_EQ(actual, bytes) << "at offset " << offset;
      end = offset + bytes.size();
    }
    EXPECT_EQ(end, file.size());
  }
}

TEST_F(RecordsTest, DisplayerReplacesLoadAddress) {
  for (const Layout& layout : layouts()) {
    SCOPED_TRACE(layout.name);
    const std::vector<uint8_t> displayer = {0x01, 0x08, static_cast<uint8_t>(layout.mode), 0xEA, 0x60};
    int64_t count = -1;
    std::vector<uint8_t> file = written(*layout.record, &count, displayer);

    // The piece offsets don't apply here; only their order counts, and no 00 20 may appear between
    // displayer and data.
    std::vector<uint8_t> expected = displayer;
    expected.insert(expected.end(), layout.spriteParameters.begin(), layout.spriteParameters.end());
    for (const auto& piece : layout.pieces) expected.insert(expected.end(), piece.second.begin(), piece.second.end());
    EXPECT_EQ(file, expected);
    EXPECT_EQ(count, static_cast<int64_t>(file.size()));
  }
}

// Fails the n-th write after letting `partial` bytes through.
class FailingSink : public ByteSink {
 public:
  // failAt counts from 1, as calls is raised before the comparison; 0 would never fail.
  FailingSink(int failAt, int64_t partial) : failAt_(failAt), partial_(partial) {}
  Status write(const uint8_t*, size_t size, int64_t* written) override {
    calls++;
    if (calls == failAt_) {
      *written = partial_;
      return Status::Error("no space left on device");
    }
    *written = static_cast<int64_t>(size);
    return Status::OK();
  }
  int calls = 0;

 private:
  int failAt_;
  int64_t partial_;
};

TEST_F(RecordsTest, SinkFailingOnSecondBlockStopsTheWrite) {
  Koala k;
  FailingSink sink(2, 100);
  int64_t count = 0;
  Status s = k.WriteTo(sink, {}, &count);
  EXPECT_EQ(s.message(), "no space left on device");
  EXPECT_FALSE(s.ok());
  // The load address passes whole as the first block, then 100 bytes of the second are let
  // through: the count includes the partial write.
  EXPECT_EQ(count, 2 + 100);
  EXPECT_EQ(sink.calls, 2) << "blocks after the failing one must not be written";
}

TEST_F(RecordsTest, WriteDataOfNoBlocks) {
  // Set to fail on the first write, so even one stray call would be noticed.
  FailingSink sink(1, 0);
  int64_t count = -1;
  EXPECT_TRUE(writeData(sink, {}, &count).ok());
  EXPECT_EQ(count, 0);
  EXPECT_EQ(sink.calls, 0);
}

TEST_F(RecordsTest, SpriteRecordsPrintTheirFieldsInOrder) {
  SingleColorSprites single;
  single.SourceFilename = "ball.png";
  single.SpriteColor = 1;
  single.BackgroundColor = 0;
  single.Columns = 3;
  single.Rows = 2;
  // An untouched Bitmap prints as []. Sprite colour and background precede columns and rows,
  // unlike in the parameters behind a displayer.
  EXPECT_EQ(sformat("%v", single), "{ball.png [] 1 0 3 2}");

  MultiColorSprites multi;
  multi.SourceFilename = "ball.gif";
  multi.Bitmap = {7, 0};
  multi.SpriteColor = 12;
  multi.BackgroundColor = 0;
  multi.D025Color = 11;
  multi.D026Color = 15;
  multi.Columns = 1;
  multi.Rows = 1;
  EXPECT_EQ(sformat("%v", multi), "{ball.gif [7 0] 12 0 11 15 1 1}");
}

}  // namespace
