/*
 * Runs the main window of a repair program for SQL Server data files: it builds the ribbon, object
 * tree, content pane, log dock and status bar, and turns the user's commands into tasks on one
 * worker thread. RepairDatabase clears what belonged to the previous file and creates tool_, which
 * StartTask needs. A command checks Idle(), prepares app_ and the panes, then starts its task;
 * progress, log lines, tree nodes and scripts come back through the On... methods, and
 * OnTaskFinished joins the thread and makes the window idle again. A tree click made during a task
 * waits in pendingClick_ and is replayed at the end.
 */
#include "desktop/shell/main_frame.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include "desktop/dialogs/about_dialog.h"
#include "engine/loss_verdicts.h"
#include "desktop/dialogs/collation_dialog.h"
#include "desktop/dialogs/counting_dialog.h"
#include "desktop/dialogs/filestream_dialog.h"
#include "desktop/dialogs/last_folder.h"
#include "desktop/dialogs/look.h"
#include "desktop/dialogs/message_dialog.h"
#include "desktop/dialogs/repair_notices.h"
#include "desktop/dialogs/saving_tables_dialog.h"
#include "desktop/dialogs/scan_mode_dialog.h"
#include "desktop/dialogs/select_database_dialog.h"
#include "desktop/shell/find_panel.h"
#include "desktop/shell/main_window_look.h"
#include "desktop/shell/object_tree.h"
#include "desktop/shell/records_grid.h"
#include "desktop/shell/rows_model.h"
#include "desktop/shell/window_placement.h"
#include "desktop/tasks/export_folder.h"
#include "desktop/tasks/parallel_save.h"
#include "desktop/tasks/save_answer.h"
#include "platform/text.h"

#include <algorithm>
#include <set>
#include <unistd.h>

namespace {

const QString kTitle = QStringLiteral("Mendaro");
const QString kBanner = QStringLiteral("Mendaro 1.0... Repairs Corrupted MS SQL database... Log Report");
// Save Log and Clear Log have something to do once the log holds more than the banner.
constexpr int kLogCommandsMinimum = 95;

QString LogTimeText() { return ToQString(LogTime()); }

}  // namespace

QString CMainFrame::ProgramTitle() { return kTitle; }

// The ribbon is built first, though its enable tests read treeModel_, log_ and the dock, which
// come later. That works because the tests are stored here and first run in the UpdateCommands
// call near the end. Do not call UpdateCommands before the three Build methods are done.
CMainFrame::CMainFrame(CMendaroApp& app) : app_(app) {
  setWindowTitle(kTitle);
  setObjectName(QStringLiteral("MainFrame"));
  // The window keeps both for its whole life: RepairDatabase passes them to the tool and StartTask
  // to the task's thread.
  events_ = std::make_unique<QtDesktopEvents>(this);
  prompts_ = std::make_unique<QtPrompts>(this, app_);
  BuildRibbon();
  BuildCentre();
  BuildLogPane();

  statusText_ = new QLabel(QStringLiteral("Ready"));
  statusText_->setObjectName(QStringLiteral("StatusText"));
  progress_ = new QProgressBar;
  progress_->setObjectName(QStringLiteral("TaskProgress"));
  progress_->setVisible(false);
  progress_->setMaximumWidth(320);
  progress_->setTextVisible(false);
  recordCount_ = new QLabel;
  recordCount_->setObjectName(QStringLiteral("RecordCount"));
  statusBar()->addWidget(statusText_);
  statusBar()->addWidget(progress_, 1);
  statusBar()->addPermanentWidget(recordCount_);
  ShowRecordCount(0);

  // Polling keeps the grid in step with a row index that the loading task fills in the background:
  // ten looks a second, however fast rows are found.
  gridTimer_ = new QTimer(this);
  gridTimer_->setInterval(100);
  connect(gridTimer_, &QTimer::timeout, this, [this] { FlushGridRows(); });
  gridTimer_->start();
  // The enable tests depend on flags that change in many places. Asking them again five times a
  // second spares those places from having to report a change.
  auto* commandTimer = new QTimer(this);
  commandTimer->setInterval(200);
  connect(commandTimer, &QTimer::timeout, this, [this] { UpdateCommands(); });
  commandTimer->start();

  // Needs the labels made above: ResetTree ends in ShowPlaceholder, which writes the record count
  // as well as switching the content pane.
  ResetTree();
  ResetFindPanel();
  ApplyMainWindowLook(this);
  UpdateCommands();
  placement_.Restore();
}

void CMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  placement_.WatchFrameAfterShow();
}

CMainFrame::~CMainFrame() {
  if (thread_) {
    // Set before waiting, so that closing the window asks a long task to stop instead of sitting
    // through all of it.
    app_.m_bAbortTask = 1;
    // Calls the task still sends need the event loop; run it until the task has ended.
    while (thread_->Running()) QApplication::processEvents(QEventLoop::AllEvents, 50);
    // The task works with tool_, events_ and prompts_, so its thread must be over before the
    // window's members are destroyed.
    thread_->Join();
  }
}

// ---- layout ------------------------------------------------------------------------------

