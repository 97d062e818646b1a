/*
 * Turns hexadecimal text into bytes and writes them to a file that the server can read back.
 * Decoding is done in full before the file is opened, and odd characters change the byte they
 * belong to without stopping the run.
 */
#include "engine/server/large_value_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/file.h"
#include "platform/text.h"

namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Two characters read as a base-16 number: blanks skipped, an optional sign, then digits
// up to the first character that is not one.
uint8_t PairValue(char16_t first, char16_t second) {
  const char16_t pair[2] = {first, second};
  size_t i = 0;
  while (i < 2 && IsBlank(pair[i])) ++i;
  bool negative = false;
  if (i < 2 && (pair[i] == u'+' || pair[i] == u'-')) negative = pair[i++] == u'-';
  int value = 0;
  // "4F" gives 79, and "1G" gives 1 because reading stops at the G.
  for (; i < 2 && HexDigit(pair[i]) >= 0; ++i) value = value * 16 + HexDigit(pair[i]);
  // The cast keeps the low eight bits, so "-1" becomes 255.
  return static_cast<uint8_t>(negative ? -value : value);
}

}  // namespace

std::vector<uint8_t> HexTextToBytes(const std::u16string& hexText) {
  std::u16string_view digits = hexText;
  // Only a lower-case x counts: "0X41" keeps its prefix and decodes to the bytes 0 and 65.
  if (digits.substr(0, 2) == u"0x") digits.remove_prefix(2);
  std::vector<uint8_t> bytes(digits.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = PairValue(digits[2 * i], digits[2 * i + 1]);
  return bytes;
}

void WriteHexTextToFile(const std::u16string& hexText, const std::u16string& path) {
  std::vector<uint8_t> bytes = HexTextToBytes(hexText);
  // A link placed where the file goes is not followed.
  int fd = platform::OpenRegularFile(text::Utf16ToUtf8(path), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    std::fputs("Failed to create the file!\n", stderr);
    return;
  }
  size_t written = 0;
  while (written < bytes.size()) {
    // The system may take fewer bytes than asked, so each call continues from the count already
    // written.
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::close(fd);
}
