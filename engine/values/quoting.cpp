/*
 * Brackets, literals and bare doubled text all come from one loop that doubles the closing
 * character; names first get their line breaks spelled out, while values keep theirs.
 */
#include "engine/values/quoting.h"

namespace {

// Only `close` is doubled, because an opening bracket inside a name ends nothing: a[b]c becomes
// [a[b]]c].
std::u16string Enclose(std::u16string_view value, std::u16string_view open, char16_t close) {
  std::u16string out(open);
  out.reserve(open.size() + value.size() + 2);
  for (char16_t c : value) {
    out.push_back(c);
    if (c == close) out.push_back(c);
  }
  out.push_back(close);
  return out;
}

}  // namespace

bool BreaksLine(char16_t c) { return c == u'\r' || c == u'\n' || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool HoldsLineBreak(std::u16string_view name) {
  for (char16_t c : name)
    if (BreaksLine(c)) return true;
  return false;
}

std::u16string SentName(std::u16string_view name) {
  if (!HoldsLineBreak(name)) return std::u16string(name);
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  for (char16_t c : name) {
    if (!BreaksLine(c)) {
      out.push_back(c);
      continue;
    }
    out += u"_x";
    // Top four bits first, always four digits, so U+0085 gives _x0085_.
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
    out.push_back(u'_');
  }
  return out;
}

std::u16string QuoteName(std::u16string_view name) { return Enclose(SentName(name), u"[", u']'); }

std::u16string QuoteTableName(std::u16string_view schema, std::u16string_view name) {
  return QuoteName(schema) + u"." + QuoteName(name);
}

std::u16string QuoteLiteral(std::u16string_view value) { return Enclose(value, u"N'", u'\''); }

std::u16string QuoteNameLiteral(std::u16string_view name) { return QuoteLiteral(SentName(name)); }

std::u16string DoubleApostrophes(std::u16string_view value) {
  std::u16string quoted = Enclose(value, u"", u'\'');
  // Enclose has added just the closing apostrophe here, so there is one to remove even when the
  // value is empty.
  quoted.pop_back();
  return quoted;
}
