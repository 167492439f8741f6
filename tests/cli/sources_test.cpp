// -format asm, acme and c: the files assembled by 64tass, ca65/ld65 and
// ACME, and compiled by cc65 (run in sim65) and the host's C compiler, give
// the bytes of the raw blocks and of the animation files; their comments
// tell where the prg holds each block and value. A tool that is missing
// skips its part with a message (scripts/deps.sh installs them).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "fixtures.h"
#include "standard_files.h"

namespace {

namespace fs = std::filesystem;

// Three parents up from tests/cli/sources_test.cpp: past the file name, cli and tests, to the
// directory that holds examples. The result is as absolute or relative as the path the compiler
// was given in __FILE__.
const fs::path examples = fs::path(__FILE__).parent_path().parent_path().parent_path() / "examples";

// The exit status of command -v is the answer and its output is dropped. The name goes into the
// command unquoted, so it has to be a plain word.
bool onPath(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Runs a shell command in `dir`; its output goes to the test log on failure.
bool shell(const std::string& dir, const std::string& command) {
  // The log is opened after the cd, so `dir` must be an absolute path for this name to mean the
  // same file there and in readFile below. Each call overwrites the log of the one before.
  const std::string log = dir + "/tool.log";
  // The parentheses make the redirection cover a whole chain such as "ca65 ... && ld65 ...". A
  // >out.bin inside the command still wins for that program's standard output, so the log never
  // mixes with the bytes under test.
  const int status = std::system(("cd '" + dir + "' && (" + command + ") >'" + log + "' 2>&1").c_str());
  // ADD_FAILURE marks the test failed but does not leave it; the caller learns of the failure from
  // the returned false.
  if (status != 0) ADD_FAILURE() << command << " failed:\n" << readFile(log);
  return status == 0;
}

// What a source file holds: its data blocks and its values, by name, in the
// order the assembled bytes should follow.
struct Contents {
  // Names come without the label: "bitmap" is pic_bitmap in a source whose label is pic.
  std::vector<std::string> blocks;  // "bitmap", "frame0"
  std::vector<std::string> values;  // "border", "frame1_background"
};

// One way from a source file to bytes: the blocks one after another, then
// one byte per value.
struct Tool {
  std::string name;
  std::vector<std::string> needs;  // programs on the PATH
  std::string format, extension;
  // Returns the text of a small program that includes `file` and puts out the contents, whose
  // names there start with `label`.
  std::string (*program)(const std::string& label, const std::string& file, const Contents&);
  // Runs in the test's directory and must read program.c for format "c" and program.s for the
  // others, the names bytesThrough writes.
  std::string build;  // the shell command that writes out.bin from the program
};

// For the names border and background, label "pic" and separator ",", the result is
// "pic_border,pic_background".
std::string joined(const std::vector<std::string>& names, const std::string& label, const std::string& separator) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : separator) + label + "_" + name;
  return text;
}

// The included file puts down the block bytes by itself, but its values are mere symbols, so they
// need a line of their own, such as "\t.byte pic_border,pic_background". It follows the include,
// which puts the values behind all blocks.
std::string assemblerProgram(const std::string& directive, const std::string& include, const std::string& label,
                             const std::string& file, const Contents& contents) {
  std::string text = include + " \"" + file + "\"\n";
  // Without values the directive would stand there with no operand, so the line is left out.
  if (!contents.values.empty()) text += "\t" + directive + " " + joined(contents.values, label, ",") + "\n";
  return text;
}

// The origin gives the assembler an address to start from; it adds nothing to out.bin, because -b
// leaves out the load address.
std::string tassProgram(const std::string& label, const std::string& file, const Contents& contents) {
  return "* = $2000\n" + assemblerProgram(".byte", ".include", label, file, contents);
}
// No origin here: ca65 writes a relocatable object, and ld65 places it when the build links with
// -t none.
std::string ca65Program(const std::string& label, const std::string& file, const Contents& contents) {
  return assemblerProgram(".byte", ".include", label, file, contents);
}
// ACME spells its directives with "!". The format "plain" in the build command writes the bytes
// without a load address, as the comparison needs.
std::string acmeProgram(const std::string& label, const std::string& file, const Contents& contents) {
  return "* = $2000\n" + assemblerProgram("!byte", "!source", label, file, contents);
}
// The header is included at file scope, ahead of main. Taking sizeof of each block only works
// while the header defines real arrays with their size; a pointer would give the wrong length.
std::string cProgram(const std::string& label, const std::string& file, const Contents& contents) {
  std::string text = "#include <stdio.h>\n#include \"" + file + "\"\nint main(void) {\n";
  for (const std::string& block : contents.blocks) {
    const std::string name = label + "_" + block;
    text += "  fwrite(" + name + ", 1, sizeof " + name + ", stdout);\n";
  }
  // putchar writes one byte per value, the counterpart of the assemblers' .byte line.
  for (const std::string& value : contents.values) text += "  putchar(" + label + "_" + value + ");\n";
  return text + "  return 0;\n}\n";
}

