// The pages the catalogue names, noted as needed before any table's rows are read, so that
// a file that lost them is said cut short before the tables are listed: what the page lists
// hold (a saved scan may list pages a file no longer holds), and each table's IAM pages
// with the pages they map. Reads one page per IAM page: no pass over the file.
#include <map>

#include "engine/recovery_tool.h"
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