void CMainFrame::BuildRibbon() {
  ribbon_ = new QTabWidget(this);
  ribbon_->setObjectName(QStringLiteral("Ribbon"));
  ribbon_->setDocumentMode(true);
  QStyle* style = QApplication::style();
  // Adds a tab and returns its row. Panels are placed in it from left to right, and the closing
  // addStretch(1) of a page keeps them packed at the left edge.
  auto newPage = [&](const QString& category) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("RibbonPage"));
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(6, 4, 6, 2);
    layout->setSpacing(6);
    ribbon_->addTab(page, category);
    return layout;
  };
  // A panel: its controls in a row, its caption in a strip below.
  auto newPanel = [&](QHBoxLayout* page, const QString& caption) {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("RibbonPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(4, 4, 4, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    column->addLayout(row, 1);
    auto* label = new QLabel(caption);
    label->setObjectName(QStringLiteral("PanelCaption"));
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    page->addWidget(panel);
    return row;
  };
  // Makes a large ribbon button and enters it in commands_ with its enable test, which is how
  // UpdateCommands finds it. The third field, the test for a check mark, is null because a plain
  // button has none.
  auto button = [&](QHBoxLayout* row, const char* name, const QString& label, QStyle::StandardPixmap icon,
                    const QString& tip, std::function<void()> action, std::function<bool()> enabled) {
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setText(label);
    b->setToolTip(tip);
    b->setIcon(style->standardIcon(icon));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setMinimumSize(84, 64);
    connect(b, &QToolButton::clicked, this, std::move(action));
    row->addWidget(b);
    commands_.push_back({b, std::move(enabled), nullptr});
  };
  // Makes a check box whose mark comes from `checked`, not from the click itself. The action hangs
  // on clicked, which Qt does not send for setChecked, so the refresh in UpdateCommands can set
  // the mark without running the action again.
  auto toggle = [&](QVBoxLayout* column, const char* name, const QString& label, std::function<void()> action,
                    std::function<bool()> enabled, std::function<bool()> checked) {
    auto* box = new QCheckBox(label);
    box->setObjectName(QString::fromLatin1(name));
    connect(box, &QCheckBox::clicked, this, std::move(action));
    column->addWidget(box);
    commands_.push_back({box, std::move(enabled), std::move(checked)});
  };
  auto idle = [this] { return Idle(); };
  auto always = [] { return true; };
  // The two units for each text block join the length of the text. The banner alone has 62
  // characters in one block, which makes 64 and leaves both commands disabled. A second line of 28
  // characters makes 62 + 1 + 28 characters and two blocks, 95 in total, and enables them.
  auto logCommands = [this] { return Idle() && LogText().size() + 2 * log_->blockCount() >= kLogCommandsMinimum; };

  QHBoxLayout* file = newPage(QStringLiteral("File"));
  QHBoxLayout* filePanel = newPanel(file, QStringLiteral("File"));
  button(filePanel, "SelectDatabase", QStringLiteral("Select Database"), QStyle::SP_DialogOpenButton,
         QStringLiteral("Select Database"), [this] { OnSelectDatabase(); }, idle);
  button(filePanel, "Save", QStringLiteral("Save"), QStyle::SP_DialogSaveButton, QStringLiteral("Save"),
         [this] { OnSave(); }, [this] {
           // Save needs a repair that did not fail and a tree with a tick in it. A partly checked
           // root is enough, as the test is for anything but Unchecked. HasCatalogue() stands
           // before the use of Root(), which can be null.
           return Idle() && !app_.m_bRepairFailed && databaseChosen_ && treeModel_->HasCatalogue() &&
                  treeModel_->Root()->checkState() != Qt::Unchecked;
         });
  button(filePanel, "Stop", QStringLiteral("Stop"), QStyle::SP_BrowserStop, QStringLiteral("Stop"),
         [this] { OnStop(); }, [this] { return !Idle(); });
  find_ = new FindPanel;
  auto* findFrame = new QFrame;
  findFrame->setObjectName(QStringLiteral("RibbonPanel"));
  auto* findLayout = new QVBoxLayout(findFrame);
  findLayout->setContentsMargins(0, 0, 0, 0);
  findLayout->addWidget(find_);
  file->addWidget(findFrame);
  file->addStretch(1);
  // "Search" and ">" take the same step from the current item.
  connect(find_, &FindPanel::SearchRequested, this, [this] { OnSearchFind(); });
  connect(find_, &FindPanel::NextRequested, this, [this] { OnSearchFind(); });
  connect(find_, &FindPanel::BackRequested, this, [this] { OnSearchBack(); });
  connect(find_, &FindPanel::TextChanged, this, [this] { OnSearchReset(); });

  QHBoxLayout* view = newPage(QStringLiteral("View"));
  QHBoxLayout* logPanel = newPanel(view, QStringLiteral("Log"));
  button(logPanel, "SaveLog", QStringLiteral("Save Log"), QStyle::SP_FileIcon, QStringLiteral("Save Log"),
         [this] { OnSaveLog(); }, logCommands);
  button(logPanel, "ClearLog", QStringLiteral("Clear Log"), QStyle::SP_DialogResetButton, QStringLiteral("Clear Log"),
         [this] { OnClearLog(); }, logCommands);
  QHBoxLayout* viewPanel = newPanel(view, QStringLiteral("View"));
  auto* toggles = new QVBoxLayout;
  viewPanel->addLayout(toggles);
  toggle(toggles, "ViewStatusBar", QStringLiteral("Status Bar"), [this] { OnViewStatusBar(); }, always,
         [this] { return statusBar()->isVisible(); });
  // The test of logDock_ covers the time before BuildLogPane has made the dock.
  toggle(toggles, "ViewLogWindow", QStringLiteral("Log Window"), [this] { OnViewLogWindow(); }, always,
         [this] { return logDock_ && logDock_->isVisible(); });
  // Usable when the repair included deleted records; without them the tree has no such tables to
  // show or hide.
  toggle(toggles, "ViewDeletedRecords", QStringLiteral("Deleted Records"), [this] { OnViewDeletedTable(); },
         [this] { return treeModel_->HasCatalogue() && app_.m_bIncludeDeleted && Idle(); },
         [this] { return app_.m_bShowDeletedTables != 0; });
  view->addStretch(1);

  QHBoxLayout* tools = newPage(QStringLiteral("Tools"));
  QHBoxLayout* updatePanel = newPanel(tools, QStringLiteral("Update"));
  button(updatePanel, "UpdateWizard", QStringLiteral("Update Wizard"), QStyle::SP_BrowserReload,
         QStringLiteral("Update Wizard"), [this] { CheckForUpdates(false); }, idle);
  tools->addStretch(1);

  QHBoxLayout* help = newPage(QStringLiteral("Help"));
  QHBoxLayout* helpPanel = newPanel(help, QStringLiteral("Help"));
  // Returns the click action for a help button. The setting is read at the click, so a changed
  // address counts without a restart, and one that is empty or blank leads to the message. `key`
  // is kept as a bare pointer: pass a string that outlives the window, such as a literal.
  auto openSetting = [this](const char* key, const QString& what) {
    return [this, key, what] {
      QString address = QSettings().value(QString::fromLatin1(key)).toString().trimmed();
      if (!address.isEmpty()) {
        QDesktopServices::openUrl(QUrl(address));
        return;
      }
      // A click that does nothing would look broken: say why.
      ShowMessage(what, QStringLiteral("No ") + what + QStringLiteral(" address is configured for this installation."));
    };
  };
  button(helpPanel, "HelpTopics", QStringLiteral("Help Topics"), QStyle::SP_DialogHelpButton,
         QStringLiteral("View Help Topics"), [this] { OnHelpTopics(); }, always);
  button(helpPanel, "Knowledgebase", QStringLiteral("Knowledgebase"), QStyle::SP_FileDialogContentsView,
         QStringLiteral("View Knowledgebase Section"), openSetting("KB", QStringLiteral("Knowledgebase")), always);
  button(helpPanel, "Support", QStringLiteral("Support"), QStyle::SP_MessageBoxQuestion,
         QStringLiteral("View Support Section"), openSetting("SupTick", QStringLiteral("Support")), always);
  button(helpPanel, "About", QStringLiteral("About"), QStyle::SP_MessageBoxInformation, QStringLiteral("About"),
         [this] { ShowAbout(this); },
         always);
  help->addStretch(1);
  // The ribbon takes the place of the menu bar above the docks and the central widget.
  setMenuWidget(ribbon_);
}

