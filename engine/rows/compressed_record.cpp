#include "engine/rows/compressed_record.h"

namespace {

constexpr size_t kClusterColumns = 30;
constexpr uint16_t kEndOffsetMask = 0x1FFF;

// Bytes a descriptor takes in the short-data region.
size_t ShortBytes(uint8_t descriptor) {
  if (descriptor >= cd::kEmpty && descriptor <= cd::kShortLast) return descriptor - 1u;
  return descriptor == cd::kPageSymbol ? 1 : 0;
}

bool Inside(size_t start, size_t length) { return start <= kPageSize && length <= kPageSize - start; }

}  // namespace

bool ReadCompressedRecord(const Page& page, size_t record, CompressedRecord& out) {
  out = CompressedRecord{};
  out.record = record;
  out.header = page.U8(record);
  if (!IsCompressedRecordHeader(out.header)) return false;

  size_t at = record + 1;
  uint16_t count = page.U8(at++);
  if (count >= 0x80) count = static_cast<uint16_t>(((count - 0x80u) << 8) | page.U8(at++));
  out.columnCount = count;
  size_t descriptorBytes = (count + 1u) / 2;
  // One cluster byte for every further group of 30 columns, before the short data and
  // again before the long values.
  size_t clusters = count == 0 ? 0 : (count - 1u) / kClusterColumns;
  // A count that runs the descriptors off the page is damage; nothing more is read.
  if (!Inside(at, descriptorBytes + clusters)) return true;

  size_t positions = 2 * descriptorBytes;
  out.descriptors.reserve(positions);
  for (size_t i = 0; i < descriptorBytes; ++i) {
    uint8_t b = page.U8(at + i);
    out.descriptors.push_back(b & 0x0F);
    out.descriptors.push_back(b >> 4);
  }

  size_t shortStart = at + descriptorBytes + clusters;
  size_t shortTotal = 0;
  bool hasLong = false;
  for (uint8_t d : out.descriptors) {
    shortTotal += ShortBytes(d);
    hasLong = hasLong || d == cd::kLong;
  }
  bool fits = Inside(shortStart, shortTotal);

  // The long-data region follows all short values and symbol bytes: a header byte, the
  // entry count, the end offsets, the cluster bytes, the values.
  size_t longHeader = shortStart + shortTotal;
  uint16_t entryCount = hasLong ? page.U16(longHeader + 1) : 0;
  size_t entries = longHeader + 3;
  size_t longStart = entries + 2u * entryCount + clusters;
  if (hasLong) fits = fits && Inside(longHeader, 3u + 2u * entryCount + clusters);

  out.offsets.reserve(positions);
  out.lengths.reserve(positions);
  out.flags.reserve(positions);
  size_t shortBefore = 0;
  size_t longBefore = 0;
  for (uint8_t d : out.descriptors) {
    int64_t offset = -1;
    int64_t length = -1;
    uint16_t flags = 0;
    if (d >= cd::kEmpty && d <= cd::kShortLast) {
      offset = static_cast<int64_t>(shortStart + shortBefore);
      length = d - 1;
    } else if (d == cd::kPageSymbol) {
      offset = static_cast<int64_t>(shortStart + shortBefore);
      length = PAGE_SYMBOL_MARKER;
    } else if (d == cd::kBitOne) {
      length = kBitOneLength;
    } else if (d == cd::kLong) {
      size_t k = longBefore++;
      uint16_t entry = page.U16(entries + 2 * k);
      uint16_t begin = k == 0 ? 0 : page.U16(entries + 2 * (k - 1)) & kEndOffsetMask;
      // An end below its predecessor gives a length that runs off the page.
      uint16_t span = static_cast<uint16_t>((entry & kEndOffsetMask) - begin);
      offset = static_cast<int64_t>(longStart + begin);
      length = span;
      flags = static_cast<uint16_t>(entry >> 12);
      fits = fits && k < entryCount && Inside(longStart + begin, span);
    } else {
      flags = 0xFFFF;
    }
    shortBefore += ShortBytes(d);
    out.offsets.push_back(offset);
    out.lengths.push_back(length);
    out.flags.push_back(flags);
  }
  out.fitsPage = fits;
  return true;
}

bool CompressedRecordFitsPage(const Page& page, size_t record) {
  if (record < kPageHeaderSize || record >= kPageSize) return false;
  CompressedRecord parsed;
  return !ReadCompressedRecord(page, record, parsed) || parsed.fitsPage;
}

namespace {

// The prefix length at the start of `bytes` and the size of its header; false when the
// bytes are too short to hold it.
bool PrefixLength(const std::vector<uint8_t>& bytes, size_t& prefix, size_t& header) {
  if (bytes.empty()) return false;
  if (bytes[0] < 0x80) {
    prefix = bytes[0];
    header = 1;
    return true;
  }
  if (bytes.size() < 2) return false;
  prefix = (static_cast<size_t>(bytes[0] - 0x80) << 8) | bytes[1];
  header = 2;
  return true;
}

bool ContinueAnchor(const std::vector<uint8_t>& anchor, const std::vector<uint8_t>& suffix, std::vector<uint8_t>& out) {
  size_t prefix = 0;
  size_t header = 0;
  if (!PrefixLength(suffix, prefix, header) || prefix > anchor.size()) return false;
  out.assign(anchor.begin(), anchor.begin() + static_cast<std::ptrdiff_t>(prefix));
  out.insert(out.end(), suffix.begin() + static_cast<std::ptrdiff_t>(header), suffix.end());
  return true;
}

}  // namespace

bool RebuildPageCompressedValue(const Page& page, int64_t offset, int64_t length, const std::vector<uint8_t>& anchor,
                                const std::vector<std::vector<uint8_t>>& dictionary, std::vector<uint8_t>& out) {
  out.clear();
  if (length == PAGE_SYMBOL_MARKER) {
    uint8_t number = page.U8(static_cast<size_t>(offset));
    if (number >= dictionary.size()) return false;
    if (anchor.empty()) {
      out = dictionary[number];
      return true;
    }
    return ContinueAnchor(anchor, dictionary[number], out);
  }
  if (length <= 0 || offset < 0) {
    out = anchor;
    return true;
  }
  std::vector<uint8_t> stored = page.Bytes(static_cast<size_t>(offset), static_cast<size_t>(length));
  if (anchor.empty()) {
    out = std::move(stored);
    return true;
  }
  return ContinueAnchor(anchor, stored, out);
}
