/*
 * Reads records from the input files and either converts a single picture or hands the whole
 * source to the animation run. The single picture is analysed, converted to a PrgWriter record,
 * measured against the prg limit for levels and checked against its source, in that order. The
 * writers and the previews then work from that same record, so they describe the same conversion.
 * Strict refusals and name claims come before the converted file is written, and its preview comes
 * last, once that write has succeeded.
 */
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

// Writes the files of a kla, art, raw or source output, each complete or not at
// all, in the order of formats.h.
Status writeInFormat(const std::string& source, const PrgWriter& record, const RunSettings& settings) {
  std::vector<FormatFile> files;
  const std::string output = destinationFilename(source, settings.naming);
  SourceDialect dialect{};
  // A format that sourceDialect recognises gives source text, which needs the output and source
  // names too; any other format gives data files made from the record alone. Both ways fill the
  // same list, so the rest of the function treats them alike.
  Status s = sourceDialect(settings.format, &dialect) ? sourceFiles(record, dialect, output, source, &files)
                                                      : formatFiles(record, settings.format, &files);
  if (!s.ok()) return s;
  std::vector<std::string> outputs;
  for (const FormatFile& file : files) outputs.push_back(output + file.suffix);
  // All the names are claimed together before the first write, so a refused name ends the run with
  // none of these files written.
  OutputClaim claim(settings.files);
  if (s = claim.claim({source}, outputs); !s.ok()) return s;
  std::string names;
  for (size_t i = 0; i < files.size(); i++) {
    const FormatFile& file = files[i];
    const std::string& name = outputs[i];
    // A failure returns at once: with three files and an error on the second, the third is not
    // tried, and the progress line that names the files is not printed.
    s = writeOutputFile(settings.files, name, text::writeToFailed, [&](ByteSink& sink) {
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

// A level's prg must fit the C64's memory from $2000 on; with the
// displayer, a tiled level's map expanded from the tiles too.
Status fitsLevelPrg(const PrgWriter& record, const RunSettings& settings) {
  // The limit concerns prg output only; for the other formats this passes without measuring. The
  // caller runs it for every single picture, level or not.
  if (settings.format != OutputFormat::prg) return Status::OK();
  // The size depends on the displayer, so a level may fit without -display and be refused with it.
  // From $2000 through $CEFF there are $AF00, or 44800, bytes.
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
                             {img.sourceFilename}, settings.console, failure, settings.conversion.level);
}

// The previews of a checked conversion, named before anything is written
// so that a name that is an input fails the run first.
std::vector<std::string> previewNames(const std::string& output, const PictureCheck& check, bool preview) {
  // The order is fixed: the preview at index 0, the lost map at index 1. Callers test size() > 1
  // to learn whether there is a lost map, so a further name must not upset those positions.
  if (!preview) return {};
  std::vector<std::string> names = {previewName(output, "preview")};
  if (check.loss.pixels > 0) names.push_back(previewName(output, "lost"));
  return names;
}

// The preview of the file as written, then the lost map when there is one.
Status writePreviews(FileSystem& fs, const sourceImage& img, const PrgWriter& record, Displayer displayer,
                     const PictureCheck& check, const std::vector<std::string>& names, const Console& console) {
  if (names.empty()) return Status::OK();
  std::vector<uint8_t> file;
  // The file is built again in memory with the displayer the caller names, then read back by
  // renderFile. The preview thus shows what the bytes hold, not what the analysis meant. The
  // displayer must match the one written, or the picture would show another file.
  Status s = bareFile(record, &file, displayer);
  Rendering shown;
  if (s.ok()) s = renderFile(record.mode(), file, record.hints(), &shown);
  if (!s.ok()) return errorf("reading back %q failed: %v", names.front(), s);
  // A colour number needs a palette to become a visible colour: the one chosen for the image, or
  // else the first in c64Palettes.
  const Palette& palette = img.chosenPalette ? *img.chosenPalette : c64Palettes.front().colors;
  if (s = writePreview(fs, names.front(), shown, palette); !s.ok()) return s;
  console.progress("preview %q\n", names.front());
  if (names.size() > 1) {
    if (s = writeLostMap(fs, names[1], img, check.loss); !s.ok()) return s;
    console.progress("lost pixels %q\n", names[1]);
  }
  return Status::OK();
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
  // Two records are enough to choose the path: one means a picture, two an animation, and no
  // further ones are read here.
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
    // Both records are emptied before the rewind, so their contents are not held while the
    // animation run reads the source again from its first record.
    img = sourceImage{};
    second = sourceImage{};
    source.rewind();
    // Set by the animation run to tell a failed load from a later failure, which picks the text
    // put around the error below.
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
                                          .format = settings.format},
                        &loadFailed);
    if (!s.ok()) return errorf(loadFailed ? text::newSourceImagesFailed : text::handleAnimationFailed, s);
    return Status::OK();
  }
  if (settings.play) return Status::Error("-play needs an animation: several pictures or a GIF of several frames");
  console.verbosef("processing file %q", img.sourceFilename);
  if (level.enabled) {
    // A level has no mode to detect: its palette, then its form.
    img.analyzePalette();
    // Tiles of 1 by 1 give a product of 1 and so a plain charset level; tiles of 2 by 2 give 4 and
    // so a tiled one.
    img.graphicsType =
        level.tileWidth * level.tileHeight > 1 ? graphicsType::tiledCharsetLevel : graphicsType::charsetLevel;
  } else {
    s = img.analyze(settings.analysis);
  }
  // After the level branch s still holds the success of the second read, so only a failed analysis
  // gets in here.
  if (!s.ok()) {
    // The clash map needs a mode to draw for. A forced mode comes first, then what the analysis
    // had reached, and multicolor charset if that is still unknown.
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
  // A koala that was detected, not forced, and that lost pixels is reported as a mode change too,
  // unless the conversion already recorded one. This has to follow the check, which supplies the
  // loss count, and precede the warning and the strict test, which both read change.
  if (!change.happened() && !settings.analysis.forced && img.graphicsType == graphicsType::koala &&
      check.loss.pixels > 0) {
    change = koalaForHires(img);
  }
  if (change.happened()) console.logf("%s", modeChangeWarning(img.sourceFilename, change));
  // An empty Displayer stands for none, both when writing the file and when building its preview.
  const Displayer displayer = settings.display ? displayerProgram(record->mode()) : Displayer{};
  const std::vector<std::string> previews = previewNames(output, check, settings.preview);
  OutputClaim previewClaim(settings.files);
  if (s = previewClaim.claim({img.sourceFilename}, previews); !s.ok()) return s;
  // More than one name here means that -preview is on and pixels were lost, so the map is written
  // only when asked for. The strict refusal follows either way.
  if (settings.strict && check.any()) {
    // The lost map tells why; the file itself is not written.
    if (previews.size() > 1) {
      if (s = writeLostMap(settings.files, previews[1], img, check.loss); !s.ok()) return s;
      console.progress("lost pixels %q\n", previews[1]);
    }
    return errorf("-strict: %q will not show as drawn, nothing written", output);
  }
  // A mode change alone also refuses a strict run, even when the check found nothing to report.
  if (settings.strict && change.happened()) return strictRefusal(output, change);
  if (settings.format != OutputFormat::prg) {
    if (s = writeInFormat(img.sourceFilename, *record, settings); !s.ok()) return s;
    // The preview is built without a displayer even if -display is set, since writeInFormat was
    // given none to put into its files.
    return writePreviews(settings.files, img, *record, Displayer{}, check, previews, console);
  }

  OutputClaim claim(settings.files);
  if (s = claim.claim({img.sourceFilename}, {output}); !s.ok()) return s;
  // The displayer goes to WriteTo together with the record, and the same one goes to writePreviews
  // below, so file and preview agree.
  s = writeOutputFile(settings.files, output, text::writeToFailed, [&](ByteSink& sink) {
    int64_t written = 0;
    return record->WriteTo(sink, displayer, &written);
  });
  if (!s.ok()) return s;
  console.progress("converted %q to %q in %q format\n", img.sourceFilename, output, record->mode());
  return writePreviews(settings.files, img, *record, displayer, check, previews, console);
}
