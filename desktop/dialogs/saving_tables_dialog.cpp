/*
 * Shows a running save as a table with one row per database table, and lets the user stop it. The
 * first show starts the save; its threads report through the observer, whose signals are queued to
 * the dialog's thread, where the slots update the cells, the summary and the log. Stopping goes
 * through "Stop All" or through closing the window, and neither closes the dialog by itself. The
 * save's end does that: it stores the outcome, dismisses open stop questions, waits for the save
 * and accepts, after which Run may show a closing message.
 */
#include "desktop/dialogs/saving_tables_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "desktop/dialogs/message_dialog.h"
#include "desktop/dialogs/pictures.h"
#include "engine/prompts.h"

namespace {

// The rows the list shows at least, by DPI band: blank rows fill the rest.
int FilledRows(float dpi) {
  // For example 96 DPI gives 13 rows, 144 gives 21 and 192 gives 31.
  if (dpi <= 110) return 13;
  if (dpi <= 131) return 16;
  if (dpi <= 156) return 21;
  if (dpi <= 180) return 26;
  return 31;
}

// Matches the words that CellTexts puts into the status column, ignoring case. A word not listed
// here is drawn in the normal text colour, so a status renamed elsewhere loses its colour without
// an error.
QColor StatusColour(const QString& text) {
  if (text.compare(QStringLiteral("Processing..."), Qt::CaseInsensitive) == 0) return QColor(11, 130, 228);
  if (text.compare(QStringLiteral("Completed"), Qt::CaseInsensitive) == 0) return QColor(17, 143, 0);
  if (text.compare(QStringLiteral("Aborted"), Qt::CaseInsensitive) == 0 ||
      text.compare(QStringLiteral("Failed"), Qt::CaseInsensitive) == 0 ||
      text.compare(QStringLiteral("Rows Refused"), Qt::CaseInsensitive) == 0)
    return QColor(255, 86, 86);
  if (text.compare(QStringLiteral("Pending"), Qt::CaseInsensitive) == 0) return QColor(50, 49, 49);
  return QApplication::palette().color(QPalette::WindowText);
}

// Odd rows on a light grey; status words in their colours; a cell ending in "%" as a bar
// with its text to the left of it.
class RowDelegate : public QStyledItemDelegate {
 public:
  RowDelegate(float dpi, QObject* parent) : QStyledItemDelegate(parent), dpi_(dpi) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    painter->fillRect(option.rect, index.row() % 2 ? QColor(245, 245, 245) : option.palette.color(QPalette::Base));
    // A blank filler row has no items and yields an empty text, so just its background is painted.
    QString text = index.data().toString();
    if (text.endsWith(QLatin1Char('%'))) {
      // Takes the number before the space: "45 %" gives 45. Without the space the conversion would
      // fail and give 0.
      int n = text.section(QLatin1Char(' '), 0, 0).toInt();
      int inset = dpi_ <= 131 ? 39 : dpi_ <= 156 ? 50 : dpi_ <= 180 ? 60 : 70;
      // The inset leaves room for the text. At 96 DPI a cell 120 wide and 25 high gives a bar of
      // 77 by 11 (120 - 39 - 4 and 25 - 14).
      QRect bar = option.rect.adjusted(inset, 7, -4, -7);
      painter->setPen(QColor(176, 176, 176));
      painter->drawRect(bar.adjusted(-1, -1, 0, 0));
      // Adding 50 rounds to the nearest pixel, and the 2 extra pixels make the bar fill slightly
      // early, hence the cap below. With a width of 77, 50 % gives (50 * 79 + 50) / 100 = 40,
      // while 99 % gives 78 and is cut to 77.
      int filled = (n * (bar.width() + 2) + 50) / 100;
      filled = std::min(filled, bar.width());
      painter->fillRect(QRect(bar.left(), bar.top(), filled, bar.height()), QColor(0, 192, 0));
      if (n != 100)
        painter->fillRect(QRect(bar.left() + filled, bar.top(), bar.width() - filled, bar.height()),
                          option.palette.color(QPalette::Button));
      painter->setPen(option.palette.color(QPalette::WindowText));
      painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    } else if (!text.isEmpty()) {
      painter->setPen(index.column() == 1 ? StatusColour(text) : option.palette.color(QPalette::WindowText));
      QRect cell = option.rect.adjusted(6, 0, -6, 0);
      painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                        option.fontMetrics.elidedText(text, Qt::ElideRight, cell.width()));
    }
    painter->restore();
  }

 private:
  float dpi_;
};

}  // namespace

