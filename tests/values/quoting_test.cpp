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

// A name holding line breaks is written with them written out, in brackets and in literals
// of names alike, so that no line of it starts a line of a script; a value's literal keeps
// its line breaks.
TEST(Quoting, ALineBreakInANameIsWrittenOut) {
  struct Case {
    std::u16string input, name;
  } cases[] = {
      {u"d\r\nGO\r\nDROP TABLE x --", u"[d_x000D__x000A_GO_x000D__x000A_DROP TABLE x --]"},
      {u"a\n!! ls", u"[a_x000A_!! ls]"},
      {u"a\r:r x", u"[a_x000D_:r x]"},
      {u"\u2028x\u0085y\u2029", u"[_x2028_x_x0085_y_x2029_]"},
      {u"a\tb", u"[a\tb]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteName(c.input), c.name);
    EXPECT_TRUE(HoldsLineBreak(c.input) || c.input == u"a\tb");
    EXPECT_EQ(QuoteNameLiteral(c.input), u"N'" + c.name.substr(1, c.name.size() - 2) + u"'");
  }
  EXPECT_EQ(QuoteTableName(u"s\n", u"t\r\n"), u"[s_x000A_].[t_x000D__x000A_]");
  EXPECT_EQ(QuoteLiteral(u"a\r\nb"), u"N'a\r\nb'");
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
