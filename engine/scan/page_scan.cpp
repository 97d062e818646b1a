/*
 * Sorts the pages of a data file by the object id in their headers, and decides how many threads
 * may read it. ScanFilePages cuts the file into RangeTasks, ScanRange reads each of them in
 * chunks, and FilePage judges one page and passes it to FilePage2000 or FilePage2005 for the
 * lists. Each task gathers into its own PageScanResult, so the page counter and the count of
 * running tasks are what the threads write in common, and filing a page takes no lock. The
 * caller's result is touched only at the end, on the calling thread, once the workers are joined
 * and no stop was seen.
 */
#include "engine/scan/page_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/scan/page.h"
#include "platform/text.h"

namespace {

// Page lists, by number.
enum : int {
  // The numbers index PageScanResult::lists, so each must stay below kScanPageListCount: 0 to 17
  // fill its 18 places exactly.
  kPropertyPages = 0,
  kPropertyPagesAlt = 1,
  kObjectPages = 2,
  kTypePages = 3,
  kColumnPages = 4,
  kIndexColumnPages = 5,
  kForeignKeyPages2000 = 6,
  kObjectValuePages = 7,
  kRowsetColumnPages = 8,
  kRowsetPages = 9,
  kAllocUnitPages = 10,
  kHobtColumnPages = 11,
  kIndexPages = 12,
  kPages2000Id10 = 13,
  kFileListPages = 14,
  kSchemaPages = 15,
  kPrincipalPages = 16,
  kObjectRefPages = 17,
};

constexpr uint32_t kAllocUnitObjectId = 7;
constexpr size_t kHeaderIndexId = 6;
// Compared with two different things: the object id of a page header in FilePage2005, and the
// owner of an allocation-unit row in ColumnAllocUnitIdOnPage.
constexpr uint32_t kColumnObjectId = 41;

// Puts the value together from single bytes, low byte first, so neither the alignment of p nor the
// byte order of the machine matters: 0x34 0x12 gives 0x1234.
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const uint8_t* p) { return ReadU16(p) | (static_cast<uint32_t>(ReadU16(p + 2)) << 16); }

// The counter rises per entry, not per page, so a page put on two lists counts twice. FilePage
// relies on it rising with every entry to tell whether a page was listed at all.
void AddToList(PageScanResult& result, int list, int64_t pageOffset, uint16_t fileId) {
  result.lists[list].push_back({pageOffset, fileId});
  ++result.listedPages;
}

// Page number 0 stands for "no neighbour" here and is not noted.
void NoteLink(PageScanResult& result, uint16_t fileId, uint32_t pageNumber) {
  if (pageNumber != 0) result.farthestLinks.Note(fileId, pageNumber);
}

// A listed page's links to its neighbours in its table's page chain.
void NoteLinks(const uint8_t* page, PageScanResult& result) {
  NoteLink(result, ReadU16(page + kHeaderNextFileId), ReadU32(page + kHeaderNextPage));
  NoteLink(result, ReadU16(page + kHeaderPrevFileId), ReadU32(page + kHeaderPrevPage));
}

