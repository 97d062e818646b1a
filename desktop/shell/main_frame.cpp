#include "desktop/shell/main_frame.h"

#include <iterator>

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "engine/scan/version_routing.h"

namespace {

// Categories of the object tree, in the order the tree shows them.
const char* const kCategories[] = {"Tables", "Views", "Synonyms", "Stored Procedures", "Functions",
                                   "Triggers", "Data Types", "Rules", "Defaults", "Sequences"};

const char* CategoryOfKind(int kind) {
  switch (kind) {
    case TREE_ITEM_TABLE: return "Tables";
    case TREE_ITEM_PROCEDURE: return "Stored Procedures";
    case TREE_ITEM_FUNCTION: return "Functions";
    case TREE_ITEM_VIEW: return "Views";
    case TREE_ITEM_SYNONYM: return "Synonyms";
    case TREE_ITEM_TRIGGER: return "Triggers";
    case TREE_ITEM_SEQUENCE: return "Sequences";
    case TREE_ITEM_DEFAULT: return "Defaults";
    case TREE_ITEM_RULE: return "Rules";
    case TREE_ITEM_DATA_TYPE: return "Data Types";
    default: return nullptr;
  }
}

constexpr int kTableIndexRole = Qt::UserRole + 1;

// The script kind of an object by the label of its folder; 0 for a folder without one.
int ScriptKindOfFolder(const QString& label) {
  static const char* const kFolders[] = {"Views",       "Functions",  "Stored Procedures", "Rules",
                                         "Data Types",  "Defaults",   "Triggers",          "Primary Keys",
                                         "Unique Keys", "Foreign Keys", "Constraints",     "Indexes",
                                         "Table Defaults", "Sequences", "Synonyms",        "Statistics"};
  for (int i = 0; i < static_cast<int>(std::size(kFolders)); ++i)
    if (label == QString::fromUtf8(kFolders[i])) return i + 1;
  return 0;
}

}  // namespace

// ---- records grid ----------------------------------------------------------------------

void RowsModel::Reset(const QStringList& columns) {
  beginResetModel();
  columns_ = columns;
  rows_.clear();
  endResetModel();
}

void RowsModel::Append(std::vector<QStringList> rows) {
  if (rows.empty()) return;
  int first = static_cast<int>(rows_.size());
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  for (QStringList& row : rows) rows_.push_back(std::move(row));
  endInsertRows();
}

int RowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(rows_.size()); }
int RowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(columns_.size()); }

QVariant RowsModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const QStringList& row = rows_[static_cast<size_t>(index.row())];
  return index.column() < row.size() ? row[index.column()] : QString();
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return section < columns_.size() ? columns_[section] : QVariant();
  return section + 1;
}

// ---- the frame -------------------------------------------------------------------------

CMainFrame::CMainFrame(CMendaroApp& app) : app_(app) {
  setWindowTitle(QStringLiteral("Mendaro"));
  events_ = std::make_unique<QtDesktopEvents>(this);
  prompts_ = std::make_unique<QtPrompts>(this);
  BuildRibbon();

  auto* splitter = new QSplitter(this);
  tree_ = new QTreeWidget(splitter);
  tree_->setHeaderHidden(true);
  root_ = new QTreeWidgetItem(tree_, {QStringLiteral("Database")});
  content_ = new QStackedWidget(splitter);
  grid_ = new QTableView(content_);
  rows_ = new RowsModel;
  rows_->setParent(grid_);
  grid_->setModel(rows_);
  grid_->horizontalHeader()->setDefaultSectionSize(160);
  script_ = new QPlainTextEdit(content_);
  script_->setReadOnly(true);
  content_->addWidget(grid_);
  content_->addWidget(script_);
  splitter->addWidget(tree_);
  splitter->addWidget(content_);
  splitter->setSizes({325, 900});
  setCentralWidget(splitter);
  connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnTreeClicked(item); });

  auto* dock = new QDockWidget(QStringLiteral("Log Report"), this);
  dock->setObjectName(QStringLiteral("LogReport"));
  log_ = new QPlainTextEdit(dock);
  log_->setReadOnly(true);
  dock->setWidget(log_);
  addDockWidget(Qt::BottomDockWidgetArea, dock);

  statusText_ = new QLabel(QStringLiteral("Ready"));
  progress_ = new QProgressBar;
  progress_->setVisible(false);
  progress_->setMaximumWidth(300);
  statusBar()->addWidget(statusText_, 1);
  statusBar()->addPermanentWidget(progress_);

  gridTimer_ = new QTimer(this);
  gridTimer_->setInterval(100);
  connect(gridTimer_, &QTimer::timeout, this, [this] { FlushGridRows(); });
  gridTimer_->start();
  resize(1280, 800);
}

CMainFrame::~CMainFrame() {
  if (thread_) {
    app_.m_bAbortTask = 1;
    // Calls the task still sends need the event loop; run it until the task has ended.
    while (thread_->Running()) QApplication::processEvents(QEventLoop::AllEvents, 50);
    thread_->Join();
  }
}

