// The mode table walked row by row: every mode converts a legal picture,
// reads it back as drawn, checks clean, previews, is written in every
// format its row holds and refused in the others, and has its displayer
// (and player) assembled. A new mode with a column left out fails here
// under its own name.

#include "modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "check.h"
#include "console_capture.h"
#include "convert.h"
#include "displayers.h"
#include "entry.h"
#include "formats.h"
#include "images.h"
#include "legal_pictures.h"
#include "mode_change.h"
#include "palettes.h"
#include "preview.h"
#include "run.h"
#include "sources.h"

namespace {

// Every program the build assembles.
#define PIXFOLD_PROGRAM(name) #name,
constexpr std::string_view assembledPrograms[] = {
#include "programs.inc"
};
#undef PIXFOLD_PROGRAM

constexpr OutputFormat everyFormat[] = {OutputFormat::prg, OutputFormat::kla, OutputFormat::art, OutputFormat::raw};

// A picture that keeps the rules of the mode's reading.
Grid legalGrid(const ModeInfo& row) {
  const std::vector<uint8_t> two = {0, 1}, four = {0, 2, 5, 6};
  switch (row.shownAs) {
    case ShownAs::multicolorBitmap: return bitmapGrid(11, true, 0);
    case ShownAs::hiresBitmap: return bitmapGrid(12, false);
    case ShownAs::singleColorCharset: return charsetGrid(13, two, 40);
    case ShownAs::multiColorCharset: return charsetGrid(14, four, 40);
    case ShownAs::charsetWithColors: return charsetGrid(15, row.multicolor ? four : two, 40);
    case ShownAs::sprites:
    case ShownAs::spritesWithColors: return spriteGrid(16, 3, 2, row.multicolor ? four : two);
    case ShownAs::extendedColorText: return ecmGrid(17, {0, 2, 5, 6}, 64);
    case ShownAs::level: return tiledGrid(18, four, 40, 30, 2, 2, 640, 400);
    case ShownAs::nothing: break;
  }
  return Grid(0, 0);
}

// The -mode word (and -char-colors) that selects the mode.
AnalysisSettings selecting(const ModeInfo& row) {
  AnalysisSettings settings;
  settings.forced = true;
  settings.forcedMode = row.mode;
  if (row.colorPerBlock && row.word.empty()) {
    settings.charColors = true;
    for (graphicsType shared : allModes())
      if (shared != row.mode && modeInfo(shared).perBlockForm == row.mode) settings.forcedMode = shared;
  }
  return settings;
}

}  // namespace

// Each column a row leaves empty is named, all of them at once.
TEST(ModeTable, EveryRowFillsEveryColumn) {
  ASSERT_FALSE(allModes().empty());
  const std::vector<std::string_view> suffixes = formatSuffixes(OutputFormat::raw);
  for (graphicsType mode : allModes()) {
    const ModeInfo& row = modeInfo(mode);
    SCOPED_TRACE(String(mode));
    EXPECT_FALSE(row.name.empty() || row.name == "unknown") << "name";
    EXPECT_TRUE(row.word.empty() || stringToGraphicsType(row.word) == mode) << "word";
    EXPECT_NE(row.perBlockForm, graphicsType::unknown) << "perBlockForm";
    EXPECT_FALSE(displayerProgram(mode).empty()) << "displayer: no program " << row.displayer;
    EXPECT_TRUE(row.player.empty() || !programNamed(row.player).empty()) << "player: no program " << row.player;
    EXPECT_EQ(row.dataBytes == 0, row.sprites || row.level) << "dataBytes";
    EXPECT_FALSE(row.rawFiles.empty()) << "rawFiles";
    for (std::string_view suffix : row.rawFiles)
      EXPECT_NE(std::find(suffixes.begin(), suffixes.end(), suffix), suffixes.end())
          << "rawFiles: " << suffix << " missing from formatSuffixes";
    EXPECT_NE(row.shownAs, ShownAs::nothing) << "shownAs";
    EXPECT_GT(legalGrid(row).width, 0) << "no legal picture for the mode's reading";
    EXPECT_TRUE(!row.colorPerBlock || !row.word.empty() || selecting(row).forcedMode != mode)
        << "no shared-colour mode leads to this form";
  }
}

