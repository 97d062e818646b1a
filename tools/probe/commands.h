#pragma once

#include <string>
#include <vector>

#include "engine/engine_events.h"
#include "engine/prompts.h"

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

// --version KEY, taken from the command line once for every command: the answer the
// probe gives the manual version chooser. kCancelled when it was not given.
void SetProbeVersionChoice(VersionChoice choice);

// The probe's answers to the engine's questions: the version chooser gets the --version
// answer the first time it asks; asked again (its reader failed) it is cancelled, as the
// probe cannot ask anyone. Messages are not shown.
class ProbePrompts : public Prompts {
 public:
  VersionChoice ChooseDatabaseVersion() override;
};

// When the routing left the layout to the user (m_nCatalogFormat 0) and --version names
// one: writes its profile and catalogue format as the chooser's OK does, for the commands
// that scan without reading the catalogue. False when there was nothing to answer or no
// answer.
bool ApplyProbeVersionChoice(AppState& app);

// After a catalogue read that stopped at the manual version choice (which the probe cannot
// ask): says on standard error which versions need the choice (or that the boot page that
// holds them is lost) and how to give it; after a --version answer whose reader failed,
// that the chosen version reads no catalogue.
void SayVersionChoiceNeeded(const AppState& app);

// What the end of the opened database file shows, said before its catalogue is read when
// its header or maps show a cut (a cut can take the catalogue with it). Then, once the
// catalogue said which pages it needs, what the end of every data file shows (cut short,
// bytes past its recorded size, a header size that disagrees), each file once.
void SayFileEnd(CSqlRecoveryTool& tool);
void SayFileEndsAfterCatalogue(CSqlRecoveryTool& tool);

// Opens `file` (a command's argv[0]) as the database and reads its catalogue, then its
// column layout, or with `complete` the repair's own completion of the catalogue; the
// version chooser, when the routing asks, gets the --version answer. Says the ends of the
// files around the catalogue read, and "cannot read FILE" or "no catalogue read from FILE"
// on standard error when it fails, after the boot page's versions when they needed the
// manual version choice.
bool ReadProbeCatalogue(CSqlRecoveryTool& tool, const char* file, bool complete = false);

// True when `name` is the table's display name, or that name without its schema, letter
// case aside.
bool NamesTable(const StructTableInfo& table, const std::u16string& name);

// Finds the data files and runs the page scan of the layout the version detection settled
// (none when it did not settle one). Returns the scan's result.
int ScanSettledLayout(CSqlRecoveryTool& tool);
