// The pages the catalogue names, noted as needed before any table's rows are read, so that
// a file that lost them is said cut short before the tables are listed: what the page lists
// hold (a saved scan may list pages a file no longer holds), and each table's IAM pages
// with the pages they map; before the catalogue is read, the IAM pages the scan found in
// use. Reads one page per IAM page: no pass over the file.
#include "engine/recovery_tool.h"
#include "engine/rows/page_source.h"
#include "engine/scan/database_file_ends.h"
#include "engine/scan/iam_page.h"

namespace {

constexpr uint8_t kIamPageType = 10;
constexpr int64_t kPage = static_cast<int64_t>(kPageSize);

// The last page of each run that `iam`, a page in use, maps (see PageSource::NeededPastEnd).
void NoteMappedPages(const Page& iam, PageSource& allocation, FarthestPages& mapped, FarthestPages& linked) {
  ForEachMappedRun(iam, [&](uint16_t fileId, int64_t firstPageOffset, size_t count, bool) {
    int64_t first = firstPageOffset / kPage;
    bool link = allocation.NeededPastEnd(fileId, first, count, NeededBy::kMap) == NeededBy::kLink;
    (link ? linked : mapped).Note(fileId, first + static_cast<int64_t>(count) - 1);
    return true;
  });
}

}  // namespace

void CSqlRecoveryTool::NotePagesTheCatalogueNames() {
  FarthestPages listed;
  for (int i = 0; i < kPageListCount; ++i)
    for (const StructFilePages& entry : PageList(i)) listed.Note(entry.m_nFileId, entry.m_nPageOffset / kPage);
  for (const StructALLTablePage& entry : m_arrAllTablePages) listed.Note(entry.m_nFileId, entry.m_nPageOffset / kPage);
  FarthestPages mapped;
  PageSource allocation(*this);
  Page iam;
  for (const StructTableInfo& table : m_pTables) {
    if (table.m_byKind != 0) continue;  // dropped tables and twins name nothing of their own
    for (const TableIAMAddress& address : table.m_arrIamPages) {
      mapped.Note(address.m_nFileId, address.m_nPageOffset / kPage);
      if (ReadPage(address.m_nFileId, address.m_nPageOffset, iam) && (iam.TypeWord() >> 8) == kIamPageType)
        NoteMappedPages(iam, allocation, mapped, listed);
    }
  }
  m_app.m_neededPages.Note(listed, NeededBy::kLink);
  m_app.m_neededPages.Note(mapped, NeededBy::kMap);
}

void CSqlRecoveryTool::NotePagesTheScanFound() {
  FarthestPages mapped;
  FarthestPages linked;
  PageSource allocation(*this);
  Page iam;
  for (const ScannedIamPage& scanned : m_arrScannedIamPages) {
    // An IAM page its free-space page marks free is what a dropped object left.
    if (allocation.PageAllocated(scanned.fileId, scanned.pageOffset / kPage) == 0) continue;
    if (ReadPage(scanned.fileId, scanned.pageOffset, iam)) NoteMappedPages(iam, allocation, mapped, linked);
  }
  m_app.m_neededPages.Note(linked, NeededBy::kLink);
  m_app.m_neededPages.Note(mapped, NeededBy::kMap);
}

void CSqlRecoveryTool::SayDataFileEnds(bool cutsOnly) {
  if (cutsOnly)
    NotePagesTheScanFound();
  else
    NotePagesTheCatalogueNames();
  RecordDataFileEnds(*this);
  if (cutsOnly) return;
  for (const FileEndNote& note : DataFileEnds(m_app))
    if (m_setFileEndsSaid.insert(note.fileId).second) LogLine(note.line);
}
