#include "desktop/tasks/byte_size.h"

#include <charconv>

#include "platform/text.h"

namespace {

// Two decimals with a point: to_chars does not follow the locale, which a window program's
// C library does.
std::u16string TwoDecimals(float value, const char* unit) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  std::string text = error == std::errc() ? std::string(buffer, end) : std::string("0.00");
  return text::Utf8ToUtf16(text + " " + unit);
}

}  // namespace

std::u16string FormatByteSize(int64_t bytes) {
  const float count = static_cast<float>(bytes);
  if (bytes >= (int64_t{1} << 30)) return TwoDecimals(count / static_cast<float>(1 << 30), "GB");
  if (bytes >= (int64_t{1} << 20)) return TwoDecimals(count / static_cast<float>(1 << 20), "MB");
  if (bytes >= 1024) return TwoDecimals(count / 1024.0f, "KB");
  return TwoDecimals(count, "bytes");
}
