// Collation ids as stored in database files: their SQL Server names and Windows code pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The name of a known collation id, or empty for an id outside the tables.
std::u16string CollationName(uint32_t collationId);
// The Windows code page of a collation's single-byte text: 65001 for the UTF-8 collations,
// 0 for the Unicode-only ones, 1252 for an id without a name.
unsigned CollationCodePage(uint32_t collationId);
// The same, from a collation name (any letter case).
unsigned CodePageOfCollationName(std::u16string_view name);
// Single-byte text stored under a collation, as UTF-16 (never fails).
std::u16string DecodeCollationText(uint32_t collationId, const uint8_t* bytes, size_t byteCount);
// The same, stopping at the first zero byte.
std::u16string DecodeCollationTextUntilZero(uint32_t collationId, const uint8_t* bytes, size_t byteCount);
