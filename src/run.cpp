#include "run.h"

#include <memory>

#include "animation.h"
#include "check.h"
#include "clash_lines.h"
#include "color_convert.h"
#include "frame_source.h"
#include "displayers.h"
#include "text_format.h"
#include "image.h"
#include "mode_change.h"
#include "output_file.h"
#include "palettes.h"
#include "preview.h"
#include "source_image.h"
#include "sources.h"

namespace {

// Runs one converter into a freshly made record of its mode.
template <typename Record, typename... Settings>
Status convertWith(sourceImage& img, Status (sourceImage::*converter)(Record*, Settings...),
                   std::unique_ptr<PrgWriter>* out, Settings... settings) {
  auto record = std::make_unique<Record>();
  Status s = (img.*converter)(record.get(), settings...);
  if (s.ok()) *out = std::move(record);
  return s;
}

// A detected singlecolor charset that does not fit becomes hires.
Status fallBackToHires(sourceImage& img, const Status& failure, std::unique_ptr<PrgWriter>* out, ModeChange* change) {
  *change = ModeChange{img.graphicsType, graphicsType::hires, failure.message()};
  img.console.progress("falling back to %s because convertToSingleColorCharset %q failed: %v\n", "hires", img.sourceFilename,
           failure);
  img.graphicsType = graphicsType::hires;
  Status s = convertWith(img, &sourceImage::convertToHires, out);
  if (!s.ok()) return errorf("convertToHires %q failed: %v", img.sourceFilename, s);
  return Status::OK();
}

// A detected multicolor charset that does not fit becomes koala. The
// analysis seeks no background colour for charsets, so it is found here.
Status fallBackToKoala(sourceImage& img, const Status& failure, std::unique_ptr<PrgWriter>* out, ModeChange* change) {
  *change = ModeChange{img.graphicsType, graphicsType::koala, failure.message()};
  img.console.progress("falling back to %s because convertToMultiColorCharset %q failed: %v\n", "koala", img.sourceFilename,
           failure);
  img.graphicsType = graphicsType::koala;
  Status s = img.findBackgroundColor();
  if (!s.ok()) return errorf("findBackgroundColor %q failed: %v", img.sourceFilename, s);
  s = convertWith(img, &sourceImage::convertToKoala, out);
  if (!s.ok()) return errorf("convertToKoala %q failed: %v", img.sourceFilename, s);
  return Status::OK();
}

// A charset with a colour per cell that fits no form, or needs more than 256
// characters: with a forced mode the run fails and names the cells; a
// detected one becomes a bitmap, hires where no cell holds more than two
// colours (it keeps every pixel), else koala.
Status convertCharsetWithColors(sourceImage& img, bool multicolor, const RunSettings& settings,
                                std::unique_ptr<PrgWriter>* out, ModeChange* change) {
  auto record = std::make_unique<CharsetWithColors>();
  std::vector<std::string> lines;
  Status s = convertToCharsetWithColors(img, multicolor, settings.conversion, record.get(), &lines);
  if (s.ok()) {
    *out = std::move(record);
    return s;
  }
  if (settings.analysis.forced) {
    for (const std::string& line : lines) img.console.logf("%s", line);
    return errorf("convertToCharsetWithColors %q failed: %v", img.sourceFilename, s);
  }
  const bool hiresFits = img.maxColorsPerChar().first <= 2;
  *change = ModeChange{img.graphicsType, hiresFits ? graphicsType::hires : graphicsType::koala, s.message()};
  img.console.progress("falling back to %s because convertToCharsetWithColors %q failed: %v\n",
                       hiresFits ? "hires" : "koala", img.sourceFilename, s);
  if (hiresFits) {
    img.graphicsType = graphicsType::hires;
    s = convertWith(img, &sourceImage::convertToHires, out);
    if (!s.ok()) return errorf("convertToHires %q failed: %v", img.sourceFilename, s);
    return Status::OK();
  }
  img.graphicsType = graphicsType::koala;
  s = img.findBackgroundColor();
  if (!s.ok()) return errorf("findBackgroundColor %q failed: %v", img.sourceFilename, s);
  s = convertWith(img, &sourceImage::convertToKoala, out);
  if (!s.ok()) return errorf("convertToKoala %q failed: %v", img.sourceFilename, s);
  return Status::OK();
}

// Sprites with a colour per sprite; the sprites that fit no form are named.
Status convertSpritesWithColors(sourceImage& img, bool multicolor, std::unique_ptr<PrgWriter>* out) {
  auto record = std::make_unique<SpritesWithColors>();
  std::vector<std::string> lines;
  Status s = convertToSpritesWithColors(img, multicolor, record.get(), &lines);
  if (s.ok()) {
    *out = std::move(record);
    return s;
  }
  for (const std::string& line : lines) img.console.logf("%s", line);
  return errorf("convertToSpritesWithColors %q failed: %v", img.sourceFilename, s);
}

// Converts by the analysed mode. Only a detected charset mode may fall back
// (*change says to what); one forced with -mode fails as it is.
Status convert(sourceImage& img, const RunSettings& settings, std::unique_ptr<PrgWriter>* out, ModeChange* change) {
  const std::string& name = img.sourceFilename;
  const bool forced = settings.analysis.forced;
  const ConversionSettings& conversion = settings.conversion;
  Status s;
  switch (img.graphicsType) {
    case graphicsType::hires:
      s = convertWith(img, &sourceImage::convertToHires, out);
      if (s.ok()) return s;
      // The converter names the first cell; these lines give every one with its colours.
      for (const CellColors& cell : cellsOver(img, 2)) img.console.logf("%s", cellClashLine(cell, 2));
      return errorf("convertToHires %q failed: %v", name, s);
    case graphicsType::koala:
      s = convertWith(img, &sourceImage::convertToKoala, out);
      return s.ok() ? s : errorf("convertToKoala %q failed: %v", name, s);
    case graphicsType::singleColorCharset:
      s = convertWith<SingleColorCharset, const ConversionSettings&>(img, &sourceImage::convertToSingleColorCharset,
                                                                   out, conversion);
      if (s.ok()) return s;
      if (forced) return errorf("convertToSingleColorCharset %q failed: %v", name, s);
      return fallBackToHires(img, s, out, change);
    case graphicsType::multiColorCharset:
      s = convertWith<MultiColorCharset, const ConversionSettings&>(img, &sourceImage::convertToMultiColorCharset,
                                                                  out, conversion);
      if (s.ok()) return s;
      if (forced) return errorf("convertToMultiColorCharset %q failed: %v", name, s);
      return fallBackToKoala(img, s, out, change);
    case graphicsType::singleColorSprites:
      s = convertWith(img, &sourceImage::convertToSingleColorSprites, out);
      return s.ok() ? s : errorf("convertToSingleColorSprites %q failed: %v", name, s);
    case graphicsType::multiColorSprites:
      s = convertWith(img, &sourceImage::convertToMultiColorSprites, out);
      return s.ok() ? s : errorf("convertToMultiColorSprites %q failed: %v", name, s);
    case graphicsType::singleColorCharsetPerCell:
      return convertCharsetWithColors(img, false, settings, out, change);
    case graphicsType::multiColorCharsetPerCell:
      return convertCharsetWithColors(img, true, settings, out, change);
    case graphicsType::singleColorSpritesPerSprite:
      return convertSpritesWithColors(img, false, out);
    case graphicsType::multiColorSpritesPerSprite:
      return convertSpritesWithColors(img, true, out);
    default:
      return errorf("unsupported graphicsType for %q", name);
  }
}

// Writes the files of a kla, art, raw or source output, each complete or not at
// all, in the order of formats.h.
Status writeInFormat(const std::string& source, const PrgWriter& record, const RunSettings& settings) {
  std::vector<FormatFile> files;
  const std::string output = destinationFilename(source, settings.naming);
  SourceDialect dialect{};
  Status s = sourceDialect(settings.format, &dialect) ? sourceFiles(record, dialect, output, source, &files)
                                                      : formatFiles(record, settings.format, &files);
  if (!s.ok()) return s;
  std::vector<std::string> outputs;
  for (const FormatFile& file : files) outputs.push_back(output + file.suffix);
  OutputClaim claim;
  if (s = claim.claim({source}, outputs); !s.ok()) return s;
  std::string names;
  for (size_t i = 0; i < files.size(); i++) {
    const FormatFile& file = files[i];
    const std::string& name = outputs[i];
    s = writeOutputFile(name, "WriteTo %q failed: %v", [&](ByteSink& sink) {
      int64_t written = 0;
      return writeData(sink, {Block(file.bytes)}, &written);
    });
    if (!s.ok()) return s;
    if (!names.empty()) names += ", ";
    names += quote(name);
  }
  settings.console.progress("converted %q to %s in %q format\n", source, names, record.mode());
  return Status::OK();
}

// With -preview, a picture refused for its cells gets its clash map; the
// run fails with the refusal all the same.
Status refused(const sourceImage& img, graphicsType mode, const RunSettings& settings, const Status& failure) {
  if (!settings.preview) return failure;
  return refusedWithClashMap(img, mode, destinationFilename(img.sourceFilename, settings.naming), {img.sourceFilename},
                             settings.console, failure);
}

// The previews of a checked conversion, named before anything is written
// so that a name that is an input fails the run first.
std::vector<std::string> previewNames(const std::string& output, const PictureCheck& check, bool preview) {
  if (!preview) return {};
  std::vector<std::string> names = {previewName(output, "preview")};
  if (check.loss.pixels > 0) names.push_back(previewName(output, "lost"));
  return names;
}

// The preview of the file as written, then the lost map when there is one.
Status writePreviews(const sourceImage& img, const PrgWriter& record, Displayer displayer, const PictureCheck& check,
                     const std::vector<std::string>& names, const Console& console) {
  if (names.empty()) return Status::OK();
  std::vector<uint8_t> file;
  Status s = bareFile(record, &file, displayer);
  Rendering shown;
  if (s.ok()) s = renderFile(record.mode(), file, hintsOf(record), &shown);
  if (!s.ok()) return errorf("reading back %q failed: %v", names.front(), s);
  const Palette& palette = img.chosenPalette ? *img.chosenPalette : c64Palettes.front().colors;
  if (s = writePreview(names.front(), shown, palette); !s.ok()) return s;
  console.progress("preview %q\n", names.front());
  if (names.size() > 1) {
    if (s = writeLostMap(names[1], img, check.loss); !s.ok()) return s;
    console.progress("lost pixels %q\n", names[1]);
  }
  return Status::OK();
}

}  // namespace

