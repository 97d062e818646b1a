// Rowsets and allocation units of the 2005-and-later catalogue: which allocation unit
// holds a table's rows, the IAM chain of that unit, the table's compression level and
// its FILESTREAM folder name.
#include <set>
#include <unordered_map>
#include <utility>

#include "engine/recovery_tool.h"
#include "engine/rows/page_source.h"
#include "engine/scan/catalogue_index.h"
#include "engine/scan/iam_page.h"
#include "engine/scan/rowsets_2005.h"
#include "platform/text.h"

namespace {

// Allocation-unit rows (object 7).
constexpr size_t kUnitHeaderObjectId = 6;  // bits 16-47 of the unit id: the page-header id
constexpr size_t kUnitHeaderIndexId = 10;  // bits 48-63: the page-header index id
constexpr size_t kUnitType = 12;
constexpr size_t kUnitOwnerObjectId = 15;  // bits 16-47 of the owning rowset id
constexpr size_t kUnitOwnerIndexId = 19;   // bits 48-63
constexpr size_t kUnitFirstIamPage = 39;
constexpr size_t kUnitFirstIamFile = 43;
constexpr size_t kUnitUsedPages = 45;
constexpr uint8_t kInRowData = 1;

// Index rows (object 54): object id, index id, and the rowset that holds the index.
constexpr size_t kIndexRowObjectId = 4;
constexpr size_t kIndexRowIndexId = 8;
constexpr size_t kIndexRowRowsetObjectPart = 33;  // the rowset id at 31: bits 16-47
constexpr size_t kIndexRowRowsetIndexPart = 37;   // bits 48-63
constexpr size_t kIndexRowFixedEndAtLeast = 39;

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
        m_setCatalogueUnits.insert(RowsetKey(row.U32(kUnitHeaderObjectId), row.U16(kUnitHeaderIndexId)));
        AppendAllocUnit(row, m_pAllocUnits);
        return true;
      },
      options);
}

// Units of deleted rows serve only the dropped tables: what they name may be long gone.
void CSqlRecoveryTool::ReadAllocUnitRow(const Page&, const CatalogueRow& row) {
  ++m_nReadingGuesses;
  AppendAllocUnit(row, m_pAllocUnitsAlt);
  --m_nReadingGuesses;
}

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
  if (!m_app.m_bAbortTask.load()) FindRowsetsOfIndexRows();
  if (!m_app.m_bAbortTask.load()) FindUnitsOfIamPages();
}

// A table whose rowset row was not read (its page of the rowsets table is lost) is found
// in the index rows, which name the rowset of each index, its heap or clustered index too.
void CSqlRecoveryTool::FindRowsetsOfIndexRows() {
  std::unordered_map<uint32_t, StructTableInfo*> missing;
  for (StructTableInfo& table : m_pTables)
    if (table.m_byKind == 0 && !table.m_bRowsetFound) missing.emplace(table.m_nObjectId, &table);
  if (missing.empty()) return;
  FirstByKey<uint64_t, const StructAllocUnit> units(
      m_pAllocUnits, [](const StructAllocUnit& u) { return RowsetKey(u.m_nObjectId, u.m_nIndexId); });
  WalkCataloguePages(
      m_arrIndexPages,
      [&](const Page& page, const CatalogueRow& row) {
        if (row.FixedEnd() < kIndexRowFixedEndAtLeast) return true;
        uint16_t indexId = static_cast<uint16_t>(row.U32(kIndexRowIndexId));
        auto found = missing.find(row.U32(kIndexRowObjectId));
        if (found == missing.end() || indexId > 1) return true;
        StructTableInfo& table = *found->second;
        uint32_t objectPart = row.U32(kIndexRowRowsetObjectPart);
        uint16_t indexPart = row.U16(kIndexRowRowsetIndexPart);
        const StructAllocUnit* unit = units.Find(RowsetKey(objectPart, indexPart));
        if (!unit) return true;
        table.m_nRowsetObjectId = objectPart;
        table.m_nIndexId = indexPart;
        table.m_bRowsetFound = 1;
        table.AddRowsetId().m_nRowsetId = unit->m_nRowsetId;
        table.m_nPageCount = unit->m_nPagesUsed;
        table.m_arrIamPages.insert(table.m_arrIamPages.end(), unit->m_arrIamPages.begin(), unit->m_arrIamPages.end());
        missing.erase(found);
        LogLine(u"Table " + table.m_strDisplayName +
                text::Format(" (object id %u): no rowset row was found for it; its rowset was taken from its index "
                             "row on page %lld",
                             table.m_nObjectId, static_cast<long long>(page.Offset() / static_cast<int64_t>(kPageSize))) +
                u" (its compression and FILESTREAM folder are not known).");
        return true;
      },
      WalkOptions::Nested());
}

