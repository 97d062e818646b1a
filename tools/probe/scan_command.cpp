// probe scan: boot-page versions, server version and collation, page layout mode, the
// routing outcome, and the size of each page list after the scan of the settled layout.
// A layout left to the user is scanned only when --version chose one ("chosen LABEL").
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/recovery_tool.h"
#include "engine/scan/boot_page.h"
#include "platform/text.h"
#include "tools/probe/commands.h"

namespace {

const char* const kPageListNames[CSqlRecoveryTool::kPageListCount] = {
    "PropertyPages",    "PropertyPagesAlt", "ObjectPages",     "TypePages",          "ColumnPages",
    "IndexColumnPages", "ForeignKeyPages2000", "ObjectValuePages", "RowsetColumnPages", "RowsetPages",
    "AllocUnitPages",   "HobtColumnPages",  "IndexPages",      "Pages2000Id10",      "FileListPages",
    "SchemaPages",      "PrincipalPages",   "ObjectRefPages"};

}  // namespace

int ScanSettledLayout(CSqlRecoveryTool& tool) {
  AppState& app = tool.App();
  tool.FindSecondaryFiles();
  if (app.m_nCatalogFormat == 1) return tool.ScanPages2000();
  // A layout the numbers do not settle gets the later layout's scan, which takes the data
  // pages of both.
  return tool.ScanPagesParallel() ? 1 : 0;
}

int RunScanCommand(int argc, char** argv) {
  AppState app;
  ProbeEvents events;
  CSqlRecoveryTool tool(app, &events);
  app.m_pRecoveryTool = &tool;
  tool.m_nOpenRetryPauseMs = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) tool.m_nScanThreads = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--deleted") == 0) app.m_bIncludeDeleted = 1;
    else if (std::strcmp(argv[i], "--advanced") == 0) app.m_nScanMode = 2;
  }
  std::u16string path = text::Utf8ToUtf16(argv[0]);
  SelectDatabaseFile(app, path);
  if (!tool.ReadServerVersion(path) || !tool.OpenDatabaseFile()) {
    std::fprintf(stderr, "cannot read %s\n", argv[0]);
    return 1;
  }
  BootPageInfo boot;
  ReadBootPage(tool.m_hFile, boot);
  char outcome = 0;
  if (!tool.SettleDatabaseVersion(outcome)) return 1;

  std::printf("version current %u created %u\n", boot.currentVersion, boot.createdVersion);
  PrintLine(u"server version " + app.m_strServerVersion);
  PrintLine(text::Format("collation id %u name ", boot.collationId) + app.m_strCollationName);
  std::printf("page layout mode %u\n", app.m_nPageLayoutMode);
  std::printf("routed created version %u\n", app.m_nCreatedVersion);
  if (outcome == 0) {
    std::printf("route manual\n");
    if (!ApplyProbeVersionChoice(app)) return 0;
    PrintLine(u"chosen " + app.m_strVersionLabel);
    std::printf("reader %s\n", app.m_nCatalogFormat == 2 ? "2005" : "2000");
  } else {
    std::printf("route %c reader %s\n", outcome, app.m_nCatalogFormat == 2 ? "2005" : "2000");
  }
  std::printf("flags 2005 %u 2008 %u 2012 %u created-on-2000 %u 7.0 %u torn-page %u\n", app.m_bVersion2005,
              app.m_bVersion2008, app.m_bVersion2012, app.m_bCreatedOn2000, app.m_bVersion70,
              app.m_bTornPageDetection);

  int scanned = ScanSettledLayout(tool);
  std::printf("scan %s\n", scanned ? "done" : "failed");
  std::printf("column allocation unit %u\n", app.m_nColumnAllocUnitId);
  for (int i = 0; i < CSqlRecoveryTool::kPageListCount; ++i)
    std::printf("page list %d %s %zu\n", i, kPageListNames[i], tool.PageList(i).size());
  std::printf("deleted table pages %zu\n", tool.m_arrDeletedTablePages.size());
  std::printf("all table pages %zu\n", tool.m_arrAllTablePages.size());
  return 0;
}