// The 2005-and-later catalogue: the system table each object id belongs to.
void FilePage2005(uint32_t objectId, int64_t pageOffset, uint16_t fileId, const PageScanRules& rules,
                  PageScanResult& result) {
  // Tested ahead of the switch because this id comes from the rules; should it equal one of the
  // fixed ids below, the page goes to the rowset column list alone.
  if (objectId == rules.rowsetColumnObjectId) {
    AddToList(result, kRowsetColumnPages, pageOffset, fileId);
    return;
  }
  switch (objectId) {
    case 34: AddToList(result, kObjectPages, pageOffset, fileId); break;
    case 5: AddToList(result, kRowsetPages, pageOffset, fileId); break;
    case 7: AddToList(result, kAllocUnitPages, pageOffset, fileId); break;
    case 13: AddToList(result, kHobtColumnPages, pageOffset, fileId); break;
    case 55: AddToList(result, kIndexColumnPages, pageOffset, fileId); break;
    case 41: AddToList(result, kColumnPages, pageOffset, fileId); break;
    case 60: AddToList(result, kObjectValuePages, pageOffset, fileId); break;
    case 50: AddToList(result, kTypePages, pageOffset, fileId); break;
    case 54: AddToList(result, kIndexPages, pageOffset, fileId); break;
    case 64: AddToList(result, kSchemaPages, pageOffset, fileId); break;
    // One page, two lists: these pages are read for principals and again for the property rows
    // among them.
    case 27:
      AddToList(result, kPrincipalPages, pageOffset, fileId);
      AddToList(result, kPropertyPagesAlt, pageOffset, fileId);
      break;
    case 74: AddToList(result, kObjectRefPages, pageOffset, fileId); break;
    case 8: AddToList(result, kFileListPages, pageOffset, fileId); break;
    case 49: AddToList(result, kPropertyPages, pageOffset, fileId); break;
    default: break;
  }
  // The column catalogue's pages may carry its allocation unit's id instead of 41; when
  // that id is 41 itself, the page is already listed once.
  if (rules.columnAllocUnitId != 0 && objectId == rules.columnAllocUnitId && objectId != kColumnObjectId)
    AddToList(result, kColumnPages, pageOffset, fileId);
}

// The 7.0/2000 catalogue: system tables by object id; any other page belongs to a table.
void FilePage2000(uint32_t objectId, int64_t pageOffset, uint16_t fileId, const PageScanRules& rules,
                  PageScanResult& result) {
  switch (objectId) {
    case 1: AddToList(result, kObjectPages, pageOffset, fileId); return;
    case 2: AddToList(result, kIndexColumnPages, pageOffset, fileId); return;
    case 3: AddToList(result, kColumnPages, pageOffset, fileId); return;
    case 4: AddToList(result, kTypePages, pageOffset, fileId); return;
    case 6: AddToList(result, kObjectValuePages, pageOffset, fileId); return;
    case 8: AddToList(result, kFileListPages, pageOffset, fileId); return;
    case 10: AddToList(result, kPages2000Id10, pageOffset, fileId); return;
    case 14: AddToList(result, kForeignKeyPages2000, pageOffset, fileId); return;
    default: break;
  }
  // Only ids outside the switch get here, since each case above returns. In this layout the two
  // table arrays therefore hold no catalogue pages, unlike those FilePage fills for the 2005
  // layout.
  if (rules.includeDeleted) result.deletedTablePages.push_back({pageOffset, objectId, fileId});
  if (rules.allPages) result.allTablePages.push_back({pageOffset, objectId, fileId});
}

// The page range [first, end) of one thread with what it found there. Only the thread that scans
// the range writes to it, and ScanFilePages reads it after the scan is over.
struct RangeTask {
  int64_t first = 0;
  int64_t end = 0;
  PageScanResult result;
  bool stopped = false;
};

