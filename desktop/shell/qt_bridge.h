// The engine's and the task thread's calls, carried onto the GUI thread: a "sent" call
// waits until the window has handled it, a "posted" one does not. The grid's rows do not
// pass here: the grid decodes the rows it shows itself.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

#include <vector>

#include "desktop/tasks/desktop_events.h"
#include "engine/prompts.h"

class CMainFrame;
struct AppState;

QString ToQString(const std::u16string& s);
std::u16string FromQString(const QString& s);

class QtDesktopEvents : public DesktopEvents {
 public:
  explicit QtDesktopEvents(CMainFrame* frame) : frame_(frame) {}

  void ProgressStart(int64_t total) override;
  void ProgressStep() override;
  void ProgressEnd() override;
  void LogLine(const std::u16string& text, bool continueLine) override;
  void TaskFinished() override;
  void TreeItem(const TreeNode& node) override;
  void TreeAppendTable(const TreeNode& node) override;
  std::vector<std::u16string> TreeTables() override;
  void CountingDialog(int action) override;
  void TableNodeBold(const std::u16string& displayName) override;
  void ScriptReady(const std::u16string& object, const std::u16string& script) override;
  void TableSaved(int row) override;

 private:
  template <class F>
  void Send(F&& f);
  template <class F>
  void Post(F&& f);

  CMainFrame* frame_;
  std::atomic<int64_t> pendingSteps_{0};
};

class QtPrompts : public Prompts {
 public:
  QtPrompts(CMainFrame* frame, const AppState& app) : frame_(frame), app_(app) {}
  // Unattended runs answer every question with its default and log the messages.
  bool m_bUnattended = false;
  void ShowMessage(const std::u16string& text, int32_t kind) override;
  bool AskResumeRepair() override;
  VersionChoice ChooseDatabaseVersion() override;

 private:
  CMainFrame* frame_;
  const AppState& app_;  // what the engine found of the file, for the chooser's reason
};
