// What the sparse and compressed record tests share: column records, pages holding built
// records, and the grid texts of a decoded record.
#pragma once

#include <string>
#include <vector>

#include "rows/rows_test_support.h"
#include "support/page_builder.h"

namespace compressed_test {

constexpr uint32_t kLatin1General = 53256;  // Latin1_General_CI_AS, code page 1252
constexpr uint32_t kPageNumber = 20;

// A column of the database's collation, by default a fixed one at offset 4.
inline StructColumnInfo& AddColumn(StructTableInfo& table, uint16_t id, uint8_t type, uint16_t length = 8,
                                   uint16_t offset = 4) {
  StructColumnInfo& column = rows_test::AddColumn(table, id, type, length, offset);
  column.m_nCollationId = kLatin1General;
  return column;
}

// Page `kPageNumber` of file 1 with the given records after `builder`'s own content.
inline Page PageOf(testing_support::PageBuilder& builder, const std::vector<std::vector<uint8_t>>& records,
                   std::vector<uint16_t>* offsets = nullptr) {
  for (const auto& record : records) {
    uint16_t offset = builder.AddRecord(record);
    if (offsets) offsets->push_back(offset);
  }
  Page page;
  page.Assign(builder.Data(), kPageNumber * 8192, 1);
  return page;
}

inline Page PageWith(const std::vector<std::vector<uint8_t>>& records, std::vector<uint16_t>* offsets = nullptr,
                     uint8_t typeFlags = 0) {
  testing_support::PageBuilder builder(0x0101, 1234, kPageNumber);
  builder.SetTypeFlags(typeFlags);
  return PageOf(builder, records, offsets);
}

inline std::vector<std::string> Grid(const CSqlRecoveryTool& tool) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < tool.m_arrRowValues.size(); ++i)
    texts.push_back(rows_test::Utf8(GridText(*tool.m_recordPlan.columns[i].column, tool.m_arrRowValues[i])));
  return texts;
}

}  // namespace compressed_test