void CMainFrame::BuildCentre() {
  auto* splitter = new QSplitter(this);
  splitter->setObjectName(QStringLiteral("Centre"));
  tree_ = new QTreeView(splitter);
  tree_->setObjectName(QStringLiteral("ObjectTree"));
  tree_->setHeaderHidden(true);
  tree_->setUniformRowHeights(true);
  treeModel_ = new ObjectTreeModel(tree_);
  tree_->setModel(treeModel_);
  // Has to follow setModel, because the view gets a new selection model there and a connection to
  // the earlier one would be lost.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& index) { OnTreeCurrentChanged(index); });
  // A click on the item already selected loads it again once no task runs.
  connect(tree_, &QTreeView::clicked, this, [this](const QModelIndex& index) {
    // An ordinary click first changes the current item, which loads it and sets lastLoaded_; the
    // clicked signal then finds the two equal and does nothing. They differ when the item became
    // current without being loaded, as with the root after a repair, or when a task was running.
    // In the second case the click is just noted again.
    if (index != lastLoaded_) OnTreeCurrentChanged(index);
  });

  content_ = new QStackedWidget(splitter);
  placeholder_ = new QLabel(content_);
  placeholder_->setObjectName(QStringLiteral("Placeholder"));
  placeholder_->setAlignment(Qt::AlignCenter);
  placeholder_->setWordWrap(true);
  placeholder_->setText(QStringLiteral(
      "<div style='font-size:20pt; color:#2b539a'>Mendaro</div>"
      "<div style='font-size:11pt; color:#555'>Repairs damaged SQL Server data files</div><br>"
      "<div style='color:#333'>Select a table in the tree to see its records,<br>or a key, index, view or "
      "procedure to see its script.<br><br>Tick the tables to save and choose <b>Save</b>.</div>"));
  grid_ = new RecordsGrid(content_);
  rows_ = grid_->Model();
  script_ = new QPlainTextEdit(content_);
  script_->setObjectName(QStringLiteral("ScriptPane"));
  script_->setReadOnly(true);
  script_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  script_->setFont(mono);
  content_->addWidget(placeholder_);
  content_->addWidget(grid_);
  content_->addWidget(script_);
  splitter->addWidget(tree_);
  splitter->addWidget(content_);
  // Index 1 is the content pane: it takes the extra width when the window grows, while the tree
  // keeps its own.
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({325, 950});
  setCentralWidget(splitter);
}

void CMainFrame::BuildLogPane() {
  logDock_ = new QDockWidget(QStringLiteral("Log Report"), this);
  logDock_->setObjectName(QStringLiteral("LogReport"));
  log_ = new QPlainTextEdit(logDock_);
  log_->setObjectName(QStringLiteral("LogText"));
  log_->setReadOnly(true);
  log_->setLineWrapMode(QPlainTextEdit::NoWrap);
  log_->setPlainText(kBanner);
  logDock_->setWidget(log_);
  addDockWidget(Qt::BottomDockWidgetArea, logDock_);
  resizeDocks({logDock_}, {190}, Qt::Vertical);
}

// Runs from a timer as well as right after a task starts or ends, so the tests in commands_ should
// stay cheap and free of side effects.
void CMainFrame::UpdateCommands() {
  for (const Command& c : commands_) {
    c.button->setEnabled(c.enabled());
    if (c.checked) c.button->setChecked(c.checked());
  }
}

// ---- commands ------------------------------------------------------------------------------

DatabaseChoice CMainFrame::AskDatabase() {
  // When chooseDatabase_ is set it answers in place of both dialogs, and its choice goes back
  // unchanged.
  if (chooseDatabase_) return chooseDatabase_();
  DatabaseChoice choice;
  SelectDatabaseInput input;
  input.databaseShown = databaseChosen_;
  SelectDatabaseDialog dialog(input, this);
  dialog.exec();
  SelectDatabaseAnswer answer = dialog.Answer();
  if (!answer.confirmed || answer.path.isEmpty()) return choice;
  choice.path = answer.path;
  choice.scanMode = ScanModeDialog::Ask(this);
  if (choice.scanMode == 0) return choice;  // the scan mode dialog was closed: nothing starts
  choice.includeDeleted = answer.includeDeleted;
  // Set last. The early returns above leave it out, so a choice may carry a path and still mean
  // that the user backed out; callers have to test `confirmed`, not just the path.
  choice.confirmed = true;
  return choice;
}

void CMainFrame::OnSelectDatabase() {
  if (!Idle()) return;
  DatabaseChoice choice = AskDatabase();
  if (!choice.confirmed || choice.path.isEmpty()) return;
  // Comes before RepairDatabase, which takes m_bShowDeletedTables from it. Files that arrive from
  // the command line or a second start skip this line and keep the value as it stands.
  app_.m_bIncludeDeleted = choice.includeDeleted ? 1 : 0;
  RepairDatabase(choice.path, choice.scanMode);
}

// Replaces the open database. The order matters: thread, grid rows and pending click go first,
// then the tool they depend on, then the fields in app_, and the new tool is built on fields
// already filled for the new path. A call while a task runs is ignored.
void CMainFrame::RepairDatabase(const QString& path, int scanMode) {
  if (thread_ && thread_->Running()) return;
  // The finished thread was built on the old tool and on app_.m_task, both of which are replaced
  // below.
  thread_.reset();
  // The grid decodes with the previous database's tables: it goes first.
  rows_->Reset({});
  // A click saved for the old tree must not be replayed in the new one.
  pendingClick_ = QPersistentModelIndex();
  // The previous database's object goes with everything it read; every field of the
  // previous database starts again (SelectDatabaseFile).
  tool_.reset();
  app_.m_task = TaskState{};
  app_.m_nScanMode = static_cast<uint8_t>(scanMode);
  // A relative path is resolved here against the current folder, so later steps do not depend on
  // that folder staying the same.
  SelectDatabaseFile(app_, FromQString(QFileInfo(path).absoluteFilePath()));
  app_.m_bShowDeletedTables = app_.m_bIncludeDeleted;
  app_.m_bLogMuted = 0;
  app_.m_bKeepTreeOnStop = 0;
  tool_ = std::make_unique<CSqlRecoveryTool>(app_, events_.get(), prompts_.get());
  // A plain pointer to what tool_ owns; it has to be set again whenever tool_ is replaced.
  app_.m_pRecoveryTool = tool_.get();
  // The log file is written from the first line on; a file that logs nothing leaves none.
  logFile_.Open(app_.m_strDatabasePath);
  logFileFailed_ = false;
  databaseChosen_ = true;
  // After SelectDatabaseFile, because the root node is labelled with the new database path.
  ResetTree();
  script_->clear();
  // With the name gone, a script still on its way for an object of the old database no longer
  // matches in OnScriptReady.
  scriptRequested_.clear();
  ShowPlaceholder();
  ResetFindPanel();
  StartTask(TASK_REPAIR);
}

// Answers a second start of the program. An empty result means accepted, and that process ends
// with code 0; any other text is printed there and gives code 1. With no path the window merely
// comes to the front. A refusal is also shown here, since the user is now looking at this window.
QString CMainFrame::OpenHandedFile(const QString& path) {
  showNormal();
  raise();
  activateWindow();
  if (path.isEmpty()) return {};
  QString refusal;
  if (!Idle())
    refusal = QStringLiteral("Mendaro is busy with another task: stop it, then select ") + path +
              QStringLiteral(" again.");
  else if (QApplication::activeModalWidget())
    // An open dialog's answer belongs to what it asks, not to a file that arrives meanwhile.
    refusal = QStringLiteral("Mendaro is waiting for an answer in an open dialog: close it, then select ") + path +
              QStringLiteral(" again.");
  if (!refusal.isEmpty()) {
    ShowHandOverRefusal(refusal);
    return refusal;
  }
  // The second start brings no scan mode, so the last one is used again: 2 stays 2, while 0,
  // before any database was chosen, becomes 1.
  RepairDatabase(path, app_.m_nScanMode ? app_.m_nScanMode : 1);
  return {};
}

