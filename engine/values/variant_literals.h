// sql_variant values as T-SQL expressions that recreate them with their own base type:
// a conversion of a literal, such as convert(int,5) or convert(varchar(10),'it''s').
// Pure functions over the value's bytes; the record decoders and the decoder of
// compressed records hand them the bytes they located or rebuilt.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Where the bytes come from. A value rebuilt from a page's compression information keeps
// its decimal as the numeric digits, and its money and bit values whatever their length.
enum class VariantSource : uint8_t { kRecord, kCompressedPage };

// The stored value, base type byte first, `value.size()` being its length. Empty text
// for an empty value and for a base type that a sql_variant cannot hold. Nothing outside
// the span is read: a field that reaches past its end reads zeros there. char and
// varchar data decode with the code page of the collation stored in the value, or with
// `fallbackCodePage` when that collation has no name. Every apostrophe of a character
// value is doubled.
std::u16string SqlVariantLiteral(std::span<const uint8_t> value, VariantSource source = VariantSource::kRecord,
                                 unsigned fallbackCodePage = 1252);

// Binary data as a T-SQL binary literal: 0x and two upper-case hexadecimal digits a byte.
std::u16string HexLiteral(std::span<const uint8_t> bytes);
