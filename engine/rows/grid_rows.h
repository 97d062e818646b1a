// The records grid's rows without keeping them. The walk of a preview runs once over the
// table without decoding a value and notes each page that gives rows, with the number of
// its first row: a few bytes per page, whatever the size of the rows. The grid asks for
// the texts of the rows it shows; they are decoded then, one page at a time, by the same
// walk and decoders, so rows and texts are exactly those a preview sends.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CSqlRecoveryTool;
struct StructTableInfo;

// One page of the table that gives rows, as the walk met it.
struct GridPage {
  int64_t firstRow = 0;     // the grid row of the page's first row
  int64_t pageOffset = 0;   // byte offset of the page in its file
  uint32_t objectId = 0;    // the header object id the walk took as the table's
  // The deleted-record search's reference header and column count carried into the page
  // from the pages before it (a page without slots has none of its own).
  uint32_t headerTemplate = 0;
  uint16_t templateColumns = 0;
  uint16_t fileId = 0;
  uint16_t rows = 0;
  uint8_t flags = 0;  // kFromList, kMappedPass

  static constexpr uint8_t kFromList = 1;    // the page came from a page list
  static constexpr uint8_t kMappedPass = 2;  // met in the IAM pass that follows a page list
};

// The pages of one table that give rows, in walk order. Filled by the walk on the task
// thread, read by the grid meanwhile.
class GridRowIndex {
 public:
  // Task thread: the next page in walk order (its firstRow is set here).
  void Append(GridPage page);
  void Append(const std::vector<GridPage>& pages);

  // Any thread: the rows indexed so far.
  int64_t RowCount() const { return rows_.load(std::memory_order_acquire); }
  // The page that holds grid row `row`; false when that row is not indexed (yet).
  bool PageOfRow(int64_t row, GridPage& page) const;
  size_t PageCount() const;
  // What the index itself takes in memory.
  size_t MemoryBytes() const;

 private:
  mutable std::mutex lock_;
  std::vector<GridPage> pages_;
  std::atomic<int64_t> rows_{0};
};

// Decodes the rows of indexed pages into grid texts, with a tool and application state
// of its own (copied from the database's when made), so that it decodes while a task
// reads or saves with the database's own tool. The table record stays the database
// tool's: the decoder lives no longer than that tool.
class GridRowDecoder {
 public:
  // Made while no task runs, from the tool and one of its tables.
  GridRowDecoder(CSqlRecoveryTool& tool, StructTableInfo& table);
  ~GridRowDecoder();
  GridRowDecoder(const GridRowDecoder&) = delete;
  GridRowDecoder& operator=(const GridRowDecoder&) = delete;

  // The texts of the rows of `page`, one list per row in slot order, one text per column:
  // always page.rows rows.
  void DecodePage(const GridPage& page, std::vector<std::vector<std::u16string>>& rows);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The table at `index` of the tool's table list (the index of TASK_LOAD_ROWS), or null.
StructTableInfo* TableAtIndex(CSqlRecoveryTool& tool, int index);
