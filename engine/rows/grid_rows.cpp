#include "engine/rows/grid_rows.h"

#include <algorithm>

#include "engine/rows/table_row_walk.h"

void GridRowIndex::Append(GridPage page) {
  std::lock_guard<std::mutex> guard(lock_);
  int64_t rows = rows_.load(std::memory_order_relaxed);
  page.firstRow = rows;
  pages_.push_back(page);
  rows_.store(rows + page.rows, std::memory_order_release);
}

void GridRowIndex::Append(const std::vector<GridPage>& pages) {
  if (pages.empty()) return;
  std::lock_guard<std::mutex> guard(lock_);
  int64_t rows = rows_.load(std::memory_order_relaxed);
  for (GridPage page : pages) {
    page.firstRow = rows;
    rows += page.rows;
    pages_.push_back(page);
  }
  rows_.store(rows, std::memory_order_release);
}

bool GridRowIndex::PageOfRow(int64_t row, GridPage& page) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (row < 0 || pages_.empty()) return false;
  auto after = std::upper_bound(pages_.begin(), pages_.end(), row,
                                [](int64_t r, const GridPage& p) { return r < p.firstRow; });
  if (after == pages_.begin()) return false;
  const GridPage& found = *(after - 1);
  if (row >= found.firstRow + found.rows) return false;
  page = found;
  return true;
}

size_t GridRowIndex::PageCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return pages_.size();
}

size_t GridRowIndex::MemoryBytes() const {
  std::lock_guard<std::mutex> guard(lock_);
  return sizeof *this + pages_.capacity() * sizeof(GridPage);
}

namespace {

// The rows a page's walk sends, kept as the grid shows them: a record that gave no values
// adds no row.
class PageRowsEvents : public EngineEvents {
 public:
  void GridRow(const std::vector<std::u16string>& values, bool) override {
    if (!values.empty() && rows) rows->push_back(values);
  }
  std::vector<std::vector<std::u16string>>* rows = nullptr;
};

}  // namespace

struct GridRowDecoder::Parts {
  Parts(CSqlRecoveryTool& main, StructTableInfo& table)
      : tool(app, &events),
        walk(tool, table, ROW_MODE_PREVIEW, PreviewRecords(table), main.App().m_nCatalogFormat == 2) {
    CopyReadingState(main.App(), app);
    tool.CopyDecodingStateFrom(main);
    tool.m_pCurrentTable = &table;
    tool.m_pRowOutput = nullptr;
    tool.m_pGridIndex = nullptr;
    // What a page of damaged header may not be, judged as the index walk does: needed only
    // after a page list, in the pass over the table's IAM chain.
    if (main.App().m_nScanMode == 2 && PreviewRecords(table) != WalkRecords::kAll) {
      TableRowWalk judge(main, table, ROW_MODE_PREVIEW, PreviewRecords(table), main.App().m_nCatalogFormat == 2);
      walk.ShareOthers(judge.Others());
    }
    walk.PrepareDecoding();
  }

  AppState app;
  PageRowsEvents events;
  CSqlRecoveryTool tool;
  TableRowWalk walk;
};

GridRowDecoder::GridRowDecoder(CSqlRecoveryTool& tool, StructTableInfo& table)
    : parts_(std::make_unique<Parts>(tool, table)) {}

GridRowDecoder::~GridRowDecoder() = default;

void GridRowDecoder::DecodePage(const GridPage& page, std::vector<std::vector<std::u16string>>& rows) {
  rows.clear();
  rows.reserve(page.rows);
  parts_->events.rows = &rows;
  parts_->walk.DecodeIndexedPage(page);
  parts_->events.rows = nullptr;
  // The index counted with the decoders' own test, so the counts agree; should a file
  // change underneath, the grid still gets the rows it was told of.
  rows.resize(page.rows);
}

StructTableInfo* TableAtIndex(CSqlRecoveryTool& tool, int index) {
  if (index < 0) return nullptr;
  auto it = tool.m_pTables.begin();
  for (int i = 0; i < index && it != tool.m_pTables.end(); ++i) ++it;
  return it == tool.m_pTables.end() ? nullptr : &*it;
}