// Reports and opens nothing, even if the window is idle by now: the user is told to select the
// file again.
void CMainFrame::OnLateHandOver(const QString& path) {
  ShowHandOverRefusal(QStringLiteral("Mendaro was started again with ") + path +
                      QStringLiteral(", but this window did not answer in time, so the file was not opened. "
                                     "Select it again."));
}

void CMainFrame::ShowHandOverRefusal(const QString& reason) {
  // Said where the user looks, after the second start has its answer (a message box
  // here would keep that answer waiting).
  QTimer::singleShot(0, this, [this, reason] { ShowMessage(kTitle, reason); });
}

// Starts one task on a fresh thread. Callers check Idle() first, because the Join of a thread
// still at work would freeze the window. Without a tool, that is before the first RepairDatabase,
// the request is dropped.
void CMainFrame::StartTask(char task, TaskRequest request) {
  if (!tool_) return;
  if (thread_) thread_->Join();
  thread_ = std::make_unique<CRecoverThread>(*tool_, *events_, *prompts_, app_.m_task);
  ++taskSerial_;
  ShowTaskStatus(task == TASK_REPAIR          ? QStringLiteral("Repairing the database")
                 : task == TASK_SAVE          ? QStringLiteral("Saving the tables")
                 : task == TASK_LOAD_ROWS     ? QStringLiteral("Loading the records")
                 : task == TASK_SAVE_SCHEMA   ? QStringLiteral("Saving the other objects")
                                              : QStringLiteral("Building the script"));
  // Stored before the thread starts: OnTaskFinished and OnTreeCurrentChanged read it to learn
  // which task they are dealing with.
  app_.m_chTask = task;
  thread_->Start(task, std::move(request));
  // Brings the buttons in line at once instead of at the next tick, up to 200 ms later.
  UpdateCommands();
}

// Collects the answers for a save and then takes one of two ways: into a server through
// SaveIntoServer, or as a single TASK_SAVE on the task thread. Cancelling the wizard leaves app_
// untouched, because the answer is applied after that check.
void CMainFrame::OnSave() {
  if (!Idle() || !tool_) return;
  SaveWizardInput input;
  input.scanMode = app_.m_nScanMode;
  input.databaseFileName = ToQString(app_.m_strDatabaseFileName);
  input.desktopFolder = saveDesktop_;
  input.helpPage = QSettings().value(QStringLiteral("SaveHelpPage")).toString();
  input.server.driver = app_.m_strOdbcDriver;
  input.server.options = app_.m_strOdbcOptions;
  // saveWizard_, when set, stands in for the wizard and gets none of the input prepared above.
  SaveAnswer answer = saveWizard_ ? saveWizard_() : RunSaveWizard(input, this);
  if (!answer.confirmed) return;
  ApplySaveAnswer(app_, answer);
  app_.m_bOpenFolderAfterSave = answer.openFolderAfterSave ? 1 : 0;
  // Lifts the silence that a stopped server save leaves behind; otherwise this save would log
  // nothing.
  app_.m_bLogMuted = 0;
  // The flag may still be 1 from a skipped count or a row load that was cut short, and would then
  // stop this save as well.
  app_.m_bAbortTask = 0;
  // The checked tables, in tree order: only "Tables" carries check boxes.
  app_.m_task.m_arrSaveTables.clear();
  for (const QString& name : treeModel_->CheckedTableNames()) app_.m_task.m_arrSaveTables.push_back(FromQString(name));
  // The lists start out equal. After a server save SaveIntoServer replaces the task's list with
  // the tables that were saved, while this one keeps what was ticked.
  app_.m_arrSaveTables = app_.m_task.m_arrSaveTables;
  // OnTaskFinished takes a 0 here as "stopped" for a save into files, so a 1 from an earlier save
  // must not survive.
  app_.m_task.m_bSaveCompleted = 0;
  if (answer.IntoServer()) {
    // A collation without a name: the user names the one the new database gets.
    if (app_.m_bUnknownCollation || app_.m_strCollationName.empty()) {
      QString collation = CollationDialog::Ask(this);
      // Closing the dialog without a name leaves the collation as it was.
      if (!collation.isEmpty()) app_.m_strCollationName = FromQString(collation);
    }
    if (app_.m_bHasFileStream) {
      FileStreamDialog dialog({}, this);
      dialog.exec();
      app_.m_strFileStreamFolder = FromQString(dialog.Folder());
    }
    SaveIntoServer();
    return;
  }
  OnLogLine(QStringLiteral("Save process started on ") + LogTimeText(), false);
  ShowPlaceholder();
  app_.m_bScriptPreview = 0;
  ResetFindPanel();
  StartTask(TASK_SAVE);
}

// A save into a server: the destination is prepared here, the tables go through the
// worker processes of the "Saving Tables" dialog, then the task thread recreates the
// other objects unless the user stopped the save.
void CMainFrame::SaveIntoServer() {
  // Without the worker nothing is started: no database is created, no table saved, no
  // schema phase run.
  const std::string worker = LocateWorker(
      (workerFolder_.isEmpty() ? QApplication::applicationDirPath() : workerFolder_).toStdString());
  if (worker.empty()) {
    const QString text = ToQString(WorkerNotFoundMessage());
    if (unattended_)
      log_->appendPlainText(kTitle + QStringLiteral(": ") + text.trimmed());
    else
      MessageDialog::Show({MessageType::kError, text, MSG_KIND_PRODUCT_CAPTION, 0, {}}, this);
    return;
  }
  QString base = ToQString(app_.m_strSelectedFileName);
  // The position is found in the file name in lower case, so ".MDF" counts too, and then cuts the
  // selected name. If both are "Sales.mdf" the position is 5 and the new base is
  // "Recovered_Sales"; without ".mdf" it is just "Recovered_".
  int mdf = ToQString(app_.m_strDatabaseFileName).toLower().indexOf(QStringLiteral(".mdf"));
  tool_->m_strNewDatabaseBase = u"Recovered_" + FromQString(mdf >= 0 ? base.left(mdf) : QString());
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Runs in the window's own thread, hence the wait cursor. On failure the reason is read from
  // m_strMessageText, and nothing has been logged or started yet.
  int prepared = tool_->PrepareDestination();
  QApplication::restoreOverrideCursor();
  if (!prepared) {
    MessageDialog::Show({MessageType::kError, ToQString(app_.m_strMessageText), 0, 0, {}}, this);
    return;
  }
  OnLogLine(QStringLiteral("Save process started on ") + LogTimeText(), false);
  ParallelSaveOptions options = ParallelSaveOptionsFrom(
      app_, app_.m_nSavingOption == 1 ? app_.m_strNewDatabaseName : app_.m_strLiveDatabase);
  options.workerPath = worker;
  // The save's threads ask about tables: they get a copy of the names, not the tool's list.
  auto names = std::make_shared<std::set<QString>>();
  // Stored in lower case and looked up in lower case, so the match ignores case. The shared
  // pointer in the lambda keeps the set alive as long as the options, and nothing changes it after
  // this loop, so several threads may read it together.
  for (const QString& name : treeModel_->TableNames()) names->insert(name.toLower());
  options.hasTable = [names](const std::u16string& name) { return names->count(ToQString(name).toLower()) > 0; };
  SavingTablesRequest request;
  request.options = std::move(options);
  request.log = [this](const QString& line) { OnLogLine(line, false); };
  ShowPlaceholder();
  ResetFindPanel();
  // No task thread runs during this phase, so the busy state is set by hand. The dialog keeps the
  // event loop going, and without this the ribbon and a second start would find the window idle.
  app_.m_bIdle = 0;
  ShowTaskStatus(QStringLiteral("Saving the tables"));
  ParallelSaveOutcome outcome = SavingTablesDialog::Run(std::move(request), this);
  app_.m_bIdle = 1;
  ShowTaskStatus(QStringLiteral("Ready"));
  // Runs for a stopped save too: finished tables lose their tick, so the next Save goes on with
  // the rest.
  for (const SaveRow& row : outcome.rows)
    if (row.state == SaveRowState::kCompleted) treeModel_->UncheckTable(ToQString(row.name));
  if (outcome.stopped) {
    tool_->CloseDestination();
    // The stop line is the save's last: nothing more is logged until the next command.
    app_.m_bLogMuted = 1;
    return;
  }
  PrepareSchemaPhase(*tool_, outcome);
  // The task's list now names the tables that were really saved, no longer those that were ticked.
  app_.m_task.m_arrSaveTables = outcome.savedTables;
  app_.m_bScriptPreview = 0;
  StartTask(TASK_SAVE_SCHEMA);
}

