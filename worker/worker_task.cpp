#include "worker/worker_task.h"

#include <unistd.h>

#include <atomic>
#include <thread>

#include "engine/recovery_tool.h"
#include "engine/scan/saved_scan_file.h"
#include "platform/ipc/stop_event.h"
#include "platform/text.h"

namespace {

// Turns the stop event into the application's stop request while the task runs. Waits in
// short turns so that the thread can be joined when the task ends.
class StopWatcher {
 public:
  StopWatcher(const std::u16string& eventName, AppState& app) : app_(app) {
    if (eventName.empty()) return;  // no event: this worker cannot be stopped
    opened_ = event_.Open(eventName);
    if (!opened_) return;
    thread_ = std::thread([this] {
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
  // False when an event was named but could not be opened.
  bool Opened() const { return opened_; }

 private:
  AppState& app_;
  platform::ipc::NamedEvent event_;
  bool opened_ = true;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

TableTaskResult Failed(const std::u16string& reason) {
  TableTaskResult result;
  result.reason = reason;
  return result;
}

TableTaskResult Stopped() {
  TableTaskResult result;
  result.outcome = TableTaskResult::Outcome::kStopped;
  return result;
}

}  // namespace

WorkerTaskResult RunTableTask(const platform::ipc::WorkerCommandLine& settings, AppState& app,
                              TableTaskProgress* progress) {
  WorkerTaskResult result;
  // A worker the desktop could not stop must not touch the destination: it fails before
  // it reads or connects anything.
  StopWatcher watcher(settings.eventName, app);
  if (!watcher.Opened()) {
    result.table = Failed(u"the stop event " + settings.eventName + u" cannot be opened");
    return result;
  }
  CSqlRecoveryTool tool(app);
  app.m_pRecoveryTool = &tool;
  struct Detach {
    AppState& app;
    ~Detach() { app.m_pRecoveryTool = nullptr; }
  } detach{app};

  app.m_strSavedScanPath = settings.savedScanPath;
  app.m_strFileStreamFolder = settings.fileStreamFolder;
  app.m_nScanMode = static_cast<uint8_t>(settings.scanMode);
  app.m_nSavingOption = static_cast<uint8_t>(settings.savingOption);
  app.m_nSaveSpeed = static_cast<uint8_t>(settings.saveSpeed);
  app.m_strUserId = settings.userId;
  app.m_strPassword = settings.password;
  app.m_strServer = settings.server;
  if (!settings.odbcDriver.empty()) app.m_strOdbcDriver = settings.odbcDriver;
  if (!settings.odbcOptions.empty()) app.m_strOdbcOptions = settings.odbcOptions;

  // The saved scan: only the task's table is kept.
  std::string scanPath = text::Utf16ToUtf8(settings.savedScanPath);
  if (scanPath.empty() || ::access(scanPath.c_str(), R_OK) != 0) {
    result.table = Failed(u"no saved scan at " + settings.savedScanPath);
    return result;
  }
  // A changed byte could change what is sent: such a file is not used.
  if (!SavedScanChecksumHolds(settings.savedScanPath)) {
    result.table = Failed(u"the saved scan at " + settings.savedScanPath + u" fails its checksum");
    return result;
  }
  tool.LoadScanInfoForTable(settings.tableName);
  if (app.m_bAbortTask.load()) {
    result.table = Stopped();
    return result;
  }
  if (settings.server.empty()) {
    result.table = Failed(u"no server named");
    return result;
  }
  if (settings.savingOption != 1 && settings.savingOption != 2) {
    result.table = Failed(u"no saving option");
    return result;
  }
  // Nothing is created in a new database once a stop was asked for.
  if (settings.savingOption == 1 && app.m_bAbortTask.load()) {
    result.table = Stopped();
    return result;
  }
  // The login the user chose, on every connection (reconnections too).
  tool.m_strDestDatabase = settings.destDatabase;
  tool.m_pConnection = tool.m_fnCreateConnection();
  try {
    tool.m_pConnection->Open(tool.DestinationTarget(settings.destDatabase));
  } catch (const platform::odbc::DestinationError& error) {
    result.table = Failed(u"cannot connect: " + (error.description.empty() ? error.message : error.description));
    return result;
  }
  // Its own value files: workers run side by side.
  tool.NameLargeValueFile(text::Format("im%d_%d_.txt", settings.gridIndex, static_cast<int>(getpid())));
  // The save list of a worker is its one table, under the catalogue's own name.
  app.m_arrSaveTables = {settings.tableName};
  result.table = SaveTableToDestination(tool, 0, TableTaskOptions{}, progress);
  tool.CloseDestination();
  return result;
}
