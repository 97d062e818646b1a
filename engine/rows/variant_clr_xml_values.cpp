/*
 * Turns located sql_variant, CLR and xml values into the texts a ColumnValue carries for grid,
 * export and statement. The xml grid text is made in two steps: the value is set first, then its
 * finished literal can be shortened for the grid. Columns absent from a record get fixed texts
 * instead.
 */
#include "engine/rows/variant_clr_xml_values.h"

#include <algorithm>

#include "engine/recovery_tool.h"
#include "engine/values/quoting.h"
#include "engine/values/variant_literals.h"

namespace {

constexpr uint8_t kHierarchyId = 0x80;
constexpr uint8_t kGeometry = 0x81;
constexpr uint8_t kGeography = 0x82;
constexpr size_t kXmlGridCharacters = 30;

}  // namespace

void SetSqlVariantValue(std::u16string literal, ColumnValue& value) {
  // The literal is copied here before the next line moves it away; swapped, each value would look
  // empty.
  value.literal = literal.empty() ? u"''" : literal;
  value.text = std::move(literal);
}

std::u16string ClrTypeText(const StructColumnInfo& column) {
  switch (column.m_byUserType) {
    case kHierarchyId: return u"HierarchyID Data";
    case kGeometry: return u"Geometry Data";
    case kGeography: return u"Geography Data";
    default: return {};
  }
}

void SetClrValue(const StructColumnInfo& column, std::span<const uint8_t> bytes, ColumnValue& value) {
  value.text = ClrTypeText(column);
  // The smaller of both sizes, so the cut never reaches past the bytes given: 900 bytes in a
  // column of length 892 give 892.
  size_t n = std::min<size_t>(bytes.size(), column.m_nLength);
  // A record's in-row part is shorter than a page: a longer value is damage.
  value.literal = n < kPageSize ? HexLiteral(bytes.first(n)) : u"NULL";
}

void SetXmlValue(const CSqlRecoveryTool& tool, std::span<const uint8_t> bytes, ColumnValue& value) {
  value.grid = u"<XML>";
  value.text = u"XML";
  value.literal = QuoteLiteral(tool.DecodeBinaryXml(bytes));
}

void ShowXmlTextInGrid(ColumnValue& value) {
  // The text is the literal's, N'...' with its apostrophes doubled.
  std::u16string_view quoted = value.literal;
  // Three characters are the least for N'', as in N' alone the opening quote would also pass as
  // the closing one. Any other literal leaves the grid text as it was.
  if (quoted.size() < 3 || quoted.substr(0, 2) != u"N'" || quoted.back() != u'\'') return;
  quoted = quoted.substr(2, quoted.size() - 3);
  std::u16string start;
  for (size_t i = 0; i < quoted.size() && start.size() < kXmlGridCharacters; ++i) {
    start.push_back(quoted[i]);
    // Skips the second apostrophe of a doubled pair, so N'it''s' shows it's and a pair counts once
    // towards the limit.
    if (quoted[i] == u'\'') ++i;
  }
  // The grid shows a value even when its text is empty.
  value.grid = start.empty() ? u" " : start;
}

bool AbsentVariantClrXmlTexts(const StructColumnInfo& column, std::u16string& literal, std::u16string& exportText) {
  switch (column.m_nTypeId) {
    case sqltype::kSqlVariant:
    case sqltype::kXml:
      literal = u"''";
      exportText.clear();
      return true;
    case sqltype::kUdt:
      literal = u"0x";
      exportText = u"NULL";
      return true;
    default:
      return false;
  }
}
