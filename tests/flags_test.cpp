#include "flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_capture.h"
#include "text_format.h"

namespace {

// A small flag set with each kind of flag under a short and a long name.
struct TestFlags {
  bool d = true, v = true;  // registration must reset them
  std::string o = "stale", mode = "stale";
  // Stands before set because members are built in declaration order and set's initializer uses
  // it.
  ConsoleCapture capture;
  FlagSet set{"prog", capture};

  TestFlags() {
    // Both names write to the same bool, so the later argument wins: "-d=true" followed by
    // "-display=f" leaves d false.
    set.boolVar(&d, "d", "display");
    set.boolVar(&d, "display", "include displayer");
    set.boolVar(&v, "verbose", "verbose output");
    set.stringVar(&o, "o", "out");
    set.stringVar(&mode, "mode", "force mode");
  }
};

// In name order, so mode stands before o although it is registered after it. Text flags show the
// word "string" after their name, on/off flags show nothing there.
const char* const testListing =
    "  -d\tdisplay\n"
    "  -display\n    \tinclude displayer\n"
    "  -mode string\n    \tforce mode\n"
    "  -o string\n    \tout\n"
    "  -verbose\n    \tverbose output\n";

}  // namespace

TEST(FlagSet, RegistrationResetsSettings) {
  TestFlags f;
  EXPECT_FALSE(f.d);
  EXPECT_FALSE(f.v);
  EXPECT_EQ(f.o, "");
  EXPECT_EQ(f.mode, "");
}

TEST(FlagSet, ParsesGoSyntax) {
  struct Case {
    std::vector<std::string> args;
    bool d, v;
    std::string o, mode;
    std::vector<std::string> rest;
  } cases[] = {
      {{}, false, false, "", "", {}},
      {{"-d"}, true, false, "", "", {}},
      {{"--display"}, true, false, "", "", {}},
      {{"-d=false"}, false, false, "", "", {}},
      {{"-d", "-d=0", "--verbose=T"}, false, true, "", "", {}},
      {{"-d=true", "-display=f"}, false, false, "", "", {}},
      // An on/off flag never takes the next argument.
      {{"-d", "false"}, true, false, "", "", {"false"}},
      // A text flag takes the next argument whatever it looks like.
      {{"-o", "-d"}, false, false, "-d", "", {}},
      {{"-o", "", "x"}, false, false, "", "", {"x"}},
      {{"--o", "--"}, false, false, "--", "", {}},
      {{"-o=-d", "-mode=a=b"}, false, false, "-d", "a=b", {}},
      {{"-o=", "f"}, false, false, "", "", {"f"}},
      {{"-o", "a", "-o", "b"}, false, false, "b", "", {}},
      // Where the flags end.
      {{"--", "-d"}, false, false, "", "", {"-d"}},
      {{"-d", "--", "--", "-v"}, true, false, "", "", {"--", "-v"}},
      {{"-", "-d"}, false, false, "", "", {"-", "-d"}},
      {{"pic.png", "-d", "-x"}, false, false, "", "", {"pic.png", "-d", "-x"}},
  };
  for (const auto& c : cases) {
    std::string label = ::testing::PrintToString(c.args);
    TestFlags f;
    ConsoleCapture& capture = f.capture;
    Status s = f.set.parse(c.args);
    ASSERT_TRUE(s.ok()) << label << ": " << s.message();
    EXPECT_EQ(f.d, c.d) << label;
    EXPECT_EQ(f.v, c.v) << label;
    EXPECT_EQ(f.o, c.o) << label;
    EXPECT_EQ(f.mode, c.mode) << label;
    // The first "--" ends the flags and is dropped, a second one is an ordinary argument: "-d",
    // "--", "--", "-v" leaves "--" and "-v". A single "-" also ends them but is kept.
    EXPECT_EQ(f.set.args(), c.rest) << label;
    EXPECT_EQ(capture.out(), "") << label;
    EXPECT_EQ(capture.err(), "") << label;
  }
}

TEST(FlagSet, AcceptsBooleanWords) {
  struct Case {
    const char* word;
    bool want;
  } cases[] = {{"1", true},      {"t", true},      {"T", true},      {"true", true},
               {"TRUE", true},   {"True", true},   {"0", false},     {"f", false},
               {"F", false},     {"false", false}, {"FALSE", false}, {"False", false}};
  for (const auto& c : cases) {
    TestFlags f;
    // Starts from the opposite value, so a parse that leaves d untouched fails the row.
    // Registration leaves d false, which would hide that for the six false words.
    f.d = !c.want;
    ASSERT_TRUE(f.set.parse({std::string("-d=") + c.word}).ok()) << c.word;
    EXPECT_EQ(f.d, c.want) << c.word;
  }
}

