// The page scan: every page of a data file is filed, by the object id in its header, under
// the page lists of the catalogue. A file is read sequentially in large chunks, split into
// contiguous page ranges when several threads share it; the ranges are merged in order,
// so the lists come out in file and page order whatever the number of threads.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/catalogue_records.h"
#include "engine/scan/needed_pages.h"
#include "platform/file.h"

class Page;

constexpr int kScanPageListCount = 18;

// Which pages go where.
struct PageScanRules {
  bool layout2005 = true;           // the 2005-and-later catalogue (else 7.0/2000)
  bool primaryFileGroup = true;     // pages of file group 1 are filed under the lists
  uint32_t rowsetColumnObjectId = 3;
  uint32_t columnAllocUnitId = 0;   // page-header object id of the column catalogue, 0 unknown
  bool includeDeleted = false;      // fill the deleted-table page array
  bool allPages = false;            // fill the all-page array (advanced scan)
  // Stop at the first allocation-unit page that names the column catalogue's unit.
  bool searchColumnAllocUnit = false;
};

// An IAM page the scan met, by the allocation unit its header names. Those of a system
// table's data (index id 0 or 1) give that table every page they map, whatever the pages'
// own headers say; the others let a unit whose catalogue row is lost be found again.
struct ScannedIamPage {
  int64_t pageOffset = 0;
  uint32_t objectId = 0;
  uint16_t fileId = 0;
  uint16_t indexId = 0;
  bool firstOfChain = false;  // no previous IAM page: the start of its unit's chain
};

// What a scan of one page range (or of several, appended in order) found.
struct PageScanResult {
  std::array<std::vector<StructFilePages>, kScanPageListCount> lists;
  std::vector<StructDeletedTablePage> deletedTablePages;
  std::vector<StructALLTablePage> allTablePages;
  std::vector<ScannedIamPage> iamPages;
  int64_t validPages = 0;
  uint32_t columnAllocUnitId = 0;  // set when the search found it; the scan then stopped there
  int64_t listedPages = 0;         // pages filed under the lists
  // The farthest page of each file id that a listed page links to (its previous and next
  // page): the catalogue needs those pages too, in the file or not.
  FarthestPages farthestLinks;

  void Append(PageScanResult&& later);
};

// Files one page (its first bytes, at least the header) under the rules. Returns the
// page-header object id, or -1 when the header is not that of a data page of the layout.
int64_t FilePage(const uint8_t* page, int64_t pageOffset, uint16_t fileId, const PageScanRules& rules,
                 PageScanResult& result);

// The page lists (by number) that pages of this header object id are filed under.
std::vector<int> PageListsOfObject(uint32_t objectId, const PageScanRules& rules);

// The page-header object id of the column catalogue's in-row allocation unit, read from
// an allocation-unit page (object id 7): the first live row owned by object 41, index 1.
// 0 when the page holds no such row.
uint32_t ColumnAllocUnitIdOnPage(const Page& page);

// How one file is scanned.
struct FileScanJob {
  const platform::ReadOnlyFile* file = nullptr;
  uint16_t fileId = 0;
  int64_t pageCount = 0;
  PageScanRules rules;
};

struct ScanSettings {
  int threads = 1;                    // ranges read at once
  size_t chunkBytes = 4 << 20;        // bytes read per positioned read
  const std::atomic<uint32_t>* stop = nullptr;
  // Called on the calling thread while the ranges run, with the pages done so far.
  std::function<void(int64_t pagesDone)> progress;
};

// Scans the pages [0, job.pageCount) of a file in settings.threads contiguous ranges
// (threads joined before it returns) and appends what it found to `result` in page
// order. False when a stop was requested; `result` is then left as it was.
bool ScanFilePages(const FileScanJob& job, const ScanSettings& settings, PageScanResult& result);

// The number of threads for a file: several on a solid-state drive (or where the drive
// cannot be told), one on a spinning disk, where one sequential reader is fastest;
// never more than the file has chunks to share.
int ScanThreadsForFile(const std::u16string& path, int64_t fileBytes, size_t chunkBytes);
// True when the block device under `path` reports itself non-rotational.
bool IsSolidStateDrive(const std::u16string& path);
