// The catalogue read of a database of the 2005-and-later layout, from the page scan to
// the columns.
#include "engine/recovery_tool.h"
#include "engine/scan/objects_2005.h"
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

int CSqlRecoveryTool::ReadCatalogue2005() {
  if (!StartCatalogueRead()) return 0;
  ScanPagesParallel();
  if (m_app.m_bAbortTask.load()) return 0;  // the scan has posted the end of the task
  ReadFileList();
  if (m_app.m_bAbortTask.load()) return 0;

  LogLine(u"Reading database structures... ");
  WriteRoleScripts();
  WriteSchemaScripts();
  int taken = ReadObjectRows2005();
  if (m_app.m_bAbortTask.load()) return 0;
  ReadColumns2005();
  return taken;
}
