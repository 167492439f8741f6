#include "sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SourcesTest, LabelsAreLettersDigitsAndUnderscoresFromTheFileName) {
  struct Case {
    std::string output, label;
  };
  const std::vector<Case> cases = {
      {"pic.s", "pic"},
      {"out/dir.v2/My Pic.v2.h", "My_Pic_v2"},
      {"C:\\work\\title.a", "title"},
      {"3d.s", "x3d"},      // no leading digit
      {"_tmp.s", "x_tmp"},  // 64tass takes a leading _ for a local label
      {"\xc3\x9c"
       "ber.s",
       "x__ber"},  // each byte of a non-ASCII letter
      {".s", "x_s"},
      {"", "x"},
      {"noextension", "noextension"},
      {std::string(40, 'a') + ".s", std::string(32, 'a')},
  };
  for (const Case& c : cases) EXPECT_EQ(sourceLabel(c.output), c.label) << c.output;
}

// A title that would end a C comment, or break a line, stays inside it.
TEST(SourcesTest, TitleStaysInsideItsComment) {
  const std::string head = sourceHead(SourceDialect::c, "pic", "\"a*/b\nc\" as koala");
  EXPECT_EQ(head.find("*/"), head.find(" */\n") + 1);
  EXPECT_EQ(head.find('\n'), head.find(" */\n") + 3);
  const std::string asmHead = sourceHead(SourceDialect::assembler, "pic", "a\nb");
  EXPECT_EQ(asmHead.find('\n'), asmHead.size() - 1);
}

struct NoMode : PrgWriter {
  Status WriteTo(ByteSink&, Displayer, int64_t*) const override { return Status::OK(); }
  graphicsType mode() const override { return graphicsType::unknown; }
  std::vector<std::vector<uint8_t>> rawBlocks() const override { return {}; }
};

TEST(SourcesTest, ModeWithoutLayoutIsRefused) {
  SourceUnit unit;
  Status s = sourceUnit(NoMode(), &unit);
  EXPECT_EQ(s.message(), "no source layout for \"unknown\" pictures");
}

}  // namespace
