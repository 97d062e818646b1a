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
// Files the data pages of the file-list table (object id 8) of every data file.
void FillFileListPages(CSqlRecoveryTool& tool);
