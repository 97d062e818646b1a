/*
 * Presents a table of any length to the view as a short window: `first_` is the table row behind
 * view row 0, and `shown_` is the row count the view has been told. Reset installs an index and
 * its decoder, Refresh picks up rows indexed since, and SetWindow moves or resizes the window and
 * signals the difference. Cell texts are fetched through PageOf, which decodes a page on a miss
 * and keeps it in a bounded cache.
 */
#include "desktop/shell/rows_model.h"

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <climits>

#include "desktop/shell/qt_bridge.h"

namespace {

// A few screens of rows stay decoded; past this the page used longest ago goes. Pages of
// long texts (large values) go sooner: the texts kept stay below the second bound.
constexpr size_t kCachedRows = 4096;
// 16 * 1,048,576 = 16,777,216 UTF-16 units, which is 32 MiB of text.
constexpr size_t kCachedCharacters = size_t{16} << 20;

}  // namespace

void RowsModel::Reset(const QStringList& columns, std::shared_ptr<const GridRowIndex> index,
                      std::unique_ptr<GridRowDecoder> decoder) {
  beginResetModel();
  columns_ = columns;
  // Cached pages are found by row number alone, so pages of the former table would answer for the
  // new one.
  cache_.clear();
  cache_.shrink_to_fit();
  decoder_ = std::move(decoder);
  // Without a decoder the index is dropped too, so Refresh finds nothing and the model stays
  // empty.
  index_ = decoder_ ? std::move(index) : nullptr;
  total_ = first_ = 0;
  shown_ = 0;
  endResetModel();
  Refresh();
  // Called even when Refresh found no rows, so the listener also learns of an empty table.
  if (totalChanged_) totalChanged_();
}

int RowsModel::WindowRows() const {
  return static_cast<int>(std::clamp<int64_t>(total_ - first_, 0, window_));
}

void RowsModel::Refresh() {
  if (!index_) return;
  int64_t indexed = index_->RowCount();
  if (indexed <= total_) return;
  total_ = indexed;
  SetWindow(first_, window_);
  if (totalChanged_) totalChanged_();
}

void RowsModel::SetWindow(int64_t first, int64_t rows) {
  window_ = std::max<int64_t>(rows, 1);
  // Keeps the window full where it can: with 100 rows and a window of 20, a request for row 95
  // starts at 80. A table shorter than the window starts at 0.
  first = std::clamp<int64_t>(first, 0, std::max<int64_t>(total_ - window_, 0));
  bool moved = first != first_;
  first_ = first;
  int count = WindowRows();
  if (count < shown_) {
    beginRemoveRows({}, count, shown_ - 1);
    shown_ = count;
    endRemoveRows();
  } else if (count > shown_) {
    int before = shown_;
    beginInsertRows({}, shown_, count - 1);
    // `shown_` changes between the begin and end calls because rowCount returns it.
    shown_ = count;
    endInsertRows();
    if (!moved) return;
    // Inserted rows are read afresh, so only the earlier ones need a change signal: growing from
    // 20 to 25 while moving inserts 20 to 24 and refreshes 0 to 19.
    count = before;
  }
  if (moved && count > 0) {
    emit dataChanged(index(0, 0), index(count - 1, std::max<int>(columnCount() - 1, 0)));
    emit headerDataChanged(Qt::Vertical, 0, count - 1);
  }
}

// The pointer holds only until the next call, which may erase pages or reallocate the cache.
const RowsModel::CachedPage* RowsModel::PageOf(int64_t row) const {
  for (CachedPage& page : cache_) {
    if (row >= page.firstRow && row < page.firstRow + static_cast<int64_t>(page.rows.size())) {
      page.lastUse = ++uses_;
      return &page;
    }
  }
  GridPage indexed;
  if (!index_ || !decoder_ || !index_->PageOfRow(row, indexed)) return nullptr;
  std::vector<std::vector<std::u16string>> texts;
  decoder_->DecodePage(indexed, texts);
  CachedPage page;
  page.firstRow = indexed.firstRow;
  page.lastUse = ++uses_;
  page.rows.reserve(texts.size());
  for (const std::vector<std::u16string>& values : texts) {
    QStringList row;
    row.reserve(static_cast<qsizetype>(values.size()));
    for (const std::u16string& v : values) {
      row.push_back(ToQString(v));
      page.characters += v.size();
    }
    page.rows.push_back(std::move(row));
  }
  // Room for the new page: the pages used longest ago go first.
  auto rowsKept = [&] {
    size_t n = page.rows.size();
    for (const CachedPage& p : cache_) n += p.rows.size();
    return n;
  };
  auto charactersKept = [&] {
    size_t n = page.characters;
    for (const CachedPage& p : cache_) n += p.characters;
    return n;
  };
  // With 4000 rows kept, a new page of 200 makes 4200, above 4096, so the oldest page goes. The
  // loop ends at an empty cache, so a page over a bound by itself is still kept.
  while (!cache_.empty() && (rowsKept() > kCachedRows || charactersKept() > kCachedCharacters)) {
    auto oldest = std::min_element(cache_.begin(), cache_.end(),
                                   [](const CachedPage& a, const CachedPage& b) { return a.lastUse < b.lastUse; });
    cache_.erase(oldest);
  }
  cache_.push_back(std::move(page));
  return &cache_.back();
}

QStringList RowsModel::RowTexts(int64_t row) const {
  const CachedPage* page = PageOf(row);
  return page ? page->rows[static_cast<size_t>(row - page->firstRow)] : QStringList();
}

size_t RowsModel::CachedRows() const {
  size_t n = 0;
  for (const CachedPage& page : cache_) n += page.rows.size();
  return n;
}

size_t RowsModel::IndexBytes() const { return index_ ? index_->MemoryBytes() : 0; }

// Returns `shown_`, not WindowRows(), since `total_` and `first_` change before the view is told.
int RowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

int RowsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant RowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  int64_t tableRow = first_ + index.row();
  // Tinted by table row, not view row, so a row keeps its colour while scrolling; no page is
  // decoded for it.
  if (role == Qt::BackgroundRole) return tableRow % 2 ? QBrush(QColor(236, 242, 252)) : QBrush(Qt::white);
  if (role != Qt::DisplayRole) return {};
  const CachedPage* page = PageOf(tableRow);
  if (!page) return QString();
  const QStringList& row = page->rows[static_cast<size_t>(tableRow - page->firstRow)];
  return index.column() < row.size() ? row[index.column()] : QString();
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return section < columns_.size() ? columns_[section] : QVariant();
  return QString::number(first_ + section + 1);
}
