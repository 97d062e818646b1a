// probe export FILE FOLDER --format csv|html|xls [TABLE ...] [--deleted] [--advanced]
//   [--threads N]: reads the catalogue as `rows` does, then runs the desktop's own save into
// files (TASK_SAVE) headless, writing the part files straight into FOLDER (created when
// missing) under the names the desktop gives them. Prints one line per saved table,
// "table <display name> | rows <n>", in save order. Without TABLE every table is saved.
// Exits 1 when any table was not saved (its reason is in the log on standard error, with
// the files of it that could not be removed, if any), or when the reading lost rows of a
// table saved (a damaged page, a column list lost, a data file cut short or changed while
// it was read, ...): each loss is said on standard error ("lost: ...").
// --threads sets the decoding threads per table (0, the default, chooses by the work).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/tasks/export_folder.h"
#include "desktop/tasks/recover_thread.h"
#include "engine/rows/export_parts.h"
#include "platform/text.h"
#include "tools/probe/commands.h"
#include "tools/probe/file_cut.h"
#include "tools/probe/loss_exit.h"

namespace {

class ExportEvents : public DesktopEvents {
 public:
  explicit ExportEvents(const AppState& app, const TaskState& state) : app_(app), state_(state) {}
  void LogLine(const std::u16string& text, bool continueLine) override { probe_.LogLine(text, continueLine); }
  void ProgressStep() override { probe_.ProgressStep(); }
  void TableSaved(int row) override {
    PrintLine(u"table " + state_.m_arrSaveTables[static_cast<size_t>(row)] +
              text::Format(" | rows %lld", static_cast<long long>(app_.m_nRecordCount.load())));
  }

 private:
  const AppState& app_;
  const TaskState& state_;
  ProbeEvents probe_;
};

int ExportUsage() {
  std::fprintf(stderr, "usage: probe export FILE FOLDER --format csv|html|xls [TABLE ...] [--deleted] [--advanced] "
                       "[--threads N]\n");
  return 2;
}

}  // namespace

int RunExportCommand(int argc, char** argv) {
  if (argc < 2) return ExportUsage();
  AppState app;
  TaskState state;
  ExportEvents events(app, state);
  ProbePrompts prompts;
  CSqlRecoveryTool tool(app, &events, &prompts);
  app.m_pRecoveryTool = &tool;
  tool.m_nOpenRetryPauseMs = 0;
  std::vector<std::u16string> wanted;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--format") == 0 && i + 1 < argc) {
      std::string format = argv[++i];
      app.m_nSaveFormat = format == "csv"    ? SAVE_FORMAT_CSV
                          : format == "html" ? SAVE_FORMAT_HTML
                          : format == "xls"  ? SAVE_FORMAT_XLS
                                             : 0;
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      tool.m_nRowThreads = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--deleted") == 0) {
      app.m_bIncludeDeleted = 1;
    } else if (std::strcmp(argv[i], "--advanced") == 0) {
      app.m_nScanMode = 2;
    } else {
      wanted.push_back(text::Utf8ToUtf16(argv[i]));
    }
  }
  if (app.m_nSaveFormat == 0) return ExportUsage();

  if (!ReadProbeCatalogue(tool, argv[0])) return 1;

  std::error_code error;
  std::filesystem::create_directories(argv[1], error);
  app.m_strExportFolder = WithOneTrailingSeparator(text::Utf8ToUtf16(argv[1]));
  // A table named without its schema is found as `rows` finds it.
  for (const std::u16string& name : wanted) {
    size_t before = state.m_arrSaveTables.size();
    for (const StructTableInfo& table : tool.m_pTables)
      if (NamesTable(table, name)) state.m_arrSaveTables.push_back(table.m_strDisplayName);
    if (state.m_arrSaveTables.size() == before) std::fprintf(stderr, "no table %s\n", text::Utf16ToUtf8(name).c_str());
  }
  if (wanted.empty())
    for (const StructTableInfo& table : tool.m_pTables) state.m_arrSaveTables.push_back(table.m_strDisplayName);
  state.m_bSaving = 1;
  ArmFileCut(argv[0]);
  CRecoverThread(tool, events, prompts, state).Run(TASK_SAVE);
  std::fputc('\n', stderr);
  // Any table not saved (a full disk, a part that could not be created), or saved without
  // what the reading lost of it, fails the run.
  const bool saved = state.m_bSaveCompleted && state.m_arrFailedSaveTables.empty();
  if (LossExitCode(app, LossScope::kTableRows, state.m_arrSaveTables)) return 1;
  return saved ? 0 : 1;
}
