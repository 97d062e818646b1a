/*
 * Resolves a collation id to a code page and hands the bytes to the text layer; the free functions
 * do only that, while the CSqlRecoveryTool methods go through the collation's name, so that an id
 * without one is also recorded on the application.
 */
#include "engine/values/collations.h"

#include "engine/recovery_tool.h"
#include "platform/text.h"

// Code page 0 (the Unicode-only collations) is the system's ANSI code page, which the
// text layer takes as 1252.
std::u16string DecodeCollationText(uint32_t collationId, const uint8_t* bytes, size_t byteCount) {
  return text::DecodeCodePage(CollationCodePage(collationId), bytes, byteCount);
}

std::u16string DecodeCollationTextUntilZero(uint32_t collationId, const uint8_t* bytes, size_t byteCount) {
  return text::DecodeCodePageUntilZero(CollationCodePage(collationId), bytes, byteCount);
}

std::u16string CSqlRecoveryTool::CollationNameFromId(uint32_t collationId) {
  std::u16string name = CollationName(collationId);
  // This method sets the flag but does not clear it, so a later known id leaves it standing.
  if (name.empty()) m_app.m_bUnknownCollation = 1;
  return name;
}

unsigned CSqlRecoveryTool::CodePageFromCollationId(uint32_t collationId) {
  return CodePageOfCollationName(CollationNameFromId(collationId));
}

std::u16string CSqlRecoveryTool::DecodeCollationText(uint32_t collationId, const uint8_t* bytes, size_t byteCount) {
  return text::DecodeCodePage(CodePageFromCollationId(collationId), bytes, byteCount);
}
