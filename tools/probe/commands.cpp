/*
 * Holds what the probe's commands share: the table from command name to function, the output
 * helpers, the version choice and the common catalogue read. Catalogue lines go to stdout while
 * log text and messages go to stderr, so results can be redirected alone. The version choice is
 * kept for the whole process and has to be set before a read that may ask for it.
 */
#include "tools/probe/commands.h"

#include <cstdio>

#include "engine/recovery_tool.h"
#include "engine/scan/data_file_check.h"
#include "engine/scan/database_file_ends.h"
#include "engine/scan/file_header.h"
#include "engine/scan/version_routing.h"
#include "platform/text.h"
#include "tools/probe/file_cut.h"

// Declared by hand for the table below; a definition with other parameter types would fail at link
// time, not when compiled.
int RunFilesCommand(int argc, char** argv);
int RunScanCommand(int argc, char** argv);
int RunCatalogCommand(int argc, char** argv);
int RunRowsCommand(int argc, char** argv);
int RunSaveCommand(int argc, char** argv);
int RunExportCommand(int argc, char** argv);
int RunTsqlCommand(int argc, char** argv);
int RunScriptCommand(int argc, char** argv);
int RunRepairCommand(int argc, char** argv);

// Built on the first call and kept until the process ends, so the returned reference stays valid.
const std::vector<ProbeCommand>& ProbeCommands() {
  static const std::vector<ProbeCommand> commands = {
      {"files", RunFilesCommand},
      {"scan", RunScanCommand},
      {"catalog", RunCatalogCommand},
      {"rows", RunRowsCommand},
      {"save", RunSaveCommand},
      {"export", RunExportCommand},
      {"tsql", RunTsqlCommand},
      {"script", RunScriptCommand},
      {"repair", RunRepairCommand},
  };
  return commands;
}

void PrintLine(const std::u16string& line) {
  std::string utf8 = text::Utf16ToUtf8(line);
  // Written by length, so a NUL character inside a name does not cut the line short.
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fputc('\n', stdout);
}

void ProbeEvents::LogLine(const std::u16string& text, bool continueLine) {
  std::string utf8 = text::Utf16ToUtf8(text);
  // The newline goes before a new line, not after it, so that a later call can continue the same
  // line. This is why other messages here also open with a newline.
  std::fprintf(stderr, continueLine ? "%s" : "\n%s", utf8.c_str());
}

void ProbeEvents::ProgressStep() { FileCutStep(); }

namespace {

// kCancelled doubles as "no version was given".
VersionChoice g_versionChoice = VersionChoice::kCancelled;
bool g_versionChoiceAsked = false;

}  // namespace

void SetProbeVersionChoice(VersionChoice choice) { g_versionChoice = choice; }

VersionChoice ProbePrompts::ChooseDatabaseVersion() {
  // The choice is given once; a second question gets a cancel, so the same answer is not offered
  // again.
  if (g_versionChoiceAsked) return VersionChoice::kCancelled;
  g_versionChoiceAsked = true;
  return g_versionChoice;
}

bool ApplyProbeVersionChoice(AppState& app) {
  // Acts only while no catalogue format is settled and a version was given.
  if (app.m_nCatalogFormat != 0 || g_versionChoice == VersionChoice::kCancelled) return false;
  g_versionChoiceAsked = true;
  ApplyVersionChoice(app, g_versionChoice);
  app.m_bVersionChoiceCancelled = 0;
  // Read after ApplyVersionChoice, so the format follows the flag as the choice left it: 2 when it
  // is set, otherwise 1.
  app.m_nCatalogFormat = app.m_bCatalog2005Chosen ? 2 : 1;
  return true;
}

void SayVersionChoiceNeeded(const AppState& app) {
  if (!app.m_bVersionChoiceCancelled) return;
  if (g_versionChoice != VersionChoice::kCancelled) {
    std::fprintf(stderr, "\nThe version chosen with --version (%s) reads no catalogue of this file.\n",
                 text::Utf16ToUtf8(app.m_strVersionLabel).c_str());
    return;
  }
  // The probe cannot ask for the version: it names what needs the choice.
  if (CheckDataFile(app.m_strDatabasePath).kind == DataFileKind::kBootPageLost)
    std::fprintf(stderr,
                 "\nThe boot page is damaged, so the versions are unknown: the version must be chosen by hand.\n");
  else
    std::fprintf(stderr,
                 "\nThe versions of the boot page (current %u, created %u) settle no catalogue layout: the version "
                 "must be chosen by hand.\n",
                 app.m_nCurrentVersion, app.m_nCreatedVersion);
  std::fprintf(stderr, "Give it with --version KEY, KEY one of %s.\n", VersionChoiceKeys().c_str());
}

void SayFileEnd(CSqlRecoveryTool& tool) {
  // What is no data file at all is said as such by the catalogue read.
  if (CheckDataFile(tool.App().m_strDatabasePath).IsDataFile()) tool.SayDataFileEnds(true);
}

void SayFileEndsAfterCatalogue(CSqlRecoveryTool& tool) {
  if (CheckDataFile(tool.App().m_strDatabasePath).IsDataFile()) tool.SayDataFileEnds(false);
}

// Selects, opens and reads a file's catalogue, and returns false after a message if a step fails.
// With complete set, a failed completion counts as a failed read.
bool ReadProbeCatalogue(CSqlRecoveryTool& tool, const char* file, bool complete) {
  std::u16string path = text::Utf8ToUtf16(file);
  SelectDatabaseFile(tool.App(), path);
  if (!tool.ReadServerVersion(path) || !tool.OpenDatabaseFile()) {
    std::fprintf(stderr, "cannot read %s\n", file);
    return false;
  }
  SayFileEnd(tool);
  ProbePrompts prompts;
  // The tool borrows a local prompts object for the read, so its own pointer must be restored
  // before this function returns.
  Prompts* commandPrompts = tool.m_pPrompts;
  tool.m_pPrompts = &prompts;
  bool read = tool.ReadDatabaseStructures() && (!complete || tool.CompleteCatalogue());
  tool.m_pPrompts = commandPrompts;
  // Runs after a failed read too, before the reason is printed.
  SayFileEndsAfterCatalogue(tool);
  if (!read) {
    SayVersionChoiceNeeded(tool.App());
    std::fprintf(stderr, "no catalogue read from %s\n", file);
    return false;
  }
  if (!complete) tool.ComputeColumnLayout();
  return true;
}

// Matches the display name with or without its schema, ignoring case: dbo.jobs answers to
// "DBO.JOBS" and "jobs". Only the first dot splits, so dbo.a.b answers to "a.b" but not "b". A
// bare name can match tables in several schemas.
bool NamesTable(const StructTableInfo& table, const std::u16string& name) {
  if (text::EqualsNoCase(table.m_strDisplayName, name)) return true;
  size_t dot = table.m_strDisplayName.find(u'.');
  return dot != std::u16string::npos && text::EqualsNoCase(table.m_strDisplayName.substr(dot + 1), name);
}
