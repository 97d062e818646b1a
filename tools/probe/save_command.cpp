// probe save FILE --server CONNECTION_STRING [--workers N] [--fast] [--tables a,b]
//                 [--live DATABASE] [--deleted]
// Repairs FILE, then saves it into the server of CONNECTION_STRING (ODBC keywords: Driver,
// Server, UID, PWD; any other keyword is passed to the driver) through the parallel save,
// with the same pagesift workers as the desktop program: a new database
// "Recovered_<file's base name>", or the live DATABASE. --deleted: the repair looks for
// deleted records, as when the user asks for them, and every deleted-rows twin it makes is
// saved too (unless --tables names the tables). Prints one line per table,
// "TABLE saved N refused M", "TABLE failed: reason" or "TABLE stopped", and exits 1 when a
// table failed, the server refused rows of one, or the reading lost something the save
// sends (the closing line is then not "Every table was saved."; each loss of the repair's
// ledger is said on standard error, "lost: ..."). SIGINT or SIGTERM chooses "Stop Now".
// This format is read by tests: keep it stable.
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "desktop/tasks/parallel_save.h"
#include "desktop/tasks/recover_thread.h"
#include "engine/recovery_tool.h"
#include "engine/server/table_names.h"
#include "platform/text.h"
#include "tools/probe/commands.h"
#include "tools/probe/file_cut.h"
#include "tools/probe/loss_exit.h"

namespace {

volatile sig_atomic_t g_stopAsked = 0;
void AskStop(int) { g_stopAsked = 1; }

class SaveEvents : public DesktopEvents {
 public:
  void LogLine(const std::u16string& text, bool continueLine) override {
    std::string utf8 = text::Utf16ToUtf8(text);
    std::fprintf(stderr, continueLine ? "%s" : "\n%s", utf8.c_str());
  }
};

class SaveLog : public ParallelSaveObserver {
 public:
  void LogLine(const std::u16string& text) override {
    std::fprintf(stderr, "\n%s", text::Utf16ToUtf8(text).c_str());
  }
};

struct Keyword {
  std::u16string name;
  std::u16string value;
};

// "key=value;..." with braced values ("}}" inside braces stands for "}").
std::vector<Keyword> ParseConnectionString(const std::u16string& s) {
  std::vector<Keyword> out;
  size_t at = 0;
  while (at < s.size()) {
    size_t eq = s.find(u'=', at);
    if (eq == std::u16string::npos) break;
    Keyword k{text::Trim(s.substr(at, eq - at), u" "), {}};
    size_t p = eq + 1;
    if (p < s.size() && s[p] == u'{') {
      for (++p; p < s.size(); ++p) {
        if (s[p] == u'}') {
          if (p + 1 < s.size() && s[p + 1] == u'}') {
            k.value.push_back(u'}');
            ++p;
            continue;
          }
          ++p;
          break;
        }
        k.value.push_back(s[p]);
      }
      p = s.find(u';', p);
    } else {
      size_t end = s.find(u';', p);
      k.value = s.substr(p, end == std::u16string::npos ? std::u16string::npos : end - p);
      p = end;
    }
    out.push_back(std::move(k));
    if (p == std::u16string::npos) break;
    at = p + 1;
  }
  return out;
}

std::u16string Braced(const std::u16string& value) {
  std::u16string out = u"{";
  for (char16_t c : value) {
    out.push_back(c);
    if (c == u'}') out.push_back(u'}');
  }
  return out + u"}";
}

// pagesift beside the probe, else the one this build made; empty when there is neither.
std::string WorkerPath() {
  char self[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string beside = LocateWorker(std::filesystem::path(std::string(self, n)).parent_path().string());
    if (!beside.empty()) return beside;
  }
#ifdef MENDARO_BUILT_WORKER
  return LocateWorker(std::filesystem::path(MENDARO_BUILT_WORKER).parent_path().string());
#else
  return {};
#endif
}

std::vector<std::u16string> SplitNames(const std::string& list) {
  std::vector<std::u16string> names;
  size_t at = 0;
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    std::string name = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (!name.empty()) names.push_back(text::Utf8ToUtf16(name));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return names;
}

int Usage() {
  std::fprintf(stderr,
               "usage: probe save FILE --server CONNECTION_STRING [--workers N] [--fast] [--tables a,b] "
               "[--live DATABASE] [--deleted]\n");
  return 2;
}

}  // namespace