// Carries the save's calls (from its own threads) into the dialog's signals; the queued
// connections hand each row over as a copy.
class SavingTablesDialog::Observer : public ParallelSaveObserver {
 public:
  // Holds the dialog without owning it. The dialog's destructor ends the save first, so no call
  // arrives here for a dialog that is gone.
  explicit Observer(SavingTablesDialog* dialog) : dialog_(dialog) {}
  void RowChanged(int row, const SaveRow& state) override { emit dialog_->rowChanged(row, state); }
  void LogLine(const std::u16string& text) override { emit dialog_->logLine(QString::fromStdU16String(text)); }
  void Summary(const std::u16string& text) override { emit dialog_->summaryChanged(QString::fromStdU16String(text)); }
  void Ended(const ParallelSaveOutcome& outcome) override { emit dialog_->saveEnded(outcome); }

 private:
  SavingTablesDialog* dialog_;
};

StopSaveDialog::StopSaveDialog(float dpi, QWidget* parent) : MendaroDialog(QStringLiteral("Stop"), parent) {
  setObjectName(QStringLiteral("stopSaveDialog"));
  auto* picture = new QLabel(this);
  SetPicture(picture, PictureKind::kInformation, dpi);
  auto* now = new QLabel(
      QStringLiteral("'Stop Now' immediately aborts the saving process. Partial data of the 'Tables under process' will "
                     "have to be removed manually before you save them later."),
      this);
  auto* complete = new QLabel(
      QStringLiteral("Click 'Complete Current Table' option to save the tables under process and then abort the saving."),
      this);
  now->setWordWrap(true);
  complete->setWordWrap(true);
  auto* texts = new QVBoxLayout;
  texts->addWidget(now);
  texts->addWidget(complete);
  auto* top = new QHBoxLayout;
  top->addWidget(picture, 0, Qt::AlignTop);
  top->addLayout(texts, 1);

  QPushButton* completeButton = MakeButton(QStringLiteral("Complete Current Table"), ButtonRole::kSecondary, this);
  QPushButton* stopNow = MakeButton(QStringLiteral("Stop Now"), ButtonRole::kDanger, this);
  QPushButton* cancel = MakeButton(QStringLiteral("Cancel"), ButtonRole::kPrimary, this);
  completeButton->setObjectName(QStringLiteral("completeCurrentTable"));
  stopNow->setObjectName(QStringLiteral("stopNow"));
  cancel->setObjectName(QStringLiteral("cancel"));
  connect(completeButton, &QPushButton::clicked, this, [this] {
    // Stored before accept(), so the choice is set when exec() returns. Cancel leaves it alone,
    // and Ask does not read it then.
    choice_ = StopChoice::kCompleteCurrentTable;
    accept();
  });
  connect(stopNow, &QPushButton::clicked, this, [this] {
    choice_ = StopChoice::kStopNow;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(completeButton);
  buttons->addWidget(stopNow);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 18, 18, 12);
  layout->addLayout(top, 1);
  layout->addWidget(MakeSeparator(this));
  layout->addLayout(buttons);
  // With the focus on Cancel, a Space pressed by reflex leaves the save running.
  cancel->setFocus();
}

// Cancel, Escape and the reject() sent by OnEnded all come back as kNone, which OnStopAll treats
// as nothing to do.
StopChoice StopSaveDialog::Ask(float dpi, QWidget* parent) {
  StopSaveDialog dialog(dpi, parent);
  return dialog.exec() == QDialog::Accepted ? dialog.Choice() : StopChoice::kNone;
}

// Gives the four texts in column order. 120 records with 3 refused at 45 percent become "120 (3
// refused)" and "45 %"; a row without a record count shows "-". RowDelegate recognises the bar
// cell by the closing "%" and reads the number up to the space, so the two must change together.
QStringList SavingTablesDialog::CellTexts(const SaveRow& row) {
  QString records = row.hasRecords ? QString::number(row.records) : QStringLiteral("-");
  if (row.refused > 0) records += QStringLiteral(" (%1 refused)").arg(row.refused);
  return {QString::fromStdU16String(row.name), QString::fromStdU16String(SaveRowStatusText(row.state)), records,
          QString::number(row.percent) + QStringLiteral(" %")};
}

SavingTablesDialog::SavingTablesDialog(SavingTablesRequest request, QWidget* parent)
    : MendaroDialog(QStringLiteral("Saving Tables"), parent), request_(std::move(request)) {
  // Queued connections store copies of their arguments, which requires these types to be known to
  // Qt's meta-type system.
  qRegisterMetaType<SaveRow>("SaveRow");
  qRegisterMetaType<ParallelSaveOutcome>("ParallelSaveOutcome");
  setObjectName(QStringLiteral("savingTablesDialog"));
  const float dpi = ScreenDpi(request_.dpi);

  auto* heading = new QLabel(QStringLiteral("Tables queued for saving:"), this);
  list_ = new QTableWidget(this);
  list_->setObjectName(QStringLiteral("tables"));
  list_->setColumnCount(4);
  list_->setHorizontalHeaderLabels(
      {QStringLiteral("Table Name"), QStringLiteral("Status"), QStringLiteral("Records"), QStringLiteral("Percentage")});
  list_->verticalHeader()->hide();
  list_->verticalHeader()->setDefaultSectionSize(25);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setShowGrid(false);
  list_->horizontalHeader()->setMinimumSectionSize(100);
  list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  list_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
  list_->horizontalHeader()->setStretchLastSection(true);
  list_->setItemDelegate(new RowDelegate(dpi, list_));
  const std::vector<std::u16string>& tables = request_.options.tables;
  // Row i belongs to table i, the numbering OnRowChanged relies on. At 96 DPI 5 tables give 13
  // rows, 8 of them blank, and 40 tables give 40.
  list_->setRowCount(std::max(static_cast<int>(tables.size()), FilledRows(dpi)));
  for (size_t i = 0; i < tables.size(); ++i) {
    SaveRow row;
    row.name = tables[i];
    QStringList cells = CellTexts(row);
    for (int c = 0; c < 4; ++c) list_->setItem(static_cast<int>(i), c, new QTableWidgetItem(cells[c]));
  }
  list_->setMinimumSize(640, 360);
  list_->setColumnWidth(0, 260);

  summary_ = new QLabel(QStringLiteral("Saved Tables : 0 / %1").arg(tables.size()), this);
  summary_->setObjectName(QStringLiteral("summary"));
  stopAll_ = MakeButton(QStringLiteral("Stop All"), ButtonRole::kSecondary, this);
  stopAll_->setObjectName(QStringLiteral("stopAll"));
  connect(stopAll_, &QPushButton::clicked, this, &SavingTablesDialog::OnStopAll);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(summary_, 1);
  bottom->addWidget(stopAll_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(list_, 1);
  layout->addLayout(bottom);

  // Widgets may be touched just from the GUI thread, while the signals are emitted from the save's
  // threads. Queued delivery also lets an emitting call return before the slot runs, so OnEnded
  // can wait for the save without blocking the thread that reported the end.
  connect(this, &SavingTablesDialog::rowChanged, this, &SavingTablesDialog::OnRowChanged, Qt::QueuedConnection);
  connect(this, &SavingTablesDialog::summaryChanged, summary_, &QLabel::setText, Qt::QueuedConnection);
  connect(this, &SavingTablesDialog::saveEnded, this, &SavingTablesDialog::OnEnded, Qt::QueuedConnection);
  // Connected just when a log function was given, since calling an empty std::function throws. The
  // function runs on the dialog's thread.
  if (request_.log)
    connect(this, &SavingTablesDialog::logLine, this, [this](const QString& line) { request_.log(line); },
            Qt::QueuedConnection);
}

SavingTablesDialog::~SavingTablesDialog() {
  // A save still running ends before the observer that reports it goes away.
  save_.reset();
}

// Show events can come again, for instance after the dialog was hidden, so started_ keeps a second
// save from starting. The observer is created before the save that receives its pointer.
void SavingTablesDialog::showEvent(QShowEvent* event) {
  MendaroDialog::showEvent(event);
  if (started_) return;
  started_ = true;
  observer_ = std::make_unique<Observer>(this);
  save_ = std::make_unique<CParallelSave>(request_.options, observer_.get());
  save_->Start();
}

void SavingTablesDialog::OnRowChanged(int row, const SaveRow& state) {
  // Drops a row number outside the list, for which there are no cells to update.
  if (row < 0 || row >= list_->rowCount()) return;
  QStringList cells = CellTexts(state);
  for (int c = 0; c < 4; ++c) {
    if (QTableWidgetItem* item = list_->item(row, c))
      item->setText(cells[c]);
    else
      list_->setItem(row, c, new QTableWidgetItem(cells[c]));
  }
  // The loop above has made sure that the status cell has an item, so it can be used without a
  // null test.
  if (!state.reason.empty()) list_->item(row, 1)->setToolTip(PlainToolTip(QString::fromStdU16String(state.reason)));
  // Every table has reported: the save only waits for its workers to exit, and a stop
  // would have nothing left to stop.
  if (save_ && save_->EveryTableReported()) stopAll_->setEnabled(false);
}

void SavingTablesDialog::OnStopAll() {
  if (!save_ || save_->StopChosen() || save_->EveryTableReported()) return;
  // Ask runs its own event loop, so row changes and even the end of the save are handled while it
  // is open. In the latter case OnEnded rejects it and the choice is kNone.
  StopChoice choice = StopSaveDialog::Ask(request_.dpi, this);
  if (!save_) return;
  if (choice == StopChoice::kStopNow) save_->StopNow();
  if (choice == StopChoice::kCompleteCurrentTable) save_->CompleteCurrentTable();
}

// Escape and the window's close button arrive here as well. Until the save has ended this does not
// close the dialog; it can at most ask whether to stop, and OnEnded closes later.
void SavingTablesDialog::reject() {
  if (ended_) {
    MendaroDialog::reject();
    return;
  }
  // Asked once; Stop Now already chosen goes its way, and the save's end closes the
  // dialog. After "Complete Current Table" closing still offers to stop the tables being
  // saved ("Stop All" offers nothing once a stop is chosen).
  if (!save_ || save_->StoppingNow() || save_->EveryTableReported() || question_) return;
  MessageDialog question({MessageType::kQuestion, QString::fromUtf16(kStopQuestion), MSG_KIND_STOP, request_.dpi, {}},
                         this);
  // Points to a local dialog, so it is valid just while exec() runs. Meanwhile it keeps a second
  // question from opening and lets OnEnded dismiss this one.
  question_ = &question;
  const bool yes = question.exec() == QDialog::Accepted;
  question_ = nullptr;
  // Tested again because the save may have ended while the question was open.
  if (yes && save_ && !ended_) save_->StopNow();
}

void SavingTablesDialog::OnEnded(const ParallelSaveOutcome& outcome) {
  // The outcome and ended_ are set before the open questions are dismissed, so the code that
  // resumes after their exec() sees that the save is over.
  outcome_ = outcome;
  ended_ = true;
  // The "Stop" dialog or the Stop question, if still open, is answered Cancel or No: there
  // is nothing to stop.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* stop = qobject_cast<StopSaveDialog*>(widget); stop && stop->isVisible()) stop->reject();
  if (question_) question_->reject();
  // Waits before accept(), so Run does not go on to the closing message until this call has
  // returned.
  if (save_) save_->Wait();
  accept();
}

ParallelSaveOutcome SavingTablesDialog::Run(SavingTablesRequest request, QWidget* parent) {
  // Read before the request is moved into the dialog, as its content must not be relied on
  // afterwards.
  bool showClosing = request.showClosingMessage;
  SavingTablesDialog dialog(std::move(request), parent);
  dialog.exec();
  ParallelSaveOutcome outcome = dialog.Outcome();
  // A save with no failed and no refused tables ends without a message. The message belongs to the
  // caller's parent, as the saving dialog is already closed.
  if (showClosing && (!outcome.failedTables.empty() || !outcome.refusedTables.empty()))
    MessageDialog::Show({MessageType::kError, QString::fromStdU16String(outcome.closingMessage), 0, 0}, parent);
  return outcome;
}