// Reads the pages of one range in chunks and files them. `onChunk` runs after each chunk
// on the thread that scans (used when the calling thread scans itself).
void ScanRange(const FileScanJob& job, const ScanSettings& settings, RangeTask& task,
               std::atomic<int64_t>& pagesDone, const std::function<void()>& onChunk) {
  size_t chunkPages = std::max<size_t>(1, settings.chunkBytes / kPageSize);
  // The buffer never exceeds the range: with chunks of 512 pages, a range of 10 pages allocates
  // 10. The inner maximum keeps at least one page even for an empty range.
  chunkPages = std::min<size_t>(chunkPages, static_cast<size_t>(std::max<int64_t>(1, task.end - task.first)));
  std::vector<uint8_t> buffer(chunkPages * kPageSize);
  for (int64_t page = task.first; page < task.end;) {
    // Looked at once per chunk, so a stop takes effect after the chunk in hand. What the task has
    // gathered by then is dropped by ScanFilePages.
    if (settings.stop && settings.stop->load(std::memory_order_relaxed)) {
      task.stopped = true;
      return;
    }
    int64_t count = std::min<int64_t>(static_cast<int64_t>(chunkPages), task.end - page);
    int64_t chunkOffset = page * static_cast<int64_t>(kPageSize);
    size_t got = job.file->ReadAt(chunkOffset, buffer.data(), static_cast<size_t>(count) * kPageSize);
    // If 4 pages were asked for and 2.5 arrived, pages 0 and 1 are filed from the buffer, while
    // pages 2 and 3 are each read again whole. A page that still comes up short is skipped but
    // counts as done.
    for (int64_t i = 0; i < count; ++i) {
      uint8_t* bytes = buffer.data() + i * kPageSize;
      int64_t pageOffset = chunkOffset + i * static_cast<int64_t>(kPageSize);
      // A short read (a bad sector) is retried page by page, so that only the pages that
      // cannot be read are lost.
      if (static_cast<size_t>(i + 1) * kPageSize > got && job.file->ReadAt(pageOffset, bytes, kPageSize) < kPageSize)
        continue;
      int64_t objectId = FilePage(bytes, pageOffset, job.fileId, job.rules, task.result);
      // The page is already filed at this point, so the result includes the allocation-unit page
      // that ended the search. Leaving early does not set `stopped`: this is a success, and the
      // pages met so far are kept.
      if (job.rules.searchColumnAllocUnit && objectId == kAllocUnitObjectId) {
        Page allocUnitPage;
        allocUnitPage.Assign(bytes, pageOffset, job.fileId);
        if (uint32_t id = ColumnAllocUnitIdOnPage(allocUnitPage)) {
          task.result.columnAllocUnitId = id;
          pagesDone.fetch_add(i + 1, std::memory_order_relaxed);
          return;
        }
      }
    }
    pagesDone.fetch_add(count, std::memory_order_relaxed);
    page += count;
    if (onChunk) onChunk();
  }
}

enum class DriveKind { kUnknown, kSolidState, kRotational };

// Asks sysfs about the block device that holds the file. A path that cannot be examined, or a
// device with no such entry (a network file system, for instance), gives kUnknown rather than a
// guess.
DriveKind DriveKindOf(const std::u16string& path) {
  struct stat st;
  if (::stat(text::Utf16ToUtf8(path).c_str(), &st) != 0) return DriveKind::kUnknown;
  std::string device = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  // A partition has no queue of its own: its disk's is one folder up.
  for (const char* queue : {"/queue/rotational", "/../queue/rotational"}) {
    std::ifstream in(device + queue);
    int rotational = -1;
    // The extraction fails when the file is absent or holds no number, and the loop then tries the
    // next place.
    if (in >> rotational) return rotational == 0 ? DriveKind::kSolidState : DriveKind::kRotational;
  }
  return DriveKind::kUnknown;
}

}  // namespace

// Adds the findings of a later range behind those already held. Order matters: entries are never
// sorted afterwards, so the caller must append the ranges by rising page number.
void PageScanResult::Append(PageScanResult&& later) {
  for (int i = 0; i < kScanPageListCount; ++i) {
    // An empty list takes over the other's storage instead of copying it, which makes the first
    // append cheap.
    if (lists[i].empty()) lists[i] = std::move(later.lists[i]);
    else lists[i].insert(lists[i].end(), later.lists[i].begin(), later.lists[i].end());
  }
  iamPages.insert(iamPages.end(), later.iamPages.begin(), later.iamPages.end());
  if (deletedTablePages.empty()) deletedTablePages = std::move(later.deletedTablePages);
  else deletedTablePages.insert(deletedTablePages.end(), later.deletedTablePages.begin(), later.deletedTablePages.end());
  if (allTablePages.empty()) allTablePages = std::move(later.allTablePages);
  else allTablePages.insert(allTablePages.end(), later.allTablePages.begin(), later.allTablePages.end());
  validPages += later.validPages;
  listedPages += later.listedPages;
  farthestLinks.Note(later.farthestLinks);
  // The first id found wins; a later range cannot replace it.
  if (columnAllocUnitId == 0) columnAllocUnitId = later.columnAllocUnitId;
}

