// Character values. Single-byte and double-byte text is decoded in the code page of the
// value's collation (a Latin-1 byte and a Chinese character pair mean different things),
// Unicode text as UTF-16LE. The stored characters are kept as they are, line breaks and
// trailing blanks included.
#include "engine/rows/value_rules.h"
#include "platform/text.h"

std::u16string CodePageText(unsigned codePage, const uint8_t* bytes, size_t byteCount) {
  return text::DecodeCodePageUntilZero(codePage, bytes, byteCount);
}

std::u16string Utf16Text(const uint8_t* bytes, size_t byteCount) { return text::FromUtf16LeUntilZero(bytes, byteCount); }

void AssignCodePageText(unsigned codePage, const uint8_t* bytes, size_t byteCount, std::u16string& out) {
  text::DecodeCodePageUntilZeroInto(codePage, bytes, byteCount, out);
}

void AssignUtf16Text(const uint8_t* bytes, size_t byteCount, std::u16string& out) {
  text::FromUtf16LeUntilZeroInto(bytes, byteCount, out);
}
