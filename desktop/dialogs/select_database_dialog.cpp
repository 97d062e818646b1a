/*
 * Lets the user name a database file by browsing, typing or searching a folder, and collects the
 * choice in answer_. Browse, a picked row and a checked typed path meet in Choose, which fills the
 * answer and the path field together. A search reports from its own thread through Listener, which
 * queues each report to the dialog's thread, so the widgets and found_ are touched there alone.
 * SetSearching switches the controls between the searching and the idle state. Repair confirms the
 * answer and Cancel resets it; the caller reads it after the dialog has closed.
 */
#include "desktop/dialogs/select_database_dialog.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "desktop/dialogs/last_folder.h"
#include "desktop/dialogs/message_dialog.h"
#include "engine/prompts.h"

namespace {

// The order must match the header labels and the widths in the constructor. FoundItem also relies
// on it: columns from kSize onwards compare as numbers, the ones before it as text.
enum Column { kFile, kPath, kSize, kModified, kCreated, kAccessed };
// Item data role that holds the raw number beside the displayed text, so that sorting does not
// depend on how the locale writes sizes and dates.
constexpr int kSortKey = Qt::UserRole + 1;
// The number of entries after which the progress bar starts again from the left. The total is
// unknown while the search runs, so the bar shows activity and not a share of the work.
constexpr int kProgressRange = 5000;

// Zero or a negative time counts as unknown and leaves the cell empty. The number is still stored
// as sort key, so such rows come first in ascending order.
QString TimeText(int64_t seconds) {
  if (seconds <= 0) return {};
  return QLocale::system().toString(QDateTime::fromSecsSinceEpoch(seconds), QLocale::ShortFormat);
}

// Size and times sort by their values, the names as texts.
class FoundItem : public QTreeWidgetItem {
 public:
  explicit FoundItem(const FoundFile& f) {
    setText(kFile, QString::fromStdU16String(f.name));
    setText(kPath, QString::fromStdU16String(f.path));
    setText(kSize, QString::fromStdU16String(SizeInKilobytes(f.size)));
    setText(kModified, TimeText(f.modified));
    setText(kCreated, TimeText(f.created));
    setText(kAccessed, TimeText(f.accessed));
    // The key is in whole kilobytes, rounded down: 1536 bytes gives 1, so files that differ only
    // within the same kilobyte compare as equal.
    setData(kSize, kSortKey, QVariant::fromValue<qulonglong>(f.size / 1024));
    setData(kModified, kSortKey, QVariant::fromValue<qlonglong>(f.modified));
    setData(kCreated, kSortKey, QVariant::fromValue<qlonglong>(f.created));
    setData(kAccessed, kSortKey, QVariant::fromValue<qlonglong>(f.accessed));
    setToolTip(kPath, PlainToolTip(text(kPath)));
  }
  // Called by Qt for each comparison while sortItems runs. The column comes from the tree, and an
  // item outside a tree compares by file name. Text compares by character code, so "Z.mdf" stands
  // before "a.mdf".
  bool operator<(const QTreeWidgetItem& other) const override {
    int column = treeWidget() ? treeWidget()->sortColumn() : kFile;
    if (column >= kSize) return data(column, kSortKey).toLongLong() < other.data(column, kSortKey).toLongLong();
    return text(column) < other.text(column);
  }
};

}  // namespace