namespace {

constexpr uint16_t kFirstUserIndexId = 256;
constexpr uint32_t kFirstUserObjectId = 100;
constexpr size_t kPagesLookedAt = 16;

struct RecordShape {
  size_t columns = 0;
  size_t fixedEnd = 4;  // the record header, then the fixed-length columns
};

bool IsVariableLengthType(uint8_t typeId) {
  switch (typeId) {
    case 34: case 35: case 98: case 99: case 165: case 167: case 231: case 240: case 241:
      return true;
    default:
      return false;
  }
}

// The columns a record of the table holds (a computed column that is not persisted has no
// place in it) and where its fixed part ends: fixed-length columns take their length, bit
// columns share bytes eight to a byte, sparse columns live apart.
RecordShape ShapeOfTable(const StructTableInfo& table) {
  RecordShape shape;
  size_t bits = 0;
  for (const StructColumnInfo& column : table.m_pColumns) {
    if (column.m_bComputed && !column.m_bPersisted) continue;
    if (column.m_bSparse || column.m_bColumnSet) continue;
    ++shape.columns;
    if (column.m_nTypeId == 104)
      ++bits;
    else if (!IsVariableLengthType(column.m_nTypeId) && column.m_nMaxLength != 0xFFFF)
      shape.fixedEnd += column.m_nMaxLength;
  }
  shape.fixedEnd += (bits + 7) / 8;
  return shape;
}

// The pages an IAM page maps first: its single pages, then the pages of its first extents.
std::vector<std::pair<uint16_t, int64_t>> FirstMappedPages(const Page& iam) {
  std::vector<std::pair<uint16_t, int64_t>> pages;
  int64_t intervalPage = 0;
  uint16_t intervalFile = 0;
  for (uint16_t record : iam.SlotOffsets()) {
    if (iam.U16(record + 2) == kIamHeaderFixedEnd) {
      intervalPage = static_cast<int64_t>(iam.U32(record + kIamIntervalPage) & 0xFFFFFF) << 8;
      intervalFile = iam.U16(record + kIamIntervalFile);
      for (size_t k = 0; k < kIamSinglePageCount; ++k) {
        size_t at = record + kIamSinglePages + k * kIamSinglePageSize;
        if (uint32_t number = iam.U32(at)) pages.push_back({iam.U16(at + 4), static_cast<int64_t>(number)});
      }
      continue;
    }
    for (size_t j = kIamBitmapStart; j < kIamBitmapEnd && pages.size() < kPagesLookedAt; ++j) {
      uint8_t bits = iam.U8(record + j);
      for (unsigned i = 0; bits != 0 && i < 8 && pages.size() < kPagesLookedAt; ++i)
        if ((bits >> i) & 1)
          for (int64_t k = 0; k < kPagesPerExtent; ++k)
            pages.push_back(
                {intervalFile, intervalPage + static_cast<int64_t>(8 * (j - kIamBitmapStart) + i) * kPagesPerExtent + k});
    }
  }
  if (pages.size() > kPagesLookedAt) pages.resize(kPagesLookedAt);
  return pages;
}

}  // namespace

bool CSqlRecoveryTool::UnitHoldsRowsOf(const ScannedIamPage& unit, const StructTableInfo& table) {
  Page iam;
  Page page;
  if (!ReadPage(unit.fileId, unit.pageOffset, iam)) return false;
  for (const auto& [fileId, number] : FirstMappedPages(iam)) {
    // A unit no row names is only tried: a page of it past the end is no needed page.
    ++m_nReadingGuesses;
    bool read = ReadPage(fileId, number * static_cast<int64_t>(kPageSize), page);
    --m_nReadingGuesses;
    if (!read) continue;
    if (page.TypeWord() != kDataPageWord || page.ObjectId() != unit.objectId || page.U16(6) != unit.indexId) continue;
    for (uint16_t offset : page.SlotOffsets()) {
      CatalogueRow row(page, offset);
      if (row.IsGhost()) continue;
      // A record of the table's shape: a data record holding as many columns as the table
      // stores (one more under a clustered index that is not unique: its uniquifier),
      // whose fixed part is as long as the table's fixed-length columns.
      RecordShape shape = ShapeOfTable(table);
      size_t columns = row.ColumnCount();
      return (row.StatusA() & 0x0E) == 0 && (columns == shape.columns || columns == shape.columns + 1) &&
             row.FixedEnd() == shape.fixedEnd;
    }
  }
  return false;
}

