// Integer, bit, money and character texts, variable-column places and grid texts.
#include <gtest/gtest.h>

#include "engine/catalogue_records.h"
#include "engine/rows/row_values.h"
#include "engine/rows/value_rules.h"
#include "platform/text.h"

namespace {

std::string Utf8(const std::u16string& s) { return text::Utf16ToUtf8(s); }

// One stored value and the text expected for it. The bytes are listed low byte first at the type's
// own width; the bit cases use bitPosition, the others pass 0.
struct FixedCase {
  uint8_t type;
  std::vector<uint8_t> bytes;
  uint8_t bitPosition;
  const char* text;
};

TEST(IntegerValues, TextOfStoredBytes) {
  // Money types count ten-thousandths: C0 1D FE FF is 0xFFFE1DC0, or -123456 as a signed int, and
  // prints as -12.3456. The four decimals stay even when they are zero. Bit columns share a byte,
  // so 0x05 (binary 101) gives 1, 0 and 1 at positions 0, 1 and 2.
  const FixedCase cases[] = {
      {sqltype::kTinyInt, {0xFF}, 0, "255"},
      {sqltype::kTinyInt, {0x00}, 0, "0"},
      {sqltype::kSmallInt, {0xFF, 0xFF}, 0, "-1"},
      {sqltype::kSmallInt, {0x00, 0x80}, 0, "-32768"},
      {sqltype::kInt, {0x00, 0x00, 0x00, 0x80}, 0, "-2147483648"},
      {sqltype::kInt, {0x2A, 0x00, 0x00, 0x00}, 0, "42"},
      {sqltype::kBigInt, {0, 0, 0, 0, 0, 0, 0, 0x80}, 0, "-9223372036854775808"},
      {sqltype::kBigInt, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0, "9223372036854775807"},
      {sqltype::kMoney, {0x39, 0x30, 0, 0, 0, 0, 0, 0}, 0, "1.2345"},
      {sqltype::kMoney, {0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, "-0.0005"},
      {sqltype::kMoney, {0, 0, 0, 0, 0, 0, 0, 0x80}, 0, "-922337203685477.5808"},
      {sqltype::kMoney, {0x10, 0x27, 0, 0, 0, 0, 0, 0}, 0, "1.0000"},
      {sqltype::kSmallMoney, {0, 0, 0, 0}, 0, "0.0000"},
      {sqltype::kSmallMoney, {0x05, 0, 0, 0}, 0, "0.0005"},
      {sqltype::kSmallMoney, {0xC0, 0x1D, 0xFE, 0xFF}, 0, "-12.3456"},
      {sqltype::kBit, {0x05}, 0, "1"},
      {sqltype::kBit, {0x05}, 1, "0"},
      {sqltype::kBit, {0x05}, 2, "1"},
      {sqltype::kBit, {0x80}, 7, "1"},
  };
  for (const FixedCase& c : cases) {
    std::vector<uint8_t> bytes = c.bytes;
    // Eight bytes leave room to read the widest type. The zeros also expose a read that is too
    // wide: FF FF is -1 as a smallint, but 65535 if four padded bytes were taken.
    bytes.resize(8, 0);
    EXPECT_EQ(Utf8(FixedIntegerValueText(c.type, bytes.data(), c.bitPosition)), c.text)
        << "type " << int(c.type) << " bit " << int(c.bitPosition);
    // Written over the longer text of an earlier record, as the decoders reuse their strings.
    std::u16string reused = u"an earlier and much longer value text";
    AssignFixedIntegerValueText(c.type, bytes.data(), c.bitPosition, reused);
    EXPECT_EQ(Utf8(reused), c.text);
  }
}

// Character texts end at their first zero byte (or unit); the code page decides the rest.
TEST(CharacterValues, TextsEndAtTheFirstZero) {
  // The strings are built with an explicit length because they hold zero bytes, where a plain
  // literal would be cut short. Spaces are kept, a zero in first place gives an empty text, and
  // what follows a zero must not show up in the result.
  struct Case {
    unsigned codePage;
    std::string bytes;
    const char* text;
  } cases[] = {
      {1252, std::string("abc  ", 5), "abc  "},
      {1252, std::string("ab\0cd", 5), "ab"},
      {1252, std::string("\0abc", 4), ""},
      {1252, std::string("caf\xE9\0\xE9", 6), "caf\u00e9"},
      {932, std::string("\x93\xFA\0\x96\x7B", 5), "\u65e5"},
      {65001, std::string("\xE6\x97\xA5\0x", 5), "\u65e5"},
  };
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
    EXPECT_EQ(Utf8(CodePageText(c.codePage, bytes, c.bytes.size())), c.text) << c.codePage << " " << c.text;
    // The old text must be replaced in full, also when the new one is empty, as for the value that
    // starts with a zero.
    std::u16string reused = u"an earlier and much longer value text";
    AssignCodePageText(c.codePage, bytes, c.bytes.size(), reused);
    EXPECT_EQ(Utf8(reused), c.text);
  }
  // Two bytes per unit, low byte first. The size is passed in bytes, 8 here, and the zero unit
  // after "hi" keeps the x out.
  const uint8_t unicode[] = {'h', 0, 'i', 0, 0, 0, 'x', 0};
  EXPECT_EQ(Utf8(Utf16Text(unicode, sizeof unicode)), "hi");
}

TEST(IntegerValues, WidthsOfTheTypes) {
  EXPECT_EQ(IntegerTypeWidth(sqltype::kTinyInt), 1u);
  EXPECT_EQ(IntegerTypeWidth(sqltype::kBit), 1u);
  EXPECT_EQ(IntegerTypeWidth(sqltype::kSmallInt), 2u);
  EXPECT_EQ(IntegerTypeWidth(sqltype::kInt), 4u);
  EXPECT_EQ(IntegerTypeWidth(sqltype::kSmallMoney), 4u);
  EXPECT_EQ(IntegerTypeWidth(sqltype::kBigInt), 8u);
  EXPECT_EQ(IntegerTypeWidth(sqltype::kMoney), 8u);
  EXPECT_EQ(IntegerTypeWidth(sqltype::kVarChar), 0u);
}

TEST(RecordPlan, VariableColumnPlacesBecomeOrdinals) {
  // Catalogue places of variable columns count down from 0xFFFF, so 0xFFFE is the second column.
  // 0x7FFE and 0xFDFE, each one high bit away from it, give 2 as well, and small numbers such as 3
  // are already ordinals.
  const std::pair<uint16_t, uint16_t> cases[] = {
      {0xFFFF, 1}, {0x7FFF, 1}, {0xFDFF, 1}, {0xFFFE, 2}, {0x7FFE, 2}, {0xFDFE, 2}, {1, 1}, {3, 3},
  };
  for (auto [encoded, ordinal] : cases) EXPECT_EQ(VariableOrdinal(encoded), ordinal) << std::hex << encoded;
}

// The leaf column ids are one above the column ids, so the null positions show which numbering a
// plan used: 2 and 3 with the 2005 format, 1 and 2 without it.
TEST(RecordPlan, PlacesAndNullPositionsFollowTheCatalogueFormat) {
  StructTableInfo table;
  StructColumnInfo& id = table.InsertColumn(1);
  id.m_nColumnId = 1;
  id.m_nTypeId = sqltype::kInt;
  id.m_nOffset = 4;
  id.m_nLeafColumnId = 2;
  StructColumnInfo& name = table.InsertColumn(2);
  name.m_nColumnId = 2;
  name.m_nTypeId = sqltype::kVarChar;
  name.m_nOffset = 0xFFFE;
  name.m_nLeafColumnId = 3;

  RecordPlan plan2005 = BuildRecordPlan(table, true, 0);
  ASSERT_EQ(plan2005.columns.size(), 2u);
  // This counts the variable columns, one here; it is not the highest ordinal, which is 2.
  EXPECT_EQ(plan2005.variableColumns, 1u);
  EXPECT_FALSE(plan2005.columns[0].variable);
  EXPECT_EQ(plan2005.columns[0].place, 4);
  EXPECT_EQ(plan2005.columns[0].nullPosition, 2);
  EXPECT_TRUE(plan2005.columns[1].variable);
  // A fixed column's place is its byte offset in the record, a variable one's its ordinal: 0xFFFE
  // became 2.
  EXPECT_EQ(plan2005.columns[1].place, 2);
  EXPECT_EQ(plan2005.columns[1].nullPosition, 3);
  // The catalogue's own fields are left as they were.
  EXPECT_EQ(name.m_nOffset, 0xFFFE);

  RecordPlan plan2000 = BuildRecordPlan(table, false, 0);
  EXPECT_EQ(plan2000.columns[0].nullPosition, 1);
  EXPECT_EQ(plan2000.columns[1].nullPosition, 2);

  // Character columns decode in their collation's code page, else in the database's.
  EXPECT_EQ(BuildRecordPlan(table, true, 53251).columns[1].codePage, 950u);
  name.m_nCollationId = 53256;
  EXPECT_EQ(BuildRecordPlan(table, true, 53251).columns[1].codePage, 1252u);
  EXPECT_EQ(BuildRecordPlan(table, true, 53251).columns[0].codePage, 0u);
}

TEST(GridText, ByKindAndType) {
  StructColumnInfo bit;
  bit.m_nTypeId = sqltype::kBit;
  StructColumnInfo nchar;
  nchar.m_nTypeId = sqltype::kNChar;
  StructColumnInfo columnSet;
  // The flag alone makes this a column set, and its computed text differs from that of an ordinary
  // column.
  columnSet.m_bColumnSet = 1;
  StructColumnInfo plain;
  plain.m_nTypeId = sqltype::kVarChar;

  EXPECT_EQ(Utf8(GridText(bit, {ValueKind::kValue, u"1"})), "TRUE");
  EXPECT_EQ(Utf8(GridText(bit, {ValueKind::kValue, u"0"})), "FALSE");
  EXPECT_EQ(Utf8(GridText(nchar, {ValueKind::kValue, u""})), " ");
  EXPECT_EQ(Utf8(GridText(plain, {ValueKind::kValue, u""})), "");
  EXPECT_EQ(Utf8(GridText(plain, {ValueKind::kNull, u""})), " NULL");
  EXPECT_EQ(Utf8(GridText(plain, {ValueKind::kAbsent, u""})), " NULL");
  EXPECT_EQ(Utf8(GridText(plain, {ValueKind::kEmpty, u""})), "");
  EXPECT_EQ(Utf8(GridText(plain, {ValueKind::kComputed, u""})), "Formula Base Data");
  EXPECT_EQ(Utf8(GridText(columnSet, {ValueKind::kComputed, u""})), "Column_Set data");
  EXPECT_EQ(Utf8(GridText(plain, {ValueKind::kStoredNowhere, u""})), "Formula Base Data");
  EXPECT_EQ(Utf8(GridText(plain, {ValueKind::kValue, u"a\r\nb"})), "a\r\nb");
}

}  // namespace