TEST(FlagSet, ComplainsThenPrintsUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string complaint;
  } cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--nope=1", "-d"}, "flag provided but not defined: -nope"},
      {{"-D"}, "flag provided but not defined: -D"},
      {{"-o"}, "flag needs an argument: -o"},
      {{"-d", "--mode"}, "flag needs an argument: -mode"},
      {{"-d=x"}, "invalid boolean value \"x\" for -d: parse error"},
      {{"-d="}, "invalid boolean value \"\" for -d: parse error"},
      {{"--display=yes"}, "invalid boolean value \"yes\" for -display: parse error"},
      {{"---d"}, "bad flag syntax: ---d"},
      {{"-=d"}, "bad flag syntax: -=d"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"-d", "-=", "file"}, "bad flag syntax: -="},
  };
  for (const auto& c : cases) {
    std::string label = ::testing::PrintToString(c.args);
    TestFlags f;
    ConsoleCapture& capture = f.capture;
    Status s = f.set.parse(c.args);
    ASSERT_FALSE(s.ok()) << label;
    EXPECT_EQ(s.message(), c.complaint) << label;
    // The whole text is compared, so a complaint printed twice or a listing left out fails the
    // row. Names are reported with one dash however they were typed: "--nope=1" gives "-nope".
    EXPECT_EQ(capture.err(), c.complaint + "\nUsage of prog:\n" + testListing) << label;
    EXPECT_EQ(capture.out(), "") << label;
  }
}

// A name one slip from exactly one flag (a letter wrong, missing, extra, or
// two swapped; two slips in names of more than five letters) gets a
// suggestion after the listing; near several flags, or none, it gets none.
TEST(FlagSet, SuggestsTheOneCloseFlag) {
  struct Case {
    std::string arg;
    std::string suggestion;
  } cases[] = {
      {"-mdoe", "mode"}, {"-mod", "mode"},        {"--modes", "mode"},  {"-verbsoe", "verbose"},
      {"-vrebsoe", "verbose"}, {"-dispaly", "display"}, {"-x", ""},   {"-od", ""},
      {"-mdeo", ""},  {"-quiet", ""},
  };
  for (const Case& c : cases) {
    TestFlags f;
    ASSERT_FALSE(f.set.parse({c.arg}).ok()) << c.arg;
    const std::string tail = c.suggestion.empty() ? "" : "did you mean -" + c.suggestion + "?\n";
    EXPECT_TRUE(f.capture.err().ends_with(testListing + tail)) << c.arg << "\n" << f.capture.err();
  }
}

TEST(FlagSet, ListingFollowsFourCharacterRule) {
  // Sorted by name whatever the registration order; only heads of at most
  // four characters ("  -x") keep the usage on their line, so a one-letter
  // text flag and a two-letter on/off flag both wrap.
  bool a = false, ab = false;
  std::string s;
  ConsoleCapture capture;
  FlagSet set("p", capture);
  set.boolVar(&ab, "ab", "two letters");
  // The line break inside the usage must be followed by the same four spaces and tab that begin a
  // wrapped usage.
  set.stringVar(&s, "s", "text\nsecond line");
  set.boolVar(&a, "a", "one letter");
  set.boolVar(&a, "B", "upper case sorts first");
  set.printDefaults();
  // Byte order puts "B" (66) before "a" (97), and "a" before "ab" as its prefix. The head "  -ab"
  // has five characters, one too many to share its line.
  EXPECT_EQ(capture.err(),
            "  -B\tupper case sorts first\n"
            "  -a\tone letter\n"
            "  -ab\n    \ttwo letters\n"
            "  -s string\n    \ttext\n    \tsecond line\n");
  EXPECT_EQ(capture.out(), "");
}

TEST(FlagSet, UsageNamesProgramAsInvoked) {
  bool d = false;
  ConsoleCapture capture;
  FlagSet set("./build/pixfold", capture);
  set.boolVar(&d, "d", "display");
  set.usage();
  EXPECT_EQ(capture.err(), "Usage of ./build/pixfold:\n  -d\tdisplay\n");
}