// Tests the header's type word first, then files the page by its object id. The return type is
// wider than the id so that -1 cannot be mistaken for one of the 32-bit ids.
int64_t FilePage(const uint8_t* page, int64_t pageOffset, uint16_t fileId, const PageScanRules& rules,
                 PageScanResult& result) {
  uint16_t word = ReadU16(page + kHeaderTypeWord);
  if (word == kIamPageWord) {
    // Both halves of the previous-page link must be zero for the page to start its chain.
    bool first = ReadU32(page + kHeaderPrevPage) == 0 && ReadU16(page + kHeaderPrevFileId) == 0;
    result.iamPages.push_back(
        {pageOffset, ReadU32(page + kHeaderObjectId), fileId, ReadU16(page + kHeaderIndexId), first});
    // An IAM page is recorded apart and is not counted in validPages.
    return -1;
  }
  bool valid = word == kDataPageWord || (rules.layout2005 && word == kDataPageWordAlt);
  if (!valid) return -1;
  uint32_t objectId = ReadU32(page + kHeaderObjectId);
  ++result.validPages;
  // Kept to see below whether the page entered a list. Links are noted for listed pages only, so
  // the chains of ordinary tables do not widen farthestLinks.
  int64_t listed = result.listedPages;
  if (!rules.layout2005) {
    FilePage2000(objectId, pageOffset, fileId, rules, result);
    if (result.listedPages != listed) NoteLinks(page, result);
    return objectId;
  }
  if (rules.primaryFileGroup) FilePage2005(objectId, pageOffset, fileId, rules, result);
  if (result.listedPages != listed) NoteLinks(page, result);
  // Unlike the older layout, this takes every valid page, including those just listed and those of
  // other file groups.
  if (rules.includeDeleted) result.deletedTablePages.push_back({pageOffset, objectId, fileId});
  if (rules.allPages) result.allTablePages.push_back({pageOffset, objectId, fileId});
  return objectId;
}

// Runs the real filing code on a made-up page and looks at which lists are no longer empty, so the
// answer cannot drift from what a scan does. In the 2005 layout, id 27 gives {1, 16}; an id with
// no list gives an empty vector.
std::vector<int> PageListsOfObject(uint32_t objectId, const PageScanRules& rules) {
  PageScanRules only = rules;
  only.includeDeleted = false;
  only.allPages = false;
  only.primaryFileGroup = true;
  PageScanResult probe;
  if (rules.layout2005) FilePage2005(objectId, 0, 0, only, probe);
  else FilePage2000(objectId, 0, 0, only, probe);
  std::vector<int> lists;
  for (int i = 0; i < kScanPageListCount; ++i)
    if (!probe.lists[i].empty()) lists.push_back(i);
  return lists;
}

uint32_t ColumnAllocUnitIdOnPage(const Page& page) {
  // Allocation-unit row: unit id bits 16 to 47 at offset 6, owner (rowset) id bits 16 to
  // 47 at offset 15 and bits 48 to 63 at offset 19.
  for (uint16_t offset : page.SlotOffsets()) {
    CatalogueRow row(page, offset);
    if (row.IsGhost()) continue;
    // The owner id is split over two fields: object 41 with index 1 is 0x0001000000290000, whose
    // bits 16 to 47 are 41 and whose bits 48 to 63 are 1.
    if (row.U32(15) != kColumnObjectId || row.U16(19) != 1) continue;
    // A zero id names no pages; a later row may still give the real one.
    if (uint32_t id = row.U32(6)) return id;
  }
  return 0;
}

