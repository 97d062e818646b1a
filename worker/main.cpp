// pagesift: saves one table of a repaired database into the destination server, for the
// desktop program's parallel save. Everything arrives from the desktop: the settings
// document and the password as two lines on standard input (never on the command line),
// the catalogue in the saved scan file. Its only output is its reports on
// its own pipe; it writes no log and shows nothing.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/recovery_tool.h"
#include "platform/ipc/pacing.h"
#include "platform/ipc/worker_command_line.h"
#include "platform/ipc/worker_protocol.h"
#include "platform/text.h"
#include "worker/pipe_client.h"
#include "worker/table_task.h"
#include "worker/worker_task.h"

namespace {

class PipeProgress : public TableTaskProgress {
 public:
  PipeProgress(CPipeClient& client, int32_t row, int32_t& percent) : client_(client), row_(row), percent_(percent) {}
  void Phase(int32_t phase) override {
    percent_ = phase;
    client_.Send(platform::ipc::FormatWorkerReport(REPORT_PROGRESS, row_, 0, phase));
  }
  void Rows(uint64_t rows, int32_t percent) override {
    percent_ = percent;
    client_.Send(platform::ipc::FormatWorkerReport(REPORT_PROGRESS, row_, rows, percent));
  }

 private:
  CPipeClient& client_;
  int32_t row_;
  int32_t& percent_;
};

// The kinds of the losses, each once, then the reason that names them.
std::u16string LostDetail(const TableTaskResult& table) {
  std::vector<int> kinds;
  for (const Loss& loss : table.losses)
    if (std::find(kinds.begin(), kinds.end(), static_cast<int>(loss.kind)) == kinds.end())
      kinds.push_back(static_cast<int>(loss.kind));
  return platform::ipc::FormatLostDetail(kinds, table.reason);
}

}  // namespace

int main() {
  // The settings come on standard input, before the password line, so that no other user
  // of the machine can read a table name, path or login from the command line, which
  // holds only the row. Without them every setting keeps its start value.
  platform::ipc::WorkerCommandLine settings =
      platform::ipc::ParseWorkerCommandLine(platform::ipc::ReadSettingsLine(STDIN_FILENO));
  settings.password = platform::ipc::ReadPasswordLine(STDIN_FILENO);
  const platform::ipc::Pacing pacing = platform::ipc::Pacing::FromEnvironment();

  AppState app;
  CPipeClient client(platform::ipc::ReportSocketPath(text::Utf16ToUtf8(settings.reportFolder), settings.gridIndex),
                     pacing.clientTurnMs);
  int32_t percent = 0;
  PipeProgress progress(client, settings.gridIndex, percent);

  WorkerTaskResult result = RunTableTask(settings, app, &progress);
  settings.password.assign(settings.password.size(), u'\0');

  platform::ipc::Pause(pacing.afterTaskMs);
  platform::ipc::Pause(pacing.beforeFinalReportMs);
  std::u16string report;
  if (app.m_bAbortTask.load())
    report = platform::ipc::FormatFinalReport(REPORT_ABORTED, settings.gridIndex, result.table.rows, percent,
                                              result.table.refused, u"");
  else if (result.table.outcome == TableTaskResult::Outcome::kLost)
    report = platform::ipc::FormatFinalReport(REPORT_LOST, settings.gridIndex, result.table.rows, 100,
                                              result.table.refused, LostDetail(result.table));
  else if (result.table.outcome == TableTaskResult::Outcome::kFailed)
    report = platform::ipc::FormatFinalReport(REPORT_FAILED, settings.gridIndex, result.table.rows, percent,
                                              result.table.refused, result.table.reason);
  else
    // The suffix a live database gave the table, then why the server refused rows of it.
    report = platform::ipc::FormatFinalReport(
        REPORT_COMPLETED, settings.gridIndex, result.table.rows, 100, result.table.refused,
        result.table.refused ? result.table.suffix + u"*" + result.table.refusal : result.table.suffix);
  platform::ipc::Pause(pacing.finalReportHoldMs);
  client.Send(report);
  platform::ipc::Pause(pacing.finalReportHoldMs);
  client.Close();
  platform::ipc::Pause(pacing.beforeClientJoinMs);
  return 0;
}
