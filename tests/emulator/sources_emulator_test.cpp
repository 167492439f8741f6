// The example programs of examples/ that show a koala picture from
// -format asm, acme or c, built with 64tass, ca65/ld65, ACME and cc65 and
// run on the emulated C64: each shows the picture as drawn, border included.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "c64shot.h"
#include "fixtures.h"
#include "standard_files.h"

namespace {

namespace fs = std::filesystem;

// The first parent_path call drops the file name and the next two drop emulator and tests, leaving
// the root that holds examples. It starts from __FILE__, the path given at compile time, so the
// sources must still be there when the test runs.
const fs::path examples = fs::path(__FILE__).parent_path().parent_path().parent_path() / "examples";

// The shell's own lookup answers through its exit status, 0 when the tool is found; its output is
// discarded.
bool onPath(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

TEST(SourcesInEmulator, ExampleProgramsShowTheKoalaPicture) {
  std::string missing, failure;
  // A missing emulator skips the test, while a failure with nothing missing falls through to the
  // assertion below and fails it.
  if (!emulatorReady(&missing, &failure) && !missing.empty()) GTEST_SKIP() << "emulator not available: " << missing;
  ASSERT_EQ(failure, "");

  struct Case {
    std::string name, tool, format, build;  // the build writes show_NAME.prg
  };
  const std::vector<Case> all = {
      {"64tass", "64tass", "asm", "64tass -q -o show_64tass.prg show_koala_64tass.s"},
      {"ca65", "cl65", "asm", "cl65 -t none -C show_koala_ca65.cfg -o show_ca65.prg show_koala_ca65.s"},
      {"acme", "acme", "acme", "acme -f cbm -o show_acme.prg show_koala_acme.a"},
      {"cc65", "cl65", "c", "cl65 -t c64 -O -o show_cc65.prg show_koala_cc65.c"},
  };
  TempDir dir;
  // A screenshot-sized picture: the border is part of what is converted.
  Picture drawn(384, 272, pepto(5));
  const Picture inner = koalaPicture();
  // Only the inner 320 x 200 is overwritten, so colour 5 stays around it as the border the
  // programs must reproduce.
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++) drawn.set(innerLeft + x, innerTop + y, inner.at(x, y));
  writePng(dir.file("koala.png"), drawn);
  for (const char* file : {"show_koala_code.s", "show_koala_64tass.s", "show_koala_ca65.s", "show_koala_ca65.cfg",
                           "show_koala_acme.a", "show_koala_cc65.c"}) {
    fs::copy_file(examples / file, dir.file(file));
  }
  std::vector<Case> cases;
  std::vector<std::string> programs;
  std::string skipped;
  for (const Case& c : all) {
    // A missing tool drops just its own case. cases and programs grow together below, so one index
    // fits both of them and the frames.
    if (!onPath(c.tool)) {
      skipped += " " + c.tool;
      continue;
    }
    RunResult r = runPixfold({"-q", "-f", c.format, "koala.png"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = dir.file(c.name + ".log");
    // The redirection covers the build command, not cd, and the log is read back only if the build
    // fails.
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + c.build + " >'" + log + "' 2>&1").c_str()), 0)
        << readFile(log);
    cases.push_back(c);
    programs.push_back(dir.file("show_" + c.name + ".prg"));
  }
  if (!skipped.empty()) std::cout << "[  SKIPPED ] not on the PATH, not tried:" << skipped << "\n";
  if (cases.empty()) GTEST_SKIP() << "no assembler found";
  const std::vector<C64Frame> frames = runC64(programs, dir.path(), 1);
  for (size_t i = 0; i < cases.size(); i++) {
    SCOPED_TRACE(cases[i].name);
    int wrong = 0;
    for (int y = 0; y < drawn.height; y++)
      for (int x = 0; x < drawn.width; x++) wrong += !(frames[i].screen.at(x, y) == drawn.at(x, y));
    EXPECT_EQ(wrong, 0) << "pixels that differ from the picture";
  }
}

}  // namespace