int RunSaveCommand(int argc, char** argv) {
  std::u16string connection, live;
  std::vector<std::u16string> tables;
  int workers = 4;
  bool fast = false, deleted = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--server" && i + 1 < argc) connection = text::Utf8ToUtf16(argv[++i]);
    else if (arg == "--workers" && i + 1 < argc) workers = std::atoi(argv[++i]);
    else if (arg == "--fast") fast = true;
    else if (arg == "--tables" && i + 1 < argc) tables = SplitNames(argv[++i]);
    else if (arg == "--live" && i + 1 < argc) live = text::Utf8ToUtf16(argv[++i]);
    else if (arg == "--deleted") deleted = true;
    else return Usage();
  }
  if (connection.empty() || workers < 1) return Usage();

  AppState app;
  SaveEvents events;
  ProbePrompts prompts;
  TaskState state;
  CSqlRecoveryTool tool(app, &events, &prompts);
  app.m_pRecoveryTool = &tool;
  tool.m_nOpenRetryPauseMs = 0;
  app.m_bIncludeDeleted = deleted ? 1 : 0;
  std::u16string path = text::Utf8ToUtf16(argv[0]);
  SelectDatabaseFile(app, path);
  if (!tool.ReadServerVersion(path)) {
    std::fprintf(stderr, "cannot read %s\n", argv[0]);
    return 1;
  }
  CRecoverThread task(tool, events, prompts, state);
  task.Run(TASK_REPAIR);
  if (!state.m_bRepairCompleted) {
    SayVersionChoiceNeeded(app);
    std::fprintf(stderr, "\nthe repair of %s did not complete\n", argv[0]);
    return 1;
  }
  ArmFileCut(argv[0]);

  // The destination: server and login from the string, every other keyword for the driver.
  std::u16string extra;
  for (const Keyword& k : ParseConnectionString(connection)) {
    if (text::EqualsNoCase(k.name, u"Driver")) app.m_strOdbcDriver = k.value;
    else if (text::EqualsNoCase(k.name, u"Server")) app.m_strServer = k.value;
    else if (text::EqualsNoCase(k.name, u"UID")) app.m_strUserId = k.value;
    else if (text::EqualsNoCase(k.name, u"PWD")) app.m_strPassword = k.value;
    else if (!text::EqualsNoCase(k.name, u"Database")) extra += (extra.empty() ? u"" : u";") + k.name + u"=" + Braced(k.value);
  }
  app.m_strOdbcOptions = extra;
  if (app.m_strServer.empty()) app.m_strServer = u"(local)";
  app.m_nSavingOption = live.empty() ? 1 : 2;
  app.m_strLiveDatabase = live;
  app.m_nSaveSpeed = fast ? 1 : 2;
  const bool everyTable = tables.empty();
  if (tables.empty())
    for (const StructTableInfo& t : tool.m_pTables)
      if (t.m_byKind == 0 || (deleted && t.m_byKind == 2)) tables.push_back(t.m_strDisplayName);
  app.m_arrSaveTables = tables;
  // Without the worker nothing is started: no database, no table, no schema phase.
  const std::string worker = WorkerPath();
  if (worker.empty()) {
    std::fprintf(stderr, "%s\n", text::Utf16ToUtf8(WorkerNotFoundMessage()).c_str());
    return 1;
  }
  std::u16string base = app.m_strDatabaseFileName;
  if (size_t dot = base.rfind(u'.'); dot != std::u16string::npos) base.resize(dot);
  tool.m_strNewDatabaseBase = u"Recovered_" + base;
  if (!tool.PrepareDestination()) {
    std::fprintf(stderr, "\n%s\n", text::Utf16ToUtf8(app.m_strMessageText).c_str());
    return 1;
  }

  ParallelSaveOptions options =
      ParallelSaveOptionsFrom(app, app.m_nSavingOption == 1 ? app.m_strNewDatabaseName : app.m_strLiveDatabase);
  options.workerPath = worker;
  options.workerLimit = workers;
  options.hasTable = [&tool](const std::u16string& name) { return FindSaveTable(tool.m_pTables, name) != nullptr; };
  SaveLog log;
  struct sigaction action {};
  action.sa_handler = AskStop;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  CParallelSave save(options, &log);
  save.Start();
  while (!save.WaitFor(100))
    if (g_stopAsked) save.StopNow();
  ParallelSaveOutcome outcome = save.Wait();

  if (!outcome.stopped) {
    PrepareSchemaPhase(tool, outcome);
    state.m_arrSaveTables = outcome.savedTables;
    task.Run(TASK_SAVE_SCHEMA);
  }
  tool.CloseDestination();
  std::fprintf(stderr, "\n%s\n", text::Utf16ToUtf8(outcome.closingMessage).c_str());

  bool failed = false;
  for (const SaveRow& row : outcome.rows) {
    if (row.Created())
      PrintLine(row.name + text::Format(" saved %llu refused %llu", static_cast<unsigned long long>(row.records),
                                        static_cast<unsigned long long>(row.refused)));
    else if (row.state == SaveRowState::kFailed)
      PrintLine(row.name + u" failed: " + row.reason);
    else
      PrintLine(row.name + u" stopped");
    failed = failed || row.state == SaveRowState::kFailed || row.state == SaveRowState::kRefused;
  }
  // What the reading lost is missing from the save: the closing line names it, and the
  // repair's ledger says each loss.
  failed = LossExitCode(app, LossScope::kDatabase, everyTable ? std::vector<std::u16string>{} : tables) || failed ||
           !outcome.losses.empty();
  return failed ? 1 : 0;
}
