// The row drivers that take a table's pages from the page lists of the scan instead of
// its IAM chain: the Advanced Scan reads every data page that carries the table's id, so
// a lost or damaged IAM page loses no rows; a dropped table, which has no catalogue entry
// naming its IAM pages, is read from the list of pages kept for deleted data.
#include "engine/rows/table_row_walk.h"

namespace {

// Dropped tables live on pages that were freed when the table was dropped; the pages of a
// table that still exists are allocated, and a free one is an old copy of some of them.
template <typename Entry>
void WalkPageList(CSqlRecoveryTool& tool, StructTableInfo& table, uint8_t mode, WalkRecords records, bool format2005,
                  const std::vector<Entry>& pages, int64_t progressTotal) {
  const bool skipFreePages = records != WalkRecords::kAll;
  TableRowWalk walk(tool, table, mode, records, format2005);
  walk.Begin(progressTotal);
  for (const Entry& entry : pages) {
    // A rowset id listed twice still names each page once: its rows are read once.
    if (!OwnsPages(table, entry.m_nObjectId, format2005)) continue;
    if (!walk.ProcessListedPage(entry.m_nFileId, entry.m_nPageOffset, entry.m_nObjectId, skipFreePages)) return;
    if (tool.StopRequested()) return;
  }
  // A table that still exists: its pages whose header a damaged byte kept off the list.
  if (records != WalkRecords::kAll && !walk.ProcessMappedPages()) return;
  walk.Finish();
}

WalkRecords ListedOrDeleted(uint8_t deletedRows) { return deletedRows ? WalkRecords::kDeleted : WalkRecords::kListed; }

bool EndsWithDeleteMark(const std::u16string& name) {
  static constexpr std::u16string_view kMark = u"(delete)";
  return name.size() >= kMark.size() && name.compare(name.size() - kMark.size(), kMark.size(), kMark) == 0;
}

}  // namespace

void CSqlRecoveryTool::RecoverTableRowsByPageList2000(StructTableInfo& table, uint8_t mode, uint8_t deletedRows) {
  WalkPageList(*this, table, mode, ListedOrDeleted(deletedRows), false, m_arrAllTablePages, table.m_nPageCount);
}

void CSqlRecoveryTool::RecoverTableRowsByPageList2005(StructTableInfo& table, uint8_t mode, uint8_t deletedRows) {
  WalkPageList(*this, table, mode, ListedOrDeleted(deletedRows), true, m_arrAllTablePages, table.m_nPageCount);
}

void CSqlRecoveryTool::RecoverDroppedTableRows2000(StructTableInfo& table, uint8_t mode) {
  WalkPageList(*this, table, mode, WalkRecords::kAll, false, m_arrDeletedTablePages,
               static_cast<int64_t>(m_arrDeletedTablePages.size()));
}

void CSqlRecoveryTool::RecoverDroppedTableRows2005(StructTableInfo& table, uint8_t mode) {
  WalkPageList(*this, table, mode, WalkRecords::kAll, true, m_arrDeletedTablePages,
               static_cast<int64_t>(m_arrDeletedTablePages.size()));
}

void CSqlRecoveryTool::RunRowDriver(StructTableInfo& table, uint8_t mode) {
  m_pCurrentTable = &table;
  const uint8_t format = m_app.m_nCatalogFormat;
  if (format != 1 && format != 2) return;
  const bool dropped = mode == ROW_MODE_COUNT ? table.m_byKind != 0 : table.m_byKind == 1;
  if (dropped) {
    if (format == 1)
      RecoverDroppedTableRows2000(table, mode);
    else
      RecoverDroppedTableRows2005(table, mode);
    return;
  }
  const uint8_t deletedRows = mode != ROW_MODE_COUNT && EndsWithDeleteMark(table.m_strDisplayName) ? 1 : 0;
  if (m_app.m_nScanMode == 1) {
    if (format == 1)
      RecoverTableRowsByIam2000(table, mode, deletedRows);
    else
      RecoverTableRowsByIam2005(table, mode, deletedRows);
  } else if (m_app.m_nScanMode == 2) {
    if (format == 1)
      RecoverTableRowsByPageList2000(table, mode, deletedRows);
    else
      RecoverTableRowsByPageList2005(table, mode, deletedRows);
  }
}