// Receives the search's callbacks on the search thread and does no work on widgets there. Each
// call is queued with the dialog as context, so it runs in the dialog's thread, and Qt drops calls
// still waiting when the dialog is destroyed. Calls queued from one thread keep their order, so
// results posted before Done are in the list when OnFindDone runs.
class SelectDatabaseDialog::Listener : public FileSearchListener {
 public:
  explicit Listener(SelectDatabaseDialog* dialog) : dialog_(dialog) {}
  void FolderResults(std::vector<FoundFile> files) override {
    // The vector is moved into the closure and moved out again when it runs, which is why the
    // lambda is mutable.
    QMetaObject::invokeMethod(
        dialog_, [d = dialog_, files = std::move(files)]() mutable { d->OnFolderResults(std::move(files)); },
        Qt::QueuedConnection);
  }
  void Progress(uint64_t entries) override {
    // Wraps the count to fit the bar: after 12345 entries the value is 2345. The remainder is
    // below 5000, so the cast to int cannot overflow.
    int value = static_cast<int>(entries % kProgressRange);
    QMetaObject::invokeMethod(dialog_, [d = dialog_, value] { d->progress_->setValue(value); }, Qt::QueuedConnection);
  }
  void Done(bool stopped) override {
    QMetaObject::invokeMethod(dialog_, [d = dialog_, stopped] { d->OnFindDone(stopped); }, Qt::QueuedConnection);
  }

 private:
  SelectDatabaseDialog* dialog_;
};

