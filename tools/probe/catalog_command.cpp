// probe catalog: runs the repair's catalogue read (version detection, page scan, catalogue
// readers, derived column layout, then as the repair task goes on: extended properties,
// keys and indexes, and the statistics columns that a save reads) and prints the
// catalogue one item per line.
#include <cstdio>

#include "engine/recovery_tool.h"
#include "platform/text.h"
#include "tools/probe/catalog_text.h"
#include "tools/probe/commands.h"

int RunCatalogCommand(int argc, char** argv) {
  AppState app;
  ProbeEvents events;
  CSqlRecoveryTool tool(app, &events);
  app.m_pRecoveryTool = &tool;
  tool.m_nOpenRetryPauseMs = 0;
  SelectDatabaseFile(app, text::Utf8ToUtf16(argv[0]));
  if (!tool.OpenDatabaseFile()) {
    std::fprintf(stderr, "cannot open %s\n", argv[0]);
    return 1;
  }
  int read = tool.ReadDatabaseStructures();
  if (read) {
    tool.ComputeColumnLayout();
    if (app.m_bVersion2005 || app.m_bVersion2008) {
      tool.ReadExtendedPropertyRows();
      tool.ReadExtendedPropertyRowsAlt();
      if (!app.m_bAbortTask) tool.ReadIndexRows();
      if (!app.m_bAbortTask) tool.ReadKeyRows();
      if (app.m_nStatisticsCount != 0) tool.ReadStatisticsRows();
    } else {
      // The repair reads the indexes of the 7.0/2000 layout after the catalogue.
      tool.ReadIndexRows2000();
    }
    // After the index rows, as the repair runs it: filters belong to indexes.
    tool.ReadModuleText();
  }
  for (const std::u16string& line : CatalogueLines(tool)) PrintLine(line);
  if (!read) std::fprintf(stderr, "\nthe catalogue was not read\n");
  return read ? 0 : 1;
}
