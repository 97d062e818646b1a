#include "desktop/shell/records_grid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>

#include <algorithm>
#include <climits>

#include "desktop/shell/grid_cell_text.h"
#include "desktop/shell/rows_model.h"

namespace {

constexpr int kRowHeight = 22;
// Columns take the width of their first screen of values, between these bounds: a long
// text does not push the other columns off the screen.
constexpr int kNarrowestColumn = 60;
constexpr int kWidestColumn = 320;

}  // namespace

RecordsGrid::RecordsGrid(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RecordsPane"));
  view_ = new QTableView(this);
  view_->setObjectName(QStringLiteral("RecordsGrid"));
  model_ = new RowsModel(view_);
  view_->setModel(model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->horizontalHeader()->setDefaultSectionSize(120);
  // A value that does not fit shows its start and ends with "…": wrapped, a number such as
  // 5.0000000000000003e-002 would show only its first line, "5.", and read as 5. A number
  // keeps its exponent and its digits before the point (GridCellDelegate).
  view_->setWordWrap(false);
  view_->setTextElideMode(Qt::ElideRight);
  view_->setItemDelegate(new GridCellDelegate(view_));
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  // The window is as high as the view: the view itself never scrolls up or down.
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  bar_ = new QScrollBar(Qt::Vertical, this);
  bar_->setObjectName(QStringLiteral("RecordsScrollBar"));
  bar_->setSingleStep(1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view_, 1);
  layout->addWidget(bar_);
  view_->installEventFilter(this);
  view_->viewport()->installEventFilter(this);

  connect(bar_, &QScrollBar::valueChanged, this, [this](int value) {
    moving_ = true;
    model_->SetWindow(value, PageRows());
    ShowCurrentRow();
    moving_ = false;
  });
  model_->SetTotalChanged([this] {
    UpdateWindow();
    SizeColumnsToFirstScreen();
  });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    current_ = -1;
    sizedRows_ = 0;
  });
  connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& now, const QModelIndex&) {
            if (!moving_ && now.isValid()) current_ = model_->FirstRow() + now.row();
          });
  UpdateWindow();
}

int64_t RecordsGrid::PageRows() const {
  int height = view_->viewport()->height();
  return std::max(1, height / kRowHeight);
}

int64_t RecordsGrid::FirstShownRow() const { return model_->FirstRow(); }

void RecordsGrid::SizeColumnsToFirstScreen() {
  // Sized while the first screen fills; afterwards the widths are the user's.
  int rows = model_->rowCount();
  if (rows <= sizedRows_ || sizedRows_ >= PageRows() || model_->FirstRow() != 0) return;
  QHeaderView* header = view_->horizontalHeader();
  bool first = sizedRows_ == 0;
  for (int column = 0; column < model_->columnCount(); ++column) {
    int before = header->sectionSize(column);
    // The wider of its title and its values on screen (the view's window is that screen).
    view_->resizeColumnToContents(column);
    int wanted = std::clamp(header->sectionSize(column), kNarrowestColumn, kWidestColumn);
    // Widths only grow as rows arrive, so that the columns do not jump back and forth.
    header->resizeSection(column, first ? wanted : std::max(wanted, before));
  }
  sizedRows_ = rows;
}

void RecordsGrid::UpdateWindow() {
  int64_t page = PageRows();
  int64_t last = std::max<int64_t>(model_->TotalRows() - page, 0);
  moving_ = true;
  {
    QSignalBlocker quiet(bar_);
    bar_->setRange(0, static_cast<int>(std::min<int64_t>(last, INT_MAX)));
    bar_->setPageStep(static_cast<int>(std::min<int64_t>(page, INT_MAX)));
  }
  model_->SetWindow(bar_->value(), page);
  ShowCurrentRow();
  moving_ = false;
}

void RecordsGrid::ShowCurrentRow() {
  int64_t row = current_ - model_->FirstRow();
  if (current_ >= 0 && row >= 0 && row < model_->rowCount()) {
    QModelIndex at = model_->index(static_cast<int>(row), std::max(view_->currentIndex().column(), 0));
    view_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  } else {
    view_->selectionModel()->clear();
  }
}

void RecordsGrid::GoToRow(int64_t row) {
  int64_t total = model_->TotalRows();
  if (total <= 0) return;
  current_ = std::clamp<int64_t>(row, 0, total - 1);
  int64_t page = PageRows();
  int64_t first = model_->FirstRow();
  if (current_ < first) first = current_;
  if (current_ >= first + page) first = current_ - page + 1;
  if (first != bar_->value()) {
    bar_->setValue(static_cast<int>(std::min<int64_t>(first, INT_MAX)));
  } else {
    moving_ = true;
    ShowCurrentRow();
    moving_ = false;
  }
}

void RecordsGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateWindow();
}

void RecordsGrid::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  UpdateWindow();
}

bool RecordsGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_->viewport() && event->type() == QEvent::Resize) {
    UpdateWindow();
    return false;
  }
  if (watched == view_->viewport() && event->type() == QEvent::Wheel) {
    // The wheel moves the window as it would move the view.
    QApplication::sendEvent(bar_, event);
    return true;
  }
  if (watched == view_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    int64_t page = PageRows();
    int64_t at = current_ >= 0 ? current_ : model_->FirstRow();
    switch (key->key()) {
      case Qt::Key_Down: GoToRow(current_ < 0 ? at : at + 1); return true;
      case Qt::Key_Up: GoToRow(at - 1); return true;
      case Qt::Key_PageDown: GoToRow(at + page); return true;
      case Qt::Key_PageUp: GoToRow(at - page); return true;
      case Qt::Key_Home:
        if (key->modifiers() & Qt::ControlModifier) {
          GoToRow(0);
          return true;
        }
        break;
      case Qt::Key_End:
        if (key->modifiers() & Qt::ControlModifier) {
          GoToRow(model_->TotalRows() - 1);
          return true;
        }
        break;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}
