#include "engine/values/collations.h"

#include "engine/recovery_tool.h"
#include "platform/text.h"

// The tables come with their own change; until then no id has a name and text is 1252.
std::u16string CollationName(uint32_t collationId) { return {}; }

unsigned CollationCodePage(uint32_t collationId) { return 1252; }

std::u16string DecodeCollationText(uint32_t collationId, const uint8_t* bytes, size_t byteCount) {
  return text::DecodeCodePage(CollationCodePage(collationId), bytes, byteCount);
}

std::u16string CSqlRecoveryTool::CollationNameFromId(uint32_t collationId) {
  std::u16string name = CollationName(collationId);
  if (name.empty()) m_app.m_bUnknownCollation = 1;
  return name;
}

unsigned CSqlRecoveryTool::CodePageFromCollationId(uint32_t collationId) { return CollationCodePage(collationId); }
