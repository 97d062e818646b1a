// Collation id -> name: the worked examples, the size of the whole mapping, and the
// collations of the real database files.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "engine/app_state.h"
#include "engine/recovery_tool.h"
#include "engine/scan/boot_page.h"
#include "engine/values/collations.h"
#include "platform/file.h"
#include "platform/text.h"
#include "support/fixtures.h"

namespace {

std::string NameOf(uint32_t id) { return text::Utf16ToUtf8(CollationName(id)); }

struct NameCase {
  uint32_t id;
  const char* name;  // "" for an id without a name
};

// clang-format off
const NameCase kNameCases[] = {
  // Windows collations: sensitivity words, supplementary characters, UTF-8, binary orders.
  {0xD008,     "Latin1_General_CI_AS"},
  {0x4D188,    "Latin1_General_100_CI_AS_SC_UTF8"},
  {0x40888,    "Latin1_General_100_BIN2_UTF8"},
  {0x10008,    "Latin1_General_Bin"},
  {0x808,      "Latin1_General_Bin2"},
  {0x40808,    "Latin1_General_100_BIN2"},
  {0x50008,    "Latin1_General_100_BIN"},
  {0x8,        "Latin1_General_CS_AS_KS_WS"},
  {0xF008,     "Latin1_General_CI_AI"},
  {0x4D108,    "Latin1_General_100_CI_AS_SC"},
  {0x4D008,    "Latin1_General_100_CI_AS"},
  {0x4D088,    ""},  // UTF-8 without supplementary characters
  {0x4D408,    ""},  // bit 10
  {0x14D008,   ""},  // bits 20-23
  {0x24,       "Chinese_Prc_CS_AS_KS_WS"},
  {0x40801,    "Arabic_100_Bin2"},
  {0x50001,    "Arabic_100_Bin"},
  {0x40881,    ""},  // BIN2_UTF8 belongs to Latin1_General_100 alone
  // Version 140: bit 8 in every non-binary id, "_VSS" while bit 9 is clear.
  {0x6D148,    "Japanese_XJIS_140_CI_AS_VSS"},
  {0x6D3C8,    "Japanese_XJIS_140_CI_AS_UTF8"},
  {0x6D348,    "Japanese_XJIS_140_CI_AS"},
  {0x6D1C8,    "Japanese_XJIS_140_CI_AS_VSS_UTF8"},
  {0x6D048,    ""},  // bit 8 clear
  {0x60848,    "Japanese_XJIS_140_BIN2"},
  {0x70048,    "Japanese_XJIS_140_BIN"},
  {0x60948,    ""},
  {0x70148,    ""},
  {0x60849,    "Japanese_Bushu_Kakusu_140_BIN2"},
  {0x40849,    "Japanese_Bushu_Kakusu_100_Bin2"},
  // Reduced groups and the single-id groups.
  {0x21,       ""},
  {0x821,      ""},
  {0x10021,    "Macedonian_Bin"},
  {0x1021,     "Macedonian_CI_AS_KS_WS"},
  {0xD022,     "Hindi_CI_AS"},
  {0xC022,     ""},
  {0x10022,    ""},
  {0x2D036,    "Azeri_Latin_90_CI_AS"},
  {0x2D136,    ""},
  {0x2D03D,    "Azeri_Cyrillic_90_CI_AS"},
  // Binary suffixes follow the cell's marks.
  {0x818,      "Albanian_BIN2"},
  {0x10018,    "Albanian_Bin"},
  {0x50018,    "Albanian_100_BIN"},
  // Letter case of the base names as they are spelled per version.
  {0xD00A,     "Finnish_swedish_CI_AS"},
  {0x4D00A,    "Finnish_Swedish_100_CI_AS"},
  {0x2D031,    "Chinese_PRC_90_CI_AS"},
  {0xD029,     "German_Phonebook_CI_AS"},
  {0x4D029,    "German_PhoneBook_100_CI_AS"},
  // No such locale or version.
  {0,          ""},
  {0xD023,     ""},  // locale 35
  {0xD065,     ""},  // locale 101
  {0x2D008,    ""},  // Latin1_General has no version 90
  {0x8D008,    ""},  // version 4
  // SQL collations are found by the whole id.
  {0x3400D008, "SQL_Latin1_General_CP1_CI_AS"},
  {0x3400D009, ""},
  {0x3400C008, ""},
  {0x6000D01C, "SQL_Slovenian_CP1250_CI_AS"},
  {0x6000D008, ""},
  {0x5300C004, "SQL_Czech_CP1250_CS_AS"},
  {0x5300D016, "SQL_Czech_CP1250_CS_AS"},
  {0x5400D004, "SQL_Czech_CP1250_CI_AS"},
  {0x5400D016, "SQL_Czech_CP1250_CI_AS"},
  {0x5D00C917, "SQL_Slovak_CP1250_CS_AS"},
  {0x5D00D016, "SQL_Croatian_CP1250_CS_AS"},
  {0x5B00D016, ""},
  {0x1E000808, "SQL_Latin1_General_CP437_BIN2"},
  {0x28010008, "SQL_Latin1_General_CP850_BIN"},
  {0xDB00C029, "SQL_EBCDIC1141_CP1_CS_AS"},
  {0xFF00D008, ""},
  // The collations of the real database files.
  {53284,      "Chinese_Prc_CI_AS"},
  {53251,      "Chinese_Taiwan_stroke_CI_AS"},
  {53256,      "Latin1_General_CI_AS"},
  {872468488,  "SQL_Latin1_General_CP1_CI_AS"},
  {61448,      "Latin1_General_CI_AI"},
  {4104,       "Latin1_General_CI_AS_KS_WS"},
  {53274,      "Turkish_CI_AS"},
  {20516,      "Chinese_Prc_CI_AS_WS"},
};
// clang-format on

TEST(CollationNames, WorkedExamples) {
  for (const NameCase& c : kNameCases) EXPECT_EQ(NameOf(c.id), c.name) << std::hex << "id 0x" << c.id;
}

bool IsNameCharacter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Every id the tables can name: all ids without a sort id (bits 24-31 zero), and for every
// sort id the low bits up to bit 16, the highest that any SQL collation id sets.
TEST(CollationNames, WholeMappingHasTheStatedSize) {
  std::map<unsigned, int> idsPerVersion;  // version 0, 90, 100, 140 by bits 17-19
  std::set<std::u16string> names;
  int windowsIds = 0, sqlIds = 0;
  for (uint32_t id = 0; id < (1u << 24); ++id) {
    std::u16string name = CollationName(id);
    if (name.empty()) continue;
    ++windowsIds;
    ++idsPerVersion[(id >> 17) & 7];
    names.insert(name);
  }
  for (uint32_t sortId = 1; sortId < 256; ++sortId)
    for (uint32_t low = 0; low < (1u << 17); ++low) {
      std::u16string name = CollationName(sortId << 24 | low);
      if (name.empty()) continue;
      ++sqlIds;
      names.insert(name);
    }
  EXPECT_EQ(windowsIds, 5482);
  EXPECT_EQ(idsPerVersion[0], 697);
  EXPECT_EQ(idsPerVersion[1], 702);
  EXPECT_EQ(idsPerVersion[2], 3951);
  EXPECT_EQ(idsPerVersion[3], 132);
  EXPECT_EQ(sqlIds, 80);
  EXPECT_EQ(windowsIds + sqlIds, 5562);
  EXPECT_EQ(names.size(), 5560u);
  for (const std::u16string& name : names)
    for (char16_t c : name) ASSERT_TRUE(IsNameCharacter(c)) << text::Utf16ToUtf8(name);
}

// The boot page of every real database file names its collation.
TEST(CollationNames, FixtureDatabasesNameTheirCollation) {
  const std::map<std::string, const char*> expected = {
      {"v539-model.mdf", "Chinese_Prc_CI_AS"},
      {"v539-pubs.mdf", "Chinese_Prc_CI_AS"},
      {"v611-pubs-from539.mdf", "SQL_Latin1_General_CP1_CI_AS"},
      {"v611-renthouse.mdf", "Chinese_Taiwan_stroke_CI_AS"},
      {"v655-pubs.mdf", "Latin1_General_CI_AS"},
      {"v661-bookshop.mdf", "Latin1_General_CI_AS"},
      {"v706-musicstore.mdf", "SQL_Latin1_General_CP1_CI_AS"},
  };
  size_t found = 0;
  for (const std::string& fixture : testing_support::FixtureNames()) {
    platform::ReadOnlyFile file(text::Utf8ToUtf16(testing_support::Fixture(fixture).string()));
    BootPageInfo boot;
    ASSERT_TRUE(ReadBootPage(file, boot)) << fixture;
    AppState app;
    CSqlRecoveryTool tool(app);
    std::string name = text::Utf16ToUtf8(tool.CollationNameFromId(boot.collationId));
    EXPECT_FALSE(name.empty()) << fixture << " collation id " << boot.collationId;
    EXPECT_EQ(app.m_bUnknownCollation, 0) << fixture;
    auto it = expected.find(fixture);
    if (it != expected.end()) {
      EXPECT_EQ(name, it->second) << fixture;
      ++found;
    }
  }
  EXPECT_EQ(found, expected.size());
}

TEST(CollationNames, IdWithoutNameMarksTheCollationUnknown) {
  AppState app;
  CSqlRecoveryTool tool(app);
  EXPECT_EQ(tool.CollationNameFromId(0x3400D008), u"SQL_Latin1_General_CP1_CI_AS");
  EXPECT_EQ(app.m_bUnknownCollation, 0);
  EXPECT_EQ(tool.CollationNameFromId(0), u"");
  EXPECT_EQ(app.m_bUnknownCollation, 1);
  // A later known id does not clear the mark.
  EXPECT_EQ(tool.CollationNameFromId(0xD008), u"Latin1_General_CI_AS");
  EXPECT_EQ(app.m_bUnknownCollation, 1);

  AppState other;
  CSqlRecoveryTool otherTool(other);
  EXPECT_EQ(otherTool.CodePageFromCollationId(0x21), 1252u);  // reduced group's all-clear id
  EXPECT_EQ(other.m_bUnknownCollation, 1);

  AppState third;
  CSqlRecoveryTool thirdTool(third);
  const uint8_t bytes[] = {'M', 0xFC, 'n'};
  EXPECT_EQ(thirdTool.DecodeCollationText(0xFFFFFFFF, bytes, sizeof bytes), u"M\u00FCn");
  EXPECT_EQ(third.m_bUnknownCollation, 1);
}

}  // namespace
