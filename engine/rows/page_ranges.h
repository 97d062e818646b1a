// Decoding a table's pages on several threads with the result of one: the pages a driver
// would walk are cut into ranges, each range is decoded on its own thread into a
// RangeResult, and the results are taken on the calling thread in range order, so rows,
// log lines and progress come out exactly as a single thread gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/rows/grid_rows.h"

class CSqlRecoveryTool;

// A page a walk could not read for its file's end: the line that says it, and the fact.
struct FileEndMet {
  std::u16string line;  // empty: none met
  uint16_t fileId = 0;
  int64_t page = -1;
  // Of a page beyond a file's end: the file lost its end (else what named the page may be
  // what is damaged). Of a file that changed while read: a read came back short.
  bool lost = false;
};

// What decoding one range gave, in page and slot order.
struct RangeResult {
  std::string rows;               // rows encoded by the row output, back to back
  std::vector<size_t> rowEnds;    // where each row of `rows` ends
  struct Line {
    std::u16string text;
    bool damage = false;          // a damage line: the caller's per-table limit applies
    bool continueLine = false;
  };
  std::vector<Line> lines;
  std::vector<GridPage> gridPages;  // an index walk: the pages that give rows
  size_t progressSteps = 0;
  // Pages the free-space page marks free although they hold the table's rows, and those rows.
  size_t freeMarkedPages = 0;
  int64_t freeMarkedRows = 0;
  FileEndMet fileCut;    // where the range met a database file that ended while it was read
  FileEndMet beyondEnd;  // the first page of the range named beyond its file's end
  bool stopped = false;           // a stop request ended the range early

  // Empty again, keeping the storage.
  void Reset();
};

// One thread's decoding state; made on the thread that uses it.
class RangeDecoder {
 public:
  virtual ~RangeDecoder() = default;
  // Decodes the steps [first, last) of the caller's list into `result`.
  virtual void Decode(size_t first, size_t last, RangeResult& result) = 0;
};

// Runs `ranges` (step intervals) on `threads` threads, each with a decoder from
// `makeDecoder`, and hands each result to `take` on the calling thread in range order. At
// most `aheadPerThread` ranges per thread wait to be taken, so memory stays bounded
// whatever the table's size (more ahead keeps the threads busier, for results that are
// small). `take` returns false to stop: no further range is taken. Every thread is joined
// before the call returns. Returns false when `take` stopped it.
bool DecodeRangesInOrder(const std::vector<std::pair<size_t, size_t>>& ranges, size_t threads,
                         const std::function<std::unique_ptr<RangeDecoder>()>& makeDecoder,
                         const std::function<bool(RangeResult&)>& take, size_t aheadPerThread = 2);

// Step intervals of about `pagesPerRange` pages: `pages[i]` is the page count of step i
// (0 for a step that reads no page). Never cuts a step.
std::vector<std::pair<size_t, size_t>> CutIntoRanges(const std::vector<size_t>& pages, size_t pagesPerRange);

// Threads for decoding `pages` pages: the tool's m_nRowThreads when set, else one per
// core for every 2 MB of pages, at least one. Decoding costs far more than reading a page
// the cache or the drive already delivers, so the drive's kind does not enter into it.
size_t RowThreadsFor(const CSqlRecoveryTool& tool, uint64_t pages);