SelectDatabaseDialog::SelectDatabaseDialog(const SelectDatabaseInput& input, QWidget* parent)
    : MendaroDialog(QStringLiteral("Select Database"), parent), input_(input),
      listener_(std::make_unique<Listener>(this)) {
  setObjectName(QStringLiteral("selectDatabase"));
  // Each function the caller left empty gets its real dialog here, so the handlers below can call
  // them without testing for an empty one. The defaults go into the dialog's own copy of the
  // input.
  if (!input_.chooseFile)
    input_.chooseFile = [](QWidget* owner) {
      // A cancelled picker returns an empty string, on which OnBrowse stops. The "All Files"
      // filter lets other files through, so OnBrowse checks the extension itself.
      QString file = QFileDialog::getOpenFileName(owner, QStringLiteral("Select Database"), LastFolder(),
                                                  QStringLiteral("MS SQL Files (*.mdf *.MDF);;All Files (*)"));
      RememberFolder(file);
      return file;
    };
  if (!input_.chooseFolder)
    input_.chooseFolder = [](QWidget* owner) {
      QString folder = QFileDialog::getExistingDirectory(owner, QStringLiteral("Select a folder"), LastFolder());
      RememberFolder(folder);
      return folder;
    };
  if (!input_.showMessage)
    input_.showMessage = [](QWidget* owner, const QString& text, int kind) {
      MessageDialog::Show({MessageType::kInformation, text, kind, 0}, owner);
    };
  if (!input_.showError)
    input_.showError = [](QWidget* owner, const QString& text) {
      MessageDialog::Show({MessageType::kError, text, 0, 0}, owner);
    };
  if (!input_.ask)
    input_.ask = [](QWidget* owner, const QString& text, int kind) {
      return MessageDialog::Show({MessageType::kQuestion, text, kind, 0}, owner);
    };

  auto* instruction = new QLabel(QStringLiteral("Click 'Browse' button to select the database you want to repair. "
                                                "Click 'Find' button, if you are not aware of file path."),
                                 this);
  instruction->setWordWrap(true);
  path_ = new QLineEdit(this);
  path_->setObjectName(QStringLiteral("path"));
  // Typed or pasted as well as browsed: Repair checks what was typed.
  path_->setPlaceholderText(QStringLiteral("Path of the primary database file (.mdf)"));
  path_->setClearButtonEnabled(true);
  browse_ = MakeButton(QStringLiteral("Browse"), ButtonRole::kSecondary, this);
  browse_->setObjectName(QStringLiteral("browse"));
  find_ = MakeButton(QStringLiteral("Find"), ButtonRole::kSecondary, this);
  find_->setObjectName(QStringLiteral("find"));
  includeDeleted_ = new QCheckBox(QStringLiteral("Include Deleted Records"), this);
  includeDeleted_->setObjectName(QStringLiteral("includeDeleted"));

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("list"));
  list_->setRootIsDecorated(false);
  list_->setAlternatingRowColors(true);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Path"), QStringLiteral("Size (KB)"),
                          QStringLiteral("Modified"), QStringLiteral("Created"), QStringLiteral("Accessed")});
  // One width for each value of Column, in the same order; a new column needs an entry here, a
  // header label and a higher loop bound.
  const int widths[] = {170, 260, 80, 150, 150, 150};
  for (int c = 0; c < 6; ++c) list_->setColumnWidth(c, widths[c]);
  list_->setMinimumHeight(180);
  // Qt's automatic sorting stays off and clicks are handled here instead. With it on, the tree
  // would move rows as they are inserted, and OnFolderResults could not place them by index.
  list_->header()->setSectionsClickable(true);
  // The first click on a heading sorts ascending, each further click on it reverses.
  connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    QHeaderView* header = list_->header();
    // Descending is chosen only when this column already shows an ascending arrow. Three clicks on
    // Size give ascending, descending, ascending; a click on Path after that starts ascending
    // again.
    Qt::SortOrder order = header->isSortIndicatorShown() && header->sortIndicatorSection() == column &&
                                  header->sortIndicatorOrder() == Qt::AscendingOrder
                              ? Qt::DescendingOrder
                              : Qt::AscendingOrder;
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, order);
    list_->sortItems(column, order);
  });

  total_ = new QLabel(this);
  total_->setObjectName(QStringLiteral("total"));
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->setRange(0, kProgressRange);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(12);
  stop_ = MakeButton(QStringLiteral("Stop"), ButtonRole::kDanger, this);
  stop_->setObjectName(QStringLiteral("stop"));
  clear_ = MakeButton(QStringLiteral("Clear List"), ButtonRole::kSecondary, this);
  clear_->setObjectName(QStringLiteral("clear"));

  cancel_ = MakeButton(QStringLiteral("Cancel"), ButtonRole::kSecondary, this);
  cancel_->setObjectName(QStringLiteral("cancel"));
  repair_ = MakeButton(QStringLiteral("Repair"), ButtonRole::kPrimary, this);
  repair_->setObjectName(QStringLiteral("repair"));

  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(path_, 1);
  pathRow->addWidget(browse_);
  pathRow->addWidget(find_);
  auto* band = new QHBoxLayout;
  band->addWidget(total_);
  band->addWidget(progress_, 1);
  band->addStretch(0);
  band->addWidget(stop_);
  band->addWidget(clear_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 16, 18, 12);
  layout->setSpacing(10);
  layout->addWidget(instruction);
  layout->addLayout(pathRow);
  layout->addWidget(includeDeleted_);
  layout->addWidget(list_, 1);
  layout->addLayout(band);
  layout->addWidget(MakeSeparator(this));
  layout->addLayout(MakeButtonRow({cancel_, repair_}));
  setMinimumSize(760, 420);
  resize(900, 480);

  connect(browse_, &QPushButton::clicked, this, &SelectDatabaseDialog::OnBrowse);
  connect(find_, &QPushButton::clicked, this, &SelectDatabaseDialog::OnFind);
  connect(stop_, &QPushButton::clicked, this, &SelectDatabaseDialog::OnStop);
  connect(clear_, &QPushButton::clicked, this, &SelectDatabaseDialog::OnClearList);
  connect(cancel_, &QPushButton::clicked, this, &SelectDatabaseDialog::OnCancel);
  connect(repair_, &QPushButton::clicked, this, &SelectDatabaseDialog::OnRepair);
  // textEdited fires for the user's edits but not for setText, so Choose can fill the field
  // without coming back here. Text made only of spaces does not enable Repair.
  connect(path_, &QLineEdit::textEdited, this,
          [this](const QString& text) { repair_->setEnabled(!searching_ && !text.trimmed().isEmpty()); });
  // A click or the keyboard chooses a found file, also while the search runs.
  auto choose = [this](QTreeWidgetItem* item) {
    // The item is null when the tree loses its current row, and then the earlier choice is kept.
    if (item && !item->text(kPath).isEmpty()) Choose(item->text(kPath));
  };
  // Both signals are needed: currentItemChanged follows the arrow keys, while itemClicked also
  // reports a click on the row that is already current, which restores its path after the field
  // was edited.
  connect(list_, &QTreeWidget::currentItemChanged, this, choose);
  connect(list_, &QTreeWidget::itemClicked, this, choose);
  setTabOrder(browse_, find_);
  setTabOrder(find_, includeDeleted_);
  setTabOrder(includeDeleted_, list_);
  setTabOrder(list_, cancel_);
  setTabOrder(cancel_, repair_);

  // Starting state: nothing is chosen and no search has run. SetSearching and Choose change these
  // controls later.
  repair_->setEnabled(false);
  progress_->hide();
  stop_->hide();
  total_->hide();
  clear_->hide();
  clear_->setEnabled(false);
}

