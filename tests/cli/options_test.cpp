/*
 * Runs the pixfold program with many command lines and compares exit status, standard output and
 * standard error with texts kept here word for word. A command line that cannot be parsed ends
 * with 2 and the option listing; help, version and a call without files end with 0; a run that
 * starts and fails ends with 1 and a dated logger line. The banner, usage line and listing are
 * shared constants, so a change to one of these texts shows up in several tests at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures.h"
#include "text_format.h"

namespace {

// Compared whole wherever it is expected: -q drops the banner, but not the usage line or the help
// screen.
const std::string banner = "pixfold 0.8 by quorrin\n";
const std::string usageLine =
    "usage: ./pixfold [-help -h -d -q -v -bitpair-colors 0,6,14,3 -o outfile.prg -td testdata] FILE [FILE..]\n";

// All thirty-four names sorted (capitals first), "string" on the text
// options, and only the one-letter on/off options keeping their usage on the
// same line.
const std::string listing =
    "  -V\tversion\n"
    "  -a\tplay\n"
    "  -b\tbatch\n"
    "  -batch\n    \tconvert every file on its own, in parallel, instead of as one animation\n"
    "  -bitpair-colors string\n    \tprefer these colors in 2bit space, eg 0,6,14,3\n"
    "  -bpc string\n    \tbitpair-colors\n"
    "  -cc\n    \tchar-colors\n"
    "  -char-colors\n    \tcharsets: a color per cell, multicolor mixed with hires chars; sprites: a color per sprite\n"
    "  -d\tdisplay\n"
    "  -display\n    \tinclude displayer\n"
    "  -f string\n    \tformat\n"
    "  -format string\n    \twrite prg (default), kla (Koala Painter), art (Art Studio), raw (one .bin file per block), "
    "asm (64tass/ca65 source), acme (ACME source) or c (C header)\n"
    "  -h\thelp\n"
    "  -help\n    \thelp\n"
    "  -j string\n    \tjobs\n"
    "  -jobs string\n    \tfiles converted at once with -batch (default: one per core)\n"
    "  -m string\n    \tmode\n"
    "  -map\n    \ta level larger than a screen: charset, map of codes and colours\n"
    "  -mode string\n    \tforce graphics mode to koala, hires, mccharset, sccharset, scsprites, mcsprites or ecm\n"
    "  -mp\n    \tmap\n"
    "  -ng\n    \tno-guess\n"
    "  -no-guess\n    \tdo not guess preferred bitpair-colors\n"
    "  -no-pack\n    \tdo not pack chars (only for sc/mc charset)\n"
    "  -np\n    \tno-pack\n"
    "  -o string\n    \tout\n"
    "  -out string\n    \tspecify outfile.prg, by default it changes extension to .prg\n"
    "  -p\tpreview\n"
    "  -pcc\n    \tper-char-colors\n"
    "  -per-char-colors\n    \twith -map: a color per char wherever it stands, instead of a color map per cell\n"
    "  -play\n    \talso write NAME.play.prg, a C64 program that plays the animation\n"
    "  -preview\n    \twrite NAME.preview.png of what each file shows, and clash maps\n"
    "  -q\tquiet\n"
    "  -quiet\n    \tquiet, only display errors\n"
    "  -s\tstrict\n"
    "  -strict\n    \tfail when the file will not show the picture as drawn\n"
    "  -t string\n    \ttile\n"
    "  -targetdir string\n    \tspecify targetdir\n"
    "  -td string\n    \ttargetdir\n"
    "  -tile string\n    \twith -map: cut the map into tiles of WxH chars (2x2 to 4x4), a tile set and tile map\n"
    "  -v\tverbose\n"
    "  -verbose\n    \tverbose output\n"
    "  -version\n    \tprint the version and the kind of build, and exit\n";

std::string label(const std::vector<std::string>& args) { return ::testing::PrintToString(args); }

// With start position 0, rfind can match only at the front and does not search the rest of a long
// output.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// A picture every later stage can convert: two colours, one white cell.
void writeSimplePicture(const std::string& path) {
  Picture picture(320, 200, pepto(0));
  // From 8,8 the 4x4 square covers x and y 8 to 11, inside the 8x8 cell at column 1, row 1, so
  // every other cell stays plain black.
  picture.fillRect(8, 8, 4, 4, pepto(1));  // one cell of two colours
  writePng(path, picture);
}

}  // namespace

// Standard output must stay empty even without -q: the whole command line is parsed before the
// banner or the help is printed, so an error late in it, as in -h -nope, still wins.
TEST(Options, MalformedCommandLineExitsWithTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string complaint;
    std::string suggestion = "";  // after the listing, for a name one slip from one flag
  } cases[] = {
      {{"-x", "pic.png"}, "flag provided but not defined: -x"},
      {{"-q", "--Quiet"}, "flag provided but not defined: -Quiet", "did you mean -quiet?\n"},
      {{"-mdoe", "koala", "pic.png"}, "flag provided but not defined: -mdoe", "did you mean -mode?\n"},
      {{"--verison"}, "flag provided but not defined: -verison", "did you mean -version?\n"},
      {{"-stirct", "pic.png"}, "flag provided but not defined: -stirct", "did you mean -strict?\n"},
      {{"-pv"}, "flag provided but not defined: -pv"},  // -p and -v alike
      {{"-o"}, "flag needs an argument: -o"},
      {{"-d", "-targetdir"}, "flag needs an argument: -targetdir"},
      {{"-d=x"}, "invalid boolean value \"x\" for -d: parse error"},
      {{"-help=maybe", "pic.png"}, "invalid boolean value \"maybe\" for -help: parse error"},
      {{"---q"}, "bad flag syntax: ---q"},
      {{"-=q"}, "bad flag syntax: -=q"},
      // Nothing after a complaint runs: neither the help screen nor a run.
      {{"-h", "-nope"}, "flag provided but not defined: -nope"},
  };
  for (const auto& c : cases) {
    RunResult r = runPixfold(c.args);
    EXPECT_EQ(r.status, 2) << label(c.args);
    EXPECT_EQ(r.out, "") << label(c.args);
    // The complaint shows the name with one dash however it was typed, so --Quiet is reported as
    // -Quiet. The whole text is compared, so an additional line anywhere fails the case.
    EXPECT_EQ(r.err, c.complaint + "\nUsage of pixfold:\n" + listing + c.suggestion) << label(c.args);
  }
}

// Without a file there is nothing to convert, which is not an error: the run prints the usage line
// and ends with 0, whatever valid options it was given.
TEST(Options, BannerAndUsageLine) {
  struct Case {
    std::vector<std::string> args;
    // Whether the banner comes before the usage line. For -q=F -quiet=1 the later value turns
    // quiet on, so the usage line stands alone.
    bool banner;
  } cases[] = {
      {{}, true},
      {{"-q"}, false},
      {{"--quiet"}, false},
      {{"-q=false"}, true},
      {{"-quiet", "-q=0"}, true},  // both names share one setting; the last wins
      {{"-q=F", "-quiet=1"}, false},
      {{"-v", "-d", "-ng", "-np", "-o", "x.prg", "-td", "out", "-m", "koala", "-bpc", "0,6,14,3"}, true},
  };
  for (const auto& c : cases) {
    RunResult r = runPixfold(c.args);
    EXPECT_EQ(r.status, 0) << label(c.args);
    EXPECT_EQ(r.out, (c.banner ? banner : "") + usageLine) << label(c.args);
    EXPECT_EQ(r.err, "") << label(c.args);
  }
}

// Every spelling prints the version and the kind of build on standard
// output, and nothing else: no banner, no run, whatever -q says.
TEST(Options, Version) {
  // The last row names a file that does not exist; status 0 and an empty standard error show that
  // it was not opened.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--version"}, {"-version"}, {"-V"}, {"-q", "-V", "missing.png"}}) {
    RunResult r = runPixfold(args);
    EXPECT_EQ(r.status, 0) << label(args);
    EXPECT_TRUE(startsWith(r.out, "pixfold 0.8\nbuild: ")) << label(args) << r.out;
    // Two newlines mean exactly the version line and the build line, so a usage line after them
    // would be caught.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
    EXPECT_TRUE(r.out.find("release") != std::string::npos) << r.out;
    EXPECT_EQ(r.err, "") << label(args);
  }
}

// The banner is dropped whether the quiet option stands before or after -h, since the help is
// printed only after all options are read.
TEST(Options, HelpScreen) {
  struct Case {
    std::vector<std::string> args;
    bool banner;
  } cases[] = {
      {{"-h"}, true},
      {{"--help", "missing.png"}, true},  // file arguments are ignored
      {{"-q", "-help=true"}, false},
      {{"-h", "-quiet", "missing.png"}, false},
  };
  for (const auto& c : cases) {
    RunResult r = runPixfold(c.args);
    EXPECT_EQ(r.status, 0) << label(c.args);
    std::string head = (c.banner ? banner : "") + usageLine + "\n# PIXFOLD 0.8 by Quorrin\n\n";
    EXPECT_TRUE(startsWith(r.out, head)) << label(c.args) << r.out;
    // The Options section ends the screen with an empty code block: the listing that belongs there
    // goes to standard error instead.
    EXPECT_TRUE(r.out.ends_with("## Options\n\n```\n```\n\n")) << label(c.args);
    // Standard error holds the listing and nothing else: no file was read.
    EXPECT_EQ(r.err, listing) << label(c.args);
  }
}

// Checks fragments rather than the entire screen, so text between them may change freely, while
// the fragments themselves, spacing and spelling included, and their order may not.
TEST(Options, HelpScreenSectionsInOrder) {
  RunResult r = runPixfold({"-q", "-h"});
  const char* const fragments[] = {
      "Vice screenshots with default borders (384x272)",
      "Images in sprite dimensions",
      "\n\nThe resulting .prg includes the 2-byte start address and optional displayer.\n\n",
      "This tool can be used in all buildchains on most platforms.\n\n",
      "## What it is *not*\n\n",
      "\nIn verbose mode (-v) it outputs locations of color clashes, if any.\n\n",
      "## Supported Graphics Modes\n\n"
      "    koala:     multicolor bitmap (max 4 colors per char)\n"
      "    hires:     singlecolor bitmap (max 2 colors per char)\n"
      "    mccharset: multicolor charset (max 4 colors)\n"
      "    sccharset: singlecolor charset (max 2 colors)\n"
      "    mcsprites: multicolor sprites (max 4 colors)\n"
      "    scsprites: singlecolor sprites (max 2 colors)\n"
      "    ecm:       extended background color charset (64 chars, 4 backgrounds)\n\n",
      "with the -mode flag:\n\n    ./pixfold -m koala image.png\n\n",
      "## Koala or Hires Bitmap\n\n",
      "Bitmap: $2000 - $3f3f\n",
      "D020:   $4710         (multicolor only, high-nibble)\n\n",
      "## Single or Multicolor Charset\n\n",
      "By default charsets are packed, they only contain unique characaters.\n",
      "Charset:   $2000-$27ff\n",
      "D020:      $2bec       (multicolor only)\n\n",
      "## Single or Multicolor Sprites\n\n"
      "If the source image size is a multiple of a 24x21 pixel sprite,\n"
      "the image is considered to contain sprites.\n",
      "The image will be converted left to right, top to bottom.\n\n"
      "    Sprite 1: $2000-$203f\n"
      "    Sprite 2: $2040-$207f\n"
      "    ...\n\n",
      "## Bitpair Colors\n\n",
      "\n\n    ./pixfold -bitpair-colors 0,6,14,3 image.png\n\n"
      "It's also possible to explicitly skip certain bitpairs preferences with -1:\n\n"
      "    ./pixfold -bitpair-colors 0,-1,-1,3 image.png\n\n",
      "## Sprite Animation\n\n"
      "Each frame will be concatenated in the output .prg.\n"
      "You can supply an animated .gif or multiple image files.\n\n",
      "## Bitmap Animation (only koala)\n\n",
      "\n\n    .byte $03    // number of chars in this chunk\n",
      "    .byte $ff    // end of all frames\n\n## Options\n",
  };
  size_t at = 0;
  for (const char* fragment : fragments) {
    size_t found = r.out.find(fragment, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << fragment;
    // Moving past the whole match keeps newlines that end one fragment from also beginning the
    // next. The assertion above has to stop the test on a miss, as adding to npos would wrap round
    // to a small position.
    at = found + std::string(fragment).size();
  }
  // Three newlines in a row are a line end and two blank lines.
  EXPECT_EQ(r.out.find("\n\n\n"), std::string::npos) << "a block is followed by more than one blank line";
}

// Each case makes the run look for exactly one file that does not exist,
// which shows where the options ended and which arguments became file names.
TEST(Options, FileArgumentsReachTheRun) {
  TempDir dir;
  // This picture has to exist so that in the case pic.png -q the file reported missing is -q;
  // otherwise pic.png would fail first.
  writeSimplePicture(dir.file("pic.png"));
  struct Case {
    std::vector<std::string> args;
    std::string missing;
    // Tells whether -q was taken as an option: after -o it is the output's name, and after -- or
    // the first file it is an input, so in those cases the banner is still printed.
    bool banner;
  } cases[] = {
      {{"missing.png"}, "missing.png", true},
      {{"-d", "false"}, "false", true},  // -d never takes a value
      {{"--", "-q"}, "-q", true},        // "--" ends the options and is dropped
      {{"-q", "--", "--"}, "--", false},
      {{"./-", "-q"}, "./-", true},      // a name starting with a dash is a file name,
      {{"pic.png", "-q"}, "-q", true},   // and so is everything after the first one
      {{"-help=false", "missing.png"}, "missing.png", true},
      {{"-o", "-q", "missing.png"}, "missing.png", true},  // a text option takes the next argument
      {{"-mode=KOALA", "-bpc", "0,6,14,3", "missing.png"}, "missing.png", true},
  };
  for (const auto& c : cases) {
    RunResult r = runPixfold(c.args, dir.path());
    EXPECT_EQ(r.status, 1) << label(c.args);
    EXPECT_EQ(r.out, c.banner ? banner : "") << label(c.args);  // no "elapsed" line
    std::string err = r.errWithoutDates();
    // This wrapping shows that the options were accepted and the run began: a parse error would
    // have given status 2 and the listing.
    EXPECT_TRUE(startsWith(err, "processFiles failed: newSourceImages failed: ")) << label(c.args) << err;
    EXPECT_NE(err.find(quote(c.missing)), std::string::npos) << label(c.args) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << label(c.args) << err;
    EXPECT_NE(r.err, err) << "the logger line carries a date prefix";
  }
}

// An unknown -mode keeps the run's own failure as the last line and adds the
// modes there are before it, for a screen picture as for a sprite sheet.
TEST(Options, UnknownModeListsTheModes) {
  TempDir dir;
  writeSimplePicture(dir.file("pic.png"));
  // 24x21 pixels is the size of one sprite, so this file is taken for sprites and not for a
  // screen; both must give the same list of modes.
  writePng(dir.file("sheet.png"), Picture(24, 21, pepto(1)));
  const std::string modes =
      "invalid value \"kaola\" for flag -mode: want koala, hires, mccharset, sccharset, mcsprites, scsprites or ecm\n";
  for (const char* file : {"pic.png", "sheet.png"}) {
    RunResult r = runPixfold({"-q", "-m", "kaola", file}, dir.path());
    EXPECT_EQ(r.status, 1) << file;
    const std::string err = r.errWithoutDates();
    // Only the end is compared, as other lines may come before. %q puts the file name in quotes,
    // so the last line reads: processFiles failed: unsupported graphicsType for "pic.png".
    EXPECT_TRUE(err.ends_with(modes + sformat("processFiles failed: unsupported graphicsType for %q\n", file)))
        << err;
  }
}

TEST(Options, SuccessfulRunEndsWithElapsedLine) {
  TempDir dir;
  writeSimplePicture(dir.file("pic.png"));

  RunResult r = runPixfold({"pic.png"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(startsWith(r.out, banner)) << r.out;
  size_t last = r.out.rfind("elapsed: ");
  ASSERT_NE(last, std::string::npos) << r.out;
  // 9 is the length of the text searched for, colon and blank included; the rest is the time and
  // its newline.
  std::string elapsed = r.out.substr(last + 9);
  // The first newline must be the last character, so no output follows. On an empty rest both
  // sides would be npos and agree; the check for the final s below catches that.
  EXPECT_EQ(elapsed.find('\n'), elapsed.size() - 1) << "the elapsed line comes last: " << elapsed;
  EXPECT_EQ(elapsed.find(' '), std::string::npos) << elapsed;
  EXPECT_TRUE(elapsed.ends_with("s\n")) << elapsed;

  RunResult quiet = runPixfold({"-q", "pic.png"}, dir.path());
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
}
