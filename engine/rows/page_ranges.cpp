/*
 * Spreads the decoding of ranges over a pool of threads while the calling thread consumes the
 * results in range order. Workers draw range numbers from a shared counter and fill a ring of
 * reusable result slots; the caller waits for each slot in turn, and taking it frees it for a
 * later range. One mutex guards the counters and the ready flags.
 */
#include "engine/rows/page_ranges.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/recovery_tool.h"

namespace {

// Below this many pages per thread the threads cost more than they save.
constexpr uint64_t kPagesPerThread = 256;

}  // namespace

void RangeResult::Reset() {
  rows.clear();
  rowEnds.clear();
  lines.clear();
  gridPages.clear();
  progressSteps = 0;
  freeMarkedPages = 0;
  freeMarkedRows = 0;
  fileCut = {};
  beyondEnd = {};
  stopped = false;
}

bool DecodeRangesInOrder(const std::vector<std::pair<size_t, size_t>>& ranges, size_t threads,
                         const std::function<std::unique_ptr<RangeDecoder>()>& makeDecoder,
                         const std::function<bool(RangeResult&)>& take, size_t aheadPerThread) {
  threads = std::max<size_t>(1, std::min(threads, ranges.size()));
  // Ranges i and i + window share a slot. With 4 threads and 2 ahead the window is 8, so range 8
  // reuses slot 0 and waits until range 0 is taken.
  const size_t window = std::max<size_t>(1, aheadPerThread) * threads;
  std::vector<RangeResult> slots(window);
  std::vector<char> ready(window, 0);
  std::mutex lock;
  std::condition_variable changed;
  size_t next = 0;      // the next range to hand out
  size_t taken = 0;     // ranges taken so far; range i uses slot i % window
  bool ending = false;

  auto work = [&] {
    std::unique_ptr<RangeDecoder> decoder = makeDecoder();
    for (;;) {
      size_t index = 0;
      {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return ending || next >= ranges.size() || next < taken + window; });
        if (ending || next >= ranges.size()) return;
        index = next++;
      }
      // Filled without the lock: the wait above admits only indexes below taken + window, so no
      // other pending range uses this slot, and the caller leaves it alone until ready is set.
      RangeResult& result = slots[index % window];
      result.Reset();
      decoder->Decode(ranges[index].first, ranges[index].second, result);
      {
        std::lock_guard<std::mutex> guard(lock);
        ready[index % window] = 1;
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (size_t t = 0; t < threads; ++t) pool.emplace_back(work);

  bool completed = true;
  for (size_t i = 0; i < ranges.size(); ++i) {
    {
      std::unique_lock<std::mutex> guard(lock);
      changed.wait(guard, [&] { return ready[i % window] != 0; });
    }
    bool keepGoing = take(slots[i % window]);
    {
      std::lock_guard<std::mutex> guard(lock);
      // Cleared only after take has returned; moving taken on earlier would let a worker overwrite
      // a slot still being read.
      ready[i % window] = 0;
      taken = i + 1;
      if (!keepGoing) ending = true;
    }
    changed.notify_all();
    if (!keepGoing) {
      completed = false;
      break;
    }
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    ending = true;
  }
  changed.notify_all();
  for (std::thread& t : pool) t.join();
  return completed;
}

std::vector<std::pair<size_t, size_t>> CutIntoRanges(const std::vector<size_t>& pages, size_t pagesPerRange) {
  std::vector<std::pair<size_t, size_t>> ranges;
  pagesPerRange = std::max<size_t>(1, pagesPerRange);
  size_t first = 0;
  size_t inRange = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    // With pages {3, 0, 5, 2} and 4 per range the sums run 3, 3, 8: that gives [0, 3), and the
    // leftover step [3, 4).
    inRange += pages[i];
    if (inRange >= pagesPerRange) {
      ranges.emplace_back(first, i + 1);
      first = i + 1;
      inRange = 0;
    }
  }
  if (first < pages.size()) ranges.emplace_back(first, pages.size());
  return ranges;
}

size_t RowThreadsFor(const CSqlRecoveryTool& tool, uint64_t pages) {
  if (tool.m_nRowThreads > 0) return static_cast<size_t>(tool.m_nRowThreads);
  // hardware_concurrency may return 0, which would leave the clamp below with an upper bound under
  // its lower one.
  uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<size_t>(std::clamp<uint64_t>(pages / kPagesPerThread, 1, cores));
}