void CMainFrame::OnSaveLog() {
  QString base = ToQString(app_.m_strDatabaseFileName);
  // Cuts the extension in either case: "Sales.MDF" gives "Sales". A name without it is used whole.
  int mdf = base.indexOf(QStringLiteral(".mdf"), 0, Qt::CaseInsensitive);
  if (mdf >= 0) base = base.left(mdf);
  // Goes round again when the user declines to overwrite, and proposes a name with the new time.
  // Cancelling the file dialog ends the loop, and so does one attempt at writing, whether or not
  // it succeeds.
  for (;;) {
    // The C locale gives English month names whatever language the system uses.
    QString proposed = base + QStringLiteral("_") +
                       QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("MMMdd, yyyy, hh.mm.ssAP")) +
                       QStringLiteral(".log");
    // The dialog's own overwrite question is turned off because ".log" may be added afterwards.
    // Typing "Sales" while "Sales.log" exists has to be caught by the check below, which sees the
    // final name.
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Log"), QDir(LastFolder()).filePath(proposed),
                                                QStringLiteral("All Files(*.log)"), nullptr,
                                                QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) return;
    RememberFolder(path);
    if (!path.endsWith(QStringLiteral(".log"), Qt::CaseInsensitive)) path += QStringLiteral(".log");
    if (QFileInfo::exists(path) && !AskOverwriteFile(this)) continue;
    QFile file(path);
    // The pane separates lines with "\n" and has none after the last. The file gets "\r\n" between
    // lines and at the end.
    QString text = log_->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // UTF-16LE with its byte-order mark, as the database's own log: readers that guess an
    // encoding (grep, less, editors) would otherwise take it for bytes.
    QByteArray bytes("\xFF\xFE", 2);
    // The size is counted in UTF-16 units of two bytes: "ab" adds 4 bytes to the 2 of the mark.
    // utf16() gives the machine's byte order, which fits the mark on a little-endian machine.
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // flush() belongs to the test because QFile buffers its writes: a full disk may show up there
    // and not in write().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
      ShowMessage(QStringLiteral("Error"), QStringLiteral("The log could not be saved to ") + path +
                                               QStringLiteral(": ") + file.errorString());
    return;
  }
}

void CMainFrame::OnClearLog() {
  if (!unattended_ && !Ask(QStringLiteral("Are you sure you want to clear log?"), MSG_KIND_CLEAR_LOG)) return;
  // The banner goes to the pane only, not to the database's log file.
  log_->setPlainText(kBanner);
}

void CMainFrame::OnViewStatusBar() { statusBar()->setVisible(!statusBar()->isVisible()); }

void CMainFrame::OnViewLogWindow() {
  logDock_->setVisible(!logDock_->isVisible());
  // Brings the pane to the front in case it shares its place with other docks as a tab.
  if (logDock_->isVisible()) logDock_->raise();
}

// The help page ships with the program: beside it, or in share/mendaro of an installation.
void CMainFrame::OnHelpTopics() {
  QString folder = QCoreApplication::applicationDirPath();
  // The first page that exists wins, so one beside the program goes before the installed one.
  for (const QString& page : {folder + QStringLiteral("/mendaro-help.html"),
                              folder + QStringLiteral("/../share/mendaro/mendaro-help.html")}) {
    if (!QFileInfo(page).isFile()) continue;
    // Takes the ".." out of the path, so the message below can show one the user can follow:
    // "bin/../share" becomes "share".
    QString path = QFileInfo(page).canonicalFilePath();
    // Without a browser the desktop's opener fails quietly: the user is told where the page is.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
      ShowMessage(QStringLiteral("Help Topics"),
                  QStringLiteral("The help page could not be opened: no web browser could be started.\n\n"
                                 "Open it in a browser yourself; it is the file:\n") +
                      path);
    return;
  }
  ShowMessage(QStringLiteral("Help Topics"),
              QStringLiteral("The help page mendaro-help.html is missing: it ships beside the program in ") + folder + QStringLiteral("."));
}

// Flag and tree change together, since the check box shows the flag. Refused while a task runs,
// because the task may be adding nodes to the same tree.
void CMainFrame::OnViewDeletedTable() {
  if (!Idle() || !treeModel_->HasCatalogue()) return;
  if (app_.m_bShowDeletedTables) {
    app_.m_bShowDeletedTables = 0;
    treeModel_->HideDeletedTables();
  } else {
    app_.m_bShowDeletedTables = 1;
    treeModel_->ShowDeletedTables();
  }
  UpdateCommands();
}

