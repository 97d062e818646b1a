// Text helpers. Text in memory is UTF-16 (std::u16string); UTF-8 only at the edges
// (file paths, terminal output). Number formatting never depends on the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// printf-style formatting. %s takes UTF-8 (const char*); the result is UTF-16.
std::u16string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatUtf8(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::u16string Utf8ToUtf16(std::string_view utf8);
// Appends one code point: itself, or above U+FFFF its surrogate pair.
void AppendCodePoint(std::u16string& out, char32_t cp);
std::string Utf16ToUtf8(std::u16string_view utf16);
// Appends the UTF-8 form of `utf16` to `out` (the same bytes Utf16ToUtf8 gives).
void AppendUtf8(std::u16string_view utf16, std::string& out);
// UTF-8 in which a surrogate that is not half of a pair keeps its own three-byte form
// instead of becoming U+FFFD; Utf8ToUtf16 gives it back. For files this program writes for
// itself, where a name read from a database must come back whole.
std::string Utf16ToWtf8(std::u16string_view utf16);

// UTF-16LE bytes as stored in a database file; an odd trailing byte is dropped.
std::u16string FromUtf16Le(const uint8_t* bytes, size_t byteCount);
// The reverse: `utf16` appended to `out` as UTF-16LE bytes.
void AppendUtf16Le(std::u16string_view utf16, std::string& out);
// The same, up to the first zero character.
std::u16string FromUtf16LeUntilZero(const uint8_t* bytes, size_t byteCount);
// The same into `out`, whose storage is reused.
void FromUtf16LeUntilZeroInto(const uint8_t* bytes, size_t byteCount, std::u16string& out);

std::u16string TrimRight(std::u16string_view s, std::u16string_view chars = u" ");
std::u16string TrimLeft(std::u16string_view s, std::u16string_view chars = u" ");
std::u16string Trim(std::u16string_view s, std::u16string_view chars = u" ");

// Case-insensitive comparison as Windows compares names: simple case folding of each
// UTF-16 unit (ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic are folded).
char16_t FoldCase(char16_t c);
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool EndsWithNoCase(std::u16string_view s, std::u16string_view suffix);
std::u16string ToLower(std::u16string_view s);

// Windows code page bytes to UTF-16. Never fails: where the conversion refuses a byte,
// a single-byte code page maps it to U+00XX as Windows does, a double-byte one to '?',
// and the conversion goes on. 65001 is UTF-8 (a broken sequence gives U+FFFD). Unknown
// code pages fall back to 1252.
std::u16string DecodeCodePage(unsigned codePage, const uint8_t* bytes, size_t byteCount);
std::u16string DecodeCodePage(unsigned codePage, std::string_view bytes);
// The same into `out`, whose storage is reused: no allocation once it is large enough.
void DecodeCodePageInto(unsigned codePage, const uint8_t* bytes, size_t byteCount, std::u16string& out);
// The same, stopping at the first zero byte (U+0000 in every code page, and never the
// second byte of a double-byte character), also into a reused `out`.
std::u16string DecodeCodePageUntilZero(unsigned codePage, const uint8_t* bytes, size_t byteCount);
void DecodeCodePageUntilZeroInto(unsigned codePage, const uint8_t* bytes, size_t byteCount, std::u16string& out);

// The reverse, for files whose format stores text in a code page. Characters the code
// page cannot hold become '?'.
std::string EncodeCodePage(unsigned codePage, std::u16string_view s);

// The iconv name of a Windows code page ("CP1252", "CP936", ...).
std::string CodePageName(unsigned codePage);
bool IsSingleByteCodePage(unsigned codePage);

}  // namespace text
