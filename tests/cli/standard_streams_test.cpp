// "-" as the input reads standard input, "-o -" writes the file to standard
// output with every line of text on standard error, and "./-" reaches a
// file named "-".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

namespace fs = std::filesystem;

// One white cell on black: a singlecolor charset.
Picture simplePicture() {
  Picture p(320, 200, pepto(0));
  p.fillRect(8, 8, 4, 4, pepto(1));
  return p;
}

}  // namespace

TEST(StandardStreams, ReadAndWritten) {
  TempDir dir;
  writePng(dir.file("pic.png"), simplePicture());
  writePng(dir.file("-"), simplePicture());  // a file named "-"
  writePng(dir.file("sheet.png"), Picture(48, 21, pepto(1)));
  ASSERT_EQ(runPixfold({"-q", "-o", "ref.prg", "pic.png"}, dir.path()).status, 0);
  ASSERT_EQ(runPixfold({"-q", "-f", "kla", "-m", "koala", "-o", "ref.kla", "pic.png"}, dir.path()).status, 0);
  ASSERT_EQ(runPixfold({"-q", "-o", "sheet.prg", "sheet.png"}, dir.path()).status, 0);
  // Two hires pictures: black with a white and a red dot, which swap.
  Picture hires(320, 200, pepto(0));
  hires.set(9, 9, pepto(1));
  hires.set(100, 9, pepto(2));
  writePng(dir.file("a.png"), hires);
  hires.set(9, 9, pepto(2));
  hires.set(100, 9, pepto(1));
  writePng(dir.file("b.png"), hires);
  ASSERT_EQ(runPixfold({"-q", "-f", "c", "-o", "-.h", "a.png", "b.png"}, dir.path()).status, 0);
  const std::string ref = readFile(dir.file("ref.prg"));

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;     // standard input, a file of dir; "" for none
    std::string expected;  // the file that the output must equal
    std::string output;    // where the output is: "-" for standard output
    bool textOnError;      // the progress lines, moved to standard error
  } cases[] = {
      {"to standard output", {"-o", "-", "pic.png"}, "", "ref.prg", "-", true},
      {"to standard output, quiet", {"-q", "-o", "-", "pic.png"}, "", "ref.prg", "-", false},
      {"from standard input", {"-q", "-o", "in.prg", "-"}, "pic.png", "ref.prg", "in.prg", false},
      {"from standard input to standard output", {"-q", "-o", "-", "-"}, "pic.png", "ref.prg", "-", false},
      {"a Koala Painter file to standard output", {"-q", "-f", "kla", "-m", "koala", "-o", "-", "pic.png"}, "",
       "ref.kla", "-", false},
      // Even the "spr:" line that -q keeps leaves standard output to the file.
      {"sprites to standard output", {"-q", "-o", "-", "sheet.png"}, "", "sheet.prg", "-", true},
      {"a file named -", {"-q", "./-"}, "", "ref.prg", "-.prg", false},
      // As source code an animation is one file too.
      {"an animation as source to standard output", {"-q", "-f", "c", "-o", "-", "a.png", "b.png"}, "",
       "-.h", "-", false},
      {"a file named -, with -o", {"-q", "-o", "dash.prg", "./-"}, "pic.png", "ref.prg", "dash.prg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = runPixfold(c.args, dir.path(), c.input.empty() ? "/dev/null" : dir.file(c.input));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string written = c.output == "-" ? r.out : readFile(dir.file(c.output));
    EXPECT_EQ(written, readFile(dir.file(c.expected)));
    EXPECT_EQ(r.err.empty(), !c.textOnError) << r.err;
    if (c.output != "-") {
      EXPECT_EQ(r.out, "");
      fs::remove(dir.file(c.output));
    }
  }
  EXPECT_EQ(ref, readFile(dir.file("ref.prg")));
}

// Where "-" cannot stand, the command line is refused before anything is
// read or written, and the complaint says what to do instead.
TEST(StandardStreams, RefusedWhereTheyCannotStand) {
  TempDir dir;
  writePng(dir.file("pic.png"), simplePicture());
  writePng(dir.file("pic2.png"), simplePicture());
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string complaint;  // the first line of standard error, without date
  } cases[] = {
      {{"-"},
       2,
       "reading standard input (\"-\"), the output name must come from -o: -o NAME, or -o - for standard output (a "
       "file named - is ./-)"},
      {{"-o", "x.prg", "-", "pic.png"},
       2,
       "standard input (\"-\") holds one picture: the pictures of an animation, or of -batch, are read from files (a "
       "file named - is ./-)"},
      {{"-b", "-"},
       2,
       "reading standard input (\"-\"), the output name must come from -o: -o NAME, or -o - for standard output (a "
       "file named - is ./-)"},
      {{"-o", "-", "-td", ".", "pic.png"}, 2, "-o - writes to standard output; -targetdir does not apply"},
      {{"-o", "-", "-f", "raw", "pic.png"}, 2, "-o - writes one file to standard output; -format raw writes one per block"},
      {{"-o", "-", "-p", "pic.png"}, 2, "-o - writes one file to standard output; -preview writes pictures beside it"},
      {{"-q", "-o", "-", "pic.png", "pic2.png"},
       1,
       "processFiles failed: -o - writes one picture's file to standard output; an animation is written as files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RunResult r = runPixfold(c.args, dir.path(), dir.file("pic.png"));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    const std::string err = r.errWithoutDates();
    EXPECT_EQ(err.substr(0, err.find('\n')), c.complaint) << err;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
    }
  }
}
