// The Stop command: its question, which closes with the task it asked about; the stop of
// the running task, whose sent calls the window serves meanwhile; the one notice that says
// it (with what a stopped save into files wrote); and what of the tree the stop keeps.
#include <QApplication>

#include "desktop/shell/main_frame.h"
#include "desktop/tasks/message_captions.h"

void CMainFrame::OnStop() {
  if (Idle()) return;
  // The question is about the task running now: it closes when that task ends, and its
  // Yes never reaches a task started while it was open.
  uint64_t task = taskSerial_;
  if (!unattended_ && !Ask(QString::fromUtf16(kStopQuestion), MSG_KIND_STOP, true))
    return;
  if (Idle() || task != taskSerial_) return;
  app_.m_bAbortTask = 1;
  stopping_ = true;
  stopNotice_.clear();
  // The task's sent calls are served meanwhile: the window never blocks on it.
  while (!Idle()) QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  stopping_ = false;
  // A stopped save into files adds what it wrote (and where) to this one notice.
  QString notice = QStringLiteral("Current process stopped by user.");
  if (!stopNotice_.isEmpty()) notice += QStringLiteral("\n\n") + stopNotice_;
  stopNotice_.clear();
  ShowMessage(QStringLiteral("Process Aborted"), notice, MSG_KIND_PROCESS_ABORTED);
  OnLogLine(QStringLiteral("Process stopped by user on ") + ToQString(LogTime()), false);
  ShowRecordCount(0);
  if (tool_) tool_->CloseDestination();
  if (app_.m_task.m_bTreeReady) {
    app_.m_bKeepTreeOnStop = 1;
    app_.m_task.m_bTreeReady = 0;
  }
  if (!app_.m_bKeepTreeOnStop) {
    app_.m_strSelectedFileName.clear();
    databaseChosen_ = false;
    ResetTree();
  }
}
