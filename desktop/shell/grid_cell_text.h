// What a records grid cell shows of a value wider than its column. A text shows its start
// and "…" (the view's own cut). A number is cut only where it still reads as the same
// number: its sign, its digits before the point, the point, at least one digit after it
// and its exponent stay whole, and "…" stands for the dropped digits ("5.00…e-002", never
// "5.0000…" for 0.05, nor "8…" for 85). A number that cannot keep that much shows "#"s.
#pragma once

#include <QFontMetricsF>
#include <QString>
#include <QStyledItemDelegate>

// `text` as a cell `width` pixels wide (without the cell's margins) shows it in `metrics`:
// `text` itself when it fits or is not a number (the view cuts texts).
QString FittedNumberText(const QString& text, const QFontMetricsF& metrics, qreal width);

// Paints the grid's cells as the view would, numbers cut by FittedNumberText; a cell whose
// value is cut (or shows "#"s) has the whole value as its tool tip.
class GridCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
};