// The table is built on the first call and lives until the program ends, so the pointers handed
// out by availableTools stay valid.
const std::vector<Tool>& tools() {
  // For cc, -std=c89 -pedantic with -Werror also makes the build fail on any warning, so the
  // generated header has to be strict C89 as well as give the right bytes.
  static const std::vector<Tool> all = {
      {"64tass", {"64tass"}, "asm", ".s", tassProgram, "64tass -q -b -o out.bin program.s"},
      {"ca65",
       {"ca65", "ld65"},
       "asm",
       ".s",
       ca65Program,
       "ca65 -o program.o program.s && ld65 -t none -o out.bin program.o"},
      {"acme", {"acme"}, "acme", ".a", acmeProgram, "acme -f plain -o out.bin program.s"},
      {"cc65",
       {"cl65", "sim65"},
       "c",
       ".h",
       cProgram,
       "cl65 -t sim6502 -O -o program.sim program.c && sim65 program.sim >out.bin"},
      {"cc",
       {"cc"},
       "c",
       ".h",
       cProgram,
       "cc -std=c89 -pedantic -Wall -Wextra -Werror -o program program.c && ./program >out.bin"},
  };
  return all;
}

// The tools found, the others named once per test.
std::vector<const Tool*> availableTools() {
  std::vector<const Tool*> found;
  std::string missing;
  for (const Tool& tool : tools()) {
    bool all = true;
    // Every program a tool needs must be there: ca65 without ld65 counts as missing. Once one is
    // not found, the && spares the remaining lookups.
    for (const std::string& program : tool.needs) all = all && onPath(program);
    if (all) {
      found.push_back(&tool);
    } else {
      missing += " " + tool.name;
    }
  }
  // A missing tool is only reported. The tests skip themselves when the returned list is empty.
  if (!missing.empty()) std::cout << "[  SKIPPED ] not on the PATH, not tried:" << missing << "\n";
  return found;
}

// Writes the source of the pixfold arguments as OUTPUT in the tool's format,
// builds it with the tool, its labels starting with `label`, and returns the
// bytes.
std::string bytesThrough(const Tool& tool, const TempDir& dir, const std::vector<std::string>& args,
                         const std::string& output, const std::string& label, const Contents& contents) {
  // The extension belongs to the tool's format: output "pic" becomes pic.s, pic.a or pic.h, and
  // the generated program includes it under that same name.
  std::vector<std::string> all = {"-q", "-f", tool.format, "-o", output + tool.extension};
  all.insert(all.end(), args.begin(), args.end());
  RunResult r = runPixfold(all, dir.path());
  // EXPECT, not ASSERT, because a fatal assertion can only return from a void function. The empty
  // string returned below then fails the caller's comparison too.
  EXPECT_EQ(r.status, 0) << r.err;
  if (r.status != 0) return "";
  const std::string program = tool.format == "c" ? "program.c" : "program.s";
  writeFile(dir.file(program), tool.program(label, output + tool.extension, contents));
  // The tools of a test share one directory and all write out.bin. Without the removal, a build
  // that succeeds but writes nothing would pass with the bytes of the tool before it.
  fs::remove(dir.file("out.bin"));
  if (!shell(dir.path(), tool.build)) return "";
  return readFile(dir.file("out.bin"));
}

// Equal bytes, or where they part.
testing::AssertionResult sameBytes(const std::string& got, const std::string& want) {
  if (got == want) return testing::AssertionSuccess();
  // Stops at the first unequal byte or at the end of the shorter string: "abc" against "abcd"
  // gives 3.
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) at++;
  return testing::AssertionFailure() << got.size() << " bytes instead of " << want.size()
                                     << ", the first difference at " << at;
}

struct PictureCase {
  std::string name;
  std::vector<std::string> args;    // besides -f and -o
  std::vector<std::string> blocks;  // the raw suffixes without .bin, in order
  // Values are matched to the bytes of raw.colors.bin by position alone, so the order here matters
  // as much as the names.
  std::vector<std::string> values;  // the names of .colors.bin, in order
};

