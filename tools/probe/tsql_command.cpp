// probe tsql FILE [--fast] [--schema]: every statement a save of the file into a new
// database sends, in the order it sends them, each followed by a line "GO": the database,
// what the tables need (schemas, roles, types, functions), each table with its rows, then
// the objects that follow (keys under --fast, views, procedures, ..., extended
// properties). The real save code runs against a recording connection; no server is
// reached. --fast is Fast Saving, --schema leaves the rows out. Line ends inside a
// statement are written as LF. Refused statements' files go to a temporary folder that is
// removed afterwards. This format is what the tests compare against: keep it stable.
// Exits 1 when the reading lost something the save sends (rows, a table's columns, a
// definition, a data file's end ...): each loss is said on standard error ("lost: ...").
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/recovery_tool.h"
#include "platform/odbc/recording_connection.h"
#include "platform/text.h"
#include "tools/probe/commands.h"
#include "tools/probe/loss_exit.h"
#include "worker/table_task.h"

namespace {

std::u16string WithLineFeeds(const std::u16string& statement) {
  std::u16string out;
  out.reserve(statement.size());
  for (size_t i = 0; i < statement.size(); ++i)
    if (!(statement[i] == u'\r' && i + 1 < statement.size() && statement[i + 1] == u'\n')) out.push_back(statement[i]);
  return out;
}

// The file name without its folder and its ".mdf".
std::u16string BaseName(const std::u16string& path) {
  std::u16string name = path.substr(path.find_last_of(u"/\\") + 1);
  if (name.size() > 4 && text::EqualsNoCase(name.substr(name.size() - 4), u".mdf")) name.resize(name.size() - 4);
  return name;
}

}  // namespace

int RunTsqlCommand(int argc, char** argv) {
  bool fast = false, schemaOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fast") == 0) {
      fast = true;
    } else if (std::strcmp(argv[i], "--schema") == 0) {
      schemaOnly = true;
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  AppState app;
  ProbeEvents events;
  CSqlRecoveryTool tool(app, &events);
  app.m_pRecoveryTool = &tool;
  tool.m_nOpenRetryPauseMs = 0;
  if (!ReadProbeCatalogue(tool, argv[0], true)) return 1;

  platform::odbc::RecordingServer server;
  tool.m_fnCreateConnection = server.Factory();
  app.m_nSavingOption = 1;
  app.m_nSaveSpeed = fast ? 1 : 2;
  app.m_bDefaultDataLocation = 1;
  tool.m_strNewDatabaseBase = u"Recovered_" + BaseName(text::Utf8ToUtf16(argv[0]));
  for (const StructTableInfo& table : tool.m_pTables)
    if (table.m_byKind == 0) app.m_arrSaveTables.push_back(table.m_strDisplayName);

  char folderTemplate[] = "/tmp/mendaro-probe-XXXXXX";
  if (!mkdtemp(folderTemplate)) {
    std::fprintf(stderr, "no temporary folder\n");
    return 1;
  }
  const std::filesystem::path scratch(folderTemplate);
  // The save's own folders go there, not beside the database file.
  app.m_strDatabaseFolder = text::Utf8ToUtf16(scratch.string()) + u"/";
  int status = 0;
  if (!tool.PrepareDestination()) {
    std::fprintf(stderr, "%s\n", text::Utf16ToUtf8(app.m_strMessageText).c_str());
    status = 1;
  } else {
    tool.SendTableDependencies();
    // Each table as a worker saves it.
    TableTaskOptions options;
    options.withPrerequisites = false;
    options.withRows = !schemaOnly;
    for (size_t i = 0; i < app.m_arrSaveTables.size(); ++i) SaveTableToDestination(tool, i, options);
    tool.SaveSchemaObjects();
    tool.CloseDestination();
  }
  for (const std::u16string& statement : server.statements) {
    PrintLine(WithLineFeeds(statement));
    PrintLine(u"GO");
  }
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  // What the reading lost is lost to the save as well: its tables, rows and definitions.
  if (LossExitCode(app, LossScope::kDatabase)) status = 1;
  return status;
}
