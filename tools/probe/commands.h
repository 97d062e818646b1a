#pragma once

#include <string>
#include <vector>

#include "engine/engine_events.h"

struct ProbeCommand {
  const char* name;
  int (*run)(int argc, char** argv);  // argv[0] is the database file
};

const std::vector<ProbeCommand>& ProbeCommands();

// Prints a line of UTF-16 text as UTF-8.
void PrintLine(const std::u16string& line);

// Engine log lines go to standard error, so that standard output stays comparable.
class ProbeEvents : public EngineEvents {
 public:
  void LogLine(const std::u16string& text, bool continueLine) override;
};

class CSqlRecoveryTool;
// Finds the data files and runs the page scan of the layout the version detection settled
// (none when it did not settle one). Returns the scan's result.
int ScanSettledLayout(CSqlRecoveryTool& tool);
