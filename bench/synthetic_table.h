// The synthetic tables of the benchmarks: whole extents of data pages after one IAM page,
// filled with the records a function makes, and the table record that describes them.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/recovery_tool.h"
#include "tests/support/page_builder.h"

namespace bench {

struct ColumnSpec {
  const char16_t* name;
  uint8_t type;
  uint16_t length;
  uint16_t offset;  // fixed: byte offset in the record; variable: the catalogue's code
};

constexpr uint32_t kUnitId = 1000;
constexpr uint32_t kIamPage = 10;
constexpr uint32_t kFirstDataPage = 16;

// The table's columns in order, ids from 1; `collationId`, when not 0, for each of them.
inline void AddColumns(StructTableInfo& table, std::initializer_list<ColumnSpec> columns, uint32_t collationId = 0) {
  uint16_t id = 1;
  for (const ColumnSpec& c : columns) {
    StructColumnInfo& column = table.InsertColumn(id);
    column.m_strName = c.name;
    column.m_nColumnId = column.m_nLeafColumnId = id++;
    column.m_nTypeId = c.type;
    column.m_nLength = c.length;
    column.m_nOffset = c.offset;
    if (collationId) column.m_nCollationId = collationId;
  }
}

// Writes `extents` extents of data pages, each page filled with record(0), record(1), ...
// as far as they fit, and makes `table` the table `name` whose IAM page maps them (its
// columns are the caller's). Returns the rows written.
template <typename RecordMaker>
uint64_t WriteSyntheticTable(const std::filesystem::path& path, size_t extents, const std::u16string& name,
                             RecordMaker record, StructTableInfo& table) {
  using namespace testing_support;
  std::vector<uint32_t> extentNumbers;
  for (size_t e = 0; e < extents; ++e) extentNumbers.push_back(static_cast<uint32_t>(kFirstDataPage / 8 + e));
  FileImage image(kFirstDataPage + extents * 8);
  image.SetPage(kIamPage, BuildIamPage(kUnitId, kIamPage, {}, extentNumbers));
  uint64_t rows = 0;
  for (size_t p = 0; p < extents * 8; ++p) {
    PageBuilder page(0x0101, kUnitId, static_cast<uint32_t>(kFirstDataPage + p));
    for (;;) {
      std::vector<uint8_t> bytes = record(static_cast<uint32_t>(rows));
      if (page.FreeSpace() < bytes.size() + 2) break;
      page.AddRecord(bytes);
      ++rows;
    }
    image.SetPage(kFirstDataPage + p, page);
  }
  image.Write(path);
  table.m_strDisplayName = table.m_strName = name;
  table.m_nObjectId = 99;
  table.m_nPageCount = static_cast<int64_t>(extents * 8);
  table.AddRowsetId().m_nRowsetId = kUnitId;
  table.m_arrIamPages.push_back({static_cast<int64_t>(kIamPage) * 8192, 1});
  return rows;
}

}  // namespace bench
