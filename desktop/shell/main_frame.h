// The main window: a ribbon of commands, the object tree beside the records grid or the
// script pane, the log pane, and a status bar with the progress of the running task.
#pragma once

#include <QAbstractTableModel>
#include <QMainWindow>
#include <QStringList>

#include <memory>
#include <vector>

#include "desktop/shell/qt_bridge.h"
#include "desktop/tasks/recover_thread.h"
#include "engine/app_state.h"
#include "engine/recovery_tool.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QStackedWidget;
class QTableView;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// The records grid: rows arrive in batches while the table is read.
class RowsModel : public QAbstractTableModel {
 public:
  void Reset(const QStringList& columns);
  void Append(std::vector<QStringList> rows);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QStringList columns_;
  std::vector<QStringList> rows_;
};

// The application state of the desktop program: what the engine reads, and the run
// state of its tasks.
struct CMendaroApp : AppState {
  TaskState m_task;
};

class CMainFrame : public QMainWindow {
 public:
  explicit CMainFrame(CMendaroApp& app);
  ~CMainFrame() override;

  // Commands.
  void OnSelectDatabase();
  void RepairDatabase(const QString& path, int scanMode);
  void OnStop();
  void OnSaveLog();
  void OnClearLog();

  // Handlers of the task's calls (GUI thread).
  void OnEngineProgress(int phase, int64_t value);
  void OnLogLine(const QString& line, bool continueLine);
  void OnTaskFinished();
  void OnTreeAddItem(int kind, const QString& name);
  void OnTreeRefill();
  QStringList TreeTableNames() const;
  void OnCountingDialog(int action);
  void OnTableNodeBold(const QString& name);
  void OnScriptReady(const QString& script);

  // The log pane's text, for tests and Save Log.
  QString LogText() const;
  int GridRowCount() const;
  QTreeWidget* Tree() const { return tree_; }
  // Questions take their defaults and the summary shows in the log only.
  void SetUnattended(bool unattended);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildRibbon();
  void OnTreeClicked(QTreeWidgetItem* item);
  void FlushGridRows();
  void StartTask(char task, int tableIndex = 0);
  QTreeWidgetItem* Category(const QString& label);
  void AppendLogToFile(const QString& text);

  CMendaroApp& app_;
  std::unique_ptr<CSqlRecoveryTool> tool_;
  std::unique_ptr<QtDesktopEvents> events_;
  std::unique_ptr<QtPrompts> prompts_;
  std::unique_ptr<CRecoverThread> thread_;

  QTreeWidget* tree_ = nullptr;
  QTreeWidgetItem* root_ = nullptr;
  QStackedWidget* content_ = nullptr;
  QTableView* grid_ = nullptr;
  RowsModel* rows_ = nullptr;
  QPlainTextEdit* script_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
  QLabel* statusText_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QTimer* gridTimer_ = nullptr;
  QString logFilePath_;
  bool unattended_ = false;
};
