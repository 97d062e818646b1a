/*
 * Builds the list of collation names, putting the Windows names together from parts instead of
 * storing each one. kFamilies gives every family a bit mask of version groups; CollationNames
 * walks the families, tests the groups in a fixed order and hands each one that is set to
 * AddGroup, which forms the prefix and has AddSensitivities attach the endings. The SQL names are
 * copied whole from their own table. The order of the tables and of the calls is the order of the
 * result, so moving an entry or a call moves names in the list.
 */
#include "desktop/tasks/collation_names.h"

#include <initializer_list>

namespace {

// Version groups of a family, in the order no version, 90, 100, 140.
enum Group : unsigned { kNone = 1, k90 = 2, k100 = 4, k140 = 8 };

struct Family {
  const char* name;
  // Group bits joined with |. The group without a version has a bit of its own (1, not 0), so the
  // same & test finds it as finds the others.
  unsigned groups;
};

// Each bit set here adds a whole block of names: Albanian, with kNone and k100, gives 18 + 50 = 68
// names, Japanese_XJIS, with k100 and k140, 50 + 66 = 116.
const Family kFamilies[] = {
    {"Albanian", kNone | k100}, {"Arabic", kNone | k100}, {"Assamese", k100}, {"Azeri_Cyrillic", k100},
    {"Azeri_Latin", k100}, {"Bashkir", k100}, {"Bengali", k100}, {"Bosnian_Cyrillic", k100},
    {"Bosnian_Latin", k100}, {"Breton", k100}, {"Chinese_Hong_Kong_Stroke", k90}, {"Chinese_PRC", kNone | k90},
    {"Chinese_PRC_Stroke", kNone | k90}, {"Chinese_Simplified_Pinyin", k100},
    {"Chinese_Simplified_Stroke_Order", k100}, {"Chinese_Taiwan_Bopomofo", kNone | k90},
    {"Chinese_Taiwan_Stroke", kNone | k90}, {"Chinese_Traditional_Bopomofo", k100},
    {"Chinese_Traditional_Pinyin", k100}, {"Chinese_Traditional_Stroke_Count", k100},
    {"Chinese_Traditional_Stroke_Order", k100}, {"Corsican", k100}, {"Croatian", kNone | k100},
    {"Cyrillic_General", kNone | k100}, {"Czech", kNone | k100}, {"Danish_Greenlandic", k100},
    {"Danish_Norwegian", kNone}, {"Dari", k100}, {"Divehi", k90 | k100}, {"Estonian", kNone | k100},
    {"Finnish_Swedish", kNone | k100}, {"French", kNone | k100}, {"Frisian", k100},
    {"Georgian_Modern_Sort", kNone | k100}, {"German_PhoneBook", kNone | k100}, {"Greek", kNone | k100},
    {"Hebrew", kNone | k100}, {"Hungarian", kNone | k100}, {"Hungarian_Technical", kNone | k100},
    {"Icelandic", kNone | k100}, {"Indic_General", k90 | k100}, {"Japanese", kNone | k90},
    {"Japanese_Bushu_Kakusu", k100 | k140}, {"Japanese_Unicode", kNone}, {"Japanese_XJIS", k100 | k140},
    {"Kazakh", k90 | k100}, {"Khmer", k100}, {"Korean", k90 | k100}, {"Korean_Wansung", kNone}, {"Lao", k100},
    {"Latin1_General", kNone | k100}, {"Latvian", kNone | k100}, {"Lithuanian", kNone | k100},
    {"Macedonian_FYROM", k90 | k100}, {"Maltese", k100}, {"Maori", k100}, {"Mapudungan", k100},
    {"Modern_Spanish", kNone | k100}, {"Mohawk", k100}, {"Nepali", k100}, {"Norwegian", k100}, {"Pashto", k100},
    {"Persian", k100}, {"Polish", kNone | k100}, {"Romanian", kNone | k100}, {"Romansh", k100},
    {"Sami_Norway", k100}, {"Sami_Sweden_Finland", k100}, {"Serbian_Cyrillic", k100}, {"Serbian_Latin", k100},
    {"Slovak", kNone | k100}, {"Slovenian", kNone | k100}, {"Syriac", k90 | k100}, {"Tamazight", k100},
    {"Tatar", k90 | k100}, {"Thai", kNone | k100}, {"Tibetan", k100}, {"Traditional_Spanish", kNone | k100},
    {"Turkish", kNone | k100}, {"Turkmen", k100}, {"Uighur", k100}, {"Ukrainian", kNone | k100},
    {"Upper_Sorbian", k100}, {"Urdu", k100}, {"Uzbek_Latin", k90 | k100}, {"Vietnamese", kNone | k100},
    {"Welsh", k100}, {"Yakut", k100},
};

// Complete names, added as they stand: no version, sensitivity or suffix is attached to them.
const char* const kSqlCollations[] = {
    "SQL_1xCompat_CP850_CI_AS", "SQL_AltDiction_CP850_CI_AI", "SQL_AltDiction_CP850_CI_AS",
    "SQL_AltDiction_CP850_CS_AS", "SQL_AltDiction_Pref_CP850_CI_AS", "SQL_AltDiction2_CP1253_CS_AS",
    "SQL_Croatian_CP1250_CI_AS", "SQL_Croatian_CP1250_CS_AS", "SQL_Czech_CP1250_CI_AS", "SQL_Czech_CP1250_CS_AS",
    "SQL_Danish_Pref_CP1_CI_AS", "SQL_EBCDIC037_CP1_CS_AS", "SQL_EBCDIC1141_CP1_CS_AS", "SQL_EBCDIC273_CP1_CS_AS",
    "SQL_EBCDIC277_2_CP1_CS_AS", "SQL_EBCDIC277_CP1_CS_AS", "SQL_EBCDIC278_CP1_CS_AS", "SQL_EBCDIC280_CP1_CS_AS",
    "SQL_EBCDIC284_CP1_CS_AS", "SQL_EBCDIC285_CP1_CS_AS", "SQL_EBCDIC297_CP1_CS_AS", "SQL_Estonian_CP1257_CI_AS",
    "SQL_Estonian_CP1257_CS_AS", "SQL_Hungarian_CP1250_CI_AS", "SQL_Hungarian_CP1250_CS_AS",
    "SQL_Icelandic_Pref_CP1_CI_AS", "SQL_Latin1_General_CP1_CI_AI", "SQL_Latin1_General_CP1_CI_AS",
    "SQL_Latin1_General_CP1_CS_AS", "SQL_Latin1_General_CP1250_CI_AS", "SQL_Latin1_General_CP1250_CS_AS",
    "SQL_Latin1_General_CP1251_CI_AS", "SQL_Latin1_General_CP1251_CS_AS", "SQL_Latin1_General_CP1253_CI_AI",
    "SQL_Latin1_General_CP1253_CI_AS", "SQL_Latin1_General_CP1253_CS_AS", "SQL_Latin1_General_CP1254_CI_AS",
    "SQL_Latin1_General_CP1254_CS_AS", "SQL_Latin1_General_CP1255_CI_AS", "SQL_Latin1_General_CP1255_CS_AS",
    "SQL_Latin1_General_CP1256_CI_AS", "SQL_Latin1_General_CP1256_CS_AS", "SQL_Latin1_General_CP1257_CI_AS",
    "SQL_Latin1_General_CP1257_CS_AS", "SQL_Latin1_General_CP437_BIN", "SQL_Latin1_General_CP437_BIN2",
    "SQL_Latin1_General_CP437_CI_AI", "SQL_Latin1_General_CP437_CI_AS", "SQL_Latin1_General_CP437_CS_AS",
    "SQL_Latin1_General_CP850_BIN", "SQL_Latin1_General_CP850_BIN2", "SQL_Latin1_General_CP850_CI_AI",
    "SQL_Latin1_General_CP850_CI_AS", "SQL_Latin1_General_CP850_CS_AS", "SQL_Latin1_General_Pref_CP1_CI_AS",
    "SQL_Latin1_General_Pref_CP437_CI_AS", "SQL_Latin1_General_Pref_CP850_CI_AS", "SQL_Latvian_CP1257_CI_AS",
    "SQL_Latvian_CP1257_CS_AS", "SQL_Lithuanian_CP1257_CI_AS", "SQL_Lithuanian_CP1257_CS_AS",
    "SQL_MixDiction_CP1253_CS_AS", "SQL_Polish_CP1250_CI_AS", "SQL_Polish_CP1250_CS_AS",
    "SQL_Romanian_CP1250_CI_AS", "SQL_Romanian_CP1250_CS_AS", "SQL_Scandinavian_CP850_CI_AS",
    "SQL_Scandinavian_CP850_CS_AS", "SQL_Scandinavian_Pref_CP850_CI_AS", "SQL_Slovak_CP1250_CI_AS",
    "SQL_Slovak_CP1250_CS_AS", "SQL_Slovenian_CP1250_CI_AS", "SQL_Slovenian_CP1250_CS_AS",
    "SQL_SwedishPhone_Pref_CP1_CI_AS", "SQL_SwedishStd_Pref_CP1_CI_AS", "SQL_Ukrainian_CP1251_CI_AS",
    "SQL_Ukrainian_CP1251_CS_AS",
};

// The 16 combinations of case (CI, CS), accent (AI, AS) and the optional KS and WS, in the order
// in which they appear within each block.
const char* const kSensitivities[] = {"CI_AI", "CI_AI_WS", "CI_AI_KS", "CI_AI_KS_WS", "CI_AS", "CI_AS_WS",
                                      "CI_AS_KS", "CI_AS_KS_WS", "CS_AI", "CS_AI_WS", "CS_AI_KS", "CS_AI_KS_WS",
                                      "CS_AS", "CS_AS_WS", "CS_AS_KS", "CS_AS_KS_WS"};

// Widens char by char without decoding, which is right only for ASCII; the names in the tables
// above are all ASCII.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Adds 16 names, the suffix coming after the sensitivity: the prefix "Thai_100_" with "_SC" begins
// with "Thai_100_CI_AI_SC". An empty suffix gives the plain names.
void AddSensitivities(std::vector<std::u16string>& out, const std::string& prefix, const char* suffix) {
  for (const char* s : kSensitivities) out.push_back(Wide(prefix + s + suffix));
}

// Adds one version group of one family. `group` must be a single bit, since it is compared for
// equality: a joined mask such as k90 | k100 would get no version in its prefix and match no case,
// leaving only the two binary names.
void AddGroup(std::vector<std::u16string>& out, const std::string& family, Group group) {
  std::string prefix = family + "_";
  if (group == k90) prefix += "90_";
  if (group == k100) prefix += "100_";
  if (group == k140) prefix += "140_";
  // The binary orders take no sensitivities, so they are added once, ahead of the block: 2 + 16 =
  // 18 names for kNone, 2 + 3 * 16 = 50 for k90 and k100, 2 + 4 * 16 = 66 for k140.
  out.push_back(Wide(prefix + "BIN"));
  out.push_back(Wide(prefix + "BIN2"));
  switch (group) {
    case kNone:
      AddSensitivities(out, prefix, "");
      break;
    case k90:
    case k100:
      AddSensitivities(out, prefix, "");
      AddSensitivities(out, prefix, "_SC");
      AddSensitivities(out, prefix, "_SC_UTF8");
      // The one binary name with a UTF-8 form; it closes its block, which therefore has 51 names.
      if (family == "Latin1_General" && group == k100) out.push_back(u"Latin1_General_100_BIN2_UTF8");
      break;
    case k140:
      // In this group the names with _VSS come before the plain ones, and the UTF-8 forms repeat
      // that order.
      AddSensitivities(out, prefix, "_VSS");
      AddSensitivities(out, prefix, "");
      AddSensitivities(out, prefix, "_VSS_UTF8");
      AddSensitivities(out, prefix, "_UTF8");
      break;
  }
}

}  // namespace

std::vector<std::u16string> CollationNames() {
  std::vector<std::u16string> names;
  // The exact count, so the vector is allocated once: the default 1, kNone 36 * 18 = 648, k90 14 *
  // 50 = 700, k100 79 * 50 + 1 = 3951, k140 2 * 66 = 132, SQL 77. A changed table changes this
  // sum; a stale number costs only memory or a reallocation.
  names.reserve(5509);
  // The default stands here as well as at its place among the SQL names, so the list holds it
  // twice; code that looks a name up by position must expect that.
  names.push_back(u"SQL_Latin1_General_CP1_CI_AI");
  for (const Family& f : kFamilies)
    for (Group g : {kNone, k90, k100, k140})
      if (f.groups & g) AddGroup(names, f.name, g);
  for (const char* name : kSqlCollations) names.push_back(Wide(name));
  return names;
}
