// The records grid's model: rows arrive in batches while the table is read, so that a
// table of millions of rows fills the grid while the window stays responsive.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

class RowsModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // New column titles and no rows.
  void Reset(const QStringList& columns);
  void Append(std::vector<QStringList> rows);
  const QStringList& Columns() const { return columns_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  // A row with fewer texts than columns leaves the rest of its cells empty; odd rows are
  // tinted, as the grid of a long table is easier to follow so.
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QStringList columns_;
  std::vector<QStringList> rows_;
};