Status processFiles(const std::vector<std::string>& filenames, const RunSettings& settings) {
  const Console& console = settings.console;
  // Records come one at a time; a second one makes the run an animation,
  // which reads them all again from the start.
  FrameSource source(filenames, LoadSettings{settings.bitpairColors, console});
  sourceImage img, second;
  int delay = -1;
  bool done = false;
  Status s = source.next(&img, &delay, &done);
  if (!s.ok()) return errorf("newSourceImages failed: %v", s);
  if (done) return Status::Error("no images found");
  s = source.next(&second, &delay, &done);
  if (!s.ok()) return errorf("newSourceImages failed: %v", s);
  if (!done) {
    SourceDialect dialect{};
    // An animation as source code is one file; as prg files, several.
    if (settings.naming.out == standardStream && !sourceDialect(settings.format, &dialect)) {
      return Status::Error("-o - writes one picture's file to standard output; an animation is written as files");
    }
    if (settings.format != OutputFormat::prg && !sourceDialect(settings.format, &dialect)) {
      return errorf("format %s holds one picture; an animation is written as prg", formatName(settings.format));
    }
    img = sourceImage{};
    second = sourceImage{};
    source.rewind();
    bool loadFailed = false;
    s = handleAnimation(source,
                        AnimationSettings{settings.analysis, settings.naming, settings.display, settings.strict,
                                          settings.preview, console,
                                          settings.play,
                                          settings.bitpairColors,
                                          settings.format},
                        &loadFailed);
    if (!s.ok()) return errorf(loadFailed ? "newSourceImages failed: %v" : "handleAnimation failed: %v", s);
    return Status::OK();
  }
  if (settings.play) return Status::Error("-play needs an animation: several pictures or a GIF of several frames");
  console.verbosef("processing file %q", img.sourceFilename);
  s = img.analyze(settings.analysis);
  if (!s.ok()) {
    const graphicsType tried = settings.analysis.forced ? settings.analysis.forcedMode : img.graphicsType;
    return refused(img, tried == graphicsType::unknown ? graphicsType::multiColorCharset : tried, settings,
                   errorf("analyze %q failed: %v", img.sourceFilename, s));
  }

  std::unique_ptr<PrgWriter> record;
  ModeChange change;
  s = convert(img, settings, &record, &change);
  if (!s.ok()) return refused(img, img.graphicsType, settings, s);

  // Every format holds the blocks of the prg file, so its check serves all.
  const std::string output = destinationFilename(img.sourceFilename, settings.naming);
  PictureCheck check;
  s = checkConversion(img, *record, &check);
  if (!s.ok()) return errorf("checking %q failed: %v", output, s);
  logLosses(console, output, check);
  if (!change.happened() && !settings.analysis.forced && img.graphicsType == graphicsType::koala &&
      check.loss.pixels > 0) {
    change = koalaForHires(img);
  }
  if (change.happened()) console.logf("%s", modeChangeWarning(img.sourceFilename, change));
  const Displayer displayer = settings.display ? displayerProgram(record->mode()) : Displayer{};
  const std::vector<std::string> previews = previewNames(output, check, settings.preview);
  OutputClaim previewClaim;
  if (s = previewClaim.claim({img.sourceFilename}, previews); !s.ok()) return s;
  if (settings.strict && check.any()) {
    // The lost map tells why; the file itself is not written.
    if (previews.size() > 1) {
      if (s = writeLostMap(previews[1], img, check.loss); !s.ok()) return s;
      console.progress("lost pixels %q\n", previews[1]);
    }
    return errorf("-strict: %q will not show as drawn, nothing written", output);
  }
  if (settings.strict && change.happened()) return strictRefusal(output, change);
  if (settings.format != OutputFormat::prg) {
    if (s = writeInFormat(img.sourceFilename, *record, settings); !s.ok()) return s;
    return writePreviews(img, *record, Displayer{}, check, previews, console);
  }

  OutputClaim claim;
  if (s = claim.claim({img.sourceFilename}, {output}); !s.ok()) return s;
  s = writeOutputFile(output, "WriteTo %q failed: %v", [&](ByteSink& sink) {
    int64_t written = 0;
    return record->WriteTo(sink, displayer, &written);
  });
  if (!s.ok()) return s;
  console.progress("converted %q to %q in %q format\n", img.sourceFilename, output, record->mode());
  return writePreviews(img, *record, displayer, check, previews, console);
}
