// The compression information of a page of a page-compressed table, at the start of its
// data area: an anchor record with one reference value per column, whose leading bytes the
// page's values may share, and a dictionary of byte strings that values may name by number.
#include "engine/recovery_tool.h"
#include "engine/rows/compressed_record.h"

namespace {

constexpr size_t kInfoStart = kPageHeaderSize;
constexpr uint8_t kAnchorOnly = 2;
constexpr uint8_t kAnchorAndDictionary = 6;
constexpr size_t kDictionaryOffsetAt = 3;  // from the start of the information
constexpr size_t kDictionaryFlagAt = 5;
constexpr size_t kAnchorAfterAnchorOnly = 5;
constexpr size_t kAnchorAfterDictionaryHeader = 7;

// The bytes of every value of the anchor record, by descriptor position; a position
// without bytes (NULL, empty) holds none. False when the record runs off the page.
bool ReadAnchorValues(const Page& page, size_t at, std::vector<std::vector<uint8_t>>& values) {
  CompressedRecord anchor;
  // Another record kind where the anchor belongs: the page has no anchor values.
  if (!ReadCompressedRecord(page, at, anchor)) return true;
  if (!anchor.fitsPage) return false;
  values.reserve(values.size() + anchor.descriptors.size());
  for (size_t p = 0; p < anchor.descriptors.size(); ++p) {
    uint8_t d = anchor.descriptors[p];
    bool hasBytes = (d >= cd::kShortFirst && d <= cd::kShortLast) || d == cd::kLong;
    values.push_back(hasBytes ? page.Bytes(static_cast<size_t>(anchor.offsets[p]), static_cast<size_t>(anchor.lengths[p]))
                              : std::vector<uint8_t>{});
  }
  return true;
}

// Entry count, end offsets (from the dictionary's start) and entries one after another.
bool ReadDictionary(const Page& page, size_t at, std::vector<std::vector<uint8_t>>& entries) {
  if (at + 2 > kPageSize) return false;
  size_t count = page.U16(at);
  size_t start = 2 + 2 * count;
  if (at + start > kPageSize) return false;
  entries.reserve(entries.size() + count);
  for (size_t j = 0; j < count; ++j) {
    size_t end = page.U16(at + 2 + 2 * j);
    if (end < start || at + end > kPageSize) return false;
    entries.push_back(page.Bytes(at + start, end - start));
    start = end;
  }
  return true;
}

}  // namespace

int CSqlRecoveryTool::ReadCompressionInfo(const Page& page) {
  uint8_t header = page.U8(kInfoStart);
  if (header != kAnchorOnly && header != kAnchorAndDictionary) return 1;
  size_t dictionaryAt = kInfoStart + page.U16(kInfoStart + kDictionaryOffsetAt);
  bool hasDictionary = header == kAnchorAndDictionary && page.U16(kInfoStart + kDictionaryFlagAt) != 0;
  size_t anchorAt = kInfoStart + (header == kAnchorOnly ? kAnchorAfterAnchorOnly : kAnchorAfterDictionaryHeader);

  if (ReadAnchorValues(page, anchorAt, m_arrCompressionAnchor) &&
      (!hasDictionary || ReadDictionary(page, dictionaryAt, m_arrCompressionDictionary)))
    return 1;
  // Half-read information would rebuild wrong values.
  m_arrCompressionAnchor.clear();
  m_arrCompressionDictionary.clear();
  return 0;
}
