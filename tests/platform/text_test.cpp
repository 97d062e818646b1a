/*
 * Pins down the text helpers with fixed inputs and expected results: printf-style formatting,
 * conversion between UTF-8, UTF-16 and code pages, trimming, and comparison that ignores case. In
 * the conversions tested with bad input, a replacement character stands in for what cannot be
 * converted, and the rest still comes through. The tests share no state and can run in any order.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, FormatIsPrintfIntoUtf16AndIgnoresTheLocale) {
  EXPECT_EQ(text::Format("Code : 0x%08lx", 0x80040E14ul), u"Code : 0x80040e14");
  EXPECT_EQ(text::Format("%s=%d", "Zürich", -7), u"Zürich=-7");
  EXPECT_EQ(text::Format("%.2f", 1234.5), u"1234.50");
  std::string longText(1000, 'x');
  EXPECT_EQ(text::Format("%s", longText.c_str()).size(), 1000u);
}

TEST(Text, Utf8AndUtf16RoundTripIncludingSurrogatesAndBadBytes) {
  std::u16string s = u"a\u00e9\u4e2d\U0001F600";
  EXPECT_EQ(text::Utf8ToUtf16(text::Utf16ToUtf8(s)), s);
  // The literal is split because \xffa would be read as one hex escape.
  EXPECT_EQ(text::Utf8ToUtf16("\xff" "a"), u"\uFFFD" u"a");
  EXPECT_EQ(text::Utf8ToUtf16("a\xe4"), u"a\uFFFD");  // cut-off sequence at the end
  // A lone high surrogate has no partner to form a character with, so it comes out as U+FFFD,
  // which is EF BF BD in UTF-8.
  EXPECT_EQ(text::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

TEST(Text, TrimAndCaseInsensitiveComparison) {
  EXPECT_EQ(text::TrimRight(u"pubs   "), u"pubs");
  EXPECT_EQ(text::Trim(u"  a b  "), u"a b");
  EXPECT_EQ(text::TrimRight(u"a, b, , ", u", "), u"a, b");
  EXPECT_EQ(text::TrimRight(u"   "), u"");
  EXPECT_TRUE(text::EqualsNoCase(u"PUBS_LOG.LDF", u"pubs_log.ldf"));
  EXPECT_TRUE(text::EqualsNoCase(u"ÄÖÜ", u"äöü"));
  EXPECT_TRUE(text::EqualsNoCase(u"Đ", u"đ"));
  EXPECT_TRUE(text::EqualsNoCase(u"МОСКВА", u"москва"));
  EXPECT_FALSE(text::EqualsNoCase(u"abc", u"abd"));
  EXPECT_TRUE(text::EndsWithNoCase(u"x.LdF", u".ldf"));
  EXPECT_FALSE(text::EndsWithNoCase(u"df", u".ldf"));
  // With case ignored, c sorts before d; a plain comparison of code units would put the capital A
  // first and give the opposite sign.
  EXPECT_LT(text::CompareNoCase(u"abc", u"ABD"), 0);
}

struct CodePageCase {
  unsigned codePage;
  std::string bytes;
  std::u16string expected;
};

TEST(Text, CodePagesDecodeAsWindowsDoesAndNeverStop) {
  const CodePageCase cases[] = {
      {1252, "M\xfcnchen \x80", u"München €"},
      {1252, "\x81\x8d\x8f\x90\x9d", u"\u0081\u008d\u008f\u0090\u009d"},  // undefined in 1252
      {850, "M\x81nchen", u"München"},
      {1250, "\x8a\x9a", u"Šš"},
      {1251, "\xcc\xee\xf1\xea\xe2\xe0", u"Москва"},
      {1253, "\xc1\xe8\xde\xed\xe1", u"Αθήνα"},
      {1258, "Vi\xd2t", u"Vi\u0309t"},  // a combining byte maps to itself, uncomposed
      {874, "\xa1", u"\u0e01"},
      {936, "\xd6\xd0\xce\xc4", u"中文"},
      {950, "\xa4\xa4\xa4\xe5", u"中文"},
      {932, "\x93\xfa\x96\x7b", u"日本"},
      {949, "\xc7\xd1", u"한"},
      {936, "a\xff" "b", u"a?b"},    // an undefined byte does not stop the conversion
      {936, "ab\xd6", u"ab?"},       // nor does a lead byte cut off at the end
      {99999, "\xe9", u"é"},         // an unknown code page falls back to 1252
  };
  for (const CodePageCase& c : cases) {
    EXPECT_EQ(text::DecodeCodePage(c.codePage, c.bytes), c.expected) << "code page " << c.codePage;
  }
  // The array has an explicit length because a string built from a literal would already end at
  // the zero. Decoding stops at index 2, so c is not reached.
  const uint8_t withZero[] = {'a', 'b', 0, 'c'};
  EXPECT_EQ(text::DecodeCodePageUntilZero(1252, withZero, 4), u"ab");
  EXPECT_EQ(text::EncodeCodePage(1252, u"München€"), "M\xfcnchen\x80");
  EXPECT_EQ(text::EncodeCodePage(1252, u"中"), "?");
}

TEST(Text, Utf16LeFromStoredBytes) {
  const uint8_t bytes[] = {'p', 0, 'u', 0, 0, 0, 'x', 0, 'y'};
  // Nine bytes make four units. The expected string needs its length given, or it would end at the
  // embedded zero.
  EXPECT_EQ(text::FromUtf16Le(bytes, sizeof bytes), std::u16string(u"pu\0x", 4));  // the odd byte is dropped
  EXPECT_EQ(text::FromUtf16LeUntilZero(bytes, sizeof bytes), u"pu");
}

}  // namespace