void CSqlRecoveryTool::FindUnitsOfIamPages() {
  std::vector<StructTableInfo*> missing;
  for (StructTableInfo& table : m_pTables)
    if (table.m_byKind == 0 && table.m_bRowsetFound && table.m_arrIamPages.empty() && !table.m_pColumns.empty())
      missing.push_back(&table);
  if (missing.empty()) return;
  // Rowsets and units are numbered as they are made: the latest table has the latest
  // rowset and the latest units, and the units made with the database (its internal
  // tables') come first. The tables are matched from the latest rowset down, each to the
  // latest unit no row names whose pages hold rows of its shape.
  auto rowsetOrder = [](const StructTableInfo* a, const StructTableInfo* b) {
    return (static_cast<uint64_t>(a->m_nIndexId) << 32 | a->m_nRowsetObjectId) >
           (static_cast<uint64_t>(b->m_nIndexId) << 32 | b->m_nRowsetObjectId);
  };
  std::stable_sort(missing.begin(), missing.end(), rowsetOrder);
  std::vector<const ScannedIamPage*> units;
  PageSource allocation(*this);
  for (const ScannedIamPage& iam : m_arrScannedIamPages) {
    if (!iam.firstOfChain || m_setCatalogueUnits.count(RowsetKey(iam.objectId, iam.indexId))) continue;
    // An IAM page the free-space page marks free is what a dropped or rebuilt object left.
    if (allocation.PageAllocated(iam.fileId, iam.pageOffset / static_cast<int64_t>(kPageSize)) == 0) continue;
    if (iam.indexId < kFirstUserIndexId && iam.objectId < kFirstUserObjectId) continue;  // a system table's
    units.push_back(&iam);
  }
  std::stable_sort(units.begin(), units.end(), [](const ScannedIamPage* a, const ScannedIamPage* b) {
    return (static_cast<uint64_t>(a->indexId) << 32 | a->objectId) > (static_cast<uint64_t>(b->indexId) << 32 | b->objectId);
  });
  std::vector<bool> taken(units.size(), false);
  // A table made before the 2005 layout (its rowset's index part is its index id, below
  // 256) keeps a unit whose id is its rowset's own; a later table's never is.
  auto sameId = [](const ScannedIamPage& unit, const StructTableInfo& table) {
    return table.m_nIndexId < kFirstUserIndexId && unit.objectId == table.m_nRowsetObjectId &&
           unit.indexId == table.m_nIndexId;
  };
  // Otherwise a unit is numbered after its rowset (every rowset has a unit or more, and
  // both numbers start together; so on every file this program was tried on): a unit
  // numbered before the table's rowset is some older object's.
  auto couldBe = [&](const ScannedIamPage& unit, const StructTableInfo& table) {
    return unit.indexId == table.m_nIndexId && unit.objectId > table.m_nRowsetObjectId && UnitHoldsRowsOf(unit, table);
  };
  for (bool byShape : {false, true}) {
  for (StructTableInfo* table : missing) {
    if (!table->m_arrIamPages.empty()) continue;
    for (size_t i = 0; i < units.size(); ++i) {
      if (taken[i] || !(byShape ? couldBe(*units[i], *table) : sameId(*units[i], *table))) continue;
      taken[i] = true;
      const ScannedIamPage& unit = *units[i];
      table->AddRowsetId().m_nRowsetId = unit.objectId;
      table->m_arrIamPages = ReadIamChain(static_cast<uint32_t>(unit.pageOffset / static_cast<int64_t>(kPageSize)), unit.fileId);
      LogLine(u"Table " + table->m_strDisplayName +
              text::Format(" (object id %u): no allocation-unit row was found for its rowset; its pages were found "
                           "again from IAM page %lld of file ",
                           table->m_nObjectId, static_cast<long long>(unit.pageOffset / static_cast<int64_t>(kPageSize))) +
              platform::FileNameOf(PathOfFileId(unit.fileId)) +
              text::Format(", whose allocation unit (%u:%u) no row names.", unit.objectId, unit.indexId));
      break;
    }
  }
  }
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
