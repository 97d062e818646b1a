// The rows that `probe rows` prints, and the INSERT statements of a script, for tests that
// compare the rows of a real file with the script that filled it.
#pragma once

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

struct Insert {
  std::string table;
  std::vector<std::string> columns;  // empty: every column in order
  std::vector<std::string> values;   // literal texts; strings unquoted; "NULL" for NULL
  std::vector<bool> isString;
};

std::string Lower(std::string s);
// The statements "insert TABLE [(COLUMNS)] values (LITERALS)" of a script whose strings
// are in `codePage`; strings come back as UTF-8.
std::vector<Insert> ScriptInserts(const std::string& script, unsigned codePage = 1252);

}  // namespace testing_support
