#include "engine/rows/page_source.h"

#include "engine/recovery_tool.h"

namespace {

// Page free space pages: page 1 and every 8088th page after it; one byte per page from
// page offset 100, bit 0x40 set for an allocated page.
constexpr int64_t kFreeSpaceInterval = 8088;
constexpr size_t kFreeSpaceBytes = 100;
constexpr uint8_t kFreeSpacePageType = 11;
constexpr uint8_t kAllocatedBit = 0x40;

// Torn-page protection writes the same two-bit pattern into the last byte of every
// sector and keeps it in the low bits of the first torn-bit byte; a sector whose last
// byte carries another pattern was not written with the page.
bool LastSectorTorn(const uint8_t* raw) {
  uint16_t flags = static_cast<uint16_t>(raw[kHeaderFlags] | (raw[kHeaderFlags + 1] << 8));
  if ((flags & (kPageFlagTornBits | kPageFlagChecksum)) != kPageFlagTornBits) return false;
  return (raw[kPageSize - 1] & 3) != (raw[kHeaderTornBits] & 3);
}

}  // namespace

const platform::ReadOnlyFile* PageSource::File(uint16_t fileId) {
  auto found = files_.find(fileId);
  if (found == files_.end()) {
    platform::ReadOnlyFile file;
    std::u16string path = tool_.PathOfFileId(fileId);
    if (!path.empty()) file.Open(path);
    found = files_.emplace(fileId, std::move(file)).first;
  }
  return found->second.IsOpen() ? &found->second : nullptr;
}

size_t PageSource::ReadRun(uint16_t fileId, int64_t pageOffset, size_t count) {
  runFileId_ = fileId;
  runOffset_ = pageOffset;
  const platform::ReadOnlyFile* file = File(fileId);
  if (!file || pageOffset < 0) return 0;
  run_.resize(count * kPageSize);
  return file->ReadAt(pageOffset, run_.data(), run_.size()) / kPageSize;
}

void PageSource::TakePage(size_t index, Page& page, bool& lastSectorTorn) const {
  const uint8_t* raw = run_.data() + index * kPageSize;
  lastSectorTorn = LastSectorTorn(raw);
  page.Assign(raw, runOffset_ + static_cast<int64_t>(index * kPageSize), runFileId_);
}

int PageSource::PageAllocated(uint16_t fileId, int64_t pageNumber) {
  if (pageNumber < 0) return -1;
  int64_t owner = pageNumber < kFreeSpaceInterval ? 1 : pageNumber / kFreeSpaceInterval * kFreeSpaceInterval;
  FreeSpacePage& cached = freeSpace_[fileId];
  if (cached.number != owner) {
    cached.number = owner;
    cached.valid = false;
    const platform::ReadOnlyFile* file = File(fileId);
    if (file && cached.page.Load(*file, owner * static_cast<int64_t>(kPageSize), fileId))
      cached.valid = cached.page.U8(0) == 1 && cached.page.U8(1) == kFreeSpacePageType;
  }
  if (!cached.valid) return -1;
  return (cached.page.U8(kFreeSpaceBytes + pageNumber % kFreeSpaceInterval) & kAllocatedBit) ? 1 : 0;
}
