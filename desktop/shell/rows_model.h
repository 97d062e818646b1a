// The records grid's model. It keeps no table: the rows come from an index of the table's
// pages that the load task fills while the grid already shows what it has, and the texts
// of the rows on screen are decoded when the view asks for them, a page at a time. A few
// screens of decoded pages are kept, so that memory does not grow with the table: a
// table of tens of millions of rows opens, scrolls to its end and is left at once. The
// view sees a window of the table as high as itself (RecordsGrid moves it).
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/rows/grid_rows.h"

class RowsModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // New column titles and the rows of `index`, whose pages `decoder` decodes (no rows
  // without them). What the model held before is freed.
  void Reset(const QStringList& columns, std::shared_ptr<const GridRowIndex> index = {},
             std::unique_ptr<GridRowDecoder> decoder = {});
  // Takes the rows indexed since the last call.
  void Refresh();
  // The model's rows are a window of the table: `rows` rows from table row `first` (the
  // first row moves back when fewer rows follow it).
  void SetWindow(int64_t first, int64_t rows);
  int64_t FirstRow() const { return first_; }
  // The table's rows indexed so far.
  int64_t TotalRows() const { return total_; }
  // Called when the table's rows have grown.
  void SetTotalChanged(std::function<void()> changed) { totalChanged_ = std::move(changed); }
  const QStringList& Columns() const { return columns_; }
  // The texts of table row `row` as the grid shows them (decoded if need be).
  QStringList RowTexts(int64_t row) const;
  // Rows whose texts are kept decoded, and what the index of the table takes: what the
  // grid holds whatever the size of the table.
  size_t CachedRows() const;
  size_t IndexBytes() const;

  // The window's rows.
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  // A row with fewer texts than columns leaves the rest of its cells empty; odd rows are
  // tinted, as the grid of a long table is easier to follow so.
  QVariant data(const QModelIndex& index, int role) const override;
  // Rows are numbered from 1 in the table.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct CachedPage {
    int64_t firstRow = 0;
    std::vector<QStringList> rows;
    size_t characters = 0;
    uint64_t lastUse = 0;
  };
  // The decoded page that holds `row`, decoding it (and dropping the page used longest
  // ago when the cache is full); null when the row is not indexed.
  const CachedPage* PageOf(int64_t row) const;
  int WindowRows() const;

  QStringList columns_;
  std::shared_ptr<const GridRowIndex> index_;
  std::unique_ptr<GridRowDecoder> decoder_;
  int64_t total_ = 0;
  int64_t first_ = 0;
  int64_t window_ = 64;
  int shown_ = 0;  // the window's rows the view knows of
  std::function<void()> totalChanged_;
  // Decoded pages, few: the view asks for the rows on screen many times per paint.
  mutable std::vector<CachedPage> cache_;
  mutable uint64_t uses_ = 0;
};
