// Collation name -> Windows code page of its single-byte text.
//
// The code page is decided on the name, not the id's bits: UTF-8 names first, then the
// locale prefixes, then the SQL collation names one by one; anything else is 1252.
// Code page 0 marks the Unicode-only collations (no single-byte code page of their own).

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "engine/values/collations.h"

namespace {

// One code page and the patterns that lead to it. Both tables are made of these and differ only in
// how a pattern is compared: as a prefix or as the whole name. The list does not own its strings'
// array, which lives as long as the namespace-scope table does, so a group must not be built from
// a short-lived list and kept.
struct RuleGroup {
  // Zero is a result like any other here: a match in that group ends the search with 0 and does
  // not go on to the default.
  unsigned codePage;
  // Patterns may be written in any mix of case, since both sides are lowered when compared, but
  // they must be ASCII because each char is compared with one UTF-16 unit.
  std::initializer_list<std::string_view> patterns;
};

// Prefixes of the name; compared without regard to case.
// clang-format off
const RuleGroup kPrefixGroups[] = {
  {1250, {"albanian", "bosnian_Latin_100", "croatian", "czech", "hungarian", "polish", "romanian", "serbian_latin", "slovak", "slovenian", "turkmen"}},
  {1256, {"arabic", "dari_100", "persian", "uighur", "urdu"}},
  {   0, {"assamese_100", "bengali_100", "divehi", "indic_General", "khmer", "lao", "maltese", "maori", "nepali", "pashto", "syriac", "tibetan"}},
  {1251, {"azeri_cyrillic_100", "bashkir_100", "bosnian_Cyrillic_100", "cyrillic_General", "kazakh", "macedonian_fyrom", "serbian_cyrillic", "tatar", "ukrainian", "yakut"}},
  {1254, {"azeri_latin_100", "turkish", "uzbek_latin"}},
  {1252, {"breton_100", "corsican_100", "danish_Greenlandic_100", "danish_Norwegian", "finnish_Swedish", "french", "frisian_100", "georgian_Modern_Sort", "german_PhoneBook", "icelandic", "latin1_General", "mapudungan", "modern_Spanish", "mohawk", "norwegian", "romansh", "sami_Norway", "sami_Sweden_Finland", "tamazight", "traditional_Spanish", "upper_Sorbian", "welsh"}},
  { 950, {"chinese_hong_kong_stroke_90", "chinese_taiwan_bopomofo", "chinese_taiwan_stroke", "chinese_traditional_bopomofo_100", "chinese_traditional_pinyin_100", "chinese_traditional_stroke_count_100", "chinese_traditional_stroke_order_100"}},
  { 936, {"chinese_prc", "chinese_prc_90", "chinese_prc_stroke", "chinese_simplified_pinyin_100", "chinese_simplified_stroke_order_100"}},
  {1257, {"estonian", "latvian", "lithuanian"}},
  {1253, {"greek"}},
  {1255, {"hebrew"}},
  { 932, {"japanese"}},
  { 949, {"korean"}},
  { 874, {"thai"}},
  {1258, {"vietnamese"}},
};

// Whole SQL collation names; compared without regard to case.
const RuleGroup kSqlNameGroups[] = {
  { 850, {"sql_1xcompat_cp850_ci_as", "sql_altdiction_cp850_ci_ai", "sql_altdiction_cp850_ci_as", "sql_altdiction_cp850_cs_as", "sql_altdiction_pref_cp850_ci_as", "sql_latin1_general_cp850_bin", "sql_latin1_general_cp850_bin2", "sql_latin1_general_cp850_ci_ai", "sql_latin1_General_cp850_ci_as", "sql_latin1_general_cp850_cs_as", "sql_latin1_general_pref_cp850_ci_as", "sql_scandinavian_cp850_ci_as", "sql_scandinavian_cp850_cs_as", "sql_scandinavian_pref_cp850_ci_as"}},
  // The last name states its code page like the others; without it the name fell to 1252.
  {1253, {"sql_altdiction2_cp1253_cs_as", "sql_latin1_general_cp1253_ci_ai", "sql_latin1_General_CP1253_CI_AS", "sql_latin1_general_cp1253_cs_as", "sql_mixdiction_cp1253_cs_as", "sql_altdiction_cp1253_cs_as"}},
  {1250, {"sql_croatian_cp1250_ci_as", "sql_croatian_cp1250_cs_as", "sql_czech_cp1250_ci_as", "sql_czech_cp1250_cs_as", "sql_hungarian_cp1250_ci_as", "sql_hungarian_cp1250_cs_as", "sql_latin1_general_cp1250_ci_as", "sql_latin1_general_cp1250_cs_as", "sql_polish_cp1250_ci_as", "sql_polish_cp1250_cs_as", "sql_romanian_cp1250_ci_as", "sql_romanian_cp1250_cs_as", "sql_slovak_cp1250_ci_as", "sql_slovak_cp1250_cs_as", "sql_slovenian_cp1250_ci_as", "sql_slovenian_cp1250_cs_as"}},
  {1252, {"sql_danish_pref_cp1_ci_as", "sql_ebcdic037_cp1_cs_as", "sql_ebcdic1141_cp1_cs_as", "sql_ebcdic273_cp1_cs_as", "sql_ebcdic277_2_cp1_cs_as", "sql_ebcdic277_cp1_cs_as", "sql_ebcdic278_cp1_cs_as", "sql_ebcdic280_cp1_cs_as", "sql_ebcdic284_cp1_cs_as", "sql_ebcdic285_cp1_cs_as", "sql_ebcdic297_cp1_cs_as", "sql_icelandic_pref_cp1_ci_as", "sql_latin1_general_cp1_ci_ai", "sql_latin1_general_cp1_ci_as", "sql_latin1_general_cp1_cs_as", "sql_latin1_general_pref_cp1_ci_as", "sql_swedishphone_pref_cp1_ci_as", "sql_swedishstd_pref_cp1_ci_as"}},
  {1257, {"sql_estonian_cp1257_ci_as", "sql_estonian_cp1257_cs_as", "sql_latin1_general_cp1257_ci_as", "sql_latin1_general_cp1257_cs_as", "sql_latvian_cp1257_ci_as", "sql_latvian_cp1257_cs_as", "sql_lithuanian_cp1257_ci_as", "sql_lithuanian_cp1257_cs_as"}},
  {1251, {"sql_latin1_general_cp1251_ci_as", "sql_latin1_general_cp1251_cs_as", "sql_ukrainian_cp1251_ci_as", "sql_ukrainian_cp1251_cs_as"}},
  {1254, {"sql_latin1_general_cp1254_ci_as", "sql_latin1_general_cp1254_cs_as"}},
  {1255, {"sql_latin1_general_cp1255_ci_as", "sql_latin1_general_cp1255_cs_as"}},
  {1256, {"sql_latin1_general_cp1256_ci_as", "sql_latin1_general_cp1256_cs_as"}},
  { 437, {"sql_latin1_general_cp437_bin", "sql_latin1_general_cp437_bin2", "sql_latin1_general_cp437_ci_ai", "sql_latin1_general_cp437_ci_as", "sql_latin1_general_cp437_cs_as", "sql_latin1_general_pref_cp437_ci_as"}},
};
// clang-format on

constexpr unsigned kUtf8CodePage = 65001;
// Also the answer for an empty name, which is what CollationName returns for an id it does not
// know.
constexpr unsigned kDefaultCodePage = 1252;

// Lowers A to Z only and independently of the process locale, so 'K' (0x4B) becomes 'k' (0x6B)
// while every non-ASCII letter stays as it is and can never match a pattern.
char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Does `name` begin with `pattern`, letters compared without regard to case?
bool StartsWithNoCase(std::u16string_view name, std::string_view pattern) {
  // Keeps name[i] below within bounds. An empty pattern would match every name, so none may be put
  // in the prefix table.
  if (name.size() < pattern.size()) return false;
  // The cast to unsigned char stops a pattern byte of 0x80 or above from being sign-extended when
  // it is widened.
  for (size_t i = 0; i < pattern.size(); ++i)
    if (AsciiLower(name[i]) != AsciiLower(static_cast<unsigned char>(pattern[i]))) return false;
  return true;
}

// With the lengths equal, the prefix test covers the whole name. This keeps "..._cp850_bin" from
// matching a name that ends in "_bin2".
bool EqualsNoCase(std::u16string_view name, std::string_view pattern) {
  return name.size() == pattern.size() && StartsWithNoCase(name, pattern);
}

// "utf8" anywhere but at the very start of the name.
bool NamesUtf8(std::u16string_view name) {
  // Written as i + 4 <= size because size - 4 would wrap around for names shorter than four
  // characters. The first hit decides: "X_UTF8" matches at i = 2 and gives true, while a name that
  // starts with "utf8" gives false even if the word occurs again later.
  for (size_t i = 0; i + 4 <= name.size(); ++i)
    if (StartsWithNoCase(name.substr(i), "utf8")) return i > 0;
  return false;
}

}  // namespace

