// The pages the catalogue names, noted as needed before any table's rows are read, so that
// a file that lost them is said cut short before the tables are listed: what the page lists
// hold (a saved scan may list pages a file no longer holds), and each table's IAM pages
// with the pages they map; before the catalogue is read, the IAM pages the scan found in
// use. Reads one page per IAM page: no pass over the file.
#include <map>

#include "engine/recovery_tool.h"
#include "engine/rows/page_source.h"
#include "engine/scan/database_file_ends.h"
#include "engine/scan/iam_page.h"

namespace {

constexpr uint8_t kIamPageType = 10;
constexpr int64_t kPage = static_cast<int64_t>(kPageSize);

class Farthest {
 public:
  void Note(uint16_t fileId, int64_t pageNumber) {
    auto [at, fresh] = pages_.try_emplace(fileId, pageNumber);
    if (!fresh && at->second < pageNumber) at->second = pageNumber;
  }
  void Into(NeededPages& needed) const {
    for (const auto& [fileId, page] : pages_) needed.Note(fileId, page);
  }

 private:
  std::map<uint16_t, int64_t> pages_;
};

}  // namespace

void CSqlRecoveryTool::NotePagesTheCatalogueNames() {
  Farthest farthest;
  for (int i = 0; i < kPageListCount; ++i)
    for (const StructFilePages& entry : PageList(i)) farthest.Note(entry.m_nFileId, entry.m_nPageOffset / kPage);
  for (const StructALLTablePage& entry : m_arrAllTablePages) farthest.Note(entry.m_nFileId, entry.m_nPageOffset / kPage);
  Page iam;
  for (const StructTableInfo& table : m_pTables) {
    if (table.m_byKind != 0) continue;  // dropped tables and twins name nothing of their own
    for (const TableIAMAddress& address : table.m_arrIamPages) {
      farthest.Note(address.m_nFileId, address.m_nPageOffset / kPage);
      if (!ReadPage(address.m_nFileId, address.m_nPageOffset, iam) || (iam.TypeWord() >> 8) != kIamPageType) continue;
      ForEachMappedRun(iam, [&](uint16_t fileId, int64_t firstPageOffset, size_t count, bool) {
        farthest.Note(fileId, firstPageOffset / kPage + static_cast<int64_t>(count) - 1);
        return true;
      });
    }
  }
  farthest.Into(m_app.m_neededPages);
}

void CSqlRecoveryTool::NotePagesTheScanFound() {
  Farthest farthest;
  PageSource allocation(*this);
  Page iam;
  for (const ScannedIamPage& scanned : m_arrScannedIamPages) {
    // An IAM page its free-space page marks free is what a dropped object left.
    if (allocation.PageAllocated(scanned.fileId, scanned.pageOffset / kPage) == 0) continue;
    if (!ReadPage(scanned.fileId, scanned.pageOffset, iam)) continue;
    ForEachMappedRun(iam, [&](uint16_t fileId, int64_t firstPageOffset, size_t count, bool) {
      farthest.Note(fileId, firstPageOffset / kPage + static_cast<int64_t>(count) - 1);
      return true;
    });
  }
  farthest.Into(m_app.m_neededPages);
}

void CSqlRecoveryTool::SayDataFileEnds(bool cutsOnly) {
  if (cutsOnly)
    NotePagesTheScanFound();
  else
    NotePagesTheCatalogueNames();
  for (const FileEndNote& note : DataFileEnds(m_app)) {
    if ((cutsOnly && !note.cutShort) || m_setFileEndsSaid.count(note.fileId)) continue;
    m_setFileEndsSaid.insert(note.fileId);
    LogLine(note.line);
    if (note.cutShort) m_strFileCutLines += (m_strFileCutLines.empty() ? u"" : u"\n\n") + note.line;
  }
}
