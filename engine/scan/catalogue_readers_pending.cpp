// The catalogue readers of the two layouts come with their own changes; until then the
// routing reaches these entry points and reads nothing, which counts as a failed read.
#include "engine/recovery_tool.h"

int CSqlRecoveryTool::ReadCatalogue2005() { return 0; }

int CSqlRecoveryTool::ReadCatalogue2000() { return 0; }
