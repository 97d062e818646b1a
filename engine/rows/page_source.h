// Page reads of the row drivers: runs of consecutive pages (a whole extent in one read)
// from the database files by file id, each page's torn bytes put back, and the page
// allocation state that tells a damaged page from one the table never used.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

  // The data file with this id, opened on first use; nullptr when it cannot be opened.
  const platform::ReadOnlyFile* File(uint16_t fileId);

 private:
  struct FreeSpacePage {
    int64_t number = -1;
    bool valid = false;
    Page page;
  };

  const CSqlRecoveryTool& tool_;
  std::map<uint16_t, platform::ReadOnlyFile> files_;
  std::map<uint16_t, FreeSpacePage> freeSpace_;
  std::vector<uint8_t> run_;
  int64_t runOffset_ = 0;
  uint16_t runFileId_ = 0;
};
