/*
 * Reads runs of pages into one shared buffer and hands them out page by page, comparing what each
 * read returns with the size the file is expected to have. A short read is sorted into a file that
 * shrank or a page named past the end, and each is reported once per file. Lookups in the
 * free-space and allocation maps keep the last map page per file; the free-space bytes also help
 * decide how firmly pages past the end are needed.
 */
#include "engine/rows/page_source.h"

#include <algorithm>

#include "engine/recovery_tool.h"
#include "engine/scan/iam_page.h"

namespace {

// Torn-page protection writes the same two-bit pattern into the last byte of every
// sector and keeps it in the low bits of the first torn-bit byte; a sector whose last
// byte carries another pattern was not written with the page.
bool LastSectorTorn(const uint8_t* raw) {
  uint16_t flags = static_cast<uint16_t>(raw[kHeaderFlags] | (raw[kHeaderFlags + 1] << 8));
  // A page flagged for a checksum is left out even if the torn flag is set too, since the header
  // field then holds the checksum and not sector patterns.
  if ((flags & (kPageFlagTornBits | kPageFlagChecksum)) != kPageFlagTornBits) return false;
  return (raw[kPageSize - 1] & 3) != (raw[kHeaderTornBits] & 3);
}

}  // namespace

// A file that fails to open is kept in the map as well, closed, so it is not tried again. Pointers
// handed out stay valid as more files are added, because map nodes do not move.
const platform::ReadOnlyFile* PageSource::File(uint16_t fileId) {
  auto found = files_.find(fileId);
  if (found == files_.end()) {
    platform::ReadOnlyFile file;
    std::u16string path = tool_.PathOfFileId(fileId);
    if (!path.empty()) file.Open(path);
    if (file.IsOpen()) promisedSizes_[fileId] = PromisedSize(fileId, file);
    found = files_.emplace(fileId, std::move(file)).first;
  }
  return found->second.IsOpen() ? &found->second : nullptr;
}

int64_t PageSource::PromisedSize(uint16_t fileId, const platform::ReadOnlyFile& file) const {
  // The size recorded earlier wins over the size now, otherwise a shrink before this first use
  // would go unnoticed.
  for (const StructNDFFile& known : tool_.App().m_arrNdfFiles)
    if (known.m_nFileId == fileId && known.m_nFileSize > 0) return known.m_nFileSize;
  return file.Size();
}

size_t PageSource::ReadRun(uint16_t fileId, int64_t pageOffset, size_t count) {
  runFileId_ = fileId;
  runOffset_ = pageOffset;
  const platform::ReadOnlyFile* file = File(fileId);
  if (!file || pageOffset < 0) return 0;
  run_.resize(count * kPageSize);
  size_t read = file->ReadAt(pageOffset, run_.data(), run_.size());
  // Less than the file promised: the file was cut after it was opened. A read past the
  // end it had then names a page the file does not hold: it was cut short before, or the
  // map that named the page is damaged.
  int64_t end = pageOffset + static_cast<int64_t>(read);
  // For 8 pages of 8192 bytes at offset 0 and a promised size of 40960, a read of 32768 bytes ends
  // short of the promise and is a cut; one of 40960 delivers all that was promised, so the missing
  // pages lie beyond the end.
  int64_t promised = promisedSizes_[fileId];
  if (read < run_.size()) {
    if (end < std::min(promised, pageOffset + static_cast<int64_t>(run_.size())))
      ReportCut(fileId, end / static_cast<int64_t>(kPageSize), file->Size(), true);
    else {
      // The run's last page is needed too: how far the file should reach.
      const int64_t firstPage = pageOffset / static_cast<int64_t>(kPageSize);
      NeededBy by = NeededPastEnd(fileId, firstPage, count, neededBy_);
      tool_.App().m_neededPages.Note(fileId, firstPage + static_cast<int64_t>(count) - 1, by);
      if (beyondEndReport_ && beyondEndReported_.insert(fileId).second)
        beyondEndReport_(fileId, end / static_cast<int64_t>(kPageSize), promised, by);
    }
  }
  // A page read only in part is dropped by the division.
  return read / kPageSize;
}