const std::vector<PictureCase>& pictureCases() {
  const std::string x = examples.string() + "/";
  // LabelsFromAnyOutputName takes the hires case by its index 1, so a new case must not go in
  // front of it.
  static const std::vector<PictureCase> cases = {
      {"koala", {x + "koala.png"}, {"bitmap", "screen", "colorram"}, {"border", "background"}},
      {"hires", {x + "hires.png"}, {"bitmap", "screen"}, {"border"}},
      {"sccharset", {x + "sccharset.png"}, {"charset", "screen"}, {"border", "background", "charcolor"}},
      {"mccharset",
       {x + "mccharset.png"},
       {"charset", "screen"},
       {"border", "background", "d022", "d023", "charcolor"}},
      {"scsprites", {x + "scsprites.png"}, {"sprites"}, {"background", "spritecolor"}},
      {"mcsprites", {x + "mcsprites.png"}, {"sprites"}, {"background", "d025", "d026", "spritecolor"}},
      {"sccharset per cell",
       {"-cc", x + "sccharcolors.png"},
       {"charset", "screen", "colorram"},
       {"border", "background", "d022", "d023"}},
      {"mccharset per cell",
       {"-cc", x + "mccharcolors.png"},
       {"charset", "screen", "colorram"},
       {"border", "background", "d022", "d023"}},
      {"scsprites per sprite", {"-cc", x + "scsprites.png"}, {"sprites"}, {"background", "d025", "d026"}},
      {"mcsprites per sprite", {"-cc", x + "colorsprites.png"}, {"sprites"}, {"background", "d025", "d026"}},
  };
  return cases;
}

TEST(Sources, EveryModeBuildsIntoItsRawBlocks) {
  const std::vector<const Tool*> found = availableTools();
  if (found.empty()) GTEST_SKIP() << "no assembler or C compiler found";
  for (const PictureCase& c : pictureCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> raw = {"-q", "-f", "raw", "-o", "raw"};
    raw.insert(raw.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(runPixfold(raw, dir.path()).status, 0);
    std::string expected;
    // The same order as in the generated programs: all blocks first, then the colours.
    for (const std::string& block : c.blocks) expected += readFile(dir.file("raw." + block + ".bin"));
    const std::string colors = readFile(dir.file("raw.colors.bin"));
    // One byte per value. A different count means that the list in pictureCases no longer fits the
    // file, and comparing further would be pointless.
    ASSERT_EQ(colors.size(), c.values.size());
    expected += colors;
    for (const Tool* tool : found) {
      SCOPED_TRACE(tool->name);
      EXPECT_TRUE(sameBytes(bytesThrough(*tool, dir, c.args, "pic", "pic", {c.blocks, c.values}), expected));
    }
  }
}

// Output names that are no label as they stand still give one that every
// tool takes.
TEST(Sources, LabelsFromAnyOutputName) {
  const std::vector<const Tool*> found = availableTools();
  if (found.empty()) GTEST_SKIP() << "no assembler or C compiler found";
  const PictureCase& hires = pictureCases()[1];
  TempDir dir;
  ASSERT_EQ(runPixfold({"-q", "-f", "raw", "-o", "raw", hires.args[0]}, dir.path()).status, 0);
  const std::string expected = readFile(dir.file("raw.bitmap.bin")) + readFile(dir.file("raw.screen.bin")) +
                               readFile(dir.file("raw.colors.bin"));
  // Each output name with its expected label. Characters other than letters, digits and "_" turn
  // into "_", a leading digit or "_" gets an "x" in front, and the 40 characters of the last name
  // are cut to 32.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"3-d title", "x3_d_title"},
      {"_x", "x_x"},
      {"a", "a"},
      {"v1.2 (final)", "v1_2__final_"},
      {"a-name-of-forty-characters-and-then-some", "a_name_of_forty_characters_and_t"}};
  for (const auto& [output, label] : names) {
    SCOPED_TRACE(output);
    for (const Tool* tool : found) {
      SCOPED_TRACE(tool->name);
      // Spaces and parentheses in `output` reach the tools only inside the quoted include line;
      // the build commands use fixed file names.
      EXPECT_TRUE(
          sameBytes(bytesThrough(*tool, dir, hires.args, output, label, {hires.blocks, hires.values}), expected));
    }
  }
}

