// Until the object-value reader lands, no computed column has a definition.
#include "engine/recovery_tool.h"

std::u16string CSqlRecoveryTool::ReadObjectValueText(uint32_t, uint16_t) { return {}; }
