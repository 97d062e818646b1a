// Collation -> code page, and single-byte text decoded under a collation.

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/collations.h"
#include "platform/text.h"

namespace {

// One row ties a code page to the name bases that share it. A code page of 0 is a real expected
// value here, used by the last row, so it can't double as a sign that no row matched.
struct BaseCodePages {
  unsigned codePage;
  std::initializer_list<std::string_view> bases;
};

// The code page each locale cell's names get (without "_UTF8"), by the name's base.
// clang-format off
const BaseCodePages kBaseCodePages[] = {
  {1250, {"Czech", "Hungarian", "Polish", "Romanian", "Croatian", "Slovak", "Albanian", "Slovenian", "Hungarian_Technical",
          "Czech_100", "Hungarian_100", "Polish_100", "Romanian_100", "Croatian_100", "Slovak_100", "Albanian_100", "Slovenian_100",
          "Hungarian_Technical_100", "Serbian_Latin_100", "Bosnian_Latin_100", "Turkmen_100"}},
  {1251, {"Cyrillic_General", "Ukrainian", "Kazakh_90", "Tatar_90", "Macedonian_FYROM_90",
          "Yakut_100", "Cyrillic_General_100", "Ukrainian_100", "Kazakh_100", "Tatar_100", "Macedonian_FYROM_100",
          "Serbian_Cyrillic_100", "Bosnian_Cyrillic_100", "Bashkir_100", "Azeri_Cyrillic_100"}},
  {1252, {"Danish_norwegian", "Latin1_General", "Traditional_Spanish", "Finnish_swedish", "French", "Icelandic", "Modern_Spanish",
          "German_Phonebook", "Georgian_Modern_Sort",
          "Latin1_General_100", "Traditional_Spanish_100", "Finnish_Swedish_100", "French_100", "Icelandic_100", "Corsican_100",
          "Breton_100", "Modern_Spanish_100", "German_PhoneBook_100", "Georgian_Modern_Sort_100", "Mohawk_100",
          "Danish_Greenlandic_100", "Norwegian_100", "Romansh_100", "Mapudungan_100", "Upper_Sorbian_100", "Sami_Norway_100",
          "Sami_Sweden_Finland_100", "Welsh_100", "Frisian_100", "Tamazight_100",
          // No rule takes these; they keep the default.
          "Macedonian", "Hindi", "Azeri_Latin_90", "Azeri_Cyrillic_90"}},
  {1253, {"Greek", "Greek_100"}},
  {1254, {"Turkish", "Uzbek_Latin_90", "Turkish_100", "Uzbek_Latin_100", "Azeri_Latin_100"}},
  {1255, {"Hebrew", "Hebrew_100"}},
  {1256, {"Arabic", "Arabic_100", "Dari_100", "Uighur_100", "Urdu_100", "Persian_100"}},
  {1257, {"Estonian", "Latvian", "Lithuanian", "Lithuanian_Classic", "Estonian_100", "Latvian_100", "Lithuanian_100"}},
  {1258, {"Vietnamese", "Vietnamese_100"}},
  { 874, {"Thai", "Thai_100"}},
  { 932, {"Japanese", "Japanese_Unicode", "Japanese_90", "Japanese_XJIS_100", "Japanese_Bushu_Kakusu_100",
          "Japanese_XJIS_140", "Japanese_Bushu_Kakusu_140"}},
  { 936, {"Chinese_Prc", "Chinese_Prc_Stroke", "Chinese_PRC_90", "Chinese_PRC_Stroke_90", "Chinese_Simplified_Pinyin_100",
          "Chinese_Simplified_Stroke_Order_100"}},
  { 949, {"Korean_wansung", "Korean_wansung_unicode", "Korean_90", "Korean_100"}},
  { 950, {"Chinese_Taiwan_stroke", "Chinese_Taiwan_Bopomofo", "Chinese_Taiwan_Bopomofo_90", "Chinese_Taiwan_Stroke_90",
          "Chinese_Hong_Kong_Stroke_90", "Chinese_Traditional_Stroke_Count_100", "Chinese_Traditional_Bopomofo_100",
          "Chinese_Traditional_Pinyin_100", "Chinese_Traditional_Stroke_Order_100"}},
  {   0, {"Indic_General_90", "Syriac_90", "Divehi_90", "Indic_General_100", "Syriac_100", "Divehi_100", "Maori_100",
          "Maltese_100", "Bengali_100", "Assamese_100", "Pashto_100", "Tibetan_100", "Khmer_100", "Lao_100", "Nepali_100"}},
};
// clang-format on

// The code page expected for a Windows collation name: that of its longest base.
bool ExpectedForWindowsName(const std::string& name, unsigned& codePage) {
  // Several bases can fit one name, so the longest wins whatever the row order.
  // "Macedonian_FYROM_90_CI_AS" fits "Macedonian" (10 characters, 1252) and "Macedonian_FYROM_90"
  // (19 characters, 1251), and must get 1251. The underscore required after the base keeps a base
  // from matching in the middle of a longer word.
  size_t best = 0;
  for (const BaseCodePages& group : kBaseCodePages)
    for (std::string_view base : group.bases)
      if (base.size() > best && name.size() > base.size() && name.compare(0, base.size(), base) == 0 &&
          name[base.size()] == '_') {
        // Length and code page are updated together, so codePage belongs to the longest base seen
        // so far.
        best = base.size();
        codePage = group.codePage;
      }
  // Success is told by the matched length. When no base fits, codePage keeps the caller's value.
  return best > 0;
}

// A SQL collation names its code page: "_CP1250_", or "_CP1_" for 1252.
unsigned StatedCodePage(const std::string& name) {
  // The digits are read from just behind "_CP", and strtoul stops at the next underscore:
  // "SQL_Latin1_General_CP850_BIN" gives 850. Digits earlier in the name don't count, so
  // "SQL_EBCDIC1141_CP1_CS_AS" yields 1 and then 1252. A result of 0 means that the name states no
  // code page.
  size_t at = name.find("_CP");
  if (at == std::string::npos) return 0;
  unsigned number = static_cast<unsigned>(std::strtoul(name.c_str() + at + 3, nullptr, 10));
  return number == 1 ? 1252 : number;
}

// Every named collation: UTF-8 names 65001, SQL names the code page they state, Windows
// names the code page of their locale cell.
TEST(CollationCodePages, EveryNamedCollation) {
  // Ids without a name are skipped silently, so a mapping that lost its names would pass each
  // comparison. The total at the end catches that.
  int checked = 0;
  // A failed ASSERT inside the lambda leaves only the lambda, so the sweep goes on with the next
  // id. ASSERT also needs the lambda to return void, so it can't hand back a value.
  auto check = [&](uint32_t id) {
    std::string name = text::Utf16ToUtf8(CollationName(id));
    if (name.empty()) return;
    ++checked;
    unsigned expected = 0;
    // UTF-8 has to be tested first, because such names also fit a Windows base:
    // "Latin1_General_100_CI_AS_SC_UTF8" would otherwise be expected to give 1252.
    if (name.find("_UTF8") != std::string::npos) {
      expected = 65001;
    } else if (id >> 24) {
      // A nonzero top byte is the sort id, which marks a SQL collation.
      expected = StatedCodePage(name);
      // For a SQL name 0 is a failure, since it means no stated number. For a Windows name 0 can
      // be right, which is why that branch checks the returned bool instead.
      ASSERT_NE(expected, 0u) << name;
    } else {
      ASSERT_TRUE(ExpectedForWindowsName(name, expected)) << name;
    }
    EXPECT_EQ(CollationCodePage(id), expected) << name << " (id 0x" << std::hex << id << ")";
  };
  // This covers every combination of the low 20 bits with a sort id of 0, which is where the
  // Windows names lie.
  for (uint32_t id = 0; id < (1u << 20); ++id) check(id);  // bits 20-23 are never set
  // SQL collations are matched by the whole id, so each sort id is paired only with the listed low
  // parts instead of all 2^17 values. Most pairs have no name and fall out at the early return. A
  // SQL collation with a low part not listed here is not checked, and the total below then comes
  // out short.
  for (uint32_t sortId = 1; sortId < 256; ++sortId)
    for (uint32_t low : {0x000808u, 0x010008u, 0x00C008u, 0x00D008u, 0x00F008u, 0x00C004u, 0x00D004u, 0x00D016u,
                         0x00C917u, 0x00D017u, 0x00D00Au, 0x00C00Au, 0x00D005u, 0x00C005u, 0x00D00Eu, 0x00C00Bu,
                         0x00C00Du, 0x00D00Du, 0x00C013u, 0x00D013u, 0x00C014u, 0x00D014u, 0x00C01Cu, 0x00D01Cu,
                         0x00C01Bu, 0x00D01Bu, 0x00C01Au, 0x00D01Au, 0x00C01Du, 0x00D01Du, 0x00C01Eu, 0x00D01Eu,
                         0x00C01Fu, 0x00D01Fu, 0x00C028u, 0x00C029u})
      check(sortId << 24 | low);
  // The total counts ids, not distinct names: 5482 Windows ids plus 80 SQL ids, the same figures
  // that the names test gets from its wider sweep. It has to change together with the tables and
  // with the figures there.
  EXPECT_EQ(checked, 5562);
}

// These cases start from a name instead of an id, so they can hold spellings that no id produces.
// Letter case must not matter, an unknown name gets 1252, and a version can change the result:
// Azeri_Latin_90 gives 1252 but Azeri_Latin_100 gives 1254.
struct CodePageCase {
  const char* name;
  unsigned codePage;
};

// clang-format off
const CodePageCase kCodePageCases[] = {
  {"Latin1_General_CI_AS",             1252},
  {"SQL_Latin1_General_CP1_CI_AS",     1252},
  {"Latin1_General_100_CI_AS_SC_UTF8", 65001},
  {"Japanese_XJIS_140_CI_AS_UTF8",     65001},
  {"Japanese_XJIS_140_CI_AS_VSS",      932},
  {"CYRILLIC_GENERAL_CI_AS",           1251},
  {"cyrillic_general_100_cs_as",       1251},
  {"BOSNIAN_LATIN_100_CI_AS",          1250},
  {"bosnian_cyrillic_100_ci_as",       1251},
  {"INDIC_GENERAL_90_CI_AS",           0},
  {"Chinese_Hong_Kong_Stroke_90_CI_AS", 950},
  {"Chinese_PRC_Stroke_90_CI_AS",      936},
  {"Korean_wansung_unicode_CI_AS",     949},
  {"Lithuanian_Classic_CI_AS",         1257},
  {"Macedonian_FYROM_90_CI_AS",        1251},
  {"Macedonian_CI_AS",                 1252},
  {"Azeri_Latin_90_CI_AS",             1252},
  {"Azeri_Latin_100_CI_AS",            1254},
  {"SQL_AltDiction2_CP1253_CS_AS",     1253},
  {"SQL_AltDiction_CP1253_CS_AS",      1253},  // as its name states
  {"sql_altdiction_cp1253_cs_as",      1253},
  {"SQL_Latin1_General_CP850_BIN",     850},
  {"SQL_Latin1_General_CP437_BIN2",    437},
  {"SQL_LATIN1_GENERAL_CP850_CI_AS",   850},
  {"UTF8_Latin1_General",              1252},  // "utf8" only at the start
  {"Latin1_General_UTF8",              65001},
  {"",                                 1252},
  {"Klingon_CI_AS",                    1252},
};
// clang-format on

TEST(CollationCodePages, ByName) {
  for (const CodePageCase& c : kCodePageCases)
    EXPECT_EQ(CodePageOfCollationName(text::Utf8ToUtf16(c.name)), c.codePage) << c.name;
}

// An id that has no name falls back to 1252. That differs from a named collation without a code
// page of its own, such as 0x2D035, Indic_General_90_CI_AS, whose result is 0.
TEST(CollationCodePages, IdWithoutNameGives1252) {
  for (uint32_t id : {0u, 0x21u, 0xC022u, 0x5B00D016u, 0xFFFFFFFFu}) EXPECT_EQ(CollationCodePage(id), 1252u) << id;
}

// The samples are split into adjacent literals where a hex escape is followed by a letter from a
// to f: "\x81" "ber" keeps the compiler from reading the b and e as more hex digits. In the
// single-byte rows an undefined byte is expected as the character of the same number, so 0x81
// under 1252 becomes U+0081, while invalid UTF-8 becomes U+FFFD.
struct DecodeCase {
  const char* what;
  uint32_t collationId;
  std::string bytes;
  std::u16string expected;
};

// One collation per code page; each sample ends with an undefined byte (where the code
// page has one) followed by text that must still come through.
// clang-format off
const DecodeCase kDecodeCases[] = {
  {"1252 Latin1_General_CI_AS",        0xD008,     "M\xFCnchen \x80 \x81!",         u"M\u00FCnchen \u20AC \u0081!"},
  {"1252 SQL_Latin1_General_CP1_CI_AS",0x3400D008, "caf\xE9 \x8D!",                 u"caf\u00E9 \u008D!"},
  {"850 SQL_..._CP850_CI_AS",          0x2A00D008, "M\x81nchen \xE1",               u"M\u00FCnchen \u00DF"},
  {"437 SQL_..._CP437_CI_AS",          0x2000D008, "\x81" "ber \xE1 \x9B",          u"\u00FCber \u00DF \u00A2"},
  {"1250 Czech_CI_AS",                 0xD004,     "\x8A\xE9\x9E \x83!",            u"\u0160\u00E9\u017E \u0083!"},
  {"1251 Cyrillic_General_CI_AS",      0xD015,     "\xCF\xF0\xE8\xE2\xE5\xF2 \x98!",u"\u041F\u0440\u0438\u0432\u0435\u0442 \u0098!"},
  {"1253 Greek_CI_AS",                 0xD007,     "\xC1\xE8\xDE\xED\xE1 \xAA!",    u"\u0391\u03B8\u03AE\u03BD\u03B1 \u00AA!"},
  {"1253 SQL_AltDiction_CP1253_CS_AS", 0x7900D008, "\xC1\xE8\xDE\xED\xE1",          u"\u0391\u03B8\u03AE\u03BD\u03B1"},
  {"1254 Turkish_CI_AS",               0xD01A,     "\xD0\xFD\xDE \x8E!",            u"\u011E\u0131\u015E \u008E!"},
  {"1255 Hebrew_CI_AS",                0xD00C,     "\xF9\xEC\xE5\xED \xDB!",        u"\u05E9\u05DC\u05D5\u05DD \u00DB!"},
  {"1256 Arabic_CI_AS",                0xD001,     "\xC7\xE1\xDA\xD1\xC8\xED\xC9",  u"\u0627\u0644\u0639\u0631\u0628\u064A\u0629"},
  {"1257 Lithuanian_CI_AS",            0xD01F,     "\xD0\xE8\xFE \xA1!",            u"\u0160\u010D\u017E \u00A1!"},
  {"1258 Vietnamese_CI_AS",            0xD020,     "\xC3\xD0\xF5\xDD \x8A!",        u"\u0102\u0110\u01A1\u01AF \u008A!"},
  {"874 Thai_CI_AS",                   0xD019,     "\xA1\xD2\xC3 \xDB!",            u"\u0E01\u0E32\u0E23 \u00DB!"},
  {"932 Japanese_CI_AS",               0xD010,     "\x82\xA0\x82\xA2 \x93\xFA\x96\x7B", u"\u3042\u3044 \u65E5\u672C"},
  {"936 Chinese_Prc_CI_AS",            0xD024,     "\xC4\xE3\xBA\xC3",              u"\u4F60\u597D"},
  {"949 Korean_wansung_CI_AS",         0xD011,     "\xC7\xD1\xB1\xDB",              u"\uD55C\uAE00"},
  {"950 Chinese_Taiwan_stroke_CI_AS",  0xD003,     "\xA4\xA4\xA4\xE5",              u"\u4E2D\u6587"},
  {"65001 Latin1_General_100_CI_AS_SC_UTF8", 0x4D188, "\xC3\xBC \xE2\x82\xAC \xFF!", u"\u00FC \u20AC \uFFFD!"},
  {"65001 cut-off sequence",           0x4D188,    "a\xE2\x82" "b\xE2",             u"a\uFFFDb\uFFFD"},
  {"0 Indic_General_90_CI_AS",         0x2D035,    "caf\xE9",                       u"caf\u00E9"},
};
// clang-format on

TEST(CollationText, DecodesEachCodePage) {
  for (const DecodeCase& c : kDecodeCases) {
    // The decoder takes unsigned bytes with a length, so the sample's char data is viewed as
    // uint8_t without copying.
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
    // A mismatch doesn't stop the loop, so one run reports every code page that fails. The code
    // page 0 row expects 0xE9 to become U+00E9, the same as under 1252.
    EXPECT_EQ(DecodeCollationText(c.collationId, bytes, c.bytes.size()), c.expected) << c.what;
  }
}

// A double-byte code page replaces what it cannot map and decodes the rest.
TEST(CollationText, UndefinedDoubleByteSequencesDoNotStopDecoding) {
  // Only the text on either side of the bad bytes is fixed. What replaces them, and in how many
  // units, is left open.
  struct Case {
    uint32_t collationId;
    std::string bytes;
    std::u16string before, after;
  };
  // In the first row 82 A0 and 82 A2 are valid pairs around 85 40, so decoding must get back in
  // step after the bad pair. In the last row the lone lead byte has nothing behind it, so the
  // expected tail is empty.
  const Case cases[] = {
      {0xD010, "\x82\xA0\x85\x40\x82\xA2", u"\u3042", u"\u3044"},  // 932: 0x85 leads nothing
      {0xD024, "\xC4\xE3\xFF\xBA\xC3", u"\u4F60", u"\u597D"},      // 936: 0xFF
      {0xD011, "\xC7\xD1\xFF\xB1\xDB", u"\uD55C", u"\uAE00"},      // 949: 0xFF
      {0xD003, "\xA4\xA4\xFF\xA4\xE5", u"\u4E2D", u"\u6587"},      // 950: 0xFF
      {0xD024, "\xC4\xE3\xBA", u"\u4F60", u""},                   // cut-off lead byte at the end
  };
  for (const Case& c : cases) {
    std::u16string decoded =
        DecodeCollationText(c.collationId, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    // The strict comparison demands at least one unit for the bad bytes: with one unit before and
    // one after, the result needs three or more. It must also be an ASSERT, because with a shorter
    // result the subtraction in the tail check below could wrap around and make substr throw.
    ASSERT_GT(decoded.size(), c.before.size() + c.after.size()) << std::hex << c.collationId;
    EXPECT_EQ(decoded.substr(0, c.before.size()), c.before);
    // The tail is measured from the end, since the number of replacement units is not known.
    EXPECT_EQ(decoded.substr(decoded.size() - c.after.size()), c.after);
  }
}

// Under Cyrillic_General (1251) the first two bytes are letters, and 0xE8 behind the zero would be
// one too, so reading past the zero would show up in the text.
TEST(CollationText, UntilZeroStopsAtTheFirstZeroByte) {
  const uint8_t bytes[] = {0xCF, 0xF0, 0x00, 0xE8};
  EXPECT_EQ(DecodeCollationTextUntilZero(0xD015, bytes, sizeof bytes), u"\u041F\u0440");
  // The length is a limit of its own: with 0 no byte is decoded, although the buffer starts with
  // text.
  EXPECT_EQ(DecodeCollationTextUntilZero(0xD015, bytes, 0), u"");
}

}  // namespace
