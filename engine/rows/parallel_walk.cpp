// A save's walk over many pages, spread over threads: the steps the walk collected (runs
// of the IAM chain, pages of a page list, damage lines between them) are cut into ranges;
// each thread decodes its ranges with a tool of its own into rows already in the part's
// encoding, and the walk takes the ranges in order, so the parts, the log and the count
// are those of a walk on one thread.
#include <algorithm>

#include "engine/rows/table_row_walk.h"

namespace {

// The events of a walk on a thread of a parallel save: kept in the range's result.
class RangeEvents : public EngineEvents {
 public:
  void LogLine(const std::u16string& text, bool continueLine) override {
    if (result) result->lines.push_back({text, false, continueLine});
  }
  void ProgressStep() override {
    if (result) ++result->progressSteps;
  }
  RangeResult* result = nullptr;
};

// A thread's own tool and walk; they share the table, the application state and the row
// output (whose EncodeRow is safe on any thread) with the walk that started them.
class WalkDecoder : public RangeDecoder {
 public:
  WalkDecoder(CSqlRecoveryTool& main, StructTableInfo& table, uint8_t mode, WalkRecords records, bool format2005,
              const std::vector<WalkStep>& steps, std::shared_ptr<const OtherOwners> others)
      : tool_(main.App(), &events_), walk_(tool_, table, mode, records, format2005), steps_(steps) {
    walk_.ShareOthers(std::move(others));
    tool_.CopyDecodingStateFrom(main);
    tool_.PrepareRecordPlan(table);
  }
  void Decode(size_t first, size_t last, RangeResult& result) override {
    events_.result = &result;
    if (!walk_.DecodeSteps(steps_, first, last, result)) result.stopped = true;
    events_.result = nullptr;
  }

 private:
  RangeEvents events_;
  CSqlRecoveryTool tool_;
  TableRowWalk walk_;
  const std::vector<WalkStep>& steps_;
};

}  // namespace

bool TableRowWalk::DecodeCollected() {
  std::vector<WalkStep> steps = std::move(steps_);
  steps_.clear();
  std::vector<size_t> pages;
  uint64_t total = 0;
  pages.reserve(steps.size());
  for (const WalkStep& step : steps) {
    pages.push_back(step.count);
    total += step.count;
  }
  // The steps tell the real work (the catalogue's page count can be stale); the grid's
  // progress bar counts it, so that it is full only once every row is there.
  if (Index()) tool_.ProgressStart(static_cast<int64_t>(total));
  size_t threads = RowThreadsFor(tool_, total);
  if (threads <= 1) {
    RangeResult unused;
    return DecodeSteps(steps, 0, steps.size(), unused, false);
  }
  // Several ranges per thread even out the threads' speeds; a range stays large enough
  // that handing it over costs little.
  size_t pagesPerRange = std::clamp<size_t>(static_cast<size_t>(total / (threads * 8)), 1, 256);
  std::shared_ptr<const OtherOwners> others = Others();
  auto make = [&]() -> std::unique_ptr<RangeDecoder> {
    return std::make_unique<WalkDecoder>(tool_, table_, mode_, records_, format2005_, steps, others);
  };
  auto take = [&](RangeResult& result) { return TakeRange(result); };
  // An index walk's result is a few bytes a page, not rows: more of them may wait.
  size_t aheadPerThread = Index() ? 4 : 2;
  return DecodeRangesInOrder(CutIntoRanges(pages, pagesPerRange), threads, make, take, aheadPerThread);
}

bool TableRowWalk::DecodeSteps(const std::vector<WalkStep>& steps, size_t first, size_t last, RangeResult& result,
                               bool intoResult) {
  range_ = intoResult ? &result : nullptr;
  decodingSteps_ = true;
  bool going = true;
  for (size_t i = first; i < last && going; ++i) {
    const WalkStep& step = steps[i];
    if (step.count == 0)
      LogDamage(step.damageLine);
    else if (step.listed)
      going = ProcessListedPage(step.fileId, step.firstPageOffset, step.objectId, step.skipFreePages) && !Stopped();
    else {
      mappedPass_ = step.mapped;
      going = ProcessPages(step.fileId, step.firstPageOffset, step.count, step.objectId, step.single) && !Stopped();
      mappedPass_ = false;
    }
  }
  range_ = nullptr;
  decodingSteps_ = false;
  return going;
}

bool TableRowWalk::TakeRange(RangeResult& result) {
  for (const RangeResult::Line& line : result.lines) {
    if (line.damage)
      LogDamage(line.text);
    else
      tool_.LogLine(line.text, line.continueLine);
  }
  for (size_t i = 0; i < result.progressSteps; ++i) tool_.ProgressStep();
  freeMarkedPages_ += result.freeMarkedPages;
  freeMarkedRows_ += result.freeMarkedRows;
  if (!result.fileCut.line.empty()) SayFileCut(result.fileCut);
  if (!result.beyondEnd.line.empty()) SayPageBeyondEnd(result.beyondEnd);
  if (Index()) {
    Index()->Append(result.gridPages);
    for (const GridPage& page : result.gridPages) app_.m_nRecordCount += page.rows;
  } else {
    app_.m_nRecordCount += static_cast<int64_t>(tool_.m_pRowOutput->WriteEncodedRows(result.rows, result.rowEnds));
  }
  return !result.stopped && !Stopped();
}