void CMainFrame::keyPressEvent(QKeyEvent* event) {
  // Keys that would start something unasked in the original program do nothing here.
  int key = event->key();
  bool control = event->modifiers() & Qt::ControlModifier;
  // Return, Enter, Escape and F4 are caught with any modifier held; N, O, P and S just with
  // Control. A plain S goes on to the base class.
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_F4 ||
      (control && (key == Qt::Key_N || key == Qt::Key_O || key == Qt::Key_P || key == Qt::Key_S))) {
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

// ---- the task's calls -------------------------------------------------------------------------

void CMainFrame::OnEngineProgress(int phase, int64_t value) {
  // Phase 1 opens the bar with `value` as the total, phase 2 moves it on, and any other phase
  // hides it.
  if (phase == 1) {
    statusText_->setText(taskStatus_);
    // The lower limit of 1 matters: Qt shows a range of 0 to 0 as an endless busy bar. A total
    // above INT32_MAX is cut to it, because the bar counts in int.
    progress_->setRange(0, static_cast<int>(std::clamp<int64_t>(value, 1, INT32_MAX)));
    progress_->setValue(0);
    progress_->setVisible(true);
  } else if (phase == 2) {
    // `value` steps at once (one when 0). Full only at the end: a total from the catalogue
    // can be short of the real work.
    int64_t next = progress_->value() + std::max<int64_t>(value, 1);
    // With a total of 10, a step of 3 from 8 gives 11 and is held at 9. The sum is made in 64
    // bits, so a large step cannot overflow before it is cut. Steps that come while the bar is
    // hidden are ignored.
    if (progress_->isVisible()) progress_->setValue(static_cast<int>(std::min<int64_t>(next, progress_->maximum() - 1)));
  } else {
    progress_->setVisible(false);
    // One step of a task ended, not the task: the status says what still runs.
    statusText_->setText(Idle() ? QStringLiteral("Ready") : taskStatus_);
  }
}

void CMainFrame::OnLogLine(const QString& line, bool continueLine) {
  // Stands before the mute test, so even a muted line opens a closed log pane.
  if (!logDock_->isVisible()) logDock_->show();
  // Muted lines are dropped completely: they reach neither the pane nor the log file.
  if (app_.m_bLogMuted) return;
  if (continueLine) {
    // textCursor() returns a copy, so moving it to the end leaves the user's own cursor and
    // selection alone.
    QTextCursor cursor = log_->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(line);
  } else {
    log_->appendPlainText(line);
  }
  // Follows the newest line even if the user had scrolled up.
  log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
  // Append is tried for each line, also after a failure; just the notice is held back by
  // logFileFailed_, which RepairDatabase resets for the next database.
  std::u16string reason;
  if (!logFile_.Append(FromQString(line), continueLine, &reason) && !logFileFailed_) {
    // Said once per database, in the pane only: the lines are still shown here.
    logFileFailed_ = true;
    log_->appendPlainText(QStringLiteral("The log file ") + ToQString(logFile_.Path()) +
                          QStringLiteral(" cannot be written (") + ToQString(reason) +
                          QStringLiteral("): the log is kept in this pane only."));
  }
}

void CMainFrame::OnTaskFinished() {
  // A stop makes the engine say so before the task has ended: the task's own end follows.
  if (thread_ && thread_->Running()) return;
  // A question about the task that just ended has nothing left to act on.
  if (taskQuestion_) taskQuestion_->reject();
  // Must come before m_bIdle is set below: FlushGridRows writes the record count only while the
  // window is busy, and the final total would otherwise not be shown.
  FlushGridRows();
  progress_->setVisible(false);
  taskStatus_ = QStringLiteral("Ready");
  statusText_->setText(taskStatus_);
  if (thread_ && !thread_->Running()) thread_->Join();
  if (counting_) {
    counting_->close();
    counting_ = nullptr;
  }
  // From here on Idle() can hold again. ResetFindPanel and UpdateCommands further down depend on
  // it, and so does the replay of a pending click.
  app_.m_bIdle = 1;
  bool fileSave = app_.m_chTask == TASK_SAVE && app_.m_nSaveFormat >= 2 && app_.m_nSaveFormat <= 4;
  if (fileSave) {
    // A save into files ends with what it wrote and where, what was not saved, and
    // whether the folder could be opened.
    bool stopped = !app_.m_task.m_bSaveCompleted;
    app_.m_task.m_bSaveCompleted = 0;
    // A dated folder that received no file is not left behind.
    RemoveFolderIfEmpty(app_.m_strExportFolder);
    // The tests run from left to right and the folder is opened by the last one. So nothing opens
    // after a stop, without the user's wish, in an unattended run or when no table was saved, and
    // notOpened is true just when opening was tried and failed.
    bool notOpened = !stopped && app_.m_bOpenFolderAfterSave && !unattended_ &&
                     !app_.m_task.m_arrSavedTables.empty() &&
                     !QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(app_.m_strExportFolder)));
    const std::vector<Loss> lost = LossesReachingOutput(app_.m_losses, LossScope::kTableRows, app_.m_task.m_arrSaveTables);
    QString text = ToQString(FileSaveEndMessage(app_.m_task, app_.m_strExportFolder, stopped, notOpened, lost));
    // Failed tables or lost rows turn the closing message into an error with a caption of its own,
    // even though the save ran to its end.
    bool whole = !stopped && app_.m_task.m_arrFailedSaveTables.empty() && lost.empty();
    QString caption = ToQString(FileSaveCaption(app_.m_task, stopped, !lost.empty()));
    if (stopped && stopping_)
      stopNotice_ = text;  // Stop says it, once: one notice for one stop
    else if (unattended_)
      ShowMessage(caption, text, MSG_KIND_SAVE_COMPLETE);
    else
      MessageDialog::Show({whole ? MessageType::kInformation : MessageType::kError, text, MSG_KIND_SAVE_COMPLETE, 0,
                           whole ? QString() : caption},
                          this);
  } else if (app_.m_task.m_bSaveCompleted) {
    // Completed saves other than those into files end here. The last phase of a server save is one
    // of them, as its task is TASK_SAVE_SCHEMA.
    app_.m_task.m_bSaveCompleted = 0;
    ShowMessage(QStringLiteral("Save Complete"), QStringLiteral("File saved successfully."), MSG_KIND_SAVE_COMPLETE);
  }
  if (app_.m_task.m_bRepairCompleted) {
    app_.m_task.m_bRepairCompleted = 0;
    // What went wrong on the way is said with the closing notice.
    QString warnings = ToQString(RepairAfterwordNotice(app_.m_task));
    // The blank line separates the two texts when an unattended run writes them as one message.
    // The dialog below shows the warnings alone and trims it off.
    if (!warnings.isEmpty()) warnings.prepend(QStringLiteral("\n\n"));
    QString notice = RepairCompleteText(RepairOutcomeOf(app_, app_.m_task));
    if (unattended_) {
      ShowMessage(QStringLiteral("Repair Complete"), notice.trimmed() + warnings);
    } else {
      ShowRepairComplete(this, notice);
      if (!warnings.isEmpty())
        MessageDialog::Show({MessageType::kInformation, warnings.trimmed(), 0, 0, QStringLiteral("Repair Complete")},
                            this);
    }
  }
  // A hit the find panel is showing keeps its search, so that ">" goes on from it.
  if (!taskFromFind_) ResetFindPanel();
  taskFromFind_ = false;
  UpdateCommands();
  // A node clicked while the task ran is shown now, so that tree and content agree.
  if (pendingClick_.isValid())
    QTimer::singleShot(0, this, [this] {
      // Copied and cleared before use, because OnTreeCurrentChanged may store a new click. The
      // index is persistent: if the tree was rebuilt it is invalid and nothing happens, and if the
      // user has moved on it no longer equals the current item.
      QPersistentModelIndex clicked = pendingClick_;
      bool found = pendingFound_;
      pendingClick_ = QPersistentModelIndex();
      pendingFound_ = false;
      if (clicked.isValid() && clicked == tree_->currentIndex()) OnTreeCurrentChanged(clicked, found);
    });
}

