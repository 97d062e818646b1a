// The rows that `probe rows` prints, and the INSERT statements of a script, for tests that
// compare the rows of a real file with the script that filled it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// One table of the probe's output: its counted rows, column names and grid rows.
struct ProbeTable {
  std::string name;
  long long count = -1;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

// The TAB-separated fields of one output line, with \\, \t, \r and \n undone.
std::vector<std::string> SplitFields(const std::string& line);
// Runs `probe rows` on a fixture and returns its tables by display name.
std::map<std::string, ProbeTable> ProbeRows(const std::string& fixture);
// The tables of what `probe rows` printed, by display name.
std::map<std::string, ProbeTable> ParseProbeRows(const std::string& out);

struct Insert {
  std::string table;
  std::vector<std::string> columns;  // empty: every column in order
  std::vector<std::string> values;   // literal texts; strings unquoted; "NULL" for NULL
  std::vector<bool> isString;
};

std::string Lower(std::string s);
// A number as its value reads: "$19.99", "19.9900" and "0019.99" are one amount.
std::string NumberValue(std::string s);
// The grid text of a datetime given as 'M/D/YY' in a script (two-digit years below 50 are
// in this century, as the server reads them).
std::string DateGridText(const std::string& literal);
// The pubs script against the grid. Its large values (logo, pr_info) are compared apart.
bool IsPubsLargeValueColumn(const std::string& column);
// The grid text a pubs script literal must come out as, and the grid text itself, in a
// form both sides share: trailing blanks of char values dropped, numbers by value (money
// and zero-filled decimals alike), bits and dates as the grid writes them.
std::string PubsExpectedText(const std::string& column, const std::string& literal, bool isString);
std::string PubsActualText(const std::string& column, const std::string& actual, bool isString);

// The statements "insert TABLE [(COLUMNS)] values (LITERALS)" of a script whose strings
// are in `codePage`; strings come back as UTF-8.
std::vector<Insert> ScriptInserts(const std::string& script, unsigned codePage = 1252);

// Pairs each INSERT of a table with an unused row of the probe's table whose values all
// match: `skip` names the columns left out of the comparison, `same` compares a literal
// with the grid text of its column. An INSERT without a column list fills the table's
// last columns in order (an identity column before them is left to the server). Returns
// how many found their row; each that did not is reported as a test failure.
using ValueMatch = std::function<bool(const std::string& column, const std::string& literal, bool isString,
                                      const std::string& actual)>;
size_t MatchInsertsToRows(const ProbeTable& table, const std::vector<const Insert*>& inserts,
                          const std::function<bool(const std::string& column)>& skip, const ValueMatch& same);

}  // namespace testing_support
