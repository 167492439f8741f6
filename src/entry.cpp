#include "entry.h"

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "console.h"
#include "doc.h"
#include "files.h"
#include "flags.h"
#include "format.h"
#include "options.h"
#include "run.h"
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
  flags.stringVar(&options.mode, "mode",
                  "force graphics mode to koala, hires, mccharset, sccharset, scsprites or mcsprites");
  flags.boolVar(&options.noGuess, "ng", "no-guess");
  flags.boolVar(&options.noGuess, "no-guess", "do not guess preferred bitpair-colors");
  flags.boolVar(&options.noPack, "np", "no-pack");
  flags.boolVar(&options.noPack, "no-pack", "do not pack chars (only for sc/mc charset)");
  flags.stringVar(&options.bitpairColors, "bpc", "bitpair-colors");
  flags.stringVar(&options.bitpairColors, "bitpair-colors", "prefer these colors in 2bit space, eg 0,6,14,3");
  flags.boolVar(&options.play, "a", "play");
  flags.boolVar(&options.play, "play", "also write NAME.play.prg, a C64 program that plays the animation");
}

// What each stage takes of the command line.
RunSettings runSettings(const Options& options, const Console& console) {
  RunSettings settings;
  settings.bitpairColors = options.bitpairColors;
  settings.analysis.forced = !options.mode.empty();
  settings.analysis.forcedMode = stringToGraphicsType(options.mode);
  settings.analysis.guessBitpairColors = !options.noGuess;
  settings.conversion.pack = !options.noPack;
  settings.naming = OutputNaming{options.out, options.targetDir};
  settings.display = options.display;
  settings.console = console;
  settings.play = options.play;
  return settings;
}

// An interrupted run leaves no temporary output file behind: the handler
// drops it, then the signal ends the process as it would have anyway.
void onInterrupt(int signal) {
  removePendingOutput();
  std::raise(signal);  // the handler was reset on entry
}

void installSignalHandlers() {
  struct sigaction action{};
  action.sa_handler = onInterrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  // Past a file-size limit a write then fails with "File too large" and the
  // run reports it, instead of the process being killed mid-write.
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

int pixfoldMain(int argc, char** argv) { return pixfoldMain(argc, argv, processStreams()); }

int pixfoldMain(int argc, char** argv, ConsoleStreams& streams) {
  installSignalHandlers();
  FlagSet flags(argc > 0 ? argv[0] : "pixfold", streams);
  Options options;
  registerOptions(flags, options);
  const auto start = std::chrono::steady_clock::now();

  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!flags.parse(arguments).ok()) return 2;

  const Console console(options.quiet, options.verbose, &streams);
  console.progress("pixfold %v by quorrin\n", pixfoldVersion);
  if (options.help) {
    printHelp(flags, console);
    return 0;
  }
  if (flags.args().empty()) {
    printUsage(console);
    return 0;
  }

  if (Status s = processFiles(flags.args(), runSettings(options, console)); !s.ok()) {
    console.logf("processFiles failed: %v", s);
    return 1;
  }
  console.progress("elapsed: %v\n", std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - start));
  return 0;
}
