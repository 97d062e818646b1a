// Collation id -> collation name.
//
// A Windows collation id packs a locale index (bits 0-6), a version (bits 17-19) and flag
// bits; its name is the locale's base name for that version followed by words for the
// flags. A SQL collation id carries a sort id in its top byte and is looked up whole.

#include <algorithm>
#include <array>
#include <iterator>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/values/collations.h"

namespace {

// Marks on a locale cell.
constexpr uint8_t BIN = 1;         // binary suffixes "_BIN" and "_BIN2" (else "_Bin", "_Bin2")
// Only the BIN2 suffix is in capitals: Albanian without a version gives "Albanian_Bin" for bit 16
// and "Albanian_BIN2" for bit 11.
constexpr uint8_t Bin_BIN2 = 2;    // binary suffixes "_Bin" and "_BIN2"
// For Macedonian (index 33, 0x21) this refuses 0x00021, which would read "_CS_AS_KS_WS", and
// 0x00821, the BIN2 id. The plain binary id 0x10021 stays valid.
constexpr uint8_t Reduced = 4;     // no all-clear sensitivity id, no BIN2 id
// Overrides every other rule, the binary ids included. Hindi (index 34, 0x22) has just the id
// 0x0D022, named "Hindi_CI_AS".
constexpr uint8_t CI_AS_Only = 8;  // the single id base + "_CI_AS"
// Marks are separate bits and can be joined, as in BIN | BIN2_UTF8 on Latin1_General_100. There
// the id 0x40888 (version 2, BIN2, UTF-8, index 8) gives "Latin1_General_100_BIN2_UTF8".
constexpr uint8_t BIN2_UTF8 = 16;  // also base + "_BIN2_UTF8"

// One locale in one version: the start of its names and the marks that say which ids exist and how
// the binary suffixes are spelled. An empty {} in the table is a cell with a null base, and every
// id that leads to it is refused.
struct Cell {
  const char* base = nullptr;  // null: the locale has no collation of this version
  // With no marks the suffixes are "_Bin" and "_Bin2", and the cell has the full set of ids that
  // its version allows.
  uint8_t marks = 0;
};

// All versions of one locale. The base text already holds its version, such as "_90" or "_100", so
// the code that composes names adds no version word of its own.
struct LocaleRow {
  // The value of id bits 0-6, so it must be below 128 and occur in one row only. Too large a value
  // fails to compile when kLocaleByIndex is built, but a repeated one is not noticed: the later
  // row replaces the earlier.
  uint8_t index;
  // The order of these cells is that of version numbers 0 to 3 in the id; WindowsCollationName
  // lists them in the same order to pick one by number.
  Cell noVersion, version90, version100, version140;
};

// clang-format off
constexpr LocaleRow kLocales[] = {
  //    no version                             version 90                             version 100                                        version 140
  {  1, {"Arabic"},                           {},                                    {"Arabic_100"},                                    {} },
  {  2, {},                                   {},                                    {"Dari_100"},                                      {} },
  {  3, {"Chinese_Taiwan_stroke"},            {},                                    {},                                                {} },
  {  4, {"Czech"},                            {},                                    {"Czech_100"},                                     {} },
  {  5, {"Danish_norwegian"},                 {},                                    {},                                                {} },
  {  6, {},                                   {},                                    {"Yakut_100", BIN},                                {} },
  {  7, {"Greek"},                            {},                                    {"Greek_100"},                                     {} },
  {  8, {"Latin1_General"},                   {},                                    {"Latin1_General_100", BIN | BIN2_UTF8},           {} },
  {  9, {"Traditional_Spanish"},              {},                                    {"Traditional_Spanish_100", BIN},                  {} },
  { 10, {"Finnish_swedish"},                  {},                                    {"Finnish_Swedish_100"},                           {} },
  { 11, {"French"},                           {},                                    {"French_100"},                                    {} },
  { 12, {"Hebrew"},                           {},                                    {"Hebrew_100"},                                    {} },
  { 13, {"Hungarian"},                        {},                                    {"Hungarian_100"},                                 {} },
  { 14, {"Icelandic"},                        {},                                    {"Icelandic_100"},                                 {} },
  { 15, {},                                   {},                                    {"Corsican_100"},                                  {} },
  { 16, {"Japanese"},                         {},                                    {},                                                {} },
  { 17, {"Korean_wansung"},                   {},                                    {},                                                {} },
  { 18, {},                                   {},                                    {"Maori_100", BIN},                                {} },
  { 19, {"Polish"},                           {},                                    {"Polish_100", BIN},                               {} },
  { 20, {"Romanian"},                         {},                                    {"Romanian_100", BIN},                             {} },
  { 21, {"Cyrillic_General"},                 {},                                    {"Cyrillic_General_100"},                          {} },
  { 22, {"Croatian"},                         {},                                    {"Croatian_100"},                                  {} },
  { 23, {"Slovak"},                           {},                                    {"Slovak_100", BIN},                               {} },
  { 24, {"Albanian", Bin_BIN2},               {},                                    {"Albanian_100", BIN},                             {} },
  { 25, {"Thai"},                             {},                                    {"Thai_100", BIN},                                 {} },
  { 26, {"Turkish"},                          {},                                    {"Turkish_100", BIN},                              {} },
  { 27, {"Ukrainian"},                        {},                                    {"Ukrainian_100", BIN},                            {} },
  { 28, {"Slovenian"},                        {},                                    {"Slovenian_100", BIN},                            {} },
  { 29, {"Estonian"},                         {},                                    {"Estonian_100"},                                  {} },
  { 30, {"Latvian"},                          {},                                    {"Latvian_100", BIN},                              {} },
  { 31, {"Lithuanian"},                       {},                                    {"Lithuanian_100", BIN},                           {} },
  { 32, {"Vietnamese"},                       {},                                    {"Vietnamese_100", BIN},                           {} },
  { 33, {"Macedonian", Reduced},              {},                                    {},                                                {} },
  { 34, {"Hindi", CI_AS_Only},                {},                                    {},                                                {} },
  { 36, {"Chinese_Prc"},                      {},                                    {},                                                {} },
  { 37, {},                                   {},                                    {"Uighur_100", BIN},                               {} },
  { 38, {},                                   {},                                    {"Breton_100"},                                    {} },
  { 39, {"Lithuanian_Classic", Reduced},      {},                                    {},                                                {} },
  { 40, {"Modern_Spanish"},                   {},                                    {"Modern_Spanish_100", BIN},                       {} },
  { 41, {"German_Phonebook"},                 {},                                    {"German_PhoneBook_100"},                          {} },
  { 42, {"Hungarian_Technical"},              {},                                    {"Hungarian_Technical_100"},                       {} },
  { 43, {"Japanese_Unicode"},                 {},                                    {},                                                {} },
  { 44, {"Korean_wansung_unicode", Reduced},  {},                                    {},                                                {} },
  { 45, {"Georgian_Modern_Sort"},             {},                                    {"Georgian_Modern_Sort_100"},                      {} },
  { 46, {"Chinese_Prc_Stroke"},               {},                                    {},                                                {} },
  { 47, {"Chinese_Taiwan_Bopomofo"},          {},                                    {},                                                {} },
  { 48, {},                                   {"Japanese_90"},                       {},                                                {} },
  { 49, {},                                   {"Chinese_PRC_90"},                    {},                                                {} },
  { 50, {},                                   {"Chinese_PRC_Stroke_90"},             {},                                                {} },
  { 51, {},                                   {"Chinese_Taiwan_Bopomofo_90"},        {},                                                {} },
  { 52, {},                                   {"Chinese_Taiwan_Stroke_90"},          {},                                                {} },
  { 53, {},                                   {"Indic_General_90"},                  {"Indic_General_100"},                             {} },
  { 54, {},                                   {"Azeri_Latin_90", CI_AS_Only},        {},                                                {} },
  { 55, {},                                   {"Kazakh_90", BIN},                    {"Kazakh_100", BIN},                               {} },
  { 56, {},                                   {"Uzbek_Latin_90", BIN},               {"Uzbek_Latin_100", BIN},                          {} },
  { 57, {},                                   {"Tatar_90", BIN},                     {"Tatar_100", BIN},                                {} },
  { 58, {},                                   {"Macedonian_FYROM_90", BIN},          {"Macedonian_FYROM_100", BIN},                     {} },
  { 59, {},                                   {"Syriac_90", BIN},                    {"Syriac_100", BIN},                               {} },
  { 60, {},                                   {"Divehi_90"},                         {"Divehi_100"},                                    {} },
  { 61, {},                                   {"Azeri_Cyrillic_90", CI_AS_Only},     {},                                                {} },
  { 62, {},                                   {"Chinese_Hong_Kong_Stroke_90"},       {},                                                {} },
  { 63, {},                                   {},                                    {"Mohawk_100", BIN},                               {} },
  { 64, {},                                   {"Korean_90", BIN},                    {"Korean_100", BIN},                               {} },
  { 65, {},                                   {},                                    {"Chinese_Traditional_Stroke_Count_100"},          {} },
  { 66, {},                                   {},                                    {"Chinese_Traditional_Bopomofo_100"},              {} },
  { 67, {},                                   {},                                    {"Chinese_Simplified_Pinyin_100"},                 {} },
  { 68, {},                                   {},                                    {"Chinese_Simplified_Stroke_Order_100"},           {} },
  { 69, {},                                   {},                                    {"Chinese_Traditional_Pinyin_100"},                {} },
  { 70, {},                                   {},                                    {"Chinese_Traditional_Stroke_Order_100"},          {} },
  { 71, {},                                   {},                                    {"Danish_Greenlandic_100"},                        {} },
  { 72, {},                                   {},                                    {"Japanese_XJIS_100", BIN},                        {"Japanese_XJIS_140", BIN} },
  { 73, {},                                   {},                                    {"Japanese_Bushu_Kakusu_100"},                     {"Japanese_Bushu_Kakusu_140", BIN} },
  { 74, {},                                   {},                                    {"Norwegian_100", BIN},                            {} },
  { 75, {},                                   {},                                    {"Romansh_100", BIN},                              {} },
  { 76, {},                                   {},                                    {"Serbian_Latin_100", BIN},                        {} },
  { 77, {},                                   {},                                    {"Serbian_Cyrillic_100", BIN},                     {} },
  { 78, {},                                   {},                                    {"Bosnian_Latin_100"},                             {} },
  { 79, {},                                   {},                                    {"Bosnian_Cyrillic_100"},                          {} },
  { 80, {},                                   {},                                    {"Urdu_100", BIN},                                 {} },
  { 81, {},                                   {},                                    {"Persian_100", BIN},                              {} },
  { 82, {},                                   {},                                    {"Mapudungan_100", BIN},                           {} },
  { 83, {},                                   {},                                    {"Upper_Sorbian_100", BIN},                        {} },
  { 84, {},                                   {},                                    {"Bashkir_100"},                                   {} },
  { 85, {},                                   {},                                    {"Maltese_100", BIN},                              {} },
  { 86, {},                                   {},                                    {"Sami_Norway_100", BIN},                          {} },
  { 87, {},                                   {},                                    {"Sami_Sweden_Finland_100", BIN},                  {} },
  { 88, {},                                   {},                                    {"Turkmen_100", BIN},                              {} },
  { 89, {},                                   {},                                    {"Bengali_100", BIN},                              {} },
  { 90, {},                                   {},                                    {"Assamese_100"},                                  {} },
  { 91, {},                                   {},                                    {"Pashto_100", BIN},                               {} },
  { 92, {},                                   {},                                    {"Tibetan_100", BIN},                              {} },
  { 93, {},                                   {},                                    {"Welsh_100", BIN},                                {} },
  { 94, {},                                   {},                                    {"Khmer_100", BIN},                                {} },
  { 95, {},                                   {},                                    {"Lao_100", BIN},                                  {} },
  { 96, {},                                   {},                                    {"Frisian_100"},                                   {} },
  { 97, {},                                   {},                                    {"Tamazight_100", BIN},                            {} },
  { 98, {},                                   {},                                    {"Nepali_100", BIN},                               {} },
  { 99, {},                                   {},                                    {"Azeri_Latin_100"},                               {} },
  {100, {},                                   {},                                    {"Azeri_Cyrillic_100"},                            {} },
};

// SQL collations: the whole 32-bit id is the key; the low bits do not compose the name.
struct SqlCollation {
  // Never zero: CollationName sends ids with a zero top byte to the Windows path, so a row with
  // sort id 0 could not be reached.
  uint8_t sortId;
  // Must fit in 24 bits, since IdOf puts the sort id right above it and a larger value would alter
  // that byte.
  uint32_t lowBits;
  // Not unique: 0x5300C004 and 0x5300D016 both carry "SQL_Czech_CP1250_CS_AS", so a name cannot
  // always be turned back into one id.
  const char* name;
};

// Sorted by sort id first and low bits second, so 0x1E000808 stands before 0x1E010008. A row in
// the wrong place stops the build at the static_assert below. A repeated id passes that check, and
// the lookup would then find only the first of the two.
constexpr SqlCollation kSqlCollations[] = {
  {0x1E, 0x000808, "SQL_Latin1_General_CP437_BIN2"},
  {0x1E, 0x010008, "SQL_Latin1_General_CP437_BIN"},
  {0x1F, 0x00C008, "SQL_Latin1_General_CP437_CS_AS"},
  {0x20, 0x00D008, "SQL_Latin1_General_CP437_CI_AS"},
  {0x21, 0x00D008, "SQL_Latin1_General_Pref_CP437_CI_AS"},
  {0x22, 0x00F008, "SQL_Latin1_General_CP437_CI_AI"},
  {0x28, 0x000808, "SQL_Latin1_General_CP850_BIN2"},
  {0x28, 0x010008, "SQL_Latin1_General_CP850_BIN"},
  {0x29, 0x00C008, "SQL_Latin1_General_CP850_CS_AS"},
  {0x2A, 0x00D008, "SQL_Latin1_General_CP850_CI_AS"},
  {0x2B, 0x00D008, "SQL_Latin1_General_Pref_CP850_CI_AS"},
  {0x2C, 0x00F008, "SQL_Latin1_General_CP850_CI_AI"},
  {0x31, 0x00D008, "SQL_1xCompat_CP850_CI_AS"},
  {0x33, 0x00C008, "SQL_Latin1_General_CP1_CS_AS"},
  {0x34, 0x00D008, "SQL_Latin1_General_CP1_CI_AS"},
  {0x35, 0x00D008, "SQL_Latin1_General_Pref_CP1_CI_AS"},
  {0x36, 0x00F008, "SQL_Latin1_General_CP1_CI_AI"},
  {0x37, 0x00C008, "SQL_AltDiction_CP850_CS_AS"},
  {0x38, 0x00D008, "SQL_AltDiction_Pref_CP850_CI_AS"},
  {0x39, 0x00F008, "SQL_AltDiction_CP850_CI_AI"},
  {0x3A, 0x00D00A, "SQL_Scandinavian_Pref_CP850_CI_AS"},
  {0x3B, 0x00C00A, "SQL_Scandinavian_CP850_CS_AS"},
  {0x3C, 0x00D00A, "SQL_Scandinavian_CP850_CI_AS"},
  {0x3D, 0x00D008, "SQL_AltDiction_CP850_CI_AS"},
  {0x51, 0x00C008, "SQL_Latin1_General_CP1250_CS_AS"},
  {0x52, 0x00D008, "SQL_Latin1_General_CP1250_CI_AS"},
  {0x53, 0x00C004, "SQL_Czech_CP1250_CS_AS"},
  {0x53, 0x00D016, "SQL_Czech_CP1250_CS_AS"},
  {0x54, 0x00D004, "SQL_Czech_CP1250_CI_AS"},
  {0x54, 0x00D016, "SQL_Czech_CP1250_CI_AS"},
  {0x55, 0x00C00D, "SQL_Hungarian_CP1250_CS_AS"},
  {0x56, 0x00D00D, "SQL_Hungarian_CP1250_CI_AS"},
  {0x57, 0x00C013, "SQL_Polish_CP1250_CS_AS"},
  {0x58, 0x00D013, "SQL_Polish_CP1250_CI_AS"},
  {0x59, 0x00C014, "SQL_Romanian_CP1250_CS_AS"},
  {0x5A, 0x00D014, "SQL_Romanian_CP1250_CI_AS"},
  {0x5C, 0x00D016, "SQL_Croatian_CP1250_CI_AS"},
  {0x5D, 0x00C917, "SQL_Slovak_CP1250_CS_AS"},
  {0x5D, 0x00D016, "SQL_Croatian_CP1250_CS_AS"},
  {0x5E, 0x00D017, "SQL_Slovak_CP1250_CI_AS"},
  {0x5F, 0x00C01C, "SQL_Slovenian_CP1250_CS_AS"},
  {0x60, 0x00D01C, "SQL_Slovenian_CP1250_CI_AS"},
  {0x69, 0x00C008, "SQL_Latin1_General_CP1251_CS_AS"},
  {0x6A, 0x00D008, "SQL_Latin1_General_CP1251_CI_AS"},
  {0x6B, 0x00C01B, "SQL_Ukrainian_CP1251_CS_AS"},
  {0x6C, 0x00D01B, "SQL_Ukrainian_CP1251_CI_AS"},
  {0x71, 0x00C008, "SQL_Latin1_General_CP1253_CS_AS"},
  {0x72, 0x00D008, "SQL_Latin1_General_CP1253_CI_AS"},
  {0x78, 0x00C008, "SQL_MixDiction_CP1253_CS_AS"},
  {0x79, 0x00D008, "SQL_AltDiction_CP1253_CS_AS"},
  {0x7A, 0x00C008, "SQL_AltDiction2_CP1253_CS_AS"},
  {0x7C, 0x00F008, "SQL_Latin1_General_CP1253_CI_AI"},
  {0x81, 0x00C01A, "SQL_Latin1_General_CP1254_CS_AS"},
  {0x82, 0x00D01A, "SQL_Latin1_General_CP1254_CI_AS"},
  {0x89, 0x00C008, "SQL_Latin1_General_CP1255_CS_AS"},
  {0x8A, 0x00D008, "SQL_Latin1_General_CP1255_CI_AS"},
  {0x91, 0x00C008, "SQL_Latin1_General_CP1256_CS_AS"},
  {0x92, 0x00D008, "SQL_Latin1_General_CP1256_CI_AS"},
  {0x99, 0x00C008, "SQL_Latin1_General_CP1257_CS_AS"},
  {0x9A, 0x00D008, "SQL_Latin1_General_CP1257_CI_AS"},
  {0x9B, 0x00C01D, "SQL_Estonian_CP1257_CS_AS"},
  {0x9C, 0x00D01D, "SQL_Estonian_CP1257_CI_AS"},
  {0x9D, 0x00C01E, "SQL_Latvian_CP1257_CS_AS"},
  {0x9E, 0x00D01E, "SQL_Latvian_CP1257_CI_AS"},
  {0x9F, 0x00C01F, "SQL_Lithuanian_CP1257_CS_AS"},
  {0xA0, 0x00D01F, "SQL_Lithuanian_CP1257_CI_AS"},
  {0xB7, 0x00D005, "SQL_Danish_Pref_CP1_CI_AS"},
  {0xB8, 0x00D00A, "SQL_SwedishPhone_Pref_CP1_CI_AS"},
  {0xB9, 0x00D00A, "SQL_SwedishStd_Pref_CP1_CI_AS"},
  {0xBA, 0x00D00E, "SQL_Icelandic_Pref_CP1_CI_AS"},
  {0xD2, 0x00C008, "SQL_EBCDIC037_CP1_CS_AS"},
  {0xD3, 0x00C029, "SQL_EBCDIC273_CP1_CS_AS"},
  {0xD4, 0x00C005, "SQL_EBCDIC277_CP1_CS_AS"},
  {0xD5, 0x00C00A, "SQL_EBCDIC278_CP1_CS_AS"},
  {0xD6, 0x00C008, "SQL_EBCDIC280_CP1_CS_AS"},
  {0xD7, 0x00C028, "SQL_EBCDIC284_CP1_CS_AS"},
  {0xD8, 0x00C008, "SQL_EBCDIC285_CP1_CS_AS"},
  {0xD9, 0x00C00B, "SQL_EBCDIC297_CP1_CS_AS"},
  {0xDA, 0x00C005, "SQL_EBCDIC277_2_CP1_CS_AS"},
  {0xDB, 0x00C029, "SQL_EBCDIC1141_CP1_CS_AS"},
};
// clang-format on

constexpr uint32_t IdOf(const SqlCollation& entry) { return static_cast<uint32_t>(entry.sortId) << 24 | entry.lowBits; }

// Kept in id order, so that a lookup is a binary search.
static_assert(std::is_sorted(std::begin(kSqlCollations), std::end(kSqlCollations),
                             [](const SqlCollation& a, const SqlCollation& b) { return IdOf(a) < IdOf(b); }));

// Locale index -> row, so that a lookup is one array access.
constexpr auto kLocaleByIndex = [] {
  // One slot for each value the seven locale bits can have, so a masked index needs no bounds
  // check. The braces set every slot to null, which is how indexes without a row, such as 0, 35
  // and 101 to 127, are recognised.
  std::array<const LocaleRow*, 128> byIndex{};
  // Runs at compile time. Storing the addresses is possible because kLocales has static storage.
  for (const LocaleRow& row : kLocales) byIndex[row.index] = &row;
  return byIndex;
}();

// Flag bits of a Windows collation id.
constexpr uint32_t kUtf8 = 1u << 7;
// Adds "_SC" in versions 1 and 2. In version 3 it must be set for every non-binary id and adds no
// word.
constexpr uint32_t kSupplementary = 1u << 8;
// Accepted in version 3 only, and it works in reverse: the name gets "_VSS" when this bit is
// clear.
constexpr uint32_t kVariationSelectors = 1u << 9;
// Must stand alone or together with UTF-8; with any sensitivity bit beside it the id is refused.
constexpr uint32_t kBin2 = 1u << 11;
// Set gives "_CI", clear gives "_CS".
constexpr uint32_t kCaseInsensitive = 1u << 12;
// Set gives "_AI", clear gives "_AS".
constexpr uint32_t kAccentInsensitive = 1u << 13;
// Set adds nothing to the name; clear adds "_KS".
constexpr uint32_t kKanaInsensitive = 1u << 14;
// Set adds nothing to the name; clear adds "_WS".
constexpr uint32_t kWidthInsensitive = 1u << 15;
// The four bits above together, 12 to 15. The common value 0xD000 has all but the accent bit set
// and reads "_CI_AS".
constexpr uint32_t kSensitivityBits = 0xF000;
// The older binary order, bit 16, just below the version bits. Like BIN2 it excludes the
// sensitivity bits.
constexpr uint32_t kBin = 1u << 16;
// Its largest value, 127, is the last slot of kLocaleByIndex; widening the mask means enlarging
// that array too.
constexpr uint32_t kLocaleBits = 0x7F;
// Three bits can hold 0 to 7, but the table has columns for 0 to 3 only, so WindowsCollationName
// refuses the rest.
constexpr uint32_t kVersionBits = 0x7u << 17;
// Bits that no Windows collation id sets: 10 and 20-23.
constexpr uint32_t kNeverSet = (1u << 10) | (0xFu << 20);

// Is `flags` (the id without locale and version bits) one of the ids of this cell's group?
bool IsGroupMember(const Cell& cell, unsigned version, uint32_t flags) {
  // The two halves are judged apart: in general any of the 16 sensitivity combinations is allowed,
  // while the other bits must form one of a few fixed patterns. Flags 0xD100 split into 0xD000 and
  // 0x100.
  const uint32_t sensitivity = flags & kSensitivityBits;
  const uint32_t rest = flags & ~kSensitivityBits;
  // Tested first so that such a cell refuses binary ids as well. The one accepted value is 0xD000.
  if (cell.marks & CI_AS_Only) return flags == (kCaseInsensitive | kKanaInsensitive | kWidthInsensitive);
  // An exact comparison, so the bit is valid only by itself. 0x11000, binary plus
  // case-insensitive, falls through to the switch, where no case accepts a rest of 0x10000.
  if (flags == kBin) return true;
  if (flags == kBin2) return !(cell.marks & Reduced);
  // 0x880, the only binary form with UTF-8, and only for cells that carry the mark.
  if (flags == (kBin2 | kUtf8)) return (cell.marks & BIN2_UTF8) != 0;
  // Past this point only non-binary ids can succeed, because none of the patterns below includes a
  // binary bit.
  switch (version) {
    case 0:
      // No supplementary, variation selector or UTF-8 bit exists without a version. That leaves 16
      // ids for a normal cell and 15 for a Reduced one, which lacks the one with all sensitivity
      // bits clear.
      return rest == 0 && !((cell.marks & Reduced) && sensitivity == 0);
    case 1:
    case 2:  // supplementary characters alone, or with UTF-8; UTF-8 never alone
      // Three patterns, 0, 0x100 and 0x180, with 16 sensitivity combinations each, make 48
      // non-binary ids per cell.
      return rest == 0 || rest == kSupplementary || rest == (kSupplementary | kUtf8);
    case 3:
      // UTF-8 and variation selectors are free here and are masked out, but the supplementary bit
      // has to remain. The rest may thus be 0x100, 0x180, 0x300 or 0x380.
      return (rest & ~(kUtf8 | kVariationSelectors)) == kSupplementary;
    default:
      return false;
  }
}

// Appends ASCII text to a fixed buffer; names are far shorter than the buffer.
struct NameBuffer {
  // Not initialised and not null-terminated; only the first `length` characters have a meaning.
  // The longest name the tables can yield is 56 characters: a 36-character base such as
  // "Chinese_Traditional_Stroke_Count_100" followed by "_CS_AS_KS_WS_SC_UTF8".
  char text[96];
  size_t length = 0;
  // Characters that no longer fit are dropped without a sign, so a name that is too long would
  // come out cut rather than write past the array.
  void Append(std::string_view part) {
    for (char c : part)
      if (length < sizeof text) text[length++] = c;
  }
  // Widens char by char, which is correct for ASCII only; base names and suffixes must stay ASCII.
  std::u16string ToUtf16() const { return std::u16string(text, text + length); }
};

// Takes the id apart, checks that the collation exists and only then composes the name; an empty
// string means there is no such collation. For 0x0000D008 the index is 8, the version 0 and the
// flags 0xD000, which gives "Latin1_General_CI_AS". The caller has already made sure that the top
// byte is zero.
std::u16string WindowsCollationName(uint32_t id) {
  // An early way out. These bits would stay in `flags` and fail the comparisons in IsGroupMember
  // as well.
  if (id & kNeverSet) return {};
  const LocaleRow* row = kLocaleByIndex[id & kLocaleBits];
  if (!row) return {};
  const unsigned version = (id & kVersionBits) >> 17;
  // Must come before the array below is indexed, since it has just four elements.
  if (version >= 4) return {};
  // Position equals version number, so a new version needs a member in LocaleRow, an entry here, a
  // higher limit above and a case in IsGroupMember.
  const Cell* cells[] = {&row->noVersion, &row->version90, &row->version100, &row->version140};
  const Cell& cell = *cells[version];
  // The locale exists but not in this version, as with Japanese (index 16) in version 100.
  if (!cell.base) return {};
  const uint32_t flags = id & ~(kLocaleBits | kVersionBits);
  // The composing code below does not check combinations. Without this test 0x4D088, UTF-8 without
  // supplementary characters, would get the name "Latin1_General_100_CI_AS_UTF8", though no such
  // id is accepted.
  if (!IsGroupMember(cell, version, flags)) return {};

  // BIN puts both suffixes in capitals and Bin_BIN2 only the second, which is why the two flags
  // are worked out separately.
  const bool upperBin = (cell.marks & BIN) != 0;
  const bool upperBin2 = (cell.marks & (BIN | Bin_BIN2)) != 0;
  NameBuffer name;
  name.Append(cell.base);
  // Binary names stop after their suffix and carry no sensitivity words; IsGroupMember has already
  // refused ids that mix the two.
  if (flags & kBin) {
    name.Append(upperBin ? "_BIN" : "_Bin");
  } else if (flags & kBin2) {
    name.Append(upperBin2 ? "_BIN2" : "_Bin2");
    // Reached only for cells marked BIN2_UTF8, as the membership test lets no other cell combine
    // these bits.
    if (flags & kUtf8) name.Append("_UTF8");
  } else {
    // The words must be added in exactly this order, because it is part of the collation's name.
    // Case and accent always appear in one form or the other.
    name.Append(flags & kCaseInsensitive ? "_CI" : "_CS");
    name.Append(flags & kAccentInsensitive ? "_AI" : "_AS");
    // Kana and width are named only when they are told apart, that is, when their bit is clear.
    // Flags 0x1000 alone therefore give "_CI_AS_KS_WS".
    if (!(flags & kKanaInsensitive)) name.Append("_KS");
    if (!(flags & kWidthInsensitive)) name.Append("_WS");
    // 0x6D148 (version 3, index 72) has bit 9 clear and gives "Japanese_XJIS_140_CI_AS_VSS";
    // 0x6D348 has it set and gives "Japanese_XJIS_140_CI_AS".
    if (version == 3 && !(flags & kVariationSelectors)) name.Append("_VSS");
    // Left out in version 3, where every non-binary id has the bit. 0x4D108 gives
    // "Latin1_General_100_CI_AS_SC".
    if ((version == 1 || version == 2) && (flags & kSupplementary)) name.Append("_SC");
    // Comes last, so 0x4D188 ends in "_SC_UTF8". NamesUtf8 in the code page lookup finds this word
    // in the finished name.
    if (flags & kUtf8) name.Append("_UTF8");
  }
  return name.ToUtf16();
}

// Finds the full id in the sorted table; an id that is not there gives an empty string. The low
// bits are never decoded, so a known sort id with other low bits is unknown too.
std::u16string SqlCollationName(uint32_t id) {
  // Yields the first entry whose id is not below the key, which need not be an exact match.
  const SqlCollation* entry = std::lower_bound(std::begin(kSqlCollations), std::end(kSqlCollations), id,
                                               [](const SqlCollation& e, uint32_t key) { return IdOf(e) < key; });
  // The end test has to come first, because an id above the last row leaves nothing to read.
  // Looking for 0x3400D009 lands on 0x3500D008, and the comparison then refuses it.
  if (entry == std::end(kSqlCollations) || IdOf(*entry) != id) return {};
  std::string_view name = entry->name;
  // Widens each ASCII char to one UTF-16 unit.
  return std::u16string(name.begin(), name.end());
}

}  // namespace

// The top byte alone picks the path: 0x3400D008 is looked up as a SQL collation, while 0x0000D008,
// with the same low bits, is composed as "Latin1_General_CI_AS". There is no fallback from one
// path to the other, and an unknown id, 0 included, gives an empty string that callers have to
// expect.
std::u16string CollationName(uint32_t collationId) {
  return (collationId >> 24) != 0 ? SqlCollationName(collationId) : WindowsCollationName(collationId);
}
