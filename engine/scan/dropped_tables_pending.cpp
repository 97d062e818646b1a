// Dropped tables of the 7.0/2000 layout come with their own change; until then a record
// outside the slot arrays adds nothing.
#include "engine/recovery_tool.h"

void CSqlRecoveryTool::ReadDroppedTableRow(const Page&, const CatalogueRow&) {}

int CSqlRecoveryTool::ReadDroppedColumnRow(const Page&, const CatalogueRow&) { return 0; }
