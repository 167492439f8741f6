#include "entry.h"

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "batch.h"
#include "console.h"
#include "doc.h"
#include "flags.h"
#include "message_texts.h"
#include "options.h"
#include "run.h"
#include "signals.h"
#include "stream_options.h"
#include "system.h"
#include "text_format.h"
#include "types.h"

namespace {

// Each option has a short and a long name that set the same setting; the
// registration also resets every setting to off or empty.
void registerOptions(FlagSet& flags, Options& options) {
  options = Options{};
  flags.boolVar(&options.quiet, "q", "quiet");
  flags.boolVar(&options.quiet, "quiet", "quiet, only display errors");
  flags.boolVar(&options.verbose, "v", "verbose");
  flags.boolVar(&options.verbose, "verbose", "verbose output");
  flags.boolVar(&options.display, "d", "display");
  flags.boolVar(&options.display, "display", "include displayer");
  flags.boolVar(&options.help, "h", "help");
  flags.boolVar(&options.help, "help", "help");
  flags.stringVar(&options.out, "o", "out");
  flags.stringVar(&options.out, "out", "specify outfile.prg, by default it changes extension to .prg");
  flags.stringVar(&options.targetDir, "td", "targetdir");
  flags.stringVar(&options.targetDir, "targetdir", "specify targetdir");
  flags.stringVar(&options.mode, "m", "mode");
  flags.stringVar(&options.mode, "mode", "force graphics mode to " + modeWords());
  flags.boolVar(&options.noGuess, "ng", "no-guess");
  flags.boolVar(&options.noGuess, "no-guess", "do not guess preferred bitpair-colors");
  flags.boolVar(&options.noPack, "np", "no-pack");
  flags.boolVar(&options.noPack, "no-pack", "do not pack chars (only for sc/mc charset)");
  flags.stringVar(&options.bitpairColors, "bpc", "bitpair-colors");
  flags.stringVar(&options.bitpairColors, "bitpair-colors", "prefer these colors in 2bit space, eg 0,6,14,3");
  flags.boolVar(&options.play, "a", "play");
  flags.boolVar(&options.play, "play", "also write NAME.play.prg, a C64 program that plays the animation");
  flags.boolVar(&options.charColors, "cc", "char-colors");
  flags.boolVar(&options.charColors, "char-colors",
                "charsets: a color per cell, multicolor mixed with hires chars; sprites: a color per sprite");
  flags.boolVar(&options.strict, "s", "strict");
  flags.boolVar(&options.strict, "strict", "fail when the file will not show the picture as drawn");
  flags.boolVar(&options.preview, "p", "preview");
  flags.boolVar(&options.preview, "preview", "write NAME.preview.png of what each file shows, and clash maps");
  flags.stringVar(&options.format, "f", "format");
  flags.stringVar(&options.format, "format",
                  "write prg (default), kla (Koala Painter), art (Art Studio), raw (one .bin file per block), "
                  "asm (64tass/ca65 source), acme (ACME source) or c (C header)");
  flags.boolVar(&options.batch, "b", "batch");
  flags.boolVar(&options.batch, "batch", "convert every file on its own, in parallel, instead of as one animation");
  flags.stringVar(&options.jobs, "j", "jobs");
  flags.stringVar(&options.jobs, "jobs", "files converted at once with -batch (default: one per core)");
  flags.boolVar(&options.map, "mp", "map");
  flags.boolVar(&options.map, "map", "a level larger than a screen: charset, map of codes and colours");
  flags.stringVar(&options.tile, "t", "tile");
  flags.stringVar(&options.tile, "tile",
                  "with -map: cut the map into tiles of WxH chars (2x2 to 4x4), a tile set and tile map");
  flags.boolVar(&options.perCharColors, "pcc", "per-char-colors");
  flags.boolVar(&options.perCharColors, "per-char-colors",
                "with -map: a color per char wherever it stands, instead of a color map per cell");
  flags.boolVar(&options.version, "V", "version");
  flags.boolVar(&options.version, "version", "print the version and the kind of build, and exit");
}

// The modes -mode takes, as a complaint about another value lists them.
constexpr const char* modeNames = "koala, hires, mccharset, sccharset, mcsprites, scsprites or ecm";

// What the flag parser cannot check: the values of -format and -jobs, and
// the options that do not go together. Returns the complaint, or "".
std::string checkOptions(const Options& options, OutputFormat* format, int* jobs) {
  *format = OutputFormat::prg;
  if (!options.format.empty() && !parseOutputFormat(options.format, format)) {
    return sformat("invalid value %q for flag -format: want %s", options.format, formatNames());
  }
  *jobs = availableCores();
  if (!options.jobs.empty()) {
    const std::string& text = options.jobs;
    const bool digits = text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos;
    *jobs = digits ? std::stoi(text) : 0;
    if (*jobs < 1 || *jobs > maxBatchJobs) {
      return sformat("invalid value %q for flag -jobs: want a number from 1 to %d", text, maxBatchJobs);
    }
  }
  if ((!options.tile.empty() || options.perCharColors) && !options.map) {
    return sformat("-%s shapes a level: it goes with -map", options.tile.empty() ? "per-char-colors" : "tile");
  }
  if (int w = 1, h = 1; !options.tile.empty()) {
    if (Status s = parseTileSize(options.tile, &w, &h); !s.ok()) return s.message();
  }
  if (options.display && *format != OutputFormat::prg) {
    return sformat("-display puts a program in front of a prg file; it does not apply to -format %s",
                   formatName(*format));
  }
  if (options.batch && !options.out.empty()) {
    return "-out names one output file; with -batch each file gets its own name (use -targetdir)";
  }
  return "";
}

int runEntry(int argc, char** argv, ConsoleStreams& streams, FileSystem& files) {
  FlagSet flags(argc > 0 ? argv[0] : "pixfold", streams);
  Options options;
  registerOptions(flags, options);
  const auto start = std::chrono::steady_clock::now();

  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!flags.parse(arguments).ok()) return 2;
  OutputFormat format = OutputFormat::prg;
  int jobs = 1;
  std::string complaint = checkOptions(options, &format, &jobs);
  if (complaint.empty()) complaint = checkStandardStreams(options, flags.args(), format);
  if (!complaint.empty()) {
    streams.err(complaint + "\n");
    flags.usage();
    return 2;
  }

