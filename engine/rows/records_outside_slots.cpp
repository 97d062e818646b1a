// Deleted records on a data page: ghost records (their slot kept, their status changed)
// and records whose slot the server removed (the bytes stay until the page is reused).
// They are found by their header: a deleted record of the table starts like the page's
// own records, with only the status byte telling live from ghost.
#include <algorithm>

#include "engine/recovery_tool.h"

namespace {

constexpr uint8_t kStatusGhostVariable = 0x3C;
constexpr uint8_t kStatusGhost = 0x1C;
constexpr uint8_t kStatusVariable = 0x30;
constexpr uint8_t kStatusPlain = 0x10;
constexpr size_t kHeaderBytes = 4;
constexpr size_t kForwardingStubBytes = 9;
constexpr size_t kVersionTagBytes = 14;
constexpr size_t kMaxSlots = (kPageSize - kPageHeaderSize) / 2;

bool IsReferenceStatus(uint8_t status) {
  switch (status) {
    case 0x10: case 0x30: case 0x32: case 0x50: case 0x70: case 0x72: return true;
    default: return false;
  }
}

uint32_t WithStatus(uint32_t header, uint8_t status) { return (header & 0xFFFFFF00u) | status; }

// The bytes a record of the plain layout spans from `at`, read from its own header: fixed
// part, null bitmap, variable-column offsets and data, version tag. Records of other kinds
// (index, large value, compressed) count only their header, so that nothing around them
// is taken for their bytes. Never past `limit`.
size_t RecordSpan(const Page& page, size_t at, size_t limit) {
  if (at >= limit) return 0;
  size_t room = limit - at;
  uint8_t status = page.U8(at);
  uint8_t type = (status >> 1) & 7;
  size_t span = kHeaderBytes;
  if (status & 0x01) {
    span = kHeaderBytes;
  } else if (type == 2) {
    span = kForwardingStubBytes;
  } else if (type == 0 || type == 1 || type == 6) {
    size_t end = std::max<size_t>(page.U16(at + 2), kHeaderBytes);
    if (status & 0x10) end += 2 + (page.U16(at + end) + 7u) / 8u;
    if (status & 0x20) {
      size_t count = page.U16(at + end);
      end += 2 + 2 * count;
      if (count > 0 && end <= room) end = std::max<size_t>(end, page.U16(at + end - 2) & 0x7FFF);
    }
    if (status & 0x40) end += kVersionTagBytes;
    span = end;
  }
  return std::min(span, room);
}

}  // namespace

void CSqlRecoveryTool::FindRecordsOutsideSlots(const Page& page, const std::vector<uint16_t>& slotOffsets) {
  // Records lie between the header and the slot array; a slot count larger than the page
  // can hold is cut to what fits.
  const size_t limit = kPageSize - 2 * std::min<size_t>(page.SlotCount(), kMaxSlots);

  // The reference header T and column count C.
  uint32_t reference = 0;
  uint16_t columns = 0;
  if (slotOffsets.empty()) {
    if (m_app.m_dwRecordHeaderTemplate != 0) {
      reference = m_app.m_dwRecordHeaderTemplate;
      columns = m_nTemplateColumnCount;
    } else {
      reference = page.U32(kPageHeaderSize);
      columns = page.U16(kPageHeaderSize + page.U16(kPageHeaderSize + 2));
      m_app.m_dwRecordHeaderTemplate = reference;
      m_nTemplateColumnCount = columns;
    }
  } else {
    size_t first = slotOffsets[0];
    uint32_t header = page.U32(first);
    columns = page.U16(first + page.U16(first + 2));
    if (IsReferenceStatus(header & 0xFF)) {
      reference = header;
    } else if (slotOffsets.size() == 1) {
      reference = 0;
    } else {
      uint32_t second = page.U32(slotOffsets[1]);
      uint8_t status = second & 0xFF;
      reference = IsReferenceStatus(status) || status == kStatusGhostVariable ? second : page.U32(kPageHeaderSize);
    }
    m_app.m_dwRecordHeaderTemplate = reference;
    m_nTemplateColumnCount = columns;
  }
  // A header whose fixed part ends inside the header itself is no record's.
  const size_t fixedEnd = (reference >> 16) & 0xFFFF;
  if (fixedEnd < kHeaderBytes || limit <= kPageHeaderSize) return;

  const uint32_t ghostVariable = WithStatus(reference, kStatusGhostVariable);
  const uint32_t ghost = WithStatus(reference, kStatusGhost);
  const uint32_t live = WithStatus(reference, kStatusVariable);
  const uint32_t livePlain = WithStatus(reference, kStatusPlain);

  // Which offsets the slot array lists, and which lie strictly inside a listed record's
  // bytes (a difference array, so overlapping claims of a damaged page cost nothing more).
  std::vector<uint8_t> listed(kPageSize, 0);
  std::vector<int16_t> coverDelta(kPageSize + 1, 0);
  for (uint16_t offset : slotOffsets) {
    if (offset < kPageHeaderSize || offset >= limit) continue;
    listed[offset] = 1;
    size_t span = RecordSpan(page, offset, limit);
    if (span > 1) {
      ++coverDelta[offset + 1];
      --coverDelta[offset + span];
    }
  }

  int cover = 0;
  size_t p = kPageHeaderSize;
  size_t coveredUpTo = kPageHeaderSize;  // the running sum is known for offsets below this
  auto inside = [&](size_t at) {
    while (coveredUpTo <= at) cover += coverDelta[coveredUpTo++];
    return cover > 0;
  };
  while (p + kHeaderBytes <= limit) {
    if (inside(p)) {
      ++p;
      continue;
    }
    uint32_t header = page.U32(p);
    bool found = false;
    if (header == ghostVariable || header == ghost) {
      found = true;
    } else if ((header == live || header == livePlain) && p + fixedEnd + 2 <= limit &&
               page.U16(p + fixedEnd) == columns) {
      found = !listed[p];
      if (!found) {
        p += kHeaderBytes;
        continue;
      }
    }
    if (!found) {
      ++p;
      continue;
    }
    m_arrDeletedRecordOffsets.push_back(static_cast<uint16_t>(p));
    // A record cannot start inside the one just found.
    p += std::max(kHeaderBytes, RecordSpan(page, p, limit));
  }
}