// Builds the tree from the nodes a repair sends: RESET lays out the categories, table and object
// nodes fill them, and DONE opens and selects the root.
void CMainFrame::OnTreeAddItem(const TreeNode& node) {
  switch (node.kind) {
    case TREE_ITEM_RESET:
      treeModel_->ResetWithCategories(ToQString(node.name));
      lastLoaded_ = QPersistentModelIndex();
      break;
    case TREE_ITEM_TABLE:
      treeModel_->AddTable(node);
      tree_->expand(treeModel_->Tables()->index());
      break;
    case TREE_ITEM_COLLECT_TABLES:
      // A collection that ends without a single table counts as a failed repair, which also keeps
      // Save disabled.
      if (treeModel_->TableNames().isEmpty()) app_.m_bRepairFailed = 1;
      break;
    case TREE_ITEM_DONE:
      // The tree holds the "(delete)" tables exactly when deleted records are included, and
      // a resumed scan brings back the choice it was made with: the toggle follows the tree.
      app_.m_bShowDeletedTables = app_.m_bIncludeDeleted ? 1 : 0;
      if (QStandardItem* root = treeModel_->Root()) {
        tree_->expand(root->index());
        // The text compared here has to match the category's label in the tree letter for letter,
        // or that branch stays closed.
        for (int i = 0; i < root->rowCount(); ++i)
          if (root->child(i)->text() == QStringLiteral("Programmablity")) tree_->expand(root->child(i)->index());
        // The task has not ended yet, so without this flag selecting the root would be stored as a
        // user's click and replayed afterwards.
        selectingFromFind_ = true;
        tree_->setCurrentIndex(root->index());
        selectingFromFind_ = false;
      }
      break;
    default: treeModel_->AddObject(node.kind, ToQString(node.name)); break;
  }
}

void CMainFrame::OnTreeAppendTable(const TreeNode& node) { treeModel_->AppendTable(node); }

QStringList CMainFrame::TreeTableNames() const { return treeModel_->TableNames(); }

void CMainFrame::OnCountingDialog(int action) {
  if (action == COUNTING_OPEN) {
    statusText_->setText(QStringLiteral("Counting Table Records"));
    // An unattended run has nobody to press Skip, so it gets the status text alone. A second
    // request while the notice is open changes nothing.
    if (unattended_ || counting_) return;
    counting_ = new CountingDialog(this);
    // The dialog deletes itself when it closes, so counting_ has to be set to null wherever it is
    // closed, or it would point to freed memory.
    counting_->setAttribute(Qt::WA_DeleteOnClose);
    connect(counting_, &CountingDialog::Skipped, this, [this] {
      app_.m_bAbortTask = 1;
      counting_ = nullptr;  // the notice closes itself
    });
    counting_->show();
    return;
  }
  statusText_->setText(taskStatus_);
  // After "Skip" the notice is gone already; otherwise it closes.
  if (counting_) {
    counting_->close();
    counting_ = nullptr;
  }
}

void CMainFrame::OnTableNodeBold(const QString& name) { treeModel_->SetTableBold(name); }

// The match goes by name: OnTreeCurrentChanged keeps the clicked item's text and sends the same
// text with the request.
void CMainFrame::OnScriptReady(const QString& object, const QString& script) {
  // An answer to an earlier request (the user moved on meanwhile) is not shown.
  if (object != scriptRequested_) return;
  // The task made the pane's whole text.
  script_->setPlainText(script);
  content_->setCurrentWidget(script_);
  ShowRecordCount(0);
}

void CMainFrame::OnTableSaved(int row) {
  // The sign is tested before the cast, which would turn -1 into a huge number. For a list of
  // three tables rows 0 to 2 are valid and 3 is ignored.
  if (row < 0 || static_cast<size_t>(row) >= app_.m_task.m_arrSaveTables.size()) return;
  treeModel_->UncheckTable(ToQString(app_.m_task.m_arrSaveTables[static_cast<size_t>(row)]));
}

// ---- tree and content ----------------------------------------------------------------------------

void CMainFrame::OnTreeCurrentChanged(const QModelIndex& index, bool found) {
  if (selectingFromFind_ || !index.isValid() || !tool_) return;
  if (!Idle()) {
    // Shown when the task ends; rows still being indexed for the grid are not waited for.
    pendingClick_ = index;
    pendingFound_ = found;
    // Cuts a row load short so that the new choice appears soon. Other tasks run on to their end.
    if (app_.m_chTask == TASK_LOAD_ROWS) app_.m_bAbortTask = 1;
    return;
  }
  if (!treeModel_->HasCatalogue()) return;
  QStandardItem* item = treeModel_->itemFromIndex(index);
  if (!item) return;
  lastLoaded_ = index;
  app_.m_bKeepTreeOnStop = 1;
  int kind = item->data(ObjectTreeModel::kKindRole).toInt();
  // A table node counts as one just directly under "Tables"; elsewhere it falls through to the
  // script test and the placeholder.
  if (kind == TREE_ITEM_TABLE && item->parent() == treeModel_->Tables()) {
    if (!found) ResetFindPanel();
    int tableIndex = item->data(ObjectTreeModel::kTableIndexRole).toInt();
    // Shared by the grid and the loading task: the task fills it while the grid's timer shows what
    // is there so far. From here on the name hides the method's parameter.
    auto index = std::make_shared<GridRowIndex>();
    std::unique_ptr<GridRowDecoder> decoder;
    // Without table data the decoder stays null and the grid is reset with the columns and the
    // empty index.
    if (StructTableInfo* table = TableAtIndex(*tool_, tableIndex))
      decoder = std::make_unique<GridRowDecoder>(*tool_, *table);
    rows_->Reset(item->data(ObjectTreeModel::kColumnsRole).toStringList(), index, std::move(decoder));
    content_->setCurrentWidget(grid_);
    StartTask(TASK_LOAD_ROWS, TaskRequest{tableIndex, 0, {}, index});
    // Tells OnTaskFinished to leave the find panel alone, so that the search can go on from this
    // hit.
    taskFromFind_ = found;
    return;
  }
  // A kind of 0 means the item has no script, as with a category or the root, and the placeholder
  // is shown instead.
  if (int scriptKind = ObjectTreeModel::ScriptKindOf(item)) {
    if (!found) ResetFindPanel();
    script_->clear();
    content_->setCurrentWidget(script_);
    // Set before the task starts, because OnScriptReady drops a script whose name differs.
    scriptRequested_ = item->text();
    StartTask(TASK_SCRIPT_OBJECTS, TaskRequest{0, scriptKind, FromQString(item->text()), {}});
    taskFromFind_ = found;
    return;
  }
  ShowPlaceholder();
}

// Called by gridTimer_ and once more at the end of a task. The count is left alone while a script
// or the placeholder is on show, so the 0 written for them stays.
void CMainFrame::FlushGridRows() {
  rows_->Refresh();
  if (content_->currentWidget() == grid_ && !Idle()) ShowRecordCount(rows_->TotalRows());
}

void CMainFrame::ShowPlaceholder() {
  content_->setCurrentWidget(placeholder_);
  ShowRecordCount(0);  // no records on screen
}

