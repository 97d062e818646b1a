// The catalogue reader of the 7.0/2000 layout comes with its own change; until then the
// routing reaches this entry point and reads nothing, which counts as a failed read.
#include "engine/recovery_tool.h"

int CSqlRecoveryTool::ReadCatalogue2000() { return 0; }
