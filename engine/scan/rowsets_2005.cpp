// Rowsets and allocation units of the 2005-and-later catalogue: which allocation unit
// holds a table's rows, the IAM chain of that unit, the table's compression level and
// its FILESTREAM folder name.
#include <set>
#include <utility>

#include "engine/recovery_tool.h"
#include "engine/scan/catalogue_index.h"
#include "engine/scan/rowsets_2005.h"
#include "platform/text.h"

namespace {

// Allocation-unit rows (object 7).
constexpr size_t kUnitHeaderObjectId = 6;  // bits 16-47 of the unit id: the page-header id
constexpr size_t kUnitType = 12;
constexpr size_t kUnitOwnerObjectId = 15;  // bits 16-47 of the owning rowset id
constexpr size_t kUnitOwnerIndexId = 19;   // bits 48-63
constexpr size_t kUnitFirstIamPage = 39;
constexpr size_t kUnitFirstIamFile = 43;
constexpr size_t kUnitUsedPages = 45;
constexpr uint8_t kInRowData = 1;

// Rowset rows (object 5).
constexpr size_t kRowsetIdObjectPart = 6;
constexpr size_t kRowsetIdIndexPart = 10;
constexpr size_t kRowsetObjectId = 13;
constexpr size_t kRowsetIndexId = 17;
constexpr size_t kRowsetCompression = 39;
constexpr uint8_t kRowsetFixedEnd2005 = 39;
constexpr uint8_t kRowsetFixedEnd2008 = 57;

StructAllocUnit ReadUnit(const CatalogueRow& row) {
  StructAllocUnit unit;
  unit.m_nObjectId = row.U32(kUnitOwnerObjectId);
  unit.m_nIndexId = row.U16(kUnitOwnerIndexId);
  unit.m_nRowsetId = row.U32(kUnitHeaderObjectId);
  unit.m_nPagesUsed = static_cast<int64_t>(row.U64(kUnitUsedPages));
  return unit;
}

bool IsTableRowset(const CatalogueRow& row) {
  uint8_t fixedEnd = static_cast<uint8_t>(row.FixedEnd());
  if (fixedEnd != kRowsetFixedEnd2005 && fixedEnd != kRowsetFixedEnd2008) return false;
  uint16_t indexId = static_cast<uint16_t>(row.U32(kRowsetIndexId));
  return indexId == 0 || indexId == 1;  // the heap or the clustered index holds the rows
}

}  // namespace

bool StoresRowsetExtras(uint16_t version) { return version >= kFirstVersionWithRowsetExtras; }

