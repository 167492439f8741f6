#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "text_format.h"
#include "memory_sink.h"
#include "records.h"

namespace {

class RecordsTest : public ::testing::Test {};

std::mt19937 rng(64);

template <typename Bytes>
void fillRandom(Bytes& bytes) {
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
}

std::vector<uint8_t> bytesOf(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

// Where each piece of a record must land in a file without displayer.
struct Layout {
  std::string name;
  GraphicsType mode;
  std::shared_ptr<PrgWriter> record;
  size_t size;
  std::vector<std::pair<size_t, std::vector<uint8_t>>> pieces;  // offset, bytes
  std::vector<uint8_t> spriteParameters;                        // only behind a displayer
};

std::vector<Layout> layouts() {
  std::vector<Layout> list;

  auto k = std::make_shared<Koala>();
  fillRandom(k->bitmap);
  fillRandom(k->screenColor);
  fillRandom(k->d800Color);
  k->borderColor = 14;
  k->backgroundColor = 6;
  list.push_back({"koala", GraphicsType::koala, k, 10003,
                  {{2, bytesOf(k->bitmap)}, {8002, bytesOf(k->screenColor)}, {9002, bytesOf(k->d800Color)},
                   {10002, {0xE6}}},
                  {}});

  auto h = std::make_shared<Hires>();
  fillRandom(h->bitmap);
  fillRandom(h->screenColor);
  h->borderColor = 9;
  list.push_back({"hires", GraphicsType::hires, h, 9003,
                  {{2, bytesOf(h->bitmap)}, {8002, bytesOf(h->screenColor)}, {9002, {9}}},
                  {}});

  auto mc = std::make_shared<MultiColorCharset>();
  fillRandom(mc->bitmap);
  fillRandom(mc->screen);
  mc->charColor = 13;
  mc->backgroundColor = 1;
  mc->d022Color = 2;
  mc->d023Color = 3;
  mc->borderColor = 4;
  list.push_back({"mccharset", GraphicsType::multiColorCharset, mc, 3055,
                  {{2, bytesOf(mc->bitmap)}, {2050, bytesOf(mc->screen)}, {3050, {13, 1, 2, 3, 4}}},
                  {}});

  // The border colour is set but must not reach the file.
  auto sc = std::make_shared<SingleColorCharset>();
  fillRandom(sc->bitmap);
  fillRandom(sc->screen);
  sc->borderColor = 5;
  list.push_back({"sccharset", GraphicsType::singleColorCharset, sc, 3050,
                  {{2, bytesOf(sc->bitmap)}, {2050, bytesOf(sc->screen)}},
                  {}});

  auto ss = std::make_shared<SingleColorSprites>();
  ss->bitmap.resize(3 * 64);
  fillRandom(ss->bitmap);
  ss->columns = 3;
  ss->rows = 1;
  ss->backgroundColor = 6;
  ss->spriteColor = 7;
  list.push_back({"scsprites", GraphicsType::singleColorSprites, ss, 2 + 3 * 64, {{2, ss->bitmap}}, {3, 1, 6, 7}});

  auto ms = std::make_shared<MultiColorSprites>();
  ms->bitmap.resize(2 * 64);
  fillRandom(ms->bitmap);
  ms->columns = 1;
  ms->rows = 2;
  ms->backgroundColor = 0;
  ms->d025Color = 11;
  ms->spriteColor = 12;
  ms->d026Color = 15;
  list.push_back({"mcsprites", GraphicsType::multiColorSprites, ms, 2 + 2 * 64, {{2, ms->bitmap}}, {1, 2, 0, 11, 12, 15}});

  // A colour per cell: characters, screen, colour RAM, then $d021, $d022,
  // $d023 and the border at $2fd0-$2fd3.
  auto cc = std::make_shared<CharsetWithColors>();
  cc->form = GraphicsType::multiColorCharsetPerCell;
  fillRandom(cc->bitmap);
  fillRandom(cc->screen);
  fillRandom(cc->colorRam);
  cc->backgroundColor = 6;
  cc->d022Color = 9;
  cc->d023Color = 12;
  cc->borderColor = 14;
  list.push_back({"charset, colour per cell", cc->form, cc, 4054,
                  {{2, bytesOf(cc->bitmap)}, {2050, bytesOf(cc->screen)}, {3050, bytesOf(cc->colorRam)},
                   {4050, {6, 9, 12, 14}}},
                  {}});

  // A colour per sprite: the colours ride in each sprite's 64th byte, the
  // shared ones follow the last sprite; a displayer is followed by the size.
  auto cs = std::make_shared<SpritesWithColors>();
  cs->form = GraphicsType::multiColorSpritesPerSprite;
  cs->bitmap.resize(3 * 64);
  fillRandom(cs->bitmap);
  cs->columns = 3;
  cs->rows = 1;
  cs->backgroundColor = 0;
  cs->d025Color = 11;
  cs->d026Color = 1;
  list.push_back({"sprites, colour per sprite", cs->form, cs, 2 + 3 * 64 + 3, {{2, cs->bitmap}, {2 + 3 * 64, {0, 11, 1}}},
                  {3, 1}});

  return list;
}

std::vector<uint8_t> written(const PrgWriter& record, int64_t* count, Displayer displayer = {}) {
  MemorySink sink;
  Status s = record.WriteTo(sink, displayer, count);
  EXPECT_TRUE(s.ok()) << s.message();
  return sink.bytes;
}

TEST_F(RecordsTest, FileLayoutWithoutDisplayer) {
  for (const Layout& layout : layouts()) {
    SCOPED_TRACE(layout.name);
    int64_t count = -1;
    std::vector<uint8_t> file = written(*layout.record, &count);
    ASSERT_EQ(file.size(), layout.size);
    EXPECT_EQ(count, static_cast<int64_t>(file.size()));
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
  EXPECT_EQ(count, 2 + 100);
  EXPECT_EQ(sink.calls, 2) << "blocks after the failing one must not be written";
}

TEST_F(RecordsTest, WriteDataOfNoBlocks) {
  FailingSink sink(1, 0);
  int64_t count = -1;
  EXPECT_TRUE(writeData(sink, {}, &count).ok());
  EXPECT_EQ(count, 0);
  EXPECT_EQ(sink.calls, 0);
}

TEST_F(RecordsTest, SpriteRecordsPrintTheirFieldsInOrder) {
  SingleColorSprites single;
  single.sourceFilename = "ball.png";
  single.spriteColor = 1;
  single.backgroundColor = 0;
  single.columns = 3;
  single.rows = 2;
  EXPECT_EQ(sformat("%v", single), "{ball.png [] 1 0 3 2}");

  MultiColorSprites multi;
  multi.sourceFilename = "ball.gif";
  multi.bitmap = {7, 0};
  multi.spriteColor = 12;
  multi.backgroundColor = 0;
  multi.d025Color = 11;
  multi.d026Color = 15;
  multi.columns = 1;
  multi.rows = 1;
  EXPECT_EQ(sformat("%v", multi), "{ball.gif [7 0] 12 0 11 15 1 1}");
}

}  // namespace
