// The documentation against the program: the README's examples run as
// written, and the README and the manual page name every option.
//
// Every ```console block of README.md is a shell session: its "$ " lines are
// commands and the other lines what they print (standard output and error
// together). The blocks run in order in one scratch directory that holds a
// copy of examples/ and build/pixfold, with build/ on the PATH; a ```make
// block becomes the Makefile there. Timings and the logger's date-time
// prefix are the only parts of the output not compared.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

namespace fs = std::filesystem;

const fs::path repoRoot = fs::path(__FILE__).parent_path().parent_path().parent_path();

struct Block {
  std::string language;  // the fence's info string
  int line = 0;          // of the opening fence, from 1
  std::vector<std::string> lines;
};

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<Block> fencedBlocks(const std::string& markdown) {
  std::vector<Block> blocks;
  bool inside = false;
  int number = 0;
  for (const std::string& line : splitLines(markdown)) {
    number++;
    if (line.rfind("```", 0) == 0) {
      if (!inside) blocks.push_back({line.substr(3), number, {}});
      inside = !inside;
    } else if (inside) {
      blocks.back().lines.push_back(line);
    }
  }
  EXPECT_FALSE(inside) << "README.md ends inside a code block";
  return blocks;
}

// Output as compared: without the logger's date and time, and with the
// elapsed time replaced.
std::string normalized(const std::vector<std::string>& lines) {
  static const std::regex date(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )");
  std::string text;
  for (const std::string& line : lines) {
    std::string l = std::regex_replace(line, date, "");
    if (l.rfind("elapsed: ", 0) == 0) l = "elapsed: (time)";
    text += l + "\n";
  }
  return text;
}

std::string singleQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs the block's commands in dir and returns the session as the README
// would show it: each command behind "$ ", then its output.
std::vector<std::string> runSession(const Block& block, const std::string& dir) {
  // Untranslated messages, as the README shows them (make's, for one).
  std::string script = "exec 2>&1\nexport LC_ALL=C\ncd " + singleQuoted(dir) + "\nexport PATH=" +
                       singleQuoted(dir + "/build") + ":\"$PATH\"\n";
  // Echoing a command must not hide the status of the one before it.
  script += "status=0\n";
  for (const std::string& line : block.lines) {
    if (line.rfind("$ ", 0) != 0) continue;
    script += "printf '%s\\n' " + singleQuoted(line) + "\n(exit $status)\n" + line.substr(2) + "\nstatus=$?\n";
  }
  writeFile(dir + "/.session.sh", script);
  const std::string output = dir + "/.session.out";
  // The status is the last command's, which the session shows itself.
  (void)std::system(
      ("bash " + singleQuoted(dir + "/.session.sh") + " > " + singleQuoted(output) + " 2>&1 < /dev/null").c_str());
  return splitLines(readFile(output));
}

bool uses(const Block& block, const std::string& program) {
  for (const std::string& line : block.lines) {
    if (line.rfind("$ " + program + " ", 0) == 0 || line == "$ " + program) return true;
  }
  return false;
}

TEST(Readme, ConsoleExamplesPrintWhatTheReadmeShows) {
  const std::vector<Block> blocks = fencedBlocks(readFile((repoRoot / "README.md").string()));
  TempDir dir;
  fs::copy(repoRoot / "examples", dir.file("examples"), fs::copy_options::recursive);
  fs::create_directory(dir.file("build"));
  fs::create_symlink(fs::absolute(PIXFOLD_BINARY), dir.file("build/pixfold"));
  const bool haveMake = std::system("command -v make > /dev/null 2>&1") == 0;

  int sessions = 0;
  std::vector<int> skipped;
  for (const Block& block : blocks) {
    if (block.language == "make") {
      std::string makefile;
      for (const std::string& line : block.lines) makefile += line + "\n";
      writeFile(dir.file("Makefile"), makefile);
      continue;
    }
    if (block.language != "console") continue;
    sessions++;
    if (!haveMake && uses(block, "make")) {
      skipped.push_back(block.line);
      continue;
    }
    SCOPED_TRACE("README.md line " + std::to_string(block.line));
    EXPECT_EQ(normalized(runSession(block, dir.path())), normalized(block.lines));
  }
  EXPECT_GT(sessions, 0) << "no console examples found";
  if (!skipped.empty()) GTEST_SKIP() << "make is not installed; skipped " << skipped.size() << " session(s)";
}

TEST(Readme, PicturesItShowsExist) {
  const std::string text = readFile((repoRoot / "README.md").string());
  static const std::regex picture(R"re(<img src="([^"]+)"|!\[[^\]]*\]\(([^)]+)\))re");
  int found = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), picture); it != std::sregex_iterator(); ++it) {
    const std::string path = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
    found++;
    EXPECT_TRUE(fs::is_regular_file(repoRoot / path)) << path;
  }
  EXPECT_GT(found, 0);
}

// UTF-8 characters: every byte but the continuation bytes starts one.
int characters(const std::string& text) {
  int n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The option names as the program lists them on its help screen.
std::vector<std::string> listedOptions() {
  std::vector<std::string> names;
  for (const std::string& line : splitLines(runPixfold({"-h"}).err)) {
    static const std::regex entry(R"(^  -([a-z-]+))");
    std::smatch m;
    if (std::regex_search(line, m, entry)) names.push_back(m[1]);
  }
  return names;
}

TEST(Docs, NameEveryOption) {
  const std::vector<std::string> options = listedOptions();
  ASSERT_FALSE(options.empty());
  const std::string readme = readFile((repoRoot / "README.md").string());
  // roff writes a dash as "\-".
  const std::string manual = std::regex_replace(readFile((repoRoot / "pixfold.1").string()), std::regex(R"(\\-)"), "-");
  for (const std::string& name : options) {
    const std::regex inReadme("`-" + name + "[` ]");
    const std::regex inManual("(^|[^a-z-])-" + name + "([^a-z-]|$)");
    EXPECT_TRUE(std::regex_search(readme, inReadme)) << "README.md lacks -" << name;
    EXPECT_TRUE(std::regex_search(manual, inManual)) << "pixfold.1 lacks -" << name;
  }
}

TEST(Docs, ManualPageRendersCleanly) {
  if (std::system("command -v man > /dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
  TempDir dir;
  const std::string page = singleQuoted((repoRoot / "pixfold.1").string());
  const int status = std::system(("MANWIDTH=80 man -l -P cat " + page + " > " + singleQuoted(dir.file("page")) +
                                  " 2> " + singleQuoted(dir.file("warnings")))
                                     .c_str());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(dir.file("warnings")), "");
  for (const std::string& line : splitLines(readFile(dir.file("page")))) {
    EXPECT_LE(characters(line), 80) << line;
  }
}

}  // namespace