bool ScanFilePages(const FileScanJob& job, const ScanSettings& settings, PageScanResult& result) {
  // An empty file counts as scanned, unless a stop is already pending.
  if (job.pageCount <= 0) return !(settings.stop && settings.stop->load());
  // Having no more threads than pages means that no range is empty and `share` is at least 1.
  int64_t threads = std::clamp<int64_t>(settings.threads, 1, job.pageCount);
  // The search must meet the allocation-unit pages in file order.
  if (job.rules.searchColumnAllocUnit) threads = 1;

  std::vector<RangeTask> tasks(static_cast<size_t>(threads));
  // The last range takes the remainder: 10 pages over 3 threads give [0, 3), [3, 6) and [6, 10).
  int64_t share = job.pageCount / threads;
  for (int64_t k = 0; k < threads; ++k) {
    tasks[k].first = share * k;
    tasks[k].end = (k == threads - 1) ? job.pageCount : share * (k + 1);
  }

  // Ranges are read front to back: let the kernel read ahead.
  ::posix_fadvise(job.file->Descriptor(), 0, 0, POSIX_FADV_SEQUENTIAL);

  std::atomic<int64_t> pagesDone{0};
  auto report = [&] {
    if (settings.progress) settings.progress(pagesDone.load(std::memory_order_relaxed));
  };
  if (threads == 1) {
    ScanRange(job, settings, tasks[0], pagesDone, report);
  } else {
    std::mutex mutex;
    std::condition_variable finished;
    int64_t running = threads;
    // The count changes under the mutex, so the waiting thread cannot miss the final notification
    // between its test and its sleep.
    auto runTask = [&](RangeTask& task) {
      ScanRange(job, settings, task, pagesDone, nullptr);
      std::lock_guard<std::mutex> lock(mutex);
      --running;
      finished.notify_all();
    };
    std::vector<std::thread> workers;
    workers.reserve(tasks.size());
    for (RangeTask& task : tasks) {
      try {
        workers.emplace_back(runTask, std::ref(task));
      } catch (const std::system_error&) {
        // Going through runTask still lowers `running`; calling ScanRange directly would leave the
        // wait below without an end.
        runTask(task);  // no thread to spare: this range is scanned here
      }
    }
    {
      std::unique_lock<std::mutex> lock(mutex);
      // Wakes every 50 ms to report. The lock is released around the callback so that a slow one
      // does not hold up workers that are finishing.
      while (!finished.wait_for(lock, std::chrono::milliseconds(50), [&] { return running == 0; })) {
        lock.unlock();
        report();
        lock.lock();
      }
    }
    // A worker may still be leaving runTask when `running` reaches 0. Joining keeps the mutex and
    // the other captured locals alive until it has gone.
    for (std::thread& worker : workers) worker.join();
    report();
  }

  for (const RangeTask& task : tasks)
    if (task.stopped) return false;
  // Catches a stop requested after the last chunk was begun, which no task has noticed.
  if (settings.stop && settings.stop->load()) return false;
  for (RangeTask& task : tasks) {
    result.Append(std::move(task.result));
    if (result.columnAllocUnitId) break;
  }
  return true;
}

// An unknown drive answers false here, although ScanThreadsForFile lets it have several threads.
bool IsSolidStateDrive(const std::u16string& path) { return DriveKindOf(path) == DriveKind::kSolidState; }

int ScanThreadsForFile(const std::u16string& path, int64_t fileBytes, size_t chunkBytes) {
  if (DriveKindOf(path) == DriveKind::kRotational) return 1;
  // hardware_concurrency may return 0 when it cannot tell; the lower bound turns that into 2.
  int64_t threads = std::clamp<int64_t>(std::thread::hardware_concurrency(), 2, 8);
  // Each thread should have a few chunks to read, or starting it costs more than it saves.
  int64_t chunks = fileBytes / static_cast<int64_t>(std::max<size_t>(chunkBytes, kPageSize));
  // With 4 MiB chunks, a file of 100 MiB has 25 chunks and gets at most 6 threads; below 8 chunks
  // it gets one.
  return static_cast<int>(std::clamp<int64_t>(chunks / 4, 1, threads));
}