// The text is also kept in taskStatus_, so that passing notes such as the one for counting records
// can give way to it again.
void CMainFrame::ShowTaskStatus(const QString& text) {
  taskStatus_ = text;
  statusText_->setText(text);
}

void CMainFrame::ShowRecordCount(int64_t count) {
  // Padded with zeros to eight digits: 42 is shown as 00000042. A longer number is shown in full.
  recordCount_->setText(QStringLiteral(" Records : ") + QStringLiteral("%1").arg(count, 8, 10, QLatin1Char('0')));
}

void CMainFrame::ResetTree() {
  // Before a database is chosen the root carries the program's name, afterwards the full path of
  // the file.
  QString text = app_.m_strSelectedFileName.empty() ? kTitle : ToQString(app_.m_strDatabasePath);
  treeModel_->ResetToRoot(text);
  lastLoaded_ = QPersistentModelIndex();
  // The hits refer to nodes that ResetToRoot has just removed.
  searchHits_.clear();
  searchCurrent_ = QPersistentModelIndex();
  ShowPlaceholder();
}

// Search is offered when the tree holds more than four nodes and no task runs. The walk goes depth
// first and stops at the fifth node, so a tree of thousands costs no more than a small one. Four
// nodes leave the panel disabled, five enable it.
void CMainFrame::ResetFindPanel() {
  int items = 0;
  std::function<void(const QModelIndex&)> count = [&](const QModelIndex& parent) {
    for (int i = 0; i < treeModel_->rowCount(parent) && items <= 4; ++i) {
      ++items;
      count(treeModel_->index(i, 0, parent));
    }
  };
  count({});
  find_->Reset(Idle() && items > 4);
  searchHits_.clear();
}

void CMainFrame::SetUnattended(bool unattended) {
  // The two flags have to agree: this one covers the window's own messages, the other the prompts
  // a task asks for.
  unattended_ = unattended;
  prompts_->m_bUnattended = unattended;
}

// In an unattended run the text goes to the log pane, since nobody could close a dialog. `title`
// appears just there: the dialog gets an empty caption and `kind` instead.
void CMainFrame::ShowMessage(const QString& title, const QString& text, int32_t kind) {
  if (unattended_) {
    log_->appendPlainText(title + QStringLiteral(": ") + text.trimmed());
    return;
  }
  MessageDialog::Show({MessageType::kInformation, text, kind, 0, {}}, this);
}

// Unattended runs answer yes, so word a question so that yes lets the work go on. With
// closesWithTask, OnTaskFinished may reject the dialog, and the result is then false as if the
// user had declined.
bool CMainFrame::Ask(const QString& text, int32_t kind, bool closesWithTask) {
  if (unattended_) return true;
  MessageDialog question({MessageType::kQuestion, text, kind, 0, {}}, this);
  // Points to a dialog on this stack frame, so it is set back to null as soon as exec() returns.
  if (closesWithTask) taskQuestion_ = &question;
  bool yes = question.exec() == QDialog::Accepted;
  if (closesWithTask) taskQuestion_ = nullptr;
  return yes;
}

// ---- find ----------------------------------------------------------------------------------------

void CMainFrame::SelectTreeItem(const QModelIndex& index) {
  // setCurrentIndex calls OnTreeCurrentChanged before it returns. The flag makes that call do
  // nothing, so moving the selection loads no rows or script.
  selectingFromFind_ = true;
  tree_->setCurrentIndex(index);
  tree_->scrollTo(index);
  selectingFromFind_ = false;
}

void CMainFrame::ShowFoundItem(const QModelIndex& index) {
  // A hit on show already (the last one, found again after the end) is not loaded twice.
  bool shown = index == tree_->currentIndex() && index == lastLoaded_;
  // `shown` has to be worked out before this call, which makes the index the current one in either
  // case.
  SelectTreeItem(index);
  if (!shown) OnTreeCurrentChanged(index, true);
}

// A changed search text starts the search afresh from the first node, which is selected but not
// loaded. With an empty text the selection stays where it is and Search is disabled.
void CMainFrame::OnSearchReset() {
  find_->ShowArrows(false);
  bool hasText = !find_->Text().isEmpty();
  if (hasText && treeModel_->rowCount() > 0) {
    searchCurrent_ = treeModel_->index(0, 0);
    SelectTreeItem(searchCurrent_);
  }
  find_->EnableSearch(hasText);
  searchHits_.clear();
}

// Searches from the current tree item, so each call goes on from the last hit or from wherever the
// user clicked since. A hit joins searchHits_, the trail that OnSearchBack follows.
void CMainFrame::OnSearchFind() {
  find_->ShowArrows(true);
  find_->EnableBack(true);
  find_->EnableNext(true);
  QModelIndex hit = SearchTree(*treeModel_, tree_->currentIndex(), find_->Text(), find_->MatchCase(), find_->Forward(),
                               find_->MatchWholeWord(), [this](const QModelIndex& i) { return tree_->isExpanded(i); });
  if (hit.isValid()) {
    searchCurrent_ = hit;
    searchHits_.push_back(hit);
    ShowFoundItem(hit);
    return;
  }
  if (searchHits_.empty()) {
    find_->EnableBack(false);
    find_->EnableNext(false);
    ShowMessage(QStringLiteral("Search Completed"), QStringLiteral("Search completed. No matching record found."),
                MSG_KIND_SEARCH_COMPLETED);
  } else {
    // Back stays enabled here, as there are earlier hits to return to.
    find_->EnableNext(false);
    ShowMessage(QStringLiteral("Search Completed"), QStringLiteral("Search completed. No more matching record found."),
                MSG_KIND_SEARCH_COMPLETED);
  }
  find_->SetForward(true);
  // Returns to the last position and adds it to the trail again. With hits A and B a miss makes A,
  // B, B; the next Back shows B, which is not loaded twice, and leaves A, B.
  if (searchCurrent_.isValid()) {
    SelectTreeItem(searchCurrent_);
    searchHits_.push_back(searchCurrent_);
  }
}

// The last entry is the hit on show, the one before it the target. From A, B it shows A and leaves
// A alone, which brings the closing message at once. With one hit there is just the message, and
// with none nothing happens.
void CMainFrame::OnSearchBack() {
  if (searchHits_.size() > 1) {
    QModelIndex previous = searchHits_[searchHits_.size() - 2];
    searchHits_.pop_back();
    ShowFoundItem(previous);
    find_->EnableNext(true);
  }
  if (searchHits_.size() == 1)
    ShowMessage(QStringLiteral("Search Completed"), QStringLiteral("Search completed. No more matching record found."),
                MSG_KIND_SEARCH_COMPLETED);
}

// ---- for tests -------------------------------------------------------------------------------------

QString CMainFrame::LogText() const { return log_->toPlainText(); }
// Cut to INT_MAX, because the total is a 64-bit number.
int CMainFrame::GridRowCount() const { return static_cast<int>(std::min<int64_t>(rows_->TotalRows(), INT_MAX)); }
QStringList CMainFrame::GridColumns() const { return rows_->Columns(); }
QString CMainFrame::ScriptText() const { return script_->toPlainText(); }
QString CMainFrame::StatusText() const { return statusText_->text(); }
QString CMainFrame::RecordCountText() const { return recordCount_->text(); }
