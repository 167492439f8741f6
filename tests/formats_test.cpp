/*
 * Checks the byte layout of the files that picture records turn into, and the names, extensions
 * and refusals that go with the formats. Records get pseudo-random bitmaps and hand-picked
 * colours, and the expected files are put together from those same members, so wrong order,
 * missing parts or wrong padding show without stored samples. The layout, size and refusal tests
 * call formatFiles directly; the last test goes through processFiles with a fake file system, to
 * see what a run leaves behind when creating or writing a file fails.
 */
#include "formats.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "console_capture.h"
#include "fake_file_system.h"
#include "fixtures.h"
#include "records.h"
#include "run.h"
#include "test_options.h"

namespace {

// The fixed seed gives the same bytes on each run. The generator is shared, so adding or moving a
// fill changes the bytes of those after it; no test depends on particular values.
std::mt19937 rng(6502);

// Overwrites the elements already there and adds none, so a vector must be resized before the
// call, as the sprite records below are.
template <typename Bytes>
void fillRandom(Bytes& bytes) {
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
}

std::vector<uint8_t> bytesOf(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The record is shared because the koala and the hires record each serve two cases. Expected files
// are compared by position, so their order matters too.
struct Case {
  std::string name;
  std::shared_ptr<PrgWriter> record;
  OutputFormat format;
  std::vector<FormatFile> expected;
};

// Every format each record can be written in, with the files it must give.
std::vector<Case> cases() {
  std::vector<Case> list;

  auto k = std::make_shared<Koala>();
  fillRandom(k->Bitmap);
  fillRandom(k->ScreenColor);
  // Keeps the values in 0 to 15, the four bits that a cell of colour RAM holds.
  for (auto& c : k->D800Color) c = static_cast<uint8_t>(rng() % 16);
  k->BackgroundColor = 6;
  k->BorderColor = 14;
  // The first two bytes are the load address, low byte first: 0x00, 0x60 is 0x6000. The border
  // colour 14 is not stored in this format; only the background 6 follows the colour RAM.
  list.push_back({"koala kla", k, OutputFormat::kla,
                  {{"", concat({{0x00, 0x60}, bytesOf(k->Bitmap), bytesOf(k->ScreenColor), bytesOf(k->D800Color), {6}})}}});
  // Raw does keep the border and puts it before the background, hence 14, 6.
  list.push_back({"koala raw", k, OutputFormat::raw,
                  {{".bitmap.bin", bytesOf(k->Bitmap)},
                   {".screen.bin", bytesOf(k->ScreenColor)},
                   {".colorram.bin", bytesOf(k->D800Color)},
                   {".colors.bin", {14, 6}}}});

  auto h = std::make_shared<Hires>();
  fillRandom(h->Bitmap);
  fillRandom(h->ScreenColor);
  h->BorderColor = 9;
  // Load address 0x2000, then bitmap and screen, then the border colour and six zero bytes.
  list.push_back({"hires art", h, OutputFormat::art,
                  {{"", concat({{0x00, 0x20}, bytesOf(h->Bitmap), bytesOf(h->ScreenColor), {9, 0, 0, 0, 0, 0, 0}})}}});
  list.push_back({"hires raw", h, OutputFormat::raw,
                  {{".bitmap.bin", bytesOf(h->Bitmap)}, {".screen.bin", bytesOf(h->ScreenColor)}, {".colors.bin", {9}}}});

  auto sc = std::make_shared<SingleColorCharset>();
  fillRandom(sc->Bitmap);
  fillRandom(sc->Screen);
  sc->BorderColor = 5;
  sc->BackgroundColor = 8;
  sc->ForegroundColor = 9;
  list.push_back({"sccharset raw", sc, OutputFormat::raw,
                  {{".charset.bin", bytesOf(sc->Bitmap)}, {".screen.bin", bytesOf(sc->Screen)}, {".colors.bin", {5, 8, 9}}}});

  auto cc = std::make_shared<CharsetWithColors>();
  cc->Mode = graphicsType::multiColorCharsetPerCell;
  fillRandom(cc->Bitmap);
  fillRandom(cc->Screen);
  fillRandom(cc->ColorRam);
  cc->BackgroundColor = 1;
  cc->D022Color = 2;
  cc->D023Color = 3;
  cc->BorderColor = 4;
  // The colours come as border, background, D022, D023, so 4 leads although it is set last above.
  list.push_back({"charset with a colour per cell raw", cc, OutputFormat::raw,
                  {{".charset.bin", bytesOf(cc->Bitmap)},
                   {".screen.bin", bytesOf(cc->Screen)},
                   {".colorram.bin", bytesOf(cc->ColorRam)},
                   {".colors.bin", {4, 1, 2, 3}}}});

  auto sw = std::make_shared<SpritesWithColors>();
  sw->Bitmap.resize(2 * 64);
  fillRandom(sw->Bitmap);
  sw->BackgroundColor = 6;
  sw->D025Color = 7;
  sw->D026Color = 8;
  list.push_back({"sprites with a colour per sprite raw", sw, OutputFormat::raw,
                  {{".sprites.bin", sw->Bitmap}, {".colors.bin", {6, 7, 8}}}});

  auto mc = std::make_shared<MultiColorCharset>();
  fillRandom(mc->Bitmap);
  fillRandom(mc->Screen);
  mc->CharColor = 13;
  mc->BackgroundColor = 1;
  mc->D022Color = 2;
  mc->D023Color = 3;
  mc->BorderColor = 4;
  // The same colour order as for the charset above, with the one character colour appended: 4, 1,
  // 2, 3, then 13.
  list.push_back({"mccharset raw", mc, OutputFormat::raw,
                  {{".charset.bin", bytesOf(mc->Bitmap)}, {".screen.bin", bytesOf(mc->Screen)}, {".colors.bin", {4, 1, 2, 3, 13}}}});

  auto ss = std::make_shared<SingleColorSprites>();
  ss->Bitmap.resize(3 * 64);
  fillRandom(ss->Bitmap);
  ss->BackgroundColor = 6;
  ss->SpriteColor = 7;
  list.push_back({"scsprites raw", ss, OutputFormat::raw, {{".sprites.bin", ss->Bitmap}, {".colors.bin", {6, 7}}}});

  auto ms = std::make_shared<MultiColorSprites>();
  ms->Bitmap.resize(2 * 64);
  fillRandom(ms->Bitmap);
  ms->BackgroundColor = 0;
  ms->D025Color = 11;
  ms->SpriteColor = 12;
  ms->D026Color = 15;
  // D026 precedes the sprite colour in the file: 0, 11, 15, 12, not the order of the assignments
  // above.
  list.push_back({"mcsprites raw", ms, OutputFormat::raw, {{".sprites.bin", ms->Bitmap}, {".colors.bin", {0, 11, 15, 12}}}});
  return list;
}

TEST(FormatsTest, FilesOfEveryRecordInEveryFormatItFits) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    std::vector<FormatFile> files;
    Status s = formatFiles(*c.record, c.format, &files);
    ASSERT_TRUE(s.ok()) << s.message();
    // A wrong count ends the test here, since the loop uses the positions in files to index the
    // expected ones.
    ASSERT_EQ(files.size(), c.expected.size());
    for (size_t i = 0; i < files.size(); i++) {
      EXPECT_EQ(files[i].suffix, c.expected[i].suffix);
      EXPECT_EQ(files[i].bytes, c.expected[i].bytes) << "file " << c.expected[i].suffix;
    }
  }
}

