#include "engine/values/quoting.h"

namespace {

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

std::u16string QuoteName(std::u16string_view name) { return Enclose(name, u"[", u']'); }

std::u16string QuoteTableName(std::u16string_view schema, std::u16string_view name) {
  return QuoteName(schema) + u"." + QuoteName(name);
}

std::u16string QuoteLiteral(std::u16string_view value) { return Enclose(value, u"N'", u'\''); }

std::u16string DoubleApostrophes(std::u16string_view value) {
  std::u16string quoted = Enclose(value, u"", u'\'');
  quoted.pop_back();
  return quoted;
}
