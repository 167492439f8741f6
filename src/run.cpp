#include "run.h"

#include <memory>

#include "animation.h"
#include "check.h"
#include "clash_lines.h"
#include "color_convert.h"
#include "displayers.h"
#include "frame_source.h"
#include "image.h"
#include "message_texts.h"
#include "mode_change.h"
#include "output_file.h"
#include "palettes.h"
#include "preview.h"
#include "source_image.h"
#include "sources.h"
#include "text_format.h"

namespace {

// The files of a kla, art, raw or source output and their names, in the
// order of formats.h.
Status formatNames(const std::string& source, const std::string& output, const PrgWriter& record,
                   const RunSettings& settings, std::vector<FormatFile>* files, std::vector<std::string>* names) {
  SourceDialect dialect{};
  Status s = sourceDialect(settings.format, &dialect) ? sourceFiles(record, dialect, output, source, files)
                                                      : formatFiles(record, settings.format, files);
  if (!s.ok()) return s;
  for (const FormatFile& file : *files) names->push_back(output + file.suffix);
  return Status::OK();
}

// A level's prg must fit the C64's memory from $2000 on; with the
// displayer, a tiled level's map expanded from the tiles too.
Status fitsLevelPrg(const PrgWriter& record, const RunSettings& settings) {
  if (settings.format != OutputFormat::prg) return Status::OK();
  const size_t bytes = record.memoryFrom2000(settings.display);
  if (bytes <= maxLevelPrgBytes) return Status::OK();
  const bool expanded = settings.display && record.mode() == graphicsType::tiledCharsetLevel;
  return errorf(
      "the level needs %d bytes from $2000%s, more than the %d up to $CEFF that a prg holds; -format raw "
      "writes levels of up to %d cells",
      bytes, expanded ? " with its map expanded from the tiles" : "", maxLevelPrgBytes, maxLevelCells);
}

// With -preview, a picture refused for its cells gets its clash map; the
// run fails with the refusal all the same.
Status refused(const sourceImage& img, graphicsType mode, const RunSettings& settings, const Status& failure) {
  if (!settings.preview) return failure;
  return refusedWithClashMap(settings.files, img, mode, destinationFilename(img.sourceFilename, settings.naming),
                             {img.sourceFilename}, settings.console, failure, settings.conversion.level,
                             settings.batchClaim);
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
                     const std::vector<std::string>& names, OutputSet& set) {
  if (names.empty()) return Status::OK();
  std::vector<uint8_t> file;
  Status s = bareFile(record, &file, displayer);
  Rendering shown;
  if (s.ok()) s = renderFile(record.mode(), file, record.hints(), &shown);
  if (!s.ok()) return errorf("reading back %q failed: %v", names.front(), s);
  const Palette& palette = img.chosenPalette ? *img.chosenPalette : c64Palettes.front().colors;
  if (s = writePreview(names.front(), shown, palette, set); !s.ok()) return s;
  if (names.size() > 1) return writeLostMap(names[1], img, check.loss, set);
  return Status::OK();
}

void reportPreviews(const std::vector<std::string>& names, const Console& console) {
  if (names.size() > 0) console.progress("preview %q\n", names[0]);
  if (names.size() > 1) console.progress("lost pixels %q\n", names[1]);
}

}  // namespace

