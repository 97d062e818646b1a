// Character values. Single-byte and double-byte text is decoded in the code page of the
// value's collation (a Latin-1 byte and a Chinese character pair mean different things),
// Unicode text as UTF-16LE. The stored characters are kept as they are, line breaks and
// trailing blanks included.
#include <cstring>

#include "engine/rows/value_rules.h"
#include "platform/text.h"

std::u16string CodePageText(unsigned codePage, const uint8_t* bytes, size_t byteCount) {
  std::u16string text;
  AssignCodePageText(codePage, bytes, byteCount, text);
  return text;
}

std::u16string Utf16Text(const uint8_t* bytes, size_t byteCount) {
  std::u16string text;
  AssignUtf16Text(bytes, byteCount, text);
  return text;
}

void AssignCodePageText(unsigned codePage, const uint8_t* bytes, size_t byteCount, std::u16string& out) {
  // The text ends at its first zero byte: U+0000 in every code page, and never the second
  // byte of a double-byte character.
  const void* zero = byteCount ? std::memchr(bytes, 0, byteCount) : nullptr;
  if (zero) byteCount = static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes);
  text::DecodeCodePageInto(codePage, bytes, byteCount, out);
}

void AssignUtf16Text(const uint8_t* bytes, size_t byteCount, std::u16string& out) {
  size_t n = byteCount / 2;
  out.resize(n);
  for (size_t i = 0; i < n; ++i) {
    char16_t c = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (c == 0) {
      out.resize(i);
      return;
    }
    out[i] = c;
  }
}
