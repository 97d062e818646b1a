// Decimal and numeric values that column rows of the catalogue keep (identity seeds and
// increments), printed with the precision and scale of the column just added.
#include <algorithm>

#include "engine/recovery_tool.h"
#include "engine/values/numbers.h"

namespace {

// Every stored length fits a length byte; only the first 17 bytes can count.
constexpr size_t kMaxStoredValue = 255;

std::u16string StoredValueText(const uint8_t* bytes, uint8_t length, const StructTableInfo& table) {
  const StructColumnInfo* column = table.m_pColumnCursor;
  uint8_t precision = column ? column->m_nPrecision : 0;
  uint8_t scale = column ? column->m_nScale : 0;
  return StoredDecimalText(bytes, length, precision, scale);
}

}  // namespace

std::u16string CSqlRecoveryTool::ReadStoredColumnValue(uint8_t length, const StructTableInfo& table, const CatalogueRow& row,
                                                       size_t at) const {
  if (length == 0) return {};
  uint8_t bytes[kMaxStoredValue];
  row.Copy(at, length, bytes);
  return StoredValueText(bytes, length, table);
}

std::u16string CSqlRecoveryTool::ReadStoredColumnValue(uint8_t length, const StructTableInfo& table, int64_t fileOffset,
                                                       uint16_t fileId) {
  if (length == 0 || fileOffset < 0) return {};
  int64_t pageOffset = fileOffset - fileOffset % static_cast<int64_t>(kPageSize);
  Page page;
  if (!ReadPage(fileId, pageOffset, page)) return {};
  uint8_t bytes[kMaxStoredValue];
  page.Copy(static_cast<size_t>(fileOffset - pageOffset), length, bytes);
  return StoredValueText(bytes, length, table);
}