// 10003 is 2 address bytes, 8000 of bitmap, 1000 each of screen and colour RAM, and 1 background;
// 9009 is 2 + 8000 + 1000 + 7. Both calls use the same list, so the second must replace the first
// result for at(0) to be the art file.
TEST(FormatsTest, StandardFileSizes) {
  Koala k;
  Hires h;
  std::vector<FormatFile> files;
  ASSERT_TRUE(formatFiles(k, OutputFormat::kla, &files).ok());
  EXPECT_EQ(files.at(0).bytes.size(), 10003u);
  ASSERT_TRUE(formatFiles(h, OutputFormat::art, &files).ok());
  EXPECT_EQ(files.at(0).bytes.size(), 9009u);
}

// A refusal quotes the picture's mode, then lists the formats that would do, and leaves the output
// list empty.
TEST(FormatsTest, ModeTheFormatCannotHoldNamesTheFormatsItCan) {
  struct Refusal {
    std::shared_ptr<PrgWriter> record;
    OutputFormat format;
    std::string message;
  };
  const std::vector<Refusal> refusals = {
      {std::make_shared<Hires>(), OutputFormat::kla,
       R"(format kla cannot hold a "hires" picture; hires can be written as prg, art or raw)"},
      {std::make_shared<Koala>(), OutputFormat::art,
       R"(format art cannot hold a "koala" picture; koala can be written as prg, kla or raw)"},
      {std::make_shared<MultiColorCharset>(), OutputFormat::kla,
       R"(format kla cannot hold a "multicolor charset" picture; multicolor charset can be written as prg or raw)"},
      {std::make_shared<SingleColorSprites>(), OutputFormat::art,
       R"(format art cannot hold a "singlecolor sprites" picture; singlecolor sprites can be written as prg or raw)"},
  };
  for (const Refusal& r : refusals) {
    std::vector<FormatFile> files;
    Status s = formatFiles(*r.record, r.format, &files);
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.message(), r.message);
    EXPECT_TRUE(files.empty());
  }
}