Status processFiles(const std::vector<std::string>& filenames, const RunSettings& settings) {
  const Console& console = settings.console;
  // Records come one at a time; a second one makes the run an animation,
  // which reads them all again from the start.
  const LevelSettings& level = settings.conversion.level;
  if (level.enabled && filenames.size() != 1) return Status::Error("-map converts one picture at a time");
  FrameSource source(filenames, LoadSettings{.files = settings.files,
                                             .bitpairColors = settings.bitpairColors,
                                             .console = console,
                                             .levels = level.enabled});
  sourceImage img, second;
  int delay = -1;
  bool done = false;
  Status s = source.next(&img, &delay, &done);
  if (!s.ok()) return errorf(text::newSourceImagesFailed, s);
  if (done) return Status::Error("no images found");
  s = source.next(&second, &delay, &done);
  if (!s.ok()) return errorf(text::newSourceImagesFailed, s);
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
                        AnimationSettings{.files = settings.files,
                                          .analysis = settings.analysis,
                                          .naming = settings.naming,
                                          .display = settings.display,
                                          .strict = settings.strict,
                                          .preview = settings.preview,
                                          .console = console,
                                          .play = settings.play,
                                          .bitpairColors = settings.bitpairColors,
                                          .format = settings.format,
                                          .batchClaim = settings.batchClaim},
                        &loadFailed);
    if (!s.ok()) return errorf(loadFailed ? text::newSourceImagesFailed : text::handleAnimationFailed, s);
    return Status::OK();
  }
  if (settings.play && !settings.playAnimationsOnly) {
    return Status::Error("-play needs an animation: several pictures or a GIF of several frames");
  }
  console.verbosef("processing file %q", img.sourceFilename);
  if (level.enabled) {
    // A level has no mode to detect: its palette, then its form.
    img.analyzePalette();
    img.graphicsType =
        level.tileWidth * level.tileHeight > 1 ? graphicsType::tiledCharsetLevel : graphicsType::charsetLevel;
  } else {
    s = img.analyze(settings.analysis);
  }
  if (!s.ok()) {
    const graphicsType tried = settings.analysis.forced ? settings.analysis.forcedMode : img.graphicsType;
    return refused(img, tried == graphicsType::unknown ? graphicsType::multiColorCharset : tried, settings,
                   errorf("analyze %q failed: %v", img.sourceFilename, s));
  }

  std::unique_ptr<PrgWriter> record;
  ModeChange change;
  s = convertWithFallback(img, settings.conversion, settings.analysis.forced, &record, &change);
  if (!s.ok()) return refused(img, img.graphicsType, settings, s);
  if (s = fitsLevelPrg(*record, settings); !s.ok()) return s;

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
  if (!previews.empty()) {
    if (s = checkDerivable(settings.files, output, "preview"); !s.ok()) return s;
  }
  if (settings.strict && check.any()) {
    logBorder(console, output, check.border);
    // The lost map tells why; the file itself is not written. The preview
    // names are claimed all the same, as the run would write them.
    OutputClaim claim(settings.files);
    if (s = claim.claim({img.sourceFilename}, previews, settings.batchClaim); !s.ok()) return s;
    if (previews.size() > 1) {
      OutputSet set(settings.files);
      if (s = writeLostMap(previews[1], img, check.loss, set); !s.ok()) return s;
      set.keep();
      console.progress("lost pixels %q\n", previews[1]);
    }
    return errorf("-strict: %q will not show as drawn, nothing written", output);
  }
  if (settings.strict && change.happened()) return strictRefusal(output, change);

  // Every file of the run is claimed at once and goes in place as one set:
  // a preview that fails takes back the file before it.
  std::vector<FormatFile> files;
  std::vector<std::string> outputs;
  if (settings.format != OutputFormat::prg) {
    if (s = formatNames(img.sourceFilename, output, *record, settings, &files, &outputs); !s.ok()) return s;
  } else {
    outputs.push_back(output);
  }
  outputs.insert(outputs.end(), previews.begin(), previews.end());
  OutputClaim claim(settings.files);
  if (s = claim.claim({img.sourceFilename}, outputs, settings.batchClaim); !s.ok()) return s;
  OutputSet set(settings.files);
  if (settings.format != OutputFormat::prg) {
    std::string names;
    for (size_t i = 0; i < files.size(); i++) {
      s = set.write(outputs[i], text::writeToFailed, [&](ByteSink& sink) {
        int64_t written = 0;
        return writeData(sink, {Block(files[i].bytes)}, &written);
      });
      if (!s.ok()) return s;
      if (!names.empty()) names += ", ";
      names += quote(outputs[i]);
    }
    if (s = writePreviews(img, *record, Displayer{}, check, previews, set); !s.ok()) return s;
    set.keep();
    console.progress("converted %q to %s in %q format\n", img.sourceFilename, names, record->mode());
    reportPreviews(previews, console);
    return Status::OK();
  }
  s = set.write(output, text::writeToFailed, [&](ByteSink& sink) {
    int64_t written = 0;
    return record->WriteTo(sink, displayer, &written);
  });
  if (!s.ok()) return s;
  if (s = writePreviews(img, *record, displayer, check, previews, set); !s.ok()) return s;
  set.keep();
  console.progress("converted %q to %q in %q format\n", img.sourceFilename, output, record->mode());
  reportPreviews(previews, console);
  return Status::OK();
}
