#include "desktop/shell/grid_cell_text.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QToolTip>

#include "desktop/dialogs/look.h"

namespace {

// The width the style gives a cell's text: its rectangle less the margins on both sides.
qreal TextRoom(const QStyleOptionViewItem& cell) {
  const QWidget* widget = cell.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
  return room.width() - 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1);
}

}  // namespace

QString FittedNumberText(const QString& text, const QFontMetricsF& metrics, qreal width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  // The numbers the grid shows: integers, decimals, money, and floats in fixed or
  // exponent form ("5.000000075e-002"); texts of digits read the same way.
  static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d+)(?:\\.(\\d*))?([eE][+-]?\\d+)?\\s*$"));
  QRegularExpressionMatch parts = number.match(text);
  if (!parts.hasMatch()) return text;
  const QString whole = parts.captured(1);
  const QString fraction = parts.captured(2);
  const QString exponent = parts.captured(3);
  QString trimmed = text.trimmed();
  if (metrics.horizontalAdvance(trimmed) <= width) return trimmed;
  const QChar mark(0x2026);
  for (qsizetype keep = fraction.size() - 1; keep >= 1; --keep) {
    QString cut = whole + QLatin1Char('.') + fraction.left(keep) + mark + exponent;
    if (metrics.horizontalAdvance(cut) <= width) return cut;
  }
  // Too narrow for the number's magnitude: the spreadsheets' sign of a number that does
  // not fit its column, never digits that would read as another number.
  QString hashes(QStringLiteral("#"));
  while (metrics.horizontalAdvance(hashes + QLatin1Char('#')) <= width) hashes += QLatin1Char('#');
  return hashes;
}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  QString shown = FittedNumberText(cell.text, QFontMetricsF(cell.font), TextRoom(cell));
  if (shown != cell.text) {
    cell.text = shown;
    cell.textElideMode = Qt::ElideNone;  // cut already: the style must not cut it again
  }
  const QWidget* widget = cell.widget;
  (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
}

bool GridCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
  if (!event || event->type() != QEvent::ToolTip || !view) return QStyledItemDelegate::helpEvent(event, view, option, index);
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  if (!cell.text.isEmpty() && QFontMetricsF(cell.font).horizontalAdvance(cell.text) > TextRoom(cell))
    QToolTip::showText(event->globalPos(), PlainToolTip(cell.text), view->viewport(), view->visualRect(index));
  else
    QToolTip::hideText();
  return true;
}
