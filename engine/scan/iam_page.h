// The layout of an IAM page's records. A header record (fixed part ending at 94) names the
// interval of the file the page maps and up to eight single pages; the extent bitmap record
// maps the interval's extents, bit i of byte j extent 8j + i.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/scan/page.h"

constexpr uint16_t kIamHeaderFixedEnd = 94;
constexpr size_t kIamIntervalPage = 41;  // 24 bits: the interval's first page without its low byte
constexpr size_t kIamIntervalFile = 44;
constexpr size_t kIamSinglePages = 46;
constexpr size_t kIamSinglePageCount = 8;
constexpr size_t kIamSinglePageSize = 6;  // page number (4 bytes), file id (2)
constexpr size_t kIamBitmapStart = 4;
constexpr size_t kIamBitmapEnd = 7992;
constexpr int64_t kPagesPerExtent = 8;

// Global allocation maps keep the same bitmap record: page 2 and every 511232nd page after
// it map the extents of their interval, a bit set for an extent no object has.
constexpr int64_t kAllocationInterval = 511232;
constexpr int64_t kAllocationMapPage = 2;
constexpr uint8_t kAllocationMapPageType = 8;

// The offset of the bitmap record of a global allocation map page, 0 when it holds none.
inline uint16_t MapBitmapRecord(const Page& map) {
  for (uint16_t record : map.SlotOffsets())
    if (map.U16(record + 2u) == kIamBitmapEnd) return record;
  return 0;
}

// Whether the bitmap record at `record` of a global allocation map page gives extent
// `extent` of its interval to some object.
inline bool MapExtentTaken(const Page& map, uint16_t record, int64_t extent) {
  uint8_t bits = map.U8(record + kIamBitmapStart + static_cast<size_t>(extent / 8));
  return ((bits >> (extent % 8)) & 1) == 0;
}

// 1 the map gives the extent to some object, 0 the extent is free, -1 the page holds no
// bitmap record.
inline int MapExtentAllocated(const Page& map, int64_t extent) {
  uint16_t record = MapBitmapRecord(map);
  if (record == 0) return -1;
  return MapExtentTaken(map, record, extent) ? 1 : 0;
}

// Calls take(file id, byte offset, page count, single) for each page an IAM page names one
// by one (single: in a mixed extent) and each extent of its bitmap, in the order of its
// records; ends early, with false, when take returns false.
template <typename Take>
bool ForEachMappedRun(const Page& iam, Take take) {
  int64_t intervalPage = 0;
  uint16_t intervalFile = 0;
  size_t count = std::min<size_t>(iam.SlotCount(), (kPageSize - kPageHeaderSize) / 2);
  for (size_t slot = 0; slot < count; ++slot) {
    size_t record = iam.U16(kPageSize - 2 - 2 * slot);
    if (record == 0 || IsGhostStatus(iam.U8(record))) continue;
    if (iam.U16(record + 2) == kIamHeaderFixedEnd) {
      intervalPage = static_cast<int64_t>(iam.U32(record + kIamIntervalPage) & 0xFFFFFF) << 8;
      intervalFile = iam.U16(record + kIamIntervalFile);
      for (size_t k = 0; k < kIamSinglePageCount; ++k) {
        size_t at = record + kIamSinglePages + k * kIamSinglePageSize;
        uint32_t pageNumber = iam.U32(at);
        if (pageNumber == 0) continue;
        if (!take(iam.U16(at + 4), static_cast<int64_t>(pageNumber) * static_cast<int64_t>(kPageSize), 1, true))
          return false;
      }
      continue;
    }
    // The extent bitmap: bit i of byte j maps extent 8j + i of the interval.
    for (size_t j = kIamBitmapStart; j < kIamBitmapEnd; ++j) {
      uint8_t bits = iam.U8(record + j);
      for (unsigned i = 0; bits != 0 && i < 8; ++i) {
        if (!((bits >> i) & 1)) continue;
        int64_t extent = static_cast<int64_t>(8 * (j - kIamBitmapStart) + i);
        int64_t firstPage = intervalPage + extent * kPagesPerExtent;
        if (!take(intervalFile, firstPage * static_cast<int64_t>(kPageSize), static_cast<size_t>(kPagesPerExtent),
                  false))
          return false;
      }
    }
  }
  return true;
}
