// Reading back the INSERT statements a save sent, and comparing their literals with the
// values of a script's INSERTs.
#pragma once

#include <string>
#include <vector>

#include "support/probe_rows.h"

namespace testing_support {

// The column names and literals of "insert into T ([a],[b]) values (x,y);".
struct SentRow {
  std::vector<std::string> columns;
  std::vector<std::string> literals;
};
SentRow ParseInsert(const std::string& statement);

// Does a statement literal hold the value of a script literal?
bool SameValue(const std::string& column, const std::string& script, bool isString, const std::string& sent);

// The INSERTs of a pubs script with their strings as the file of that layout stores them.
std::vector<Insert> ScriptInsertsAsStored(const std::string& script, bool layout2000);

}  // namespace testing_support