// The search thread calls into listener_, which points to this dialog, so the thread must have
// ended before either goes away. Stop asks it to end and Join waits for it; the members are
// destroyed only after this body.
SelectDatabaseDialog::~SelectDatabaseDialog() {
  search_.Stop();
  search_.Join();
}

bool SelectDatabaseDialog::Searching() const { return searching_; }

// The one place that sets a chosen file, so the answer, the field and its tooltip agree. It does
// not check the path; callers do that where needed. It enables Repair even during a search, which
// is why OnRepair stops the search.
void SelectDatabaseDialog::Choose(const QString& path) {
  QFileInfo info(path);
  answer_.path = path;
  answer_.fileName = info.fileName();
  // Cutting the name off the end keeps the separator: "/data/a.mdf" has 11 characters and "a.mdf"
  // 5, so the first 6 remain, "/data/".
  answer_.folder = path.left(path.size() - answer_.fileName.size());
  answer_.databaseChosen = true;
  repair_->setEnabled(true);
  path_->setText(path);
  path_->setToolTip(PlainToolTip(path));
}

namespace {

const QString kNotAnMdf = QStringLiteral("The selected file is not a primary database file (MDF).\n\n"
                                         "Select a file with the extension .mdf.");

}  // namespace

// An empty path means the picker was cancelled. A file with another extension is refused with a
// message, and the earlier choice stays as it was.
void SelectDatabaseDialog::OnBrowse() {
  QString path = input_.chooseFile(this);
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().compare(QStringLiteral("mdf"), Qt::CaseInsensitive) != 0) {
    input_.showError(this, kNotAnMdf);
    return;
  }
  Choose(path);
}

// The first failing test decides the message, so the order goes from the general to the
// particular: a missing file is reported as missing and not as unreadable. Relative paths are
// refused first, because the later tests would resolve them against the program's working
// directory.
QString SelectDatabaseDialog::TypedPathProblem(const QString& path) {
  QFileInfo info(path);
  if (!info.isAbsolute())
    return QStringLiteral("Type the full path of the database file, beginning with /:\n\n") + path;
  if (!info.exists())
    return QStringLiteral("The file ") + path +
           QStringLiteral(" does not exist.\n\nCheck the path, or choose the file with Browse or Find.");
  if (info.isDir())
    return path + QStringLiteral(" is a folder.\n\nType the path of a database file in it, or search it with Find.");
  // suffix() is the part after the last dot, compared without regard to case: "A.MDF" passes,
  // while "a.mdf.bak" has the suffix "bak" and is refused.
  if (info.suffix().compare(QStringLiteral("mdf"), Qt::CaseInsensitive) != 0) return kNotAnMdf;
  if (!info.isReadable())
    return QStringLiteral("The file ") + path + QStringLiteral(" cannot be read: you have no permission to read it.");
  return {};
}

void SelectDatabaseDialog::OnFind() {
  QString folder = input_.chooseFolder(this);
  if (folder.isEmpty()) return;
  // The count covers one search, while rows from an earlier search stay in the list until Clear
  // List. The count and the controls are set before Start, so the first report finds them ready.
  found_ = 0;
  SetSearching(true);
  search_.Start(folder.toStdU16String(), listener_.get());
}

