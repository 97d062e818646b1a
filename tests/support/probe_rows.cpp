/*
 * Turns the probe's printed rows and a script's INSERT statements into comparable records and
 * pairs them. Probe output goes through ParseProbeRows, which splits each line into fields, while
 * ScriptInserts scans the script text into tables, columns and literals. MatchInsertsToRows then
 * joins the two sides, leaving the comparison of values to the caller's function. The pubs helpers
 * bring a literal and a grid text to one common form, so both must be given the same column and
 * string flag.
 */
#include <cstdio>
#include "support/probe_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <cctype>
#include <sstream>

#include "platform/text.h"
#include "support/fixtures.h"

namespace testing_support {

std::vector<std::string> SplitFields(const std::string& line) {
  // Starting with one field means an empty line gives one empty field, and a trailing tab adds an
  // empty last field.
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      // Characters other than t, r and n stand for themselves after a backslash, which also undoes
      // a doubled one. A lone backslash at the end of the line is kept.
      char e = line[++i];
      fields.back() += e == 't' ? '\t' : e == 'r' ? '\r' : e == 'n' ? '\n' : e;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::map<std::string, ProbeTable> ProbeRows(const std::string& fixture) {
  int exitCode = -1;
  std::string out = RunProbe({"rows", Fixture(fixture).string()}, &exitCode);
  EXPECT_EQ(exitCode, 0) << fixture;
  return ParseProbeRows(out);
}

std::map<std::string, ProbeTable> ParseProbeRows(const std::string& out) {
  std::map<std::string, ProbeTable> tables;
  std::istringstream lines(out);
  std::string line;
  ProbeTable* current = nullptr;
  while (std::getline(lines, line)) {
    if (line.rfind("== TABLE ", 0) == 0) {
      // Searching from the right keeps a name that itself contains a parenthesis whole: "== TABLE
      // a (b) (12" gives the name "a (b)" and the count 12.
      size_t open = line.rfind(" (");
      std::string name = line.substr(9, open - 9);
      // Map elements do not move when others are added, so this pointer stays valid while the
      // following rows are appended.
      current = &tables[name];
      current->name = name;
      current->count = std::stoll(line.substr(open + 2));
      std::getline(lines, line);
      current->columns = SplitFields(line);
    } else if (current) {
      current->rows.push_back(SplitFields(line));
    }
  }
  return tables;
}

std::string Lower(std::string s) {
  // The cast is needed because tolower is undefined for negative char values, which bytes above
  // 127 can be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

std::vector<Insert> ScriptInserts(const std::string& script, unsigned codePage) {
  std::vector<Insert> inserts;
  // Lowering works byte by byte, so an offset found in the lowered copy is also valid in the
  // script.
  std::string lower = Lower(script);
  size_t at = 0;
  while ((at = lower.find("\ninsert ", at)) != std::string::npos) {
    size_t p = at + 8;
    Insert insert;
    while (p < script.size() && (std::isalnum(static_cast<unsigned char>(script[p])) || script[p] == '_'))
      insert.table += script[p++];
    size_t values = lower.find("values", p);
    size_t columnsOpen = lower.find('(', p);
    if (values == std::string::npos) break;
    // A parenthesis before "values" opens a column list. Without one, the first parenthesis
    // belongs to the values and the columns stay empty.
    if (columnsOpen < values) {
      size_t close = script.find(')', columnsOpen);
      std::stringstream list(script.substr(columnsOpen + 1, close - columnsOpen - 1));
      std::string name;
      while (std::getline(list, name, ',')) insert.columns.push_back(Trim(name));
    }
    p = script.find('(', values) + 1;
    std::string literal;
    bool quoted = false;
    for (; p < script.size(); ++p) {
      char c = script[p];
      if (c == '\'') {
        // A doubled quote inside a string is one quote character: 'O''Brien' reads as O'Brien.
        if (quoted && p + 1 < script.size() && script[p + 1] == '\'') {
          literal += '\'';
          ++p;
        } else {
          quoted = !quoted;
          if (quoted) literal.clear();
          // Making the flags one longer than the values marks the literal being read as a string.
          // For ('a', 1) there is 1 flag against 0 values at the comma, so a string; at the
          // closing parenthesis 1 against 1, so a plain literal.
          insert.isString.resize(insert.values.size() + 1, true);
        }
      } else if (quoted) {
        literal += c;
      } else if (c == ',' || c == ')') {
        bool isString = insert.isString.size() > insert.values.size();
        std::string value = isString ? literal : Trim(literal);
        if (isString) value = text::Utf16ToUtf8(text::DecodeCodePage(codePage, value));
        insert.values.push_back(value);
        insert.isString.resize(insert.values.size(), false);
        literal.clear();
        if (c == ')') break;
      } else {
        literal += c;
      }
    }
    inserts.push_back(insert);
    // Resuming at the closing parenthesis keeps text inside this statement's strings from being
    // taken for another INSERT.
    at = p;
  }
  return inserts;
}

size_t MatchInsertsToRows(const ProbeTable& table, const std::vector<const Insert*>& inserts,
                          const std::function<bool(const std::string& column)>& skip, const ValueMatch& same) {
  const std::string& name = table.name;
  // Each row can serve one INSERT only, so two identical statements need two identical rows;
  // against a single row, the second is reported as a failure.
  std::vector<bool> used(table.rows.size(), false);
  size_t matchedCount = 0;
  for (const Insert* insert : inserts) {
    std::vector<std::string> columns = insert->columns;
    if (columns.empty()) {
      // With 5 table columns and 4 values the list starts at index 1, leaving out the first
      // column. The minimum keeps the subtraction from wrapping when there are more values than
      // columns; the size check below reports that case.
      size_t first = table.columns.size() - std::min(table.columns.size(), insert->values.size());
      columns.assign(table.columns.begin() + first, table.columns.end());
    }
    EXPECT_EQ(columns.size(), insert->values.size()) << name;
    if (columns.size() != insert->values.size()) continue;
    std::vector<size_t> places;
    for (const std::string& column : columns) {
      // An unknown column gets a place one past the last column. It is reported here, and the row
      // size check below guards the access.
      places.push_back(std::find(table.columns.begin(), table.columns.end(), column) - table.columns.begin());
      EXPECT_LT(places.back(), table.columns.size()) << name << "." << column;
    }
    bool matched = false;
    for (size_t r = 0; r < table.rows.size() && !matched; ++r) {
      if (used[r]) continue;
      bool equal = true;
      for (size_t v = 0; v < columns.size() && equal; ++v) {
        if (skip(columns[v])) continue;
        const std::vector<std::string>& row = table.rows[r];
        equal = places[v] < row.size() && same(columns[v], insert->values[v], insert->isString[v], row[places[v]]);
      }
      if (equal) used[r] = matched = true;
    }
    EXPECT_TRUE(matched) << name << ": no row for values (" << ::testing::PrintToString(insert->values) << ")";
    matchedCount += matched;
  }
  return matchedCount;
}

std::string NumberValue(std::string s) {
  if (!s.empty() && s[0] == '$') s.erase(0, 1);
  bool negative = !s.empty() && s[0] == '-';
  if (negative) s.erase(0, 1);
  // Trailing zeros are dropped only after a decimal point; otherwise 100 would turn into 1.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  size_t digits = s.find_first_not_of('0');
  // Only zeros are left, so the sign goes too and -0.00 equals 0.
  if (digits == std::string::npos) return "0";
  // Keeps one zero before the point: 0.50 has become 0.5 and stays so.
  if (s[digits] == '.') --digits;
  return (negative ? "-" : "") + s.substr(digits);
}

std::string DateGridText(const std::string& literal) {
  int month = 0, day = 0, year = 0;
  // The question mark keeps a literal that is not a date from equalling a grid date.
  if (std::sscanf(literal.c_str(), "%d/%d/%d", &month, &day, &year) != 3) return "?" + literal;
  // Year 49 becomes 2049 and year 50 becomes 1950.
  if (year < 100) year += year < 50 ? 2000 : 1900;
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d 12:00:00.000 AM", month, day, year);
  return text;
}

namespace {

const std::set<std::string> kPubsBitColumns = {"contract"};
const std::set<std::string> kPubsDateColumns = {"pubdate", "ord_date", "hire_date"};

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

bool IsPubsLargeValueColumn(const std::string& column) { return column == "logo" || column == "pr_info"; }

std::string PubsExpectedText(const std::string& column, const std::string& literal, bool isString) {
  // Only an unquoted null is NULL; the quoted word stays a string. The leading blank is part of
  // the NULL text that the grid side is compared with.
  if (!isString && Lower(literal) == "null") return " NULL";
  if (kPubsBitColumns.count(column)) return literal == "0" ? "FALSE" : "TRUE";
  if (kPubsDateColumns.count(column)) return DateGridText(literal);
  return isString ? TrimRight(literal) : NumberValue(literal);
}

std::string PubsActualText(const std::string& column, const std::string& actual, bool isString) {
  // NULL and dates are already in their final form. Bit texts go on, but TRUE and FALSE pass
  // through NumberValue unchanged, having no sign, point or leading zero.
  if (actual == " NULL" || kPubsDateColumns.count(column)) return actual;
  return isString ? TrimRight(actual) : NumberValue(actual);
}

}  // namespace testing_support
