// probe catalog: runs the repair's catalogue read (version detection, page scan, catalogue
// readers, then the repair's own completion of the catalogue) and prints the catalogue
// one item per line.
#include <cstdio>

#include "engine/recovery_tool.h"
#include "platform/text.h"
#include "tools/probe/catalog_text.h"
#include "tools/probe/commands.h"

int RunCatalogCommand(int argc, char** argv) {
  AppState app;
  ProbeEvents events;
  ProbePrompts prompts;
  CSqlRecoveryTool tool(app, &events, &prompts);
  app.m_pRecoveryTool = &tool;
  tool.m_nOpenRetryPauseMs = 0;
  SelectDatabaseFile(app, text::Utf8ToUtf16(argv[0]));
  if (!tool.OpenDatabaseFile()) {
    std::fprintf(stderr, "cannot open %s\n", argv[0]);
    return 1;
  }
  SayFileEnd(tool);
  int read = tool.ReadDatabaseStructures();
  if (read) tool.CompleteCatalogue();
  SayFileEndsAfterCatalogue(tool);
  for (const std::u16string& line : CatalogueLines(tool)) PrintLine(line);
  if (!read) {
    SayVersionChoiceNeeded(app);
    std::fprintf(stderr, "\nthe catalogue was not read\n");
  }
  return read ? 0 : 1;
}
