/*
 * Runs the pixfold binary on one generated picture per case and checks its exit status, its
 * messages and the files it leaves behind. Each run works in a temporary directory of its own,
 * with the input written there first and passed by a relative name, so expected messages can spell
 * out paths exactly. Directory listings after failures show that neither a partial result nor a
 * helper file stays. One test lowers a process-wide limit around its run and must restore it
 * before anything else writes.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "fixtures.h"

namespace {

// A 320x200 picture on black whose first `count` cells each show their own
// number as pixel pairs of colour 1 (one pair per bit), so the picture has
// `count` distinct characters plus the blank one. `extra` colours are put
// into the last cell.
Picture numberedCells(int count, const std::vector<int>& extra = {}) {
  Picture pic(320, 200, pepto(0));
  for (int cell = 0; cell < count; cell++) {
    const int x = 8 * (cell % 40), y = 8 * (cell / 40);
    // Bits 0-3 fill the four pixel pairs of row 0, bits 4-7 row 1 and bits 8-11 row 2. Cell 5
    // (bits 0 and 2) gets pairs at x + 0 and x + 4 in its top row.
    for (int bit = 0; bit < 12; bit++) {
      if (cell & (1 << bit)) pic.fillRect(x + 2 * (bit % 4), y + bit / 4, 2, 1, pepto(1));
    }
  }
  // The last cell begins at (312, 192), so the extras lie in its bottom row, and at most four
  // pairs fit before the right edge. It stays otherwise blank while count is below 1000.
  for (size_t k = 0; k < extra.size(); k++) pic.fillRect(312 + 2 * static_cast<int>(k), 199, 2, 1, pepto(extra[k]));
  return pic;
}

// Sorted because directory iteration has no defined order; subdirectories are listed but not
// entered.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct FallbackCase {
  std::string name;
  Picture picture;
  std::vector<std::string> options;
  int status;
  std::string out;  // expected part of standard output ("" for none at all)
  std::string err;  // expected part of standard error
  size_t size;      // of pic.prg, 0 for no file
};

TEST(SingleImage, CharsetFallbacks) {
  // The last cell adds one character in the multicolor pictures.
  const std::string packs = "image packs to 301 unique chars, the max is 256.";
  // Cell 0 has no bit set and so is the blank character itself: 300 numbered cells give 300
  // patterns, and a last cell with extras makes 301.
  const std::string packsSingle = "image packs to 300 unique chars, the max is 256.";
  const std::vector<FallbackCase> cases = {
      {"detected multicolor charset falls back to koala", numberedCells(300, {1, 2}), {}, 0,
       "falling back to koala because convertToMultiColorCharset \"pic.png\" failed: " + packs +
           "\nconverted \"pic.png\" to \"pic.prg\" in \"koala\" format\n",
       "", 10003},
      {"forced multicolor charset fails", numberedCells(300, {1, 2}), {"-m", "mccharset"}, 1, "",
       "processFiles failed: convertToMultiColorCharset \"pic.png\" failed: " + packs, 0},
      {"detected singlecolor charset falls back to hires", numberedCells(300), {}, 0,
       "falling back to hires because convertToSingleColorCharset \"pic.png\" failed: " + packsSingle +
           "\nconverted \"pic.png\" to \"pic.prg\" in \"hires\" format\n",
       "", 9003},
      {"forced singlecolor charset fails", numberedCells(300), {"-m", "sccharset"}, 1, "",
       "processFiles failed: convertToSingleColorCharset \"pic.png\" failed: " + packsSingle, 0},
      {"quiet fallback", numberedCells(300, {1, 2}), {"-q"}, 0, "", "", 10003},
      {"a charset that fits", numberedCells(200, {1, 2}), {}, 0,
       "converted \"pic.png\" to \"pic.prg\" in \"multicolor charset\" format\n", "", 3055},
      {"unknown mode", numberedCells(200, {1, 2}), {"-m", "bitmap"}, 1, "",
       "processFiles failed: unsupported graphicsType for \"pic.png\"", 0},
  };
  for (const FallbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writePng(dir.file("pic.png"), c.picture);
    std::vector<std::string> args = c.options;
    args.push_back("pic.png");
    RunResult r = runPixfold(args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    // An empty expected text is found in any output, so the searches below could not prove
    // silence; quiet cases need this exact comparison.
    if (c.out.empty() && std::find(c.options.begin(), c.options.end(), "-q") != c.options.end()) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.errWithoutDates().find(c.err), std::string::npos) << r.err;
    if (c.size) {
      // Stops here if the file is absent, since file_size would throw.
      ASSERT_TRUE(std::filesystem::exists(dir.file("pic.prg")));
      EXPECT_EQ(std::filesystem::file_size(dir.file("pic.prg")), c.size);
    } else {
      EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"pic.png"});
    }
  }
}

// The source's directory never carries over to the output: without -td the result lands in the
// working directory, and -o replaces only the file name.
TEST(SingleImage, OutputNames) {
  struct Case {
    std::vector<std::string> options;
    std::string source;
    std::string output;
  };
  const std::vector<Case> cases = {
      {{}, "images/pic.png", "pic.prg"},
      {{"-td", "out"}, "images/pic.png", "out/pic.prg"},
      {{"-td", "out", "-o", "x.bin"}, "images/pic.png", "out/x.bin"},
      {{"-o", "x.bin"}, "images/pic.png", "x.bin"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("images"));
    // Made for every case, because pixfold fails on a target directory that does not exist.
    std::filesystem::create_directories(dir.file("out"));
    writePng(dir.file(c.source), numberedCells(200, {2, 3}));
    std::vector<std::string> args = c.options;
    args.push_back(c.source);
    RunResult r = runPixfold(args, dir.path());
    SCOPED_TRACE(c.output);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("converted \"" + c.source + "\" to \"" + c.output + "\""), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir.file(c.output)));
  }
}

TEST(SingleImage, LongerOutputIsReplaced) {
  TempDir dir;
  writePng(dir.file("pic.png"), numberedCells(300, {1, 2}));
  // Longer than the 10003 bytes of the koala result, so overwriting without truncating would leave
  // the size at 20000.
  writeFile(dir.file("pic.prg"), std::string(20000, 'x'));
  RunResult r = runPixfold({"pic.png"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::filesystem::file_size(dir.file("pic.prg")), 10003u);
}

TEST(SingleImage, MissingTargetDirectoryCreatesNothing) {
  TempDir dir;
  writePng(dir.file("pic.png"), numberedCells(300, {1, 2}));
  RunResult r = runPixfold({"-td", "missing", "pic.png"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errWithoutDates().find("processFiles failed: create \"missing/pic.prg\" failed: No such file or directory"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"pic.png"});
}

TEST(SingleImage, FailedWriteKeepsEarlierOutput) {
  TempDir dir;
  writePng(dir.file("pic.png"), numberedCells(300, {1, 2}));
  writeFile(dir.file("pic.prg"), "earlier output");

  // The file size limit and the ignored SIGXFSZ carry over into pixfold.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit = saved;
  // Below the 10003 bytes to be written, so the write fails partway. Only the soft limit drops, as
  // an unprivileged process could not raise the hard one again.
  limit.rlim_cur = 4096;
  // By default SIGXFSZ would kill the process; ignored, it lets the write fail with "File too
  // large", which pixfold can report. It is ignored before the limit drops and restored after the
  // limit is lifted, so the test process is never exposed to it.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  RunResult r = runPixfold({"pic.png"}, dir.path());
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errWithoutDates().find("processFiles failed: WriteTo \"pic.prg\" failed: File too large"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("converted"), std::string::npos) << r.out;
  // The old content must survive whole, and the listing below shows that no partial file remains
  // beside it.
  EXPECT_EQ(readFile(dir.file("pic.prg")), "earlier output");
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"pic.png", "pic.prg"}));
}

TEST(SingleImage, SpriteLineIgnoresQuiet) {
  TempDir dir;
  Picture sprite(24, 21, pepto(0));
  sprite.fillRect(0, 0, 4, 4, pepto(1));
  writePng(dir.file("s.png"), sprite);
  RunResult r = runPixfold({"-q", "s.png"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  // Compared whole, so the sprite line must appear despite -q and nothing else may.
  EXPECT_EQ(r.out, "spr: {s.png [] 0 0 1 1}\n");
  // Two bytes of load address and one 64-byte sprite block, as 24x21 pixels make a single sprite.
  EXPECT_EQ(std::filesystem::file_size(dir.file("s.prg")), 2u + 64u);
}

}  // namespace
