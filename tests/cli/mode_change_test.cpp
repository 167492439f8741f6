// A file written in another mode than the picture was taken for: the
// notice on standard output stays, a warning on standard error tells it
// also with -q, and -strict refuses to write the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "legal_pictures.h"

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(ModeChange, FallbacksAreWarnedAndRefusedWithStrict) {
  // 300 random characters, of which 285 and 296 differ.
  const Picture two = draw(charsetGrid(3, {0, 1}, 300), paletteNamed("pepto"));
  const Picture four = draw(charsetGrid(4, {0, 2, 5, 6}, 300), paletteNamed("pepto"));
  struct Case {
    const char* name;
    const Picture& picture;
    std::vector<std::string> options;
    std::string notice;   // on standard output, without -q
    std::string warning;  // on standard error, also with -q
    std::string refusal;  // the last line with -strict
  } cases[] = {
      {"a singlecolor charset of 300 characters", two, {}, "falling back to hires",
       "warning: \"pic.png\" written as hires, not as singlecolor charset: image packs to 285 unique chars, the max "
       "is 256.",
       "-strict: \"pic.prg\" would be hires, not singlecolor charset, nothing written"},
      {"a multicolor charset of 300 characters", four, {}, "falling back to koala",
       "warning: \"pic.png\" written as koala, not as multicolor charset: image packs to 296 unique chars, the max "
       "is 256.",
       "-strict: \"pic.prg\" would be koala, not multicolor charset, nothing written"},
      {"a charset with a colour per cell of 300 characters", two, {"-cc"}, "falling back to hires",
       "warning: \"pic.png\" written as hires, not as singlecolor charset, colour per cell: image packs to 285 "
       "unique chars, the max is 256.",
       "-strict: \"pic.prg\" would be hires, not singlecolor charset, colour per cell, nothing written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writePng(dir.file("pic.png"), c.picture);
    auto run = [&](std::vector<std::string> front) {
      front.insert(front.end(), c.options.begin(), c.options.end());
      front.push_back("pic.png");
      return runPixfold(front, dir.path());
    };
    const RunResult plain = run({});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(contains(plain.out, c.notice)) << plain.out;
    EXPECT_TRUE(contains(plain.errWithoutDates(), c.warning + "\n")) << plain.err;
    const RunResult quiet = run({"-q"});
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.errWithoutDates(), c.warning + "\n");
    fs::remove(dir.file("pic.prg"));
    const RunResult strict = run({"-q", "-strict"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_TRUE(contains(strict.errWithoutDates(), "processFiles failed: " + c.refusal + "\n")) << strict.err;
    EXPECT_FALSE(fs::exists(dir.file("pic.prg")));
  }
}
