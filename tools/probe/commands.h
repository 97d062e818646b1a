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
  void ProgressStep() override;
};

class CSqlRecoveryTool;
struct AppState;
struct StructTableInfo;

// After a catalogue read that stopped at the manual version choice (which the probe cannot
// ask): says on standard error which versions need the choice.
void SayVersionChoiceNeeded(const AppState& app);

// Opens `file` (a command's argv[0]) as the database and reads its catalogue, then its
// column layout, or with `complete` the repair's own completion of the catalogue. Says
// "cannot read FILE" or "no catalogue read from FILE" on standard error when it fails,
// after the boot page's versions when they needed the manual version choice.
bool ReadProbeCatalogue(CSqlRecoveryTool& tool, const char* file, bool complete = false);

// True when `name` is the table's display name, or that name without its schema, letter
// case aside.
bool NamesTable(const StructTableInfo& table, const std::u16string& name);

// Finds the data files and runs the page scan of the layout the version detection settled
// (none when it did not settle one). Returns the scan's result.
int ScanSettledLayout(CSqlRecoveryTool& tool);
