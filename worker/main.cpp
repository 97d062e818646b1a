// pagesift: saves one table of a repaired database into the destination server, for the
// desktop program's parallel save. Everything arrives from the desktop: the settings as
// one document argument, the password as one line on standard input (never on the
// command line), the catalogue in the saved scan file. Its only output is its reports on
// its own pipe; it writes no log and shows nothing.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "engine/recovery_tool.h"
#include "platform/ipc/pacing.h"
#include "platform/ipc/stop_event.h"
#include "platform/ipc/worker_command_line.h"
#include "platform/ipc/worker_protocol.h"
#include "platform/text.h"
#include "worker/pipe_client.h"
#include "worker/table_task.h"
#include "worker/worker_task.h"

namespace {

// Turns the stop event into the application's stop request. Waits in short turns so that
// the thread can be joined when the worker ends.
class StopWatcher {
 public:
  StopWatcher(const std::u16string& eventName, AppState& app) : app_(app) {
    if (eventName.empty()) return;  // no event: this worker cannot be stopped
    bool opened = event_.Open(eventName);
    thread_ = std::thread([this, opened] {
      // An event that cannot be opened counts as set: the worker stops rather than run
      // out of the desktop's reach.
      if (!opened) {
        app_.m_bAbortTask = 1;
        return;
      }
      while (!done_.load()) {
        platform::ipc::NamedEvent::WaitResult r = event_.Wait(100);
        if (r == platform::ipc::NamedEvent::WaitResult::kSet || r == platform::ipc::NamedEvent::WaitResult::kFailed) {
          app_.m_bAbortTask = 1;
          return;
        }
      }
    });
  }
  ~StopWatcher() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  AppState& app_;
  platform::ipc::NamedEvent event_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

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

}  // namespace

int main(int argc, char** argv) {
  // The last argument counts; without one every setting keeps its start value.
  std::u16string argument = argc > 1 ? text::Utf8ToUtf16(argv[argc - 1]) : std::u16string();
  platform::ipc::WorkerCommandLine settings = platform::ipc::ParseWorkerCommandLine(argument);
  settings.password = platform::ipc::ReadPasswordLine(STDIN_FILENO);
  const platform::ipc::Pacing pacing = platform::ipc::Pacing::FromEnvironment();

  AppState app;
  StopWatcher watcher(settings.eventName, app);
  CPipeClient client(platform::ipc::ProgressPipeName(settings.gridIndex), pacing.clientTurnMs);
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
  else if (result.table.outcome == TableTaskResult::Outcome::kFailed)
    report = platform::ipc::FormatFinalReport(REPORT_FAILED, settings.gridIndex, result.table.rows, percent,
                                              result.table.refused, result.table.reason);
  else
    report = platform::ipc::FormatFinalReport(REPORT_COMPLETED, settings.gridIndex, result.table.rows, 100,
                                              result.table.refused, result.table.suffix);
  platform::ipc::Pause(pacing.finalReportHoldMs);
  client.Send(report);
  platform::ipc::Pause(pacing.finalReportHoldMs);
  client.Close();
  platform::ipc::Pause(pacing.beforeClientJoinMs);
  return 0;
}
