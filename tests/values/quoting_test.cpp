#include "engine/values/quoting.h"

#include <gtest/gtest.h>

namespace {

TEST(Quoting, NamesAndLiterals) {
  struct Case {
    std::u16string input, name, literal;
  } cases[] = {
      {u"authors", u"[authors]", u"N'authors'"},
      {u"", u"[]", u"N''"},
      {u"a]b", u"[a]]b]", u"N'a]b'"},
      {u"]]", u"[]]]]]", u"N']]'"},
      {u"[x", u"[[x]", u"N'[x'"},
      {u"it's", u"[it's]", u"N'it''s'"},
      {u"x];DROP TABLE t--", u"[x]];DROP TABLE t--]", u"N'x];DROP TABLE t--'"},
      {u"M\u00fcnchen", u"[M\u00fcnchen]", u"N'M\u00fcnchen'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteName(c.input), c.name);
    EXPECT_EQ(QuoteLiteral(c.input), c.literal);
  }
}

TEST(Quoting, TableNameQuotesEachPart) {
  EXPECT_EQ(QuoteTableName(u"dbo", u"authors"), u"[dbo].[authors]");
  EXPECT_EQ(QuoteTableName(u"s]x", u"t.y]"), u"[s]]x].[t.y]]]");
}

TEST(Quoting, DoubleApostrophesKeepsTheTextUnenclosed) {
  EXPECT_EQ(DoubleApostrophes(u""), u"");
  EXPECT_EQ(DoubleApostrophes(u"O'Brien"), u"O''Brien");
  EXPECT_EQ(DoubleApostrophes(u"'x''"), u"''x''''");
  EXPECT_EQ(DoubleApostrophes(u"[a]"), u"[a]");
}

}  // namespace