// Runs the three steps in order and returns at the first match. Within the prefix table a pattern
// that begins with another group's pattern has to stand before it, or the shorter one would win.
unsigned CodePageOfCollationName(std::u16string_view name) {
  // Has to come before the prefixes: "Latin1_General_100_CI_AS_SC_UTF8" also begins with
  // "latin1_General" and would otherwise get 1252.
  if (NamesUtf8(name)) return kUtf8CodePage;
  // "Chinese_PRC_90_CI_AS" stops at "chinese_prc" and gives 936; whatever follows the prefix is
  // not looked at.
  for (const RuleGroup& group : kPrefixGroups)
    for (std::string_view pattern : group.patterns)
      if (StartsWithNoCase(name, pattern)) return group.codePage;
  // No prefix above begins with "sql_", so SQL names reach this loop untouched.
  // "SQL_Latin1_General_CP850_CI_AS" is found in the first group and gives 850.
  for (const RuleGroup& group : kSqlNameGroups)
    for (std::string_view pattern : group.patterns)
      if (EqualsNoCase(name, pattern)) return group.codePage;
  return kDefaultCodePage;
}

// Goes from id to name to code page, so 0x3400D008 becomes "SQL_Latin1_General_CP1_CI_AS" and then
// 1252. An unknown id also ends at 1252, so the result does not show whether the id is valid. The
// temporary name lives until the call returns, which keeps the view on it valid. Each call builds
// the name and scans the tables again.
unsigned CollationCodePage(uint32_t collationId) { return CodePageOfCollationName(CollationName(collationId)); }
