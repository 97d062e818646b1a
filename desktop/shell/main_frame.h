// The main window: a ribbon of commands with the find panel, the object tree beside the
// content view (placeholder, records grid or script pane), the log pane, and a status bar
// with the progress of the running task and the record count. Work runs on the task
// thread; the window starts it with its input and draws what the events bring back.
#pragma once

#include <QMainWindow>
#include <QDialog>
#include <QModelIndex>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "desktop/dialogs/save_wizard.h"
#include "desktop/shell/qt_bridge.h"
#include "desktop/shell/window_placement.h"
#include "desktop/tasks/database_log_file.h"
#include "desktop/tasks/recover_thread.h"
#include "engine/app_state.h"
#include "engine/recovery_tool.h"

class FindPanel;
class ObjectTreeModel;
class QAction;
class QLabel;
class CountingDialog;
class QPlainTextEdit;
class QProgressBar;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTimer;
class QAbstractButton;
class QTreeView;
class QDockWidget;
class RecordsGrid;
class RowsModel;

// The application state of the desktop program: what the engine reads, and the run
// state of its tasks and of the window.
struct CMendaroApp : AppState {
  TaskState m_task;
  uint32_t m_bShowDeletedTables = 0;  // the "(delete)" tables are in the tree
  uint32_t m_bLogMuted = 0;           // a stopped parallel save: no log lines until the next command
  uint32_t m_bKeepTreeOnStop = 0;
  uint32_t m_bOpenFolderAfterSave = 1;
};

// The choice of database selection, asked by the window through one call so that a test
// can answer it.
struct DatabaseChoice {
  bool confirmed = false;
  QString path;
  int scanMode = 1;  // 1 Standard Scan, 2 Advanced Scan
  bool includeDeleted = false;
};

class CMainFrame : public QMainWindow {
 public:
  explicit CMainFrame(CMendaroApp& app);
  ~CMainFrame() override;

  // Commands.
  void OnSelectDatabase();
  void RepairDatabase(const QString& path, int scanMode);
  void OnSave();
  void OnStop();
  void OnSaveLog();
  void OnClearLog();
  void OnViewStatusBar();
  void OnViewLogWindow();
  void OnViewDeletedTable();
  void OnHelpTopics();
  // A file handed over by a second start: opened when no task runs; else the reason.
  QString OpenHandedFile(const QString& path);
  // A file handed over after the second start stopped waiting: it is not opened; said here.
  void OnLateHandOver(const QString& path);

  // Handlers of the task's calls (GUI thread).
  // Phase 1 start (value: the step total), 2 steps (value: how many, 0 for one), 3 end.
  void OnEngineProgress(int phase, int64_t value);
  void OnLogLine(const QString& line, bool continueLine);
  void OnTaskFinished();
  void OnTreeAddItem(const TreeNode& node);
  void OnTreeAppendTable(const TreeNode& node);
  QStringList TreeTableNames() const;
  void OnCountingDialog(int action);
  void OnTableNodeBold(const QString& name);
  void OnScriptReady(const QString& object, const QString& script);
  void OnTableSaved(int row);

  // What the window shows, for tests and screenshots.
  QString LogText() const;
  int GridRowCount() const;
  QStringList GridColumns() const;
  QString ScriptText() const;
  QTreeView* Tree() const { return tree_; }
  ObjectTreeModel* TreeModel() const { return treeModel_; }
  FindPanel* Find() const { return find_; }
  QString StatusText() const;
  QString RecordCountText() const;
  bool Idle() const { return app_.m_bIdle.load() != 0; }
  // A message box; unattended, a line in the log pane (never in the database's log file).
  void ShowMessage(const QString& title, const QString& text, int32_t kind = 0);
  // Questions take their defaults and the messages go to the log pane only.
  void SetUnattended(bool unattended);
  // Who answers Select Database and Save (a test, or the dialogs).
  void SetDatabaseChooser(std::function<DatabaseChoice()> chooser) { chooseDatabase_ = std::move(chooser); }
  // The save wizard's starting folder (the user's desktop when empty).
  void SetSaveDesktopFolder(const QString& folder) { saveDesktop_ = folder; }
  // Who answers the save wizard (a test, or the wizard).
  void SetSaveWizard(std::function<SaveAnswer()> wizard) { saveWizard_ = std::move(wizard); }
  // Where the worker program is looked for (this program's own folder when empty).
  void SetWorkerFolder(const QString& folder) { workerFolder_ = folder; }