// The comments tell each block's size and place in the prg of the same
// picture, and each value's byte (or its nibble) there.
TEST(Sources, CommentsTellWhereThePrgHoldsEachPart) {
  // Groups: name, size in bytes, first address and last address, the last one inclusive.
  const std::regex blockLine(R"(^; pic_(\w+): .*, (\d+) bytes at \$([0-9A-F]{4})-\$([0-9A-F]{4}) in the \.prg$)");
  // Groups: 1 the name, 2 the value, 3 the whole place, 4 the address and 5 the nibble. Group 4
  // stays unmatched for "not in the .prg", and group 5 when the value fills its byte.
  const std::regex valueLine(
      R"(^pic_(\w+) = \$([0-9a-f]{2})  ; .*, (not in the \.prg|at \$([0-9A-F]{4}) in the \.prg(?: \((high|low) nibble\))?)$)");
  for (const PictureCase& c : pictureCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> prg = {"-q", "-o", "pic.prg"}, asm_ = {"-q", "-f", "asm", "-o", "pic.s"};
    prg.insert(prg.end(), c.args.begin(), c.args.end());
    asm_.insert(asm_.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(runPixfold(prg, dir.path()).status, 0);
    ASSERT_EQ(runPixfold(asm_, dir.path()).status, 0);
    std::vector<std::string> raw = {"-q", "-f", "raw", "-o", "raw"};
    raw.insert(raw.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(runPixfold(raw, dir.path()).status, 0);
    const std::string file = readFile(dir.file("pic.prg")), colors = readFile(dir.file("raw.colors.bin"));
    std::vector<std::string> blocks, values;
    std::string source = readFile(dir.file("pic.s"));
    std::smatch m;
    for (size_t at = 0, end; at < source.size(); at = end + 1) {
      end = source.find('\n', at);
      const std::string line = source.substr(at, end - at);
      if (std::regex_match(line, m, blockLine)) {
        blocks.push_back(m[1]);
        const size_t size = std::stoul(m[2]), from = std::stoul(m[3], nullptr, 16), to = std::stoul(m[4], nullptr, 16);
        // Both ends count: 8000 bytes at $2000 end at $3F3F, and $3F3F - $2000 + 1 is 8000.
        EXPECT_EQ(to - from + 1, size) << line;
        // The prg starts with a two-byte load address and its data loads at $2000, so address
        // $2000 is file offset 2. The bound is checked first because substr throws or comes back
        // short beyond the end.
        ASSERT_LE(from - 0x2000 + 2 + size, file.size()) << line;
        EXPECT_EQ(file.substr(from - 0x2000 + 2, size), readFile(dir.file("raw." + blocks.back() + ".bin"))) << line;
      } else if (std::regex_match(line, m, valueLine)) {
        // Taken before the push, so the first value line is checked against byte 0 of
        // raw.colors.bin, the second against byte 1, and so on.
        const size_t index = values.size();
        values.push_back(m[1]);
        ASSERT_LT(index, colors.size());
        const int value = std::stoi(m[2], nullptr, 16);
        EXPECT_EQ(value, static_cast<uint8_t>(colors[index])) << line;
        // A value that the prg does not hold has been checked against the raw colours, and there
        // is no address to follow.
        if (!m[4].matched) continue;
        const size_t offset = std::stoul(m[4], nullptr, 16) - 0x2000 + 2;
        ASSERT_LT(offset, file.size()) << line;
        const auto byte = static_cast<uint8_t>(file[offset]);
        // A byte of $E6 gives 14 for "high" and 6 for "low". An unmatched group compares as an
        // empty string, so the whole byte is taken.
        EXPECT_EQ(m[5] == "high" ? byte >> 4 : m[5] == "low" ? byte & 15 : byte, value) << line;
      }
    }
    // A source line that does not fit its pattern is passed over in the loop; it shows up here as
    // a name missing from the list.
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_EQ(values, c.values);
  }
}

// An animation: the first picture's blocks and values, then the bytes of
// every frame file; a sprite animation each picture's sprites and colours.
TEST(Sources, AnimationsBuildIntoTheFirstPictureAndEveryFrame) {
  const std::vector<const Tool*> found = availableTools();
  if (found.empty()) GTEST_SKIP() << "no assembler or C compiler found";
  TempDir dir;
  const std::string x = examples.string() + "/";
  // 24x21 pixels is exactly one sprite, so each picture makes one frame. The rectangles differ in
  // place and in colour, which gives every frame a sprite colour of its own.
  Picture sprite0(24, 21, pepto(0)), sprite1(24, 21, pepto(0));
  sprite0.fillRect(2, 2, 6, 6, pepto(5));
  sprite1.fillRect(10, 8, 8, 6, pepto(7));
  writePng(dir.file("s0.png"), sprite0);
  writePng(dir.file("s1.png"), sprite1);
  Picture hires1 = hiresPicture();
  // The two hires pictures can differ only within the 8x8 cell at (8,8).
  for (int y = 0; y < 8; y++)
    for (int xx = 0; xx < 8; xx++) hires1.set(8 + xx, 8 + y, hires1.at(xx, y));  // one cell copied into another
  writePng(dir.file("h0.png"), hiresPicture());
  writePng(dir.file("h1.png"), hires1);

  struct Case {
    std::string name;
    std::vector<std::string> inputs;
    Contents contents;
  };
  // The inputs may start with options, as they are passed on as plain arguments. In the sprite
  // case the sprites of both frames come before any colour, since the programs write all blocks
  // ahead of all values.
  const std::vector<Case> cases = {
      {"koala",
       {x + "ball0.png", x + "ball1.png", x + "ball2.png", x + "ball3.png"},
       {{"bitmap", "screen", "colorram", "frame0", "frame1", "frame2", "frame3"}, {"border", "background"}}},
      {"hires", {"-m", "hires", "h0.png", "h1.png"}, {{"bitmap", "screen", "frame0", "frame1"}, {"border"}}},
      {"sprites",
       {"-m", "scsprites", "s0.png", "s1.png"},
       {{"frame0_sprites", "frame1_sprites"},
        {"frame0_background", "frame0_spritecolor", "frame1_background", "frame1_spritecolor"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> prg = {"-q", "-o", "anim.prg"};
    prg.insert(prg.end(), c.inputs.begin(), c.inputs.end());
    ASSERT_EQ(runPixfold(prg, dir.path()).status, 0);
    const std::string first = readFile(dir.file("anim.prg"));
    std::string expected;
    if (c.name == "sprites") {
      // Past the load address, the prg is expected to hold just the sprites of both frames, one
      // after the other.
      expected = first.substr(2);
      // The colours are not in that prg, so each picture is converted alone for its background and
      // sprite colour. The files named "one" are overwritten on each turn.
      for (const std::string picture : {"s0.png", "s1.png"}) {
        ASSERT_EQ(runPixfold({"-q", "-m", "scsprites", "-f", "raw", "-o", "one", picture}, dir.path()).status, 0);
        expected += readFile(dir.file("one.colors.bin"));
      }
    } else {
      // Bitmap 8000, screen 1000 and, for koala only, colour RAM 1000 bytes.
      const size_t data = c.name == "koala" ? 10000 : 9000;
      expected = first.substr(2, data);
      // What remains after the first picture's own blocks: 7 - 3 = 4 frames for koala, 4 - 2 = 2
      // for hires.
      const size_t frames = c.contents.blocks.size() - (c.name == "koala" ? 3 : 2);
      for (size_t k = 0; k < frames; k++)
        expected += readFile(dir.file("anim.frame" + std::to_string(k) + ".prg")).substr(2);
      // The colours follow the data, two bytes further on in the file because of the load address.
      // Koala packs both into one byte, border high and background low, so $E6 becomes the two
      // bytes 14 and 6; hires has the border in a byte of its own.
      expected += c.name == "koala" ? std::string{static_cast<char>(static_cast<uint8_t>(first[10002]) >> 4),
                                                  static_cast<char>(first[10002] & 15)}
                                    : first.substr(9002, 1);
    }
    for (const Tool* tool : found) {
      SCOPED_TRACE(tool->name);
      EXPECT_TRUE(sameBytes(bytesThrough(*tool, dir, c.inputs, "anim", "anim", c.contents), expected));
    }
  }
}

}  // namespace

namespace {

// The README shows the 64tass and the C example programs as the files have them.
TEST(Sources, ReadmeShowsTheExampleProgramsAsTheyAre) {
  const std::string readme = readFile((examples.parent_path() / "README.md").string());
  for (const auto& [file, fence] : {std::pair{"show_koala_64tass.s", "asm"}, std::pair{"show_koala_cc65.c", "c"}}) {
    const std::string program = readFile((examples / file).string());
    // An empty text would let the search below succeed on an empty code block.
    ASSERT_FALSE(program.empty()) << file;
    // The closing fence is joined directly to the program, so the file must end with a newline,
    // and every space and line break has to agree with the README.
    EXPECT_NE(readme.find(std::string("```") + fence + "\n" + program + "```\n"), std::string::npos) << file;
  }
}

}  // namespace