// Names match exactly: another case, a longer word, a trailing space and the empty text are
// unknown. A known name must also come back unchanged from formatName. The extension of raw is
// empty because each of its files brings its own suffix.
TEST(FormatsTest, NamesAndExtensions) {
  struct Name {
    std::string text;
    bool known;
    OutputFormat format;
    std::string extension;
  };
  const std::vector<Name> names = {
      {"prg", true, OutputFormat::prg, ".prg"}, {"kla", true, OutputFormat::kla, ".kla"},
      {"art", true, OutputFormat::art, ".art"}, {"raw", true, OutputFormat::raw, ""},
      {"asm", true, OutputFormat::assembler, ".s"}, {"acme", true, OutputFormat::acme, ".a"},
      {"c", true, OutputFormat::c, ".h"},       {"C", false, {}, ""},
      {"KLA", false, {}, ""},                   {"koala", false, {}, ""},
      {"", false, {}, ""},                      {"kla ", false, {}, ""},
  };
  for (const Name& n : names) {
    SCOPED_TRACE(n.text);
    OutputFormat f = OutputFormat::art;
    ASSERT_EQ(parseOutputFormat(n.text, &f), n.known);
    if (!n.known) continue;
    EXPECT_EQ(f, n.format);
    EXPECT_EQ(formatName(f), n.text);
    EXPECT_EQ(formatExtension(f), n.extension);
  }
  EXPECT_EQ(formatNames(), "prg, kla, art, raw, asm, acme or c");
}

// The raw files of a run: each written whole or not at all, and the run
// stops at the first that fails.
TEST(FormatsTest, RawFilesOfARunAreWrittenWholeOrNotAtAll) {
  TempDir dir;
  Picture picture(320, 200, pepto(0));
  // Cell 41, for example, gets a 4 x 4 square at 8, 8 in colour 1 + 41 % 15 = 12. With colour 0
  // around the square, each 8 x 8 cell holds two colours, which hires can show.
  for (int cell = 0; cell < 1000; cell++) picture.fillRect(8 * (cell % 40), 8 * (cell / 40), 4, 4, pepto(1 + cell % 15));
  writePng(dir.file("pic.png"), picture);
  struct Fault {
    std::string name;
    std::string createError;
    // 0 means that no write fails, 1 that the first one does.
    int failingWrite;
    std::string error;
    size_t outputs;
  };
  const std::vector<Fault> cases = {
      {"success", "", 0, "", 3},
      {"create fails", "Permission denied", 0, "create \"pic.bitmap.bin\" failed: Permission denied", 0},
      {"write fails", "", 1, "WriteTo \"pic.bitmap.bin\" failed: No space left on device", 0},
  };
  for (const Fault& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    fs.files["pic.png"] = readFile(dir.file("pic.png"));
    fs.createError = c.createError;
    fs.failingWrite = c.failingWrite;
    ConsoleCapture capture;
    RunSettings settings = TestOptions{}.run(capture.console(/*quiet=*/true), fs);
    settings.format = OutputFormat::raw;
    // The suffix then follows the bare name, giving pic.bitmap.bin.
    settings.naming.extension = "";
    Status s = processFiles({"pic.png"}, settings);
    EXPECT_EQ(s.message(), c.error);
    EXPECT_EQ(fs.outputs.size(), c.outputs);
    // This holds after an error too: a failed create or write must not leave an output open.
    EXPECT_EQ(fs.openOutputs, 0);
    if (c.outputs) {
      EXPECT_EQ(fs.outputs["pic.bitmap.bin"].size(), 8000u);
      EXPECT_EQ(fs.outputs["pic.screen.bin"].size(), 1000u);
      // One byte, the border alone, as for the hires record in cases().
      EXPECT_EQ(fs.outputs["pic.colors.bin"].size(), 1u);
    }
  }
}

}  // namespace
