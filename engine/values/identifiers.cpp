/*
 * Formats GUIDs and expands compressed Unicode text. ScsuText reads tags and characters in one
 * pass, keeping the defined window offsets and the active window as it goes; quote tags go through
 * DecodeScsuWindowChar and leave the active window alone. That state starts afresh with each call,
 * so every value is decoded by itself. Zero characters and a trailing change tag are cleaned up
 * after the loop.
 */
#include "engine/values/identifiers.h"

namespace {

constexpr uint16_t kStaticOffsets[8] = {0x0000, 0x0080, 0x0100, 0x0300, 0x2000, 0x2080, 0x2100, 0x3000};
constexpr uint16_t kDynamicOffsets[8] = {0x0080, 0x00C0, 0x0400, 0x0600, 0x0900, 0x3040, 0x30A0, 0xFF00};

constexpr uint8_t kQuoteFirst = 0x01, kQuoteLast = 0x08;
constexpr uint8_t kQuoteUnicode = 0x0E;
constexpr uint8_t kChangeFirst = 0x10, kChangeLast = 0x17;
constexpr uint8_t kDefineFirst = 0x18, kDefineLast = 0x1F;

void AppendHex(std::u16string& out, uint32_t value, int digits) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

// Byte 0x08 gives 0x0400. Bytes from 0x68 up jump over a range: 0x68 gives 0x3400 + 0xAC00 =
// 0xE000.
uint16_t DefinedOffset(uint8_t offsetByte) {
  uint32_t offset = offsetByte * 0x80u;
  if (offsetByte > 0x67) offset += 0xAC00;
  return static_cast<uint16_t>(offset);
}

}  // namespace

std::u16string GuidText(const uint8_t b[16]) {
  std::u16string out;
  out.reserve(38);
  out.push_back(u'{');
  // Bytes 33 22 11 00 print as 00112233. The top byte is widened to unsigned first, since shifting
  // it as an int could reach the sign bit.
  AppendHex(out, b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24, 8);
  out.push_back(u'-');
  AppendHex(out, b[4] | b[5] << 8, 4);
  out.push_back(u'-');
  AppendHex(out, b[6] | b[7] << 8, 4);
  out.push_back(u'-');
  AppendHex(out, b[8], 2);
  AppendHex(out, b[9], 2);
  out.push_back(u'-');
  for (int i = 10; i < 16; ++i) AppendHex(out, b[i], 2);
  out.push_back(u'}');
  return out;
}

// The caller must make sure that position lies inside the bytes; no length is passed to check it.
char16_t DecodeScsuWindowChar(uint8_t tag, const uint8_t* bytes, size_t position, const uint16_t definedOffsets[8]) {
  unsigned window = (tag - kQuoteFirst) & 7u;
  uint8_t b = bytes[position];
  uint16_t defined = definedOffsets[window];
  if (defined) return static_cast<char16_t>(b <= 0x80 ? defined + b : defined + (b - 0x80));
  return static_cast<char16_t>(b <= 0x80 ? kStaticOffsets[window] + b : kDynamicOffsets[window] + (b - 0x80));
}

std::u16string ScsuText(const uint8_t* bytes, size_t count) {
  std::u16string out;
  if (count == 0) return out;
  out.reserve(count);
  uint16_t defined[8] = {};
  bool windowActive = false;
  uint16_t activeOffset = 0;
  bool window0ByChange = false;  // window 0 made active by the change tag 0x10

  // With active offset 0x0400, byte 0xB0 becomes 0x0430. As the value's last byte in window 0
  // chosen by tag 0x10, it becomes 0x30, without the offset.
  auto character = [&](uint8_t c, bool last) {
    if (!windowActive || c <= 0x80)
      out.push_back(c);
    else if (window0ByChange && last)
      out.push_back(static_cast<char16_t>(c - 0x80));
    else
      out.push_back(static_cast<char16_t>(activeOffset + (c - 0x80)));
  };

  size_t i = 0;
  while (i < count) {
    uint8_t b = bytes[i];
    bool last = i + 1 == count;
    if (b >= kQuoteFirst && b <= kQuoteLast) {
      if (last) break;
      out.push_back(DecodeScsuWindowChar(b, bytes, i + 1, defined));
      i += 2;
    } else if (b == kQuoteUnicode) {
      // The quoted unit is stored high byte first: 0E 20 AC gives U+20AC. A tag cut short by the
      // end of the value ends the text.
      if (i + 2 >= count) break;
      out.push_back(static_cast<char16_t>(bytes[i + 1] << 8 | bytes[i + 2]));
      i += 3;
    } else if (b >= kChangeFirst && b <= kChangeLast) {
      if (last) {
        // A placeholder, removed again after the loop, so that 41 10 yields just "A".
        if (b == kChangeFirst) out.push_back(kChangeFirst);
        break;
      }
      unsigned window = b - kChangeFirst;
      windowActive = true;
      activeOffset = defined[window] ? defined[window] : kDynamicOffsets[window];
      window0ByChange = window == 0;
      // The byte after a change tag is always a character of the new window.
      character(bytes[i + 1], i + 2 == count);
      i += 2;
    } else if (b >= kDefineFirst && b <= kDefineLast) {
      if (last) break;
      unsigned window = b - kDefineFirst;
      // Defining a window also activates it, but the byte that follows goes through the main loop
      // and may be another tag. 18 08 B0 sets offset 0x0400 and yields 0x0430.
      defined[window] = DefinedOffset(bytes[i + 1]);
      windowActive = true;
      activeOffset = defined[window];
      window0ByChange = false;
      i += 2;
    } else {
      character(b, last);
      ++i;
    }
  }
  // Must come before the last character is removed, or a zero could be taken in place of the
  // placeholder's neighbours.
  std::erase(out, u'\0');
  if (bytes[count - 1] == kChangeFirst && !out.empty()) out.pop_back();
  return out;
}
