/*
 * Pins the exact text that quote, formatDuration, sformat and the console's log calls produce,
 * following the conventions of Go's formatting. The first two and the float test run tables of
 * input and expected text, and print the input of a case that fails. The logger test reads back
 * what a ConsoleCapture collected.
 */
#include "console_capture.h"
#include "text_format.h"

#include <gtest/gtest.h>

TEST(Quote, EscapesLikeGo) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"pic.png", "\"pic.png\""},
      {"a\"b", "\"a\\\"b\""},
      {"C:\\pics\\a.png", "\"C:\\\\pics\\\\a.png\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\x01\x7f", 2), "\"\\x01\\x7f\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
      {"\xff\xfe", "\"\\xff\\xfe\""},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
      {"\xc2\x85", "\"\\u0085\""},
      {"\xc3", "\"\\xc3\""},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.want) << c.in;
}

// Below a second one unit carries the fraction; from a minute on the smaller units stay even when
// zero, so 3605 s is 1h0m5s.
TEST(Duration, CompactForm) {
  using std::chrono::nanoseconds;
  struct Case {
    int64_t ns;
    std::string want;
  } cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {999, "999ns"},
      {850000, "850µs"},
      {1500, "1.5µs"},
      {12345600, "12.3456ms"},
      {1500000000, "1.5s"},
      {123250000000, "2m3.25s"},
      {3605000000000, "1h0m5s"},
      {1000000000, "1s"},
      {60000000000, "1m0s"},
      {-1500000000, "-1.5s"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDuration(nanoseconds(c.ns)), c.want) << c.ns;
}

TEST(Sformat, ValueForms) {
  EXPECT_EQ(sformat("%v", RGB{108, 94, 181}), "{108 94 181}");
  EXPECT_EQ(sformat("%v", colorInfo{14, {108, 94, 181}}), "{14 {108 94 181}}");
  EXPECT_EQ(sformat("%v", std::vector<uint8_t>{0, 6, 14, 14}), "[0 6 14 14]");
  ColorMap m;
  m.set({255, 255, 255}, 1);
  m.set({0, 0, 0}, 0);
  EXPECT_EQ(sformat("%v", m), "map[{0 0 0}:0 {255 255 255}:1]");
  SmallMap<uint8_t, int> set;
  // Inserted out of order on purpose: the text must list the keys sorted.
  for (uint8_t i : {14, 0, 6, 2, 11}) set.set(i, 1);
  EXPECT_EQ(sformat("%v", set), "map[0:1 2:1 6:1 11:1 14:1]");
  EXPECT_EQ(sformat("%v", std::vector<colorInfo>{{14, {108, 94, 181}}, {0, {0, 0, 0}}}),
            "[{14 {108 94 181}} {0 {0 0 0}}]");
  EXPECT_EQ(sformat("%q and %s and %v", graphicsType::koala, graphicsType::multiColorCharset, graphicsType(99)),
            "\"koala\" and multicolor charset and unknown");
  EXPECT_EQ(sformat("$%x $%x", 0x148, 0), "$148 $0");
  EXPECT_EQ(sformat("%d%%", 5), "5%");
  EXPECT_EQ(sformat("analyze %q failed: %v", std::string("a.png"), Status::Error("boom")),
            "analyze \"a.png\" failed: boom");
  // A verb without an argument leaves a marker in the text.
  EXPECT_EQ(sformat("%v %v", "x"), "x %!v(MISSING)");
  std::array<int64_t, 3> counters{500, 0, 300};
  EXPECT_EQ(sformat("sumColors: %v", counters), "sumColors: [500 0 300]");
}

TEST(Sformat, FloatsInShortestForm) {
  struct Case {
    double v;
    std::string want;
  } cases[] = {{0, "0"}, {1234, "1234"}, {3, "3"}, {0.5, "0.5"}, {9e9, "9e+09"},
               {1234567, "1.234567e+06"}, {100000, "100000"}, {0.0001, "0.0001"}, {0.00001, "1e-05"},
               {12240, "12240"},
               // Powers of two, where the shortest digits are not the rounded ones.
               {0x1p-77, "6.617444900424222e-24"}, {-0x1p-44, "-5.684341886080802e-14"},
               {0x1p89, "6.189700196426902e+26"}};
  for (const auto& c : cases) EXPECT_EQ(sformat("%v", c.v), c.want) << c.v;
}

TEST(Logger, PrefixesDateAndEndsLines) {
  ConsoleCapture capture;
  const Console console = capture.console();
  console.logLine("one");
  console.logf("two %d\n", 2);
  // Two 20-byte date prefixes plus "one\n" (4) and "two 2\n" (6): the missing line end is added,
  // the present one not doubled. A wrong size stops the test before the indexing below.
  ASSERT_EQ(capture.err().size(), 20 + 4 + 20 + 6);
  EXPECT_EQ(capture.err()[4], '/');
  EXPECT_EQ(capture.err()[10], ' ');
  EXPECT_EQ(capture.errWithoutDates(), "one\ntwo 2\n");
}