TEST(ModeTable, EveryModeConvertsReadsBackChecksPreviewsAndWrites) {
  ASSERT_FALSE(allModes().empty());
  const Palette& pepto = paletteNamed("pepto");
  TempDir dir;
  const std::unique_ptr<FileSystem> fs = newRealFileSystem();
  for (graphicsType mode : allModes()) {
    const ModeInfo& row = modeInfo(mode);
    SCOPED_TRACE(String(mode));
    const Grid grid = legalGrid(row);
    if (grid.width == 0) continue;  // named by the column test
    sourceImage img = imageOf(draw(grid, pepto));
    const AnalysisSettings analysis = selecting(row);
    if (row.level) {
      // A level is not analysed: its palette, and the mode -map gives it.
      img.analyzePalette();
      img.graphicsType = mode;
    } else {
      ASSERT_TRUE(img.analyze(analysis).ok());
    }
    ASSERT_EQ(img.graphicsType, mode);

    std::unique_ptr<PrgWriter> record;
    ModeChange change;
    const Status converted = convertWithFallback(img, {}, /*forced=*/true, &record, &change);
    ASSERT_TRUE(converted.ok()) << converted.message();
    ASSERT_EQ(record->mode(), mode);

    PictureCheck check;
    ASSERT_TRUE(checkConversion(img, *record, &check).ok());
    EXPECT_FALSE(check.any()) << check.loss.pixels << " pixels lost";

    std::vector<uint8_t> bare;
    ASSERT_TRUE(bareFile(*record, &bare).ok());
    if (row.dataBytes > 0) {
      EXPECT_EQ(bare.size(), 2 + row.dataBytes);
    }

    // Behind its displayer the file shows what it shows without one.
    const Displayer displayer = displayerProgram(mode);
    ASSERT_GE(displayer.size(), 2u) << "no displayer " << row.displayer;
    EXPECT_EQ(displayer[0], 0x01);
    EXPECT_EQ(displayer[1], 0x08);
    std::vector<uint8_t> withDisplayer;
    ASSERT_TRUE(bareFile(*record, &withDisplayer, displayer).ok());
    Rendering plain, displayed;
    ASSERT_TRUE(renderRecord(*record, &plain).ok());
    const Status read = renderFile(mode, withDisplayer, record->hints(), &displayed);
    ASSERT_TRUE(read.ok()) << read.message();
    EXPECT_TRUE(displayed.withDisplayer);
    // (the singlecolor charset displayer shows its own white on black)
    if (row.shownAs != ShownAs::singleColorCharset) {
      EXPECT_EQ(displayed.picture, plain.picture);
    }

    const std::string preview = dir.file(std::string(row.displayer) + std::to_string(int(mode)) + ".png");
    EXPECT_TRUE(writePreview(*fs, preview, displayed, pepto).ok());
    EXPECT_FALSE(readFile(preview).empty());

    // The source formats hold every mode, with the values of its row in sources.cpp.
    SourceUnit unit;
    const Status source = sourceUnit(*record, &unit);
    EXPECT_TRUE(source.ok()) << "sources: " << source.message();

    for (OutputFormat format : everyFormat) {
      SCOPED_TRACE(formatName(format));
      if (format == OutputFormat::prg) {
        EXPECT_TRUE(formatHolds(format, mode));
        continue;
      }
      std::vector<FormatFile> files;
      const Status written = formatFiles(*record, format, &files);
      ASSERT_EQ(written.ok(), formatHolds(format, mode)) << written.message();
      if (!written.ok()) continue;
      if (format == OutputFormat::raw) {
        ASSERT_EQ(files.size(), row.rawFiles.size());
        size_t total = 0;
        for (size_t i = 0; i < files.size(); i++) {
          EXPECT_EQ(files[i].suffix, row.rawFiles[i]);
          EXPECT_FALSE(files[i].bytes.empty());
          total += files[i].bytes.size();
        }
        // Every byte of the picture's blocks, whatever the colours add.
        EXPECT_GE(total + 8, bare.size() - 2);
      } else {
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].bytes.size(), format == OutputFormat::kla ? 10003u : 9009u);
      }
    }
  }
}

// The lists the build and the help keep by hand, against the table.
TEST(ModeTable, BuildAndHelpListsAgreeWithTheTable) {
  std::set<std::string_view> named;
  for (graphicsType mode : allModes()) {
    named.insert(modeInfo(mode).displayer);
    if (!modeInfo(mode).player.empty()) named.insert(modeInfo(mode).player);
  }
  for (std::string_view program : assembledPrograms)
    EXPECT_TRUE(named.count(program)) << program << " is assembled but no mode names it";

  auto run = [](std::vector<std::string> args) {
    args.insert(args.begin(), "pixfold");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    ConsoleCapture capture;
    pixfoldMain(static_cast<int>(argv.size()), argv.data(), capture);
    return capture.out() + capture.err();
  };
  const std::string help = run({"-help"});
  // An unknown -mode is told the modes there are once a picture is read.
  TempDir dir;
  writePng(dir.file("a.png"), draw(bitmapGrid(21, false), paletteNamed("pepto")));
  const std::string refusal = run({"-q", "-mode", "nomode", "-td", dir.path(), dir.file("a.png")});
  const std::string::size_type want = refusal.find("for flag -mode: want ");
  ASSERT_NE(want, std::string::npos) << refusal;
  const std::string offered = refusal.substr(want, refusal.find('\n', want) - want);
  for (graphicsType mode : allModes()) {
    const std::string word(modeInfo(mode).word);
    if (word.empty()) continue;
    EXPECT_NE(help.find("    " + word + ":"), std::string::npos) << word << " missing from the help";
    EXPECT_NE(modeWords().find(word), std::string::npos);
    EXPECT_NE(offered.find(word), std::string::npos) << word << " missing from: " << offered;
  }
}
