// Extended properties of the 2005-and-later catalogue: the property rows (object 49,
// page list 0) and the rows of the same layout among the principal pages (object 27,
// page list 1).
#include "engine/recovery_tool.h"
#include "engine/values/collations.h"
#include "engine/values/quoting.h"
#include "platform/text.h"

namespace {

constexpr size_t kPropertyClass = 4;
constexpr size_t kPropertyMajorId = 5;
constexpr size_t kPropertyMinorId = 9;
constexpr size_t kPropertyVariableCount = 16;
constexpr size_t kPropertyNameEnd = 18;
constexpr size_t kPropertyValueEnd = 20;
constexpr uint16_t kPropertyFixedEnd = 13;
// Header of a character value inside the sql_variant: base type, version, maximum
// length and collation id.
constexpr size_t kVariantTextHeader = 8;
constexpr size_t kVariantCollation = 4;

// A property without value; the script writer leaves the value out for it.
constexpr std::u16string_view kNoValue = u"NulL";

bool IsPropertyClass(uint8_t propertyClass) {
  return propertyClass == 1 || propertyClass == 2 || propertyClass == 3 || propertyClass == 6 || propertyClass == 7;
}

std::vector<uint8_t> RowBytes(const CatalogueRow& row, size_t from, size_t to) {
  if (to <= from) return {};
  std::vector<uint8_t> bytes(to - from);
  row.Copy(from, bytes.size(), bytes.data());
  return bytes;
}

// The value of a property as text: the sql_variant from `start` to `end` of the row.
std::u16string PropertyValueText(const CatalogueRow& row, size_t start, size_t end, bool alternative,
                                 uint32_t databaseCollationId) {
  uint8_t baseType = row.U8(start);
  size_t data = start + 2;
  switch (baseType) {
    case 48:   // tinyint
    case 104:  // bit
      return text::Format("%d", row.U8(data));
    case 52: return text::Format("%d", static_cast<int16_t>(row.U16(data)));
    case 56: return text::Format("%d", static_cast<int32_t>(row.U32(data)));
    default: break;
  }
  std::vector<uint8_t> bytes = RowBytes(row, start + kVariantTextHeader, end);
  if (baseType == 167) {
    // Single-byte text in the code page of the value's own collation.
    uint32_t collationId = row.U32(start + kVariantCollation);
    if (collationId == 0) collationId = databaseCollationId;
    return DecodeCollationTextUntilZero(collationId, bytes.data(), bytes.size());
  }
  if (baseType == 231 || alternative) return text::FromUtf16LeUntilZero(bytes.data(), bytes.size());
  return {};
}

// Reads the property rows of `pages`; the alternative rows do not test status byte B
// and take any other value type as UTF-16 text.
void ReadPropertyRows(CSqlRecoveryTool& tool, const std::vector<StructFilePages>& pages, bool alternative) {
  tool.WalkCataloguePages(pages, [&](const Page&, const CatalogueRow& row) {
    if (!alternative && row.StatusB() != 0) return true;
    if (row.FixedEnd() != kPropertyFixedEnd) return true;
    uint8_t propertyClass = row.U8(kPropertyClass);
    if (!IsPropertyClass(propertyClass)) return true;
    std::u16string name;
    std::u16string value;
    uint16_t nameEnd = row.U16(kPropertyNameEnd);
    switch (row.U16(kPropertyVariableCount)) {
      case 1: {
        std::vector<uint8_t> bytes = RowBytes(row, kPropertyNameEnd + 2, nameEnd);
        name = text::FromUtf16Le(bytes.data(), bytes.size());
        value = kNoValue;
        break;
      }
      case 2: {
        std::vector<uint8_t> bytes = RowBytes(row, kPropertyValueEnd + 2, nameEnd);
        name = text::FromUtf16Le(bytes.data(), bytes.size());
        value = PropertyValueText(row, nameEnd, row.U16(kPropertyValueEnd), alternative, tool.m_nDatabaseCollationId);
        break;
      }
      default: break;
    }
    StructExtendedProperty& property = tool.AddExtendedProperty();
    property.m_nClass = propertyClass;
    property.m_nMajorId = row.U32(kPropertyMajorId);
    property.m_nMinorId = row.U32(kPropertyMinorId);
    property.m_strName = name;
    property.m_strValue = DoubleApostrophes(value);
    ++tool.App().m_nExtendedPropertyCount;
    return true;
  });
}

}  // namespace

void CSqlRecoveryTool::ReadExtendedPropertyRows() { ReadPropertyRows(*this, m_arrPropertyPages, false); }

void CSqlRecoveryTool::ReadExtendedPropertyRowsAlt() { ReadPropertyRows(*this, m_arrPropertyPagesAlt, true); }