  // A file on standard output leaves that stream to its bytes alone.
  TextToErrorStreams toError(streams);
  const Console console(options.quiet, options.verbose, writesStandardOutput(options) ? &toError : &streams);
  if (options.version) {
    printVersion(console);
    return 0;
  }
  console.progress("pixfold %v by quorrin\n", pixfoldVersion);
  if (options.help) {
    printHelp(flags, console);
    return 0;
  }
  if (flags.args().empty()) {
    printUsage(console);
    return 0;
  }

  const RunSettings settings = runSettings(options, console, format, files);
  // The live count only where someone watches it: a terminal.
  const bool terminal = &streams == &processStreams() && isatty(STDERR_FILENO) == 1;
  const BatchSettings batch{.jobs = jobs, .progressLine = !options.quiet && terminal, .console = console};
  // A refused allocation anywhere in the run ends it as an error; the
  // outputs being written drop their temporary files as the stack unwinds.
  Status s;
  try {
    s = options.batch ? processBatch(flags.args(), settings, batch) : processFiles(flags.args(), settings);
  } catch (const std::bad_alloc&) {
    s = Status::Error("out of memory");
  }
  if (!s.ok()) {
    // An unknown -mode is run as given, and fails once a picture is read:
    // then the modes it could be come before the run's last line.
    const bool loaded = s.message().rfind("newSourceImages failed", 0) != 0;
    if (loaded && settings.analysis.forced && settings.analysis.forcedMode == graphicsType::unknown) {
      console.logf("invalid value %q for flag -mode: want %s", options.mode, modeNames);
    }
    console.logf(text::processFilesFailed, s);
    return 1;
  }
  console.progress("elapsed: %v\n", std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - start));
  return 0;
}

}  // namespace

namespace {

// -map and the options that shape a level; -tile was checked before.
LevelSettings levelSettings(const Options& options) {
  LevelSettings level{.enabled = options.map,
                      .charColors = options.charColors,
                      .colorPerChar = options.perCharColors,
                      .forced = !options.mode.empty(),
                      .forcedMode = stringToGraphicsType(options.mode)};
  if (!options.tile.empty() && !parseTileSize(options.tile, &level.tileWidth, &level.tileHeight).ok()) {
    level.tileWidth = level.tileHeight = 1;
  }
  return level;
}

}  // namespace

RunSettings runSettings(const Options& options, const Console& console, OutputFormat format, FileSystem& files) {
  return RunSettings{
      .files = files,
      .bitpairColors = BitpairPreferences(options.bitpairColors),
      .analysis = {.forced = !options.mode.empty(),
                   .forcedMode = stringToGraphicsType(options.mode),
                   .guessBitpairColors = !options.noGuess,
                   .charColors = options.charColors},
      .conversion = {.pack = !options.noPack, .level = levelSettings(options)},
      .naming = {.out = options.out, .targetDir = options.targetDir, .extension = std::string(formatExtension(format))},
      .display = options.display,
      .strict = options.strict,
      .preview = options.preview,
      .format = format,
      .console = console,
      .play = options.play,
  };
}

int pixfoldMain(int argc, char** argv) { return pixfoldMain(argc, argv, processStreams()); }

int pixfoldMain(int argc, char** argv, ConsoleStreams& streams) {
  // The run's own file system: what it remembers of the inputs ends with it.
  const std::unique_ptr<FileSystem> files = newRealFileSystem();
  return pixfoldMain(argc, argv, streams, *files);
}

int pixfoldMain(int argc, char** argv, ConsoleStreams& streams, FileSystem& files) {
  installSignalHandlers();
#ifdef __GLIBC__
  // Memory freed during a run (the decoder's buffers, a batch job's
  // picture) is kept for the next use. By default glibc hands it back to
  // the kernel and the next use faults it in again, page by page: a fault
  // costs more than the work on the page, and in a batch the faults and the
  // address-space locking grow with the threads. The peak stays what it was.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  // Outside the run itself only the command line is held; should even that
  // not fit, the process still ends with an error line.
  try {
    return runEntry(argc, argv, streams, files);
  } catch (const std::bad_alloc&) {
    Console(false, false, &streams).logf("out of memory");
    return 1;
  }
}
