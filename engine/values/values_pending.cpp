// Stand-ins until the stored-value reader and the duplicate clean-up are built: no decimal
// identity texts, and duplicate tables and columns are left as read. Delete this file
// when the real ones come.
#include "engine/recovery_tool.h"

std::u16string CSqlRecoveryTool::ReadStoredColumnValue(uint8_t, const StructTableInfo&, int64_t, uint16_t) {
  return {};
}

void CSqlRecoveryTool::RenameDuplicateTables() {}

void CSqlRecoveryTool::RemoveDuplicateColumns() {}
