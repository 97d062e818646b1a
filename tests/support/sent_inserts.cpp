// Reading back the INSERT statements a save sent, and the script's values as the files
// store them.
#include "support/sent_inserts.h"

#include <cstdio>
#include <optional>

#include "platform/text.h"

namespace testing_support {

namespace {

// The text inside N'...' with its doubled quotes undone; nullopt for another literal.
std::optional<std::string> StringValue(const std::string& literal) {
  if (literal.size() < 3 || literal.rfind("N'", 0) != 0 || literal.back() != '\'') return std::nullopt;
  std::string inner = literal.substr(2, literal.size() - 3), out;
  for (size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == '\'') ++i;
  }
  return out;
}

// Blanks that pad a char value, and the line breaks that end the 2000 file's texts (the
// script's lack them).
std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

// '06/12/91' (or with a four-digit year) as the ISO date that starts a datetime literal.
std::string IsoDate(const std::string& script) {
  int month = 0, day = 0, year = 0;
  if (std::sscanf(script.c_str(), "%d/%d/%d", &month, &day, &year) != 3) return "";
  if (year < 100) year += year < 50 ? 2000 : 1900;
  char iso[40];
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", year, month, day);
  return iso;
}

}  // namespace

SentRow ParseInsert(const std::string& statement) {
  SentRow row;
  size_t p = statement.find(" (");
  std::string name;
  for (++p; statement[p] != ')'; ++p) {
    if (statement[p] == '[') {
      name.clear();
      for (++p;; ++p) {
        if (statement[p] == ']' && statement[p + 1] == ']') {
          name += ']';
          ++p;
        } else if (statement[p] == ']') {
          break;
        } else {
          name += statement[p];
        }
      }
      row.columns.push_back(name);
    }
  }
  p = statement.find(" values (", p) + 9;
  std::string literal;
  bool quoted = false;
  for (; p < statement.size(); ++p) {
    char c = statement[p];
    if (c == '\'') {
      if (quoted && statement[p + 1] == '\'') {
        literal += "''";
        ++p;
        continue;
      }
      quoted = !quoted;
      literal += c;
    } else if (!quoted && (c == ',' || c == ')')) {
      row.literals.push_back(literal);
      literal.clear();
      if (c == ')') break;
    } else {
      literal += c;
    }
  }
  return row;
}

// Does a statement literal hold the value of a script literal?
bool SameValue(const std::string& column, const std::string& script, bool isString, const std::string& sent) {
  if (!isString) {
    if (script == "NULL" || sent == "NULL") return script == sent;
    if (column == "contract") return (script != "0") == (sent == "1");  // a bit: any other number is 1
    if (script.rfind("0x", 0) == 0) return Lower(script) == Lower(sent);
    return NumberValue(script) == NumberValue(sent);
  }
  if (std::optional<std::string> value = StringValue(sent)) return TrimRight(*value) == TrimRight(script);
  // A date goes as an ISO literal.
  std::string iso = IsoDate(script);
  return !iso.empty() && sent.rfind("'" + iso + "T", 0) == 0;
}

// The script is OEM text (code page 850: its 'M\x81nchen' is München). The 2008 file keeps
// its bytes as they are and reads them in 1252. The 2000 file's tools turned the strings of
// most rows into ANSI bytes on the way in, which its Chinese collation reads as code page
// 936; the texts of pub_info kept the script's bytes, read as 936 too.
std::vector<Insert> ScriptInsertsAsStored(const std::string& script, bool layout2000) {
  if (!layout2000) return ScriptInserts(script, 1252);
  std::vector<Insert> inserts = ScriptInserts(script, 850);
  std::vector<Insert> raw = ScriptInserts(script, 936);
  for (size_t i = 0; i < inserts.size(); ++i) {
    if (inserts[i].table == "pub_info") {
      inserts[i] = raw[i];
      continue;
    }
    for (size_t v = 0; v < inserts[i].values.size(); ++v) {
      if (!inserts[i].isString[v]) continue;
      std::string ansi;
      for (char16_t c : text::Utf8ToUtf16(inserts[i].values[v])) ansi.push_back(c < 0x100 ? static_cast<char>(c) : '?');
      inserts[i].values[v] = text::Utf16ToUtf8(text::DecodeCodePage(936, ansi));
    }
  }
  return inserts;
}

}  // namespace testing_support
