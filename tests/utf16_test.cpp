#include "utf16.h"

#include <gtest/gtest.h>

// Names go to Windows in UTF-16 and come back in UTF-8: every name a user
// can type must come back as it went, and a name Windows allows that is
// not valid Unicode (a lone surrogate) must too, or the file cannot be
// opened by the name it was listed under.
TEST(Utf16, NamesGoBothWaysUnchanged) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"pic.png", u"pic.png"},
      {"caf\xc3\xa9", u"caf\u00e9"},                  // two bytes
      {"\xe2\x82\xac\xe6\x97\xa5", u"\u20ac\u65e5"},  // three bytes
      {"\xef\xbf\xbf", u"\uffff"},
      {"\xf0\x9f\x98\x80.png", u"\U0001f600.png"},  // four bytes: a surrogate pair
      {"\xf4\x8f\xbf\xbf", u"\U0010ffff"},
      {"\xed\xa0\x80x", std::u16string{0xd800, u'x'}},               // lone high surrogate
      {"x\xed\xb0\x80", std::u16string{u'x', 0xdc00}},               // lone low surrogate
      {"\xed\xb0\x80\xed\xa0\x80", std::u16string{0xdc00, 0xd800}},  // low before high: no pair
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(utf16FromUtf8(c.utf8), c.utf16);
    EXPECT_EQ(utf8FromUtf16(c.utf16), c.utf8);
  }
}

TEST(Utf16, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"\x80", u"\ufffd"},                                // a continuation byte alone
      {"a\xc3", u"a\ufffd"},                              // cut short at the end
      {"\xe2\x82x", u"\ufffd\ufffdx"},                    // cut short before another character
      {"\xc0\xaf", u"\ufffd\ufffd"},                      // overlong "/": no way round the separator check
      {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // beyond U+10FFFF
      {"\xff", u"\ufffd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(utf16FromUtf8(c.utf8), c.utf16);
  }
}