void CMainFrame::BuildRibbon() {
  auto* ribbon = new QTabWidget(this);
  ribbon->setObjectName(QStringLiteral("Ribbon"));
  auto addPanel = [&](const QString& category, const std::vector<std::pair<QString, std::function<void()>>>& commands) {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    for (const auto& [label, action] : commands) {
      auto* button = new QToolButton(page);
      button->setText(label);
      button->setToolButtonStyle(Qt::ToolButtonTextOnly);
      button->setMinimumSize(96, 48);
      connect(button, &QToolButton::clicked, this, action);
      layout->addWidget(button);
    }
    layout->addStretch();
    ribbon->addTab(page, category);
  };
  addPanel(QStringLiteral("File"), {{QStringLiteral("Select Database"), [this] { OnSelectDatabase(); }},
                                    {QStringLiteral("Stop"), [this] { OnStop(); }},
                                    {QStringLiteral("Exit"), [this] { close(); }}});
  addPanel(QStringLiteral("Log"), {{QStringLiteral("Save Log"), [this] { OnSaveLog(); }},
                                   {QStringLiteral("Clear Log"), [this] { OnClearLog(); }}});
  setMenuWidget(ribbon);
}

void CMainFrame::OnSelectDatabase() {
  if (!app_.m_bIdle) return;
  QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Select Database"), QString(),
                                              QStringLiteral("SQL Server data files (*.mdf *.MDF);;All files (*)"));
  if (path.isEmpty()) return;
  QStringList modes = {QStringLiteral("Standard Scan"), QStringLiteral("Advanced Scan")};
  bool ok = false;
  QString mode = QInputDialog::getItem(this, QStringLiteral("Select Scan Mode"), QStringLiteral("Scan mode:"), modes, 0,
                                       false, &ok);
  if (!ok) return;
  RepairDatabase(path, mode == modes[1] ? 2 : 1);
}

void CMainFrame::RepairDatabase(const QString& path, int scanMode) {
  if (thread_ && thread_->Running()) return;
  thread_.reset();
  // The previous database's object goes with everything it read.
  tool_.reset();
  app_.m_task = TaskState{};
  app_.m_nScanMode = static_cast<uint8_t>(scanMode);
  SelectDatabaseFile(app_, FromQString(path));
  tool_ = std::make_unique<CSqlRecoveryTool>(app_, events_.get(), prompts_.get());
  app_.m_pRecoveryTool = tool_.get();
  tool_->ReadServerVersion(app_.m_strDatabasePath);
  logFilePath_ = path + QStringLiteral(".log");
  tree_->clear();
  root_ = new QTreeWidgetItem(tree_, {QFileInfo(path).fileName()});
  rows_->Reset({});
  StartTask(TASK_REPAIR);
}

void CMainFrame::StartTask(char task, int tableIndex) {
  if (!tool_) return;
  if (thread_) thread_->Join();
  thread_ = std::make_unique<CRecoverThread>(*tool_, *events_, *prompts_, app_.m_task);
  thread_->Start(task, tableIndex);
}

void CMainFrame::OnStop() {
  app_.m_bAbortTask = 1;
}

void CMainFrame::OnSaveLog() {
  QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Log"), QString(), QStringLiteral("Text (*.txt)"));
  if (path.isEmpty()) return;
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Text)) file.write(log_->toPlainText().toUtf8());
}

void CMainFrame::OnClearLog() { log_->clear(); }

void CMainFrame::OnEngineProgress(int phase, int64_t value) {
  if (phase == 1) {
    statusText_->setText(QStringLiteral("Processing"));
    progress_->setRange(0, static_cast<int>(std::min<int64_t>(value, INT32_MAX)));
    progress_->setValue(0);
    progress_->setVisible(true);
  } else if (phase == 2) {
    if (progress_->isVisible()) progress_->setValue(std::min(progress_->value() + 1, progress_->maximum()));
  } else {
    progress_->setVisible(false);
    statusText_->setText(QStringLiteral("Ready"));
  }
}

void CMainFrame::OnLogLine(const QString& line, bool continueLine) {
  if (continueLine) {
    QTextCursor cursor = log_->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(line);
  } else {
    log_->appendPlainText(line);
  }
  AppendLogToFile(continueLine ? line : QStringLiteral("\n") + line);
}

// Every log line also goes to the database's log file beside it.
void CMainFrame::AppendLogToFile(const QString& text) {
  if (logFilePath_.isEmpty()) return;
  QFile file(logFilePath_);
  if (file.open(QIODevice::Append)) file.write(text.toUtf8());
}

void CMainFrame::OnTaskFinished() {
  FlushGridRows();
  progress_->setVisible(false);
  statusText_->setText(QStringLiteral("Ready"));
  if (thread_ && !thread_->Running()) thread_->Join();
  if (app_.m_task.m_bRepairCompleted) {
    app_.m_task.m_bRepairCompleted = 0;
    if (!unattended_)
      QMessageBox::information(this, QStringLiteral("Repair Complete"),
                             QStringLiteral("The database has been repaired.\n\nSelect a table in the tree to see its "
                                            "records."));
  }
  app_.m_bIdle = 1;
}

