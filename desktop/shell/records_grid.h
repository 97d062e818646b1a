// The records grid: a table view that holds only the rows on screen, and a scroll bar over
// the whole table. A view of the framework keeps a few bytes for every row of its model
// (the heights of its vertical header), which for a table of tens of millions of rows is
// more than the rest of the program together; so the view's model is a window of the
// table as high as the view (the rows it shows whole), moved by the scroll bar, the wheel
// and the keys.
#pragma once

#include <QWidget>

#include <cstdint>

class QScrollBar;
class QTableView;
class RowsModel;

class RecordsGrid : public QWidget {
 public:
  explicit RecordsGrid(QWidget* parent = nullptr);

  RowsModel* Model() const { return model_; }
  QTableView* View() const { return view_; }
  QScrollBar* ScrollBar() const { return bar_; }
  // Makes table row `row` the current row and brings it on screen.
  void GoToRow(int64_t row);
  // The table row shown on the view's first line.
  int64_t FirstShownRow() const;
  // The current row of the table; -1 when none.
  int64_t CurrentRow() const { return current_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Rows the view shows whole.
  int64_t PageRows() const;
  // Window height and scroll range after a resize or when the table's rows grow.
  void UpdateWindow();
  // The view's current row follows the table's current row when the window moves.
  void ShowCurrentRow();
  // Each column as wide as its title and the values of the table's first screen (within
  // bounds), taken as those rows arrive.
  void SizeColumnsToFirstScreen();

  QTableView* view_;
  QScrollBar* bar_;
  RowsModel* model_;
  int64_t current_ = -1;
  bool moving_ = false;  // the window moves: selection changes are not the user's
  int sizedRows_ = 0;    // rows of the first screen the column widths were taken from
};
