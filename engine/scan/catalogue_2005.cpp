// The catalogue read of a database of the 2005-and-later layout, from the page scan to
// the columns.
#include "engine/recovery_tool.h"
#include "engine/scan/catalogue_losses.h"
#include "engine/scan/objects_2005.h"
#include "engine/scan/rebuilt_columns_2005.h"
#include "platform/text.h"

std::u16string DatabaseSizeText(int64_t totalPages) {
  int64_t megabytes = totalPages * 8 / 1024;
  if (megabytes <= 900) return text::Format("%lld MB", static_cast<long long>(megabytes));
  return text::Format("%2.2f GB", static_cast<double>(static_cast<float>(megabytes) * (1.0f / 1024.0f)));
}

bool CSqlRecoveryTool::StartCatalogueRead() {
  FindSecondaryFiles();
  if (StopRequested()) return false;

  m_nTotalPages = 0;
  for (const StructNDFFile& file : m_app.m_arrNdfFiles) m_nTotalPages += file.m_nFileSize / static_cast<int64_t>(kPageSize);
  LogLine(u"Detected database size : " + DatabaseSizeText(m_nTotalPages));
  LogLine(u"");
  return !StopRequested();
}

std::u16string CSqlRecoveryTool::ColumnPagesText() const {
  constexpr size_t kPagesNamed = 10;
  std::u16string searched;
  for (size_t i = 0; i < m_arrColumnPages.size() && i < kPagesNamed; ++i) {
    const StructFilePages& entry = m_arrColumnPages[i];
    std::u16string file = PathOfFileId(entry.m_nFileId);
    searched += (i ? u", " : u"") + text::Format("page %lld of ", static_cast<long long>(entry.m_nPageOffset / static_cast<int64_t>(kPageSize))) +
                (file.empty() ? text::Format("file %u", entry.m_nFileId) : platform::FileNameOf(file));
  }
  if (m_arrColumnPages.size() > kPagesNamed) searched += text::Format(" and %zu more", m_arrColumnPages.size() - kPagesNamed);
  return searched;
}

void CSqlRecoveryTool::LogTablesWithoutColumns(const std::u16string& searched) {
  for (const StructTableInfo& table : m_pTables) {
    if (table.m_byKind != 0 || !table.m_pColumns.empty()) continue;
    std::vector<std::pair<uint16_t, uint32_t>> lost;
    if (m_pColumnChain) lost = m_pColumnChain->LostPagesOf(table.m_nObjectId);
    std::u16string where = m_pColumnChain ? LostColumnPagesText(*m_pColumnChain, table.m_nObjectId) : u"";
    SayCatalogueLoss(*this, LossKind::kColumnRows, table.m_strDisplayName, lost.empty() ? 0 : lost.front().first,
                     lost.empty() ? -1 : static_cast<int64_t>(lost.front().second),
                     u"Table " + table.m_strDisplayName + text::Format(" (object id %u): ", table.m_nObjectId) +
                         u"no column definitions were found for it" +
                         (searched.empty() ? u" (no column-definitions page was found)" : u" on " + searched) +
                         u"; its rows cannot be read." + (where.empty() ? u"" : u" Its column rows are lost" + where + u"."));
  }
}

void CSqlRecoveryTool::UnlistDroppedTablesWithoutColumns() {
  for (auto it = m_pTables.begin(); it != m_pTables.end();) {
    if (it->m_byKind != 1 || !it->m_pColumns.empty()) {
      ++it;
      continue;
    }
    LogLine(u"Table " + it->m_strDisplayName + text::Format(" (object id %u): ", it->m_nObjectId) +
            u"a dropped table was found, but no column definitions of it; its records cannot be read, and it is "
            u"not listed.");
    if (m_app.m_nTableCount > 0) --m_app.m_nTableCount;
    // A later table may take the freed address: no plan may stand for it.
    if (m_recordPlan.table == &*it) m_recordPlan = RecordPlan{};
    it = m_pTables.erase(it);
  }
}

int CSqlRecoveryTool::ReadCatalogue2005() {
  if (!StartCatalogueRead()) return 0;
  ScanPagesParallel();
  if (m_app.m_bAbortTask.load()) return 0;  // the scan has posted the end of the task
  ReadFileList();
  if (m_app.m_bAbortTask.load()) return 0;
  // Where the catalogue's pages link past a file's end, the file is cut: said before the
  // catalogue's lines, which may follow from it.
  SayDataFileEnds(true);

  LogLine(u"Reading database structures... ");
  WriteRoleScripts();
  WriteSchemaScripts();
  int taken = ReadObjectRows2005();
  if (m_app.m_bAbortTask.load()) return 0;
  std::u16string columnPages = ColumnPagesText();
  ReadColumns2005();
  // A table made up from columns whose object row is lost is a catalogue read too.
  int read = taken || m_app.m_nTableCount > 0 ? 1 : 0;
  if (!m_app.m_bAbortTask.load()) {
    LogTablesWithoutColumns(columnPages);
    UnlistDroppedTablesWithoutColumns();
  }
  return read;
}