std::u16string RowsetGuidText(const uint8_t b[16]) {
  return text::Format("%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[3], b[2], b[1], b[0],
                      b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

bool StoredGuid(const CatalogueRow& row, std::u16string& guid) {
  if (row.VariableCount() != 1 || row.VariableLength(0) != 16) return false;
  std::vector<uint8_t> bytes = row.VariableBytes(0);
  if (bytes.size() != 16) return false;
  guid = RowsetGuidText(bytes.data());
  return true;
}

std::vector<TableIAMAddress> CSqlRecoveryTool::ReadIamChain(uint32_t pageNumber, uint16_t fileId) {
  std::vector<TableIAMAddress> chain;
  std::set<std::pair<uint16_t, uint32_t>> visited;
  Page page;
  while (pageNumber != 0 && fileId != 0) {
    if (!visited.insert({fileId, pageNumber}).second) {
      // A loop: the pages up to here are the chain; following it further repeats them.
      LogLine(text::Format("IAM chain returns to page %u of file %u; kept the %zu pages before it.", pageNumber,
                           fileId, chain.size()));
      break;
    }
    int64_t pageOffset = static_cast<int64_t>(pageNumber) * static_cast<int64_t>(kPageSize);
    chain.push_back({pageOffset, fileId});
    if (!ReadPage(fileId, pageOffset, page)) break;
    pageNumber = page.NextPage();
    fileId = page.NextFileId();
  }
  return chain;
}

void CSqlRecoveryTool::ReadAllocUnitRows() {
  WalkOptions options;
  options.countRows = false;
  options.deletedRows = [&](const Page& page, const CatalogueRow& row) {
    ReadAllocUnitRow(page, row);
    return true;
  };
  WalkCataloguePages(
      m_arrAllocUnitPages,
      [&](const Page&, const CatalogueRow& row) {
        AppendAllocUnit(row, m_pAllocUnits);
        return true;
      },
      options);
}

// Units of deleted rows serve only the dropped tables.
void CSqlRecoveryTool::ReadAllocUnitRow(const Page&, const CatalogueRow& row) { AppendAllocUnit(row, m_pAllocUnitsAlt); }

void CSqlRecoveryTool::AppendAllocUnit(const CatalogueRow& row, RecordList<StructAllocUnit>& units) {
  if (row.U8(kUnitType) != kInRowData) return;
  StructAllocUnit& unit = units.Append(ReadUnit(row));
  unit.m_arrIamPages = ReadIamChain(row.U32(kUnitFirstIamPage), row.U16(kUnitFirstIamFile));
  ++m_app.m_nRecordCount;
}

uint64_t RowsetKeyOfRow(const CatalogueRow& row) {
  return RowsetKey(row.U32(kRowsetIdObjectPart), row.U16(kRowsetIdIndexPart));
}

void CSqlRecoveryTool::AttachRowset(StructTableInfo& table, const CatalogueRow& row, const StructAllocUnit* unit) {
  if (StoresRowsetExtras(m_app.m_nCurrentVersion)) {
    StoredGuid(row, table.m_strRowsetGuid);
    if (static_cast<uint8_t>(row.FixedEnd()) > kRowsetCompression) table.m_byCompression = row.U8(kRowsetCompression);
  }
  if (!table.m_bRowsetFound) {
    table.m_nRowsetObjectId = row.U32(kRowsetIdObjectPart);
    table.m_nIndexId = row.U16(kRowsetIdIndexPart);
    table.m_bRowsetFound = 1;
  }
  if (!unit) return;
  table.AddRowsetId().m_nRowsetId = unit->m_nRowsetId;
  table.m_nPageCount = unit->m_nPagesUsed;
  table.m_arrIamPages.insert(table.m_arrIamPages.end(), unit->m_arrIamPages.begin(), unit->m_arrIamPages.end());
}

void CSqlRecoveryTool::ReadRowsetRows() {
  FirstByKey<uint32_t, StructTableInfo> tables(m_pTables, [](const StructTableInfo& t) { return t.m_nObjectId; });
  FirstByKey<uint64_t, const StructAllocUnit> units(
      m_pAllocUnits, [](const StructAllocUnit& u) { return RowsetKey(u.m_nObjectId, u.m_nIndexId); });
  WalkOptions options;
  options.deletedRows = [&](const Page& page, const CatalogueRow& row) {
    ReadRowsetRow(page, row);
    return true;
  };
  WalkCataloguePages(
      m_arrRowsetPages,
      [&](const Page&, const CatalogueRow& row) {
        if (!IsTableRowset(row)) return true;
        if (StructTableInfo* table = tables.Find(row.U32(kRowsetObjectId)))
          AttachRowset(*table, row, units.Find(RowsetKeyOfRow(row)));
        return true;
      },
      options);
}

// Deleted rowset rows serve only the dropped tables, with the units of deleted rows.
void CSqlRecoveryTool::ReadRowsetRow(const Page&, const CatalogueRow& row) {
  if (!IsTableRowset(row)) return;
  uint32_t objectId = row.U32(kRowsetObjectId);
  for (StructTableInfo& table : m_pTables) {
    if (table.m_byKind != 1 || table.m_nObjectId != objectId) continue;
    const StructAllocUnit* found = nullptr;
    for (const StructAllocUnit& unit : m_pAllocUnitsAlt) {
      if (RowsetKey(unit.m_nObjectId, unit.m_nIndexId) != RowsetKeyOfRow(row)) continue;
      found = &unit;
      break;
    }
    AttachRowset(table, row, found);
    break;
  }
}
