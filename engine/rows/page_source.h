// Page reads of the row drivers: runs of consecutive pages (a whole extent in one read)
// from the database files by file id, each page's torn bytes put back, and the page
// allocation state that tells a damaged page from one the table never used.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/scan/needed_pages.h"
#include "engine/scan/page.h"
#include "platform/file.h"

class CSqlRecoveryTool;

class PageSource {
 public:
  explicit PageSource(const CSqlRecoveryTool& tool) : tool_(tool) {}

  // Reads up to `count` pages from `pageOffset` of the file with this id; returns how many
  // whole pages were read (0 when the file cannot be opened or the run lies past its end).
  size_t ReadRun(uint16_t fileId, int64_t pageOffset, size_t count);
  // Page `index` of the last run, torn bytes put back. `lastSectorTorn`: the page carries
  // torn-page bits and its last sector was not written with the rest of it, so the bytes
  // at its end (slot 0's entry) cannot be trusted.
  void TakePage(size_t index, Page& page, bool& lastSectorTorn) const;

  // The allocation byte that the page free space page keeps for a page: 1 the page is
  // allocated, 0 it is free, -1 unknown (no readable free-space page).
  int PageAllocated(uint16_t fileId, int64_t pageNumber);
  // That byte whole (0x40 allocated, 0x20 in a mixed extent), -1 unknown.
  int FreeSpaceByte(uint16_t fileId, int64_t pageNumber);
  // Whether the global allocation map gives the extent of this page to some object: 1 it
  // does, 0 the extent is free, -1 unknown (no readable map).
  int ExtentAllocated(uint16_t fileId, int64_t pageNumber);

  // The data file with this id, opened on first use; nullptr when it cannot be opened.
  const platform::ReadOnlyFile* File(uint16_t fileId);

  // A file that holds fewer bytes than when the database was opened changed while it was
  // read. `report` is told once per file: the first page no longer there, the size now,
  // and whether a read came back short (else the file only shrank).
  using CutReport = std::function<void(uint16_t fileId, int64_t pageNumber, int64_t size, bool readShort)>;
  void OnFileCut(CutReport report) { cutReport_ = std::move(report); }
  // Checks every database file for a shrink that no read met.
  void CheckFileSizes();

  // A page named where the file had already ended when the database was opened: the file
  // is shorter than its database says (cut short before it was read), or the map that
  // named the page is damaged. `report` is told once per file: the first such page and
  // the file's size.
  // `by`: what named the page (see NeededPastEnd).
  using BeyondEndReport = std::function<void(uint16_t fileId, int64_t pageNumber, int64_t size, NeededBy by)>;
  void OnPageBeyondEnd(BeyondEndReport report) { beyondEndReport_ = std::move(report); }
  // What names the pages read (see NeededBy): a walk of a table the catalogue holds reads
  // what its IAM pages map.
  void NeedPagesAs(NeededBy by) { neededBy_ = by; }
  // How the pages past the file's end of a run that an IAM page in use maps (`by` kMap) are
  // needed. An extent is mapped whole but its pages are used one by one: where the file
  // still holds a page of the run that the free-space page marks used, the maps are sound
  // there, and the pages they mark free past the end are needed only as links are.
  NeededBy NeededPastEnd(uint16_t fileId, int64_t firstPage, size_t count, NeededBy by);

 private:
  struct MapPage {  // a free-space or allocation map page, as last read
    int64_t number = -1;
    bool valid = false;
    Page page;
  };

  // The size the file had when the database was opened (when it opened here, if unknown).
  int64_t PromisedSize(uint16_t fileId, const platform::ReadOnlyFile& file) const;
  void ReportCut(uint16_t fileId, int64_t pageNumber, int64_t size, bool readShort);

  const CSqlRecoveryTool& tool_;
  std::map<uint16_t, platform::ReadOnlyFile> files_;
  std::map<uint16_t, int64_t> promisedSizes_;
  std::set<uint16_t> cutReported_;
  CutReport cutReport_;
  std::set<uint16_t> beyondEndReported_;
  BeyondEndReport beyondEndReport_;
  NeededBy neededBy_ = NeededBy::kLink;
  std::map<uint16_t, MapPage> freeSpace_;
  std::map<uint16_t, MapPage> allocationMap_;
  std::vector<uint8_t> run_;
  int64_t runOffset_ = 0;
  uint16_t runFileId_ = 0;
};
