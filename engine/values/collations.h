// Collation ids as stored in database files: their SQL Server names and Windows code pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The name of a known collation id, or empty for an id outside the tables.
std::u16string CollationName(uint32_t collationId);
// The Windows code page of a collation's single-byte text.
unsigned CollationCodePage(uint32_t collationId);
// Single-byte text stored under a collation, as UTF-16 (never fails).
std::u16string DecodeCollationText(uint32_t collationId, const uint8_t* bytes, size_t byteCount);