// The single switch between the two states. While searching, the bar and Stop replace the total
// and Clear List, and the path controls and Cancel are disabled. The list stays enabled so that a
// row can be picked meanwhile.
void SelectDatabaseDialog::SetSearching(bool searching) {
  searching_ = searching;
  total_->setVisible(!searching);
  progress_->setVisible(searching);
  progress_->setValue(0);
  stop_->setVisible(searching);
  stop_->setEnabled(searching);
  // Clear List appears only when the search is over and there are rows to clear.
  bool clearable = !searching && list_->topLevelItemCount() > 0;
  clear_->setVisible(clearable);
  clear_->setEnabled(clearable);
  for (QWidget* w : {static_cast<QWidget*>(find_), static_cast<QWidget*>(browse_), static_cast<QWidget*>(path_),
                     static_cast<QWidget*>(includeDeleted_), static_cast<QWidget*>(cancel_)})
    w->setEnabled(!searching);
  // Starting a search disables Repair even if a path is present; picking a row enables it again
  // through Choose. Afterwards it depends on whether the field has text.
  repair_->setEnabled(!searching && !path_->text().isEmpty());
}

// Only asks the search to stop. The controls change back when the search reports its end and
// OnFindDone runs.
void SelectDatabaseDialog::OnStop() {
  if (input_.ask(this,
                 QStringLiteral("This process can not be resumed from current state and has \nto be restarted.\n\n"
                                "Do you want to stop the current process?"),
                 MSG_KIND_STOP))
    search_.Stop();
}

// Removes the rows and the total but not the chosen file: answer_ and the path field keep it, so
// Repair still works.
void SelectDatabaseDialog::OnClearList() {
  list_->clear();
  clear_->setEnabled(false);
  total_->clear();
}

// A later folder's files stand above an earlier folder's; within a folder they keep their
// order. A click on a heading sorts the whole list.
void SelectDatabaseDialog::OnFolderResults(std::vector<FoundFile> files) {
  // The index starts at 0 for each batch: a folder with a and b gives a, b, and a later one with c
  // gives c, a, b. The tree takes ownership of the new items.
  int at = 0;
  for (const FoundFile& f : files) list_->insertTopLevelItem(at++, new FoundItem(f));
  found_ += static_cast<int>(files.size());
}

// Runs in the dialog's thread after the results queued before it, so found_ is final. The message
// box comes before SetSearching(false), which keeps Searching() true and the path controls
// disabled until the user has closed it.
void SelectDatabaseDialog::OnFindDone(bool stopped) {
  search_.Join();
  progress_->setValue(kProgressRange);
  QString count = QString::number(found_);
  input_.showMessage(this,
                     (stopped ? QStringLiteral("Process stopped by user.") : QStringLiteral("Search completed.")) +
                         QStringLiteral("\n\n\n") + count + QStringLiteral(" MS SQL database (MDF) found."),
                     MSG_KIND_SEARCH_COMPLETED);
  total_->setText(QStringLiteral("Total files found : ") + count);
  SetSearching(false);
}

void SelectDatabaseDialog::OnRepair() {
  QString typed = path_->text().trimmed();
  // Equal texts mean that the path came from Choose unchanged, so it is taken without another
  // check. Any difference sends the typed path through the tests; on a problem the dialog stays
  // open and the answer unconfirmed.
  if (typed != answer_.path) {
    // A path typed or pasted into the field: checked as Browse would, with the reason.
    if (QString problem = TypedPathProblem(typed); !problem.isEmpty()) {
      input_.showError(this, problem);
      return;
    }
    Choose(QFileInfo(typed).absoluteFilePath());
  }
  // A row can be chosen while the search still runs, so it is told to stop here; the destructor
  // waits for its thread.
  search_.Stop();
  answer_.includeDeleted = includeDeleted_->isChecked();
  answer_.confirmed = true;
  answer_.databaseChosen = true;
  accept();
}

// Throws away whatever was picked. databaseChosen then only says whether a repaired database was
// already on show before the dialog opened.
void SelectDatabaseDialog::OnCancel() {
  search_.Stop();
  answer_ = SelectDatabaseAnswer{};
  answer_.databaseChosen = input_.databaseShown;
  reject();
}
