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
  size_t n = std::min<size_t>(bytes.size(), column.m_nLength);
  // A record's in-row part is shorter than a page: a longer value is damage.
  value.literal = n < kPageSize ? HexLiteral(bytes.first(n)) : u"NULL";
}

void SetXmlValue(const CSqlRecoveryTool& tool, std::span<const uint8_t> bytes, bool gridShowsText, ColumnValue& value) {
  std::u16string xml = tool.DecodeBinaryXml(bytes);
  value.grid = gridShowsText ? xml.substr(0, kXmlGridCharacters) : u"<XML>";
  // The grid shows a value even when its text is empty.
  if (value.grid.empty()) value.grid = u" ";
  value.text = u"XML";
  value.literal = QuoteLiteral(xml);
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
