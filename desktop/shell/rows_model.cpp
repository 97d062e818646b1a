#include "desktop/shell/rows_model.h"

#include <QBrush>
#include <QColor>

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

int RowsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant RowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::BackgroundRole) return index.row() % 2 ? QBrush(QColor(236, 242, 252)) : QBrush(Qt::white);
  if (role != Qt::DisplayRole) return {};
  const QStringList& row = rows_[static_cast<size_t>(index.row())];
  return index.column() < row.size() ? row[index.column()] : QString();
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return section < columns_.size() ? columns_[section] : QVariant();
  return section + 1;
}