void PageSource::CheckFileSizes() {
  for (const StructNDFFile& known : tool_.App().m_arrNdfFiles) {
    const platform::ReadOnlyFile* file = File(known.m_nFileId);
    if (!file) continue;
    // File() has filled promisedSizes_ for each file that opened, so it must run before the
    // comparison; a negative size is passed over.
    int64_t size = file->Size();
    if (size >= 0 && size < promisedSizes_[known.m_nFileId])
      ReportCut(known.m_nFileId, size / static_cast<int64_t>(kPageSize), size, false);
  }
}

void PageSource::ReportCut(uint16_t fileId, int64_t pageNumber, int64_t size, bool readShort) {
  // The file is marked before the callback is looked at, so a short read and a later size check
  // together give one report.
  if (!cutReported_.insert(fileId).second) return;
  if (cutReport_) cutReport_(fileId, pageNumber, size, readShort);
}

void PageSource::TakePage(size_t index, Page& page, bool& lastSectorTorn) const {
  const uint8_t* raw = run_.data() + index * kPageSize;
  // Tested on the raw bytes, because Assign puts the torn bytes back and the pattern would be
  // gone. The index must be below what the last ReadRun returned, and the next run overwrites the
  // buffer.
  lastSectorTorn = LastSectorTorn(raw);
  page.Assign(raw, runOffset_ + static_cast<int64_t>(index * kPageSize), runFileId_);
}

NeededBy PageSource::NeededPastEnd(uint16_t fileId, int64_t firstPage, size_t count, NeededBy by) {
  const platform::ReadOnlyFile* file = File(fileId);
  if (by != NeededBy::kMap || !file) return by;
  // The pages of the run the file still holds: from page 96 with a count of 8 in a file of 100
  // pages, 4 are held and 96 to 99 are looked up. One marked allocated is enough to lower the need
  // to kLink.
  int64_t held = std::clamp<int64_t>(file->Size() / static_cast<int64_t>(kPageSize) - firstPage, 0,
                                     static_cast<int64_t>(count));
  if (held == static_cast<int64_t>(count)) return by;
  for (int64_t page = firstPage; page < firstPage + held; ++page)
    if (PageAllocated(fileId, page) == 1) return NeededBy::kLink;
  return by;
}

int PageSource::PageAllocated(uint16_t fileId, int64_t pageNumber) {
  int byte = FreeSpaceByte(fileId, pageNumber);
  if (byte < 0) return -1;
  return (byte & kAllocatedBit) ? 1 : 0;
}

int PageSource::FreeSpaceByte(uint16_t fileId, int64_t pageNumber) {
  if (pageNumber < 0) return -1;
  // The first interval keeps its bytes on page 1, not page 0; each later interval keeps them on
  // its own first page.
  int64_t owner = pageNumber < kFreeSpaceInterval ? 1 : pageNumber / kFreeSpaceInterval * kFreeSpaceInterval;
  MapPage& cached = freeSpace_[fileId];
  if (cached.number != owner) {
    // Set before the load, so a map page that cannot be read is remembered as invalid and not read
    // again for each page of its interval.
    cached.number = owner;
    cached.valid = false;
    const platform::ReadOnlyFile* file = File(fileId);
    if (file && cached.page.Load(*file, owner * static_cast<int64_t>(kPageSize), fileId))
      cached.valid = cached.page.U8(0) == 1 && cached.page.U8(1) == kFreeSpacePageType;
  }
  if (!cached.valid) return -1;
  return cached.page.U8(kFreeSpaceBytes + pageNumber % kFreeSpaceInterval);
}

int PageSource::ExtentAllocated(uint16_t fileId, int64_t pageNumber) {
  if (pageNumber < 0) return -1;
  int64_t owner = pageNumber / kAllocationInterval * kAllocationInterval + kAllocationMapPage;
  MapPage& cached = allocationMap_[fileId];
  if (cached.number != owner) {
    cached.number = owner;
    cached.valid = false;
    const platform::ReadOnlyFile* file = File(fileId);
    if (file && cached.page.Load(*file, owner * static_cast<int64_t>(kPageSize), fileId))
      cached.valid = cached.page.U8(0) == 1 && cached.page.U8(1) == kAllocationMapPageType;
  }
  if (!cached.valid) return -1;
  // The map is asked by extent: the page's place in its interval is divided by the pages per
  // extent, so all pages of one extent get the same answer.
  return MapExtentAllocated(cached.page, pageNumber % kAllocationInterval / kPagesPerExtent);
}
