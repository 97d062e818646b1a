// The update offer, at start-up or from the Update Wizard command, and the window's Exit:
// the offer ends the program as Exit does, and both refuse while a task runs.
#include <QCloseEvent>

#include "desktop/dialogs/update_command.h"
#include "desktop/shell/main_frame.h"

void CMainFrame::CheckForUpdates(bool atStartup) {
  UpdateCheckSetup setup;
  setup.atStartup = atStartup;
  setup.mayQuit = [this] {
    if (!Idle()) {
      ShowMessage(ProgramTitle(), QStringLiteral("Stop the currently running process to exit Mendaro."));
      return false;
    }
    placement_.Save();
    return true;
  };
  RunUpdateCheck(this, setup);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (!Idle()) {
    ShowMessage(ProgramTitle(), QStringLiteral("Stop the currently running process to exit Mendaro."));
    event->ignore();
    return;
  }
  if (!unattended_ && !Ask(QStringLiteral("Are you sure you want to exit?"), MSG_KIND_EXIT)) {
    event->ignore();
    return;
  }
  if (!Idle()) {
    // A file handed over while the question was open started a task: that task is not ended unasked.
    ShowMessage(ProgramTitle(), QStringLiteral("Stop the currently running process to exit Mendaro."));
    event->ignore();
    return;
  }
  // The next start opens as the user leaves it.
  placement_.Save();
  event->accept();
}