QTreeWidgetItem* CMainFrame::Category(const QString& label) {
  for (int i = 0; i < root_->childCount(); ++i)
    if (root_->child(i)->text(0) == label) return root_->child(i);
  return nullptr;
}

void CMainFrame::OnTreeAddItem(int kind, const QString& name) {
  if (kind == TREE_ITEM_RESET) {
    qDeleteAll(root_->takeChildren());
    for (const char* label : kCategories) new QTreeWidgetItem(root_, {QString::fromUtf8(label)});
    return;
  }
  if (kind == TREE_ITEM_DONE) {
    for (int i = root_->childCount() - 1; i >= 0; --i)
      if (root_->child(i)->childCount() == 0) delete root_->child(i);
    root_->setExpanded(true);
    tree_->setCurrentItem(root_);
    return;
  }
  const char* category = CategoryOfKind(kind);
  QTreeWidgetItem* parent = category ? Category(QString::fromUtf8(category)) : nullptr;
  if (!parent) return;
  auto* item = new QTreeWidgetItem(parent, {name});
  if (kind == TREE_ITEM_TABLE) {
    item->setData(0, kTableIndexRole, parent->childCount() - 1);
    // The table's columns with their types, as the catalogue gives them.
    for (const StructTableInfo& table : tool_->m_pTables) {
      if (ToQString(table.m_strDisplayName) != name) continue;
      auto* columns = new QTreeWidgetItem(item, {QStringLiteral("Columns")});
      for (const StructColumnInfo& column : table.m_pColumns)
        new QTreeWidgetItem(columns, {ToQString(column.m_strName) + QStringLiteral(" (") +
                                      ToQString(column.m_strTypeText) + QStringLiteral(")")});
      break;
    }
  }
}

void CMainFrame::OnTreeRefill() {}

QStringList CMainFrame::TreeTableNames() const {
  QStringList names;
  for (int i = 0; i < root_->childCount(); ++i) {
    if (root_->child(i)->text(0) != QStringLiteral("Tables")) continue;
    for (int k = 0; k < root_->child(i)->childCount(); ++k) names << root_->child(i)->child(k)->text(0);
  }
  return names;
}

void CMainFrame::OnCountingDialog(int action) {
  statusText_->setText(action == COUNTING_OPEN ? QStringLiteral("Counting Table Records") : QStringLiteral("Ready"));
}

void CMainFrame::OnTableNodeBold(const QString& name) {
  QTreeWidgetItem* tables = Category(QStringLiteral("Tables"));
  if (!tables) return;
  for (int i = 0; i < tables->childCount(); ++i) {
    QTreeWidgetItem* item = tables->child(i);
    if (item->text(0).compare(name, Qt::CaseInsensitive) != 0) continue;
    QFont font = item->font(0);
    font.setBold(true);
    item->setFont(0, font);
    return;
  }
}

void CMainFrame::OnScriptReady(const QString& script) {
  script_->setPlainText(script);
  content_->setCurrentWidget(script_);
}

void CMainFrame::OnTreeClicked(QTreeWidgetItem* item) {
  if (!app_.m_bIdle || !tool_ || !item->parent()) return;
  if (int kind = ScriptKindOfFolder(item->parent()->text(0))) {
    // An object under a folder of its kind: its script goes to the script pane.
    app_.m_nScriptKind = kind;
    app_.m_strScriptObject = FromQString(item->text(0));
    script_->clear();
    content_->setCurrentWidget(script_);
    StartTask(TASK_SCRIPT_OBJECTS);
    return;
  }
  if (item->parent()->text(0) != QStringLiteral("Tables")) return;
  // The table's place in the catalogue's list is found by its display name.
  int index = 0;
  for (const StructTableInfo& table : tool_->m_pTables) {
    if (ToQString(table.m_strDisplayName) == item->text(0)) {
      QStringList columns;
      for (const StructColumnInfo& column : table.m_pColumns) columns << ToQString(column.m_strName);
      events_->TakeRows();
      rows_->Reset(columns);
      content_->setCurrentWidget(grid_);
      StartTask(TASK_LOAD_ROWS, index);
      return;
    }
    ++index;
  }
}

void CMainFrame::FlushGridRows() { rows_->Append(events_->TakeRows()); }

void CMainFrame::SetUnattended(bool unattended) {
  unattended_ = unattended;
  prompts_->m_bUnattended = unattended;
}

QString CMainFrame::LogText() const { return log_->toPlainText(); }

int CMainFrame::GridRowCount() const { return rows_->rowCount(); }

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (!app_.m_bIdle) {
    QMessageBox::information(this, QStringLiteral("Exit"),
                             QStringLiteral("A task is running. Stop it before you close the program."));
    event->ignore();
    return;
  }
  event->accept();
}