  // The update check, at start-up or from the Update Wizard command. After "Finish" on a
  // verified installer the program ends as Exit lets it: while a task runs the window says
  // so and stays, and the installer waits for the program's end.
  void CheckForUpdates(bool atStartup);

  // The find panel's steps (also its buttons).
  void OnSearchFind();
  void OnSearchBack();
  void OnSearchReset();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The program's name: the window's title without a database, the caption of its notices.
  static QString ProgramTitle();
  void BuildRibbon();
  void BuildCentre();
  void BuildLogPane();
  void UpdateCommands();
  // Shows the item as a click does: a table's rows, an object's script, else the
  // placeholder. `found`: a hit of the find panel, whose search goes on from it.
  void OnTreeCurrentChanged(const QModelIndex& index, bool found = false);
  void FlushGridRows();
  void StartTask(char task, TaskRequest request = {});
  void ShowPlaceholder();
  void ShowRecordCount(int64_t count);
  // The status bar's text for the running task ("Ready" when none runs).
  void ShowTaskStatus(const QString& text);
  void ResetTree();
  void ResetFindPanel();
  // A Yes/No question; its caption follows `kind`. `closesWithTask`: a question about the
  // running task, answered No when that task ends.
  bool Ask(const QString& text, int32_t kind, bool closesWithTask = false);
  // Selects the item without showing it (the caret of a search, the root).
  void SelectTreeItem(const QModelIndex& index);
  // Selects a hit of the find panel and shows it.
  void ShowFoundItem(const QModelIndex& index);
  DatabaseChoice AskDatabase();
  // Why a second start's file was not opened, shown in this window.
  void ShowHandOverRefusal(const QString& reason);
  void SaveIntoServer();

  CMendaroApp& app_;
  std::unique_ptr<CSqlRecoveryTool> tool_;
  std::unique_ptr<QtDesktopEvents> events_;
  std::unique_ptr<QtPrompts> prompts_;
  std::unique_ptr<CRecoverThread> thread_;
  std::function<DatabaseChoice()> chooseDatabase_;
  std::function<SaveAnswer()> saveWizard_;
  QString saveDesktop_;
  QString workerFolder_;
  // The window's size and place, kept between runs.
  WindowPlacement placement_{*this};

  QTabWidget* ribbon_ = nullptr;
  QTreeView* tree_ = nullptr;
  ObjectTreeModel* treeModel_ = nullptr;
  QStackedWidget* content_ = nullptr;
  QLabel* placeholder_ = nullptr;
  RecordsGrid* grid_ = nullptr;
  RowsModel* rows_ = nullptr;
  QPlainTextEdit* script_ = nullptr;
  QDockWidget* logDock_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
  QLabel* statusText_ = nullptr;
  QLabel* recordCount_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QTimer* gridTimer_ = nullptr;
  FindPanel* find_ = nullptr;
  CountingDialog* counting_ = nullptr;
  struct Command {
    QAbstractButton* button;
    std::function<bool()> enabled;
    std::function<bool()> checked;
  };
  std::vector<Command> commands_;

  DatabaseLogFile logFile_;
  bool logFileFailed_ = false;
  bool unattended_ = false;
  bool databaseChosen_ = false;
  uint64_t taskSerial_ = 0;         // counts the tasks started: a question knows its own
  QPointer<QDialog> taskQuestion_;  // the open question about the running task
  QString taskStatus_ = QStringLiteral("Ready");
  QString scriptRequested_;      // the object whose script the pane waits for
  bool selectingFromFind_ = false;  // the window selects an item: the selection shows nothing itself
  bool taskFromFind_ = false;       // the running task shows a hit: the search is kept when it ends
  bool stopping_ = false;           // Stop waits for the task to end
  QString stopNotice_;              // what the stopped task has to add to Stop's notice
  QPersistentModelIndex lastLoaded_;
  QPersistentModelIndex pendingClick_;  // clicked while a task ran: shown when it ends
  bool pendingFound_ = false;           // that item is a hit of the find panel
  // The find panel's state: the hits in the order found, the last hit.
  std::vector<QPersistentModelIndex> searchHits_;
  QPersistentModelIndex searchCurrent_;
};
