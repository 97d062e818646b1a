// The layout of an IAM page's records. A header record (fixed part ending at 94) names the
// interval of the file the page maps and up to eight single pages; the extent bitmap record
// maps the interval's extents, bit i of byte j extent 8j + i.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t kIamHeaderFixedEnd = 94;
constexpr size_t kIamIntervalPage = 41;  // 24 bits: the interval's first page without its low byte
constexpr size_t kIamIntervalFile = 44;
constexpr size_t kIamSinglePages = 46;
constexpr size_t kIamSinglePageCount = 8;
constexpr size_t kIamSinglePageSize = 6;  // page number (4 bytes), file id (2)
constexpr size_t kIamBitmapStart = 4;
constexpr size_t kIamBitmapEnd = 7992;
constexpr int64_t kPagesPerExtent = 8;
