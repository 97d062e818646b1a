// Synthetic database pages for what no real file shows: damage, torn pages, layouts the
// fixtures lack, and tables large enough to time. Pages are 8 KB, little-endian, laid
// out as SQL Server writes them: 96-byte header, records from offset 96, slot array at
// the end of the page (slot 0 in the last two bytes). Header-only so that the benchmarks
// can build their tables too.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

constexpr size_t kTestPageSize = 8192;

inline void PutLE(std::vector<uint8_t>& out, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// An uncompressed data record. `fixed` holds the fixed-length data (record offsets 4 on);
// `nulls[i]` is the null bit of bitmap position i + 1; `variable` the variable-length
// values in ordinal order, `complex[i]` marking a value kept outside the record.
struct PlainRecordSpec {
  uint8_t status = 0;  // 0: 0x10, or 0x30 when there are variable values
  std::vector<uint8_t> fixed;
  uint16_t columnCount = 0;
  std::vector<bool> nulls;
  std::vector<std::vector<uint8_t>> variable;
  std::vector<bool> complex;
};

inline std::vector<uint8_t> BuildPlainRecord(const PlainRecordSpec& spec) {
  std::vector<uint8_t> out;
  uint8_t status = spec.status ? spec.status : (spec.variable.empty() ? 0x10 : 0x30);
  out.push_back(status);
  out.push_back(0);
  PutLE(out, 4 + spec.fixed.size(), 2);
  out.insert(out.end(), spec.fixed.begin(), spec.fixed.end());
  PutLE(out, spec.columnCount, 2);
  std::vector<uint8_t> bitmap((spec.columnCount + 7) / 8, 0);
  for (size_t i = 0; i < spec.nulls.size() && i / 8 < bitmap.size(); ++i)
    if (spec.nulls[i]) bitmap[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  out.insert(out.end(), bitmap.begin(), bitmap.end());
  if (spec.variable.empty()) return out;
  PutLE(out, spec.variable.size(), 2);
  size_t end = out.size() + 2 * spec.variable.size();
  for (size_t i = 0; i < spec.variable.size(); ++i) {
    end += spec.variable[i].size();
    bool complex = i < spec.complex.size() && spec.complex[i];
    PutLE(out, end | (complex ? 0x8000 : 0), 2);
  }
  for (const std::vector<uint8_t>& value : spec.variable) out.insert(out.end(), value.begin(), value.end());
  return out;
}

// One column of a compressed (column-descriptor) record: its 4-bit descriptor and bytes.
struct CdValue {
  uint8_t descriptor = 0;
  std::vector<uint8_t> bytes;  // a short or long value; the entry number of a page symbol
  bool complex = false;        // a long value that refers to data kept outside the record

  static CdValue Null() { return {0, {}, false}; }
  static CdValue Empty() { return {1, {}, false}; }
  static CdValue BitOne() { return {11, {}, false}; }
  static CdValue Short(std::vector<uint8_t> b) {  // 1 to 8 bytes
    uint8_t d = static_cast<uint8_t>(1 + b.size());
    return {d, std::move(b), false};
  }
  static CdValue Long(std::vector<uint8_t> b, bool complex = false) { return {10, std::move(b), complex}; }
  static CdValue Symbol(uint8_t entry) { return {12, {entry}, false}; }
  static CdValue Descriptor(uint8_t d) { return {d, {}, false}; }
};

// A compressed record: header byte (0x21 when it has long values, else 0x01, unless
// `header` says otherwise), column count, descriptors, one cluster byte per further 30
// columns before the short data and before the long values, the short data, and the
// long-data region (header byte, entry count, end offsets, values).
inline std::vector<uint8_t> BuildCompressedRecord(const std::vector<CdValue>& columns, int header = -1) {
  std::vector<uint8_t> out;
  size_t n = columns.size();
  bool hasLong = false;
  for (const CdValue& c : columns) hasLong = hasLong || c.descriptor == 10;
  out.push_back(header >= 0 ? static_cast<uint8_t>(header) : (hasLong ? 0x21 : 0x01));
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else {
    out.push_back(static_cast<uint8_t>(0x80 | (n >> 8)));
    out.push_back(static_cast<uint8_t>(n & 0xFF));
  }
  for (size_t i = 0; i < n; i += 2) {
    uint8_t high = i + 1 < n ? columns[i + 1].descriptor : 0;
    out.push_back(static_cast<uint8_t>((columns[i].descriptor & 0x0F) | (high << 4)));
  }
  size_t clusters = n == 0 ? 0 : (n - 1) / 30;
  out.insert(out.end(), clusters, 0);
  for (const CdValue& c : columns)
    if ((c.descriptor >= 2 && c.descriptor <= 9) || c.descriptor == 12) out.insert(out.end(), c.bytes.begin(), c.bytes.end());
  if (!hasLong) return out;
  std::vector<const CdValue*> longs;
  for (const CdValue& c : columns)
    if (c.descriptor == 10) longs.push_back(&c);
  out.push_back(0x01);
  PutLE(out, longs.size(), 2);
  size_t end = 0;
  for (const CdValue* c : longs) {
    end += c->bytes.size();
    PutLE(out, end | (c->complex ? 0x8000 : 0), 2);
  }
  out.insert(out.end(), clusters, 0);
  for (const CdValue* c : longs) out.insert(out.end(), c->bytes.begin(), c->bytes.end());
  return out;
}

// The compression information that starts a page-compressed page's data area: header 2
// (anchor record only) or 6 (anchor record and dictionary), two unused bytes, the
// dictionary's offset from the start, with header 6 a word saying a dictionary follows,
// the anchor record, then the dictionary: entry count, end offsets (from the dictionary's
// start) and the entries.
inline std::vector<uint8_t> BuildCompressionInfo(const std::vector<uint8_t>& anchorRecord,
                                                 const std::vector<std::vector<uint8_t>>* dictionary) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(dictionary ? 6 : 2), 0, 0, 0, 0};
  if (dictionary) PutLE(out, 1, 2);
  out.insert(out.end(), anchorRecord.begin(), anchorRecord.end());
  size_t at = out.size();
  out[3] = static_cast<uint8_t>(at);
  out[4] = static_cast<uint8_t>(at >> 8);
  if (!dictionary) return out;
  PutLE(out, dictionary->size(), 2);
  size_t end = 2 + 2 * dictionary->size();
  for (const std::vector<uint8_t>& entry : *dictionary) {
    end += entry.size();
    PutLE(out, end, 2);
  }
  for (const std::vector<uint8_t>& entry : *dictionary) out.insert(out.end(), entry.begin(), entry.end());
  return out;
}

inline std::vector<uint8_t> LE(uint64_t value, size_t width) {
  std::vector<uint8_t> out;
  PutLE(out, value, width);
  return out;
}

inline std::vector<uint8_t> Ascii(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

inline std::vector<uint8_t> Utf16Le(const std::u16string& s) {
  std::vector<uint8_t> out;
  for (char16_t c : s) PutLE(out, c, 2);
  return out;
}

class PageBuilder {
 public:
  PageBuilder(uint16_t typeWord, uint32_t objectId, uint32_t pageNumber, uint16_t fileId = 1) {
    Put16(0, typeWord);
    Put32(24, objectId);
    Put32(32, pageNumber);
    Put16(36, fileId);
  }

  // Appends a record after the last one and lists it in the next slot; returns its offset.
  uint16_t AddRecord(const std::vector<uint8_t>& record) {
    uint16_t offset = freeOffset_;
    std::memcpy(bytes_.data() + offset, record.data(), record.size());
    freeOffset_ = static_cast<uint16_t>(freeOffset_ + record.size());
    SetSlot(slotCount_, offset);
    return offset;
  }
  // Puts a page-compressed page's compression information at the start of the data
  // area, before any record, and sets the type-flag byte that announces it.
  void PutCompressionInfo(const std::vector<uint8_t>& info) {
    std::memcpy(bytes_.data() + freeOffset_, info.data(), info.size());
    freeOffset_ = static_cast<uint16_t>(freeOffset_ + info.size());
    SetTypeFlags(0x80);
  }
  // Lists `offset` in slot `slot`, raising the slot count to cover it.
  void SetSlot(size_t slot, uint16_t offset) {
    Put16(kTestPageSize - 2 - 2 * slot, offset);
    if (slot + 1 > slotCount_) slotCount_ = static_cast<uint16_t>(slot + 1);
    Put16(22, slotCount_);
  }
  size_t FreeSpace() const { return kTestPageSize - 2 * (slotCount_ + 1) - freeOffset_; }

  void Put8(size_t at, uint8_t v) { bytes_[at] = v; }
  void Put16(size_t at, uint16_t v) { Put(at, v, 2); }
  void Put32(size_t at, uint32_t v) { Put(at, v, 4); }
  void Put(size_t at, uint64_t v, size_t width) {
    for (size_t i = 0; i < width; ++i) bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void SetTypeFlags(uint8_t flags) { bytes_[2] = flags; }

  // Torn-page protection: the two low bits of every sector's last byte move into the
  // header's torn bits and the sector ends get `pattern`, which sector 0's code keeps.
  // `staleSectors` lists sectors left with another pattern, as a write cut short leaves them.
  void ProtectWithTornBits(uint8_t pattern, const std::vector<size_t>& staleSectors = {}) {
    uint8_t torn[4] = {static_cast<uint8_t>(pattern & 3), 0, 0, 0};
    for (size_t sector = 1; sector < 16; ++sector) {
      uint8_t& last = bytes_[sector * 512 + 511];
      torn[sector / 4] |= static_cast<uint8_t>((last & 3) << (2 * (sector % 4)));
      uint8_t written = pattern & 3;
      for (size_t stale : staleSectors)
        if (stale == sector) written = static_cast<uint8_t>((pattern + 1) & 3);
      last = static_cast<uint8_t>((last & 0xFC) | written);
    }
    std::memcpy(bytes_.data() + 60, torn, 4);
    Put16(4, 0x0100);
  }

  const uint8_t* Data() const { return bytes_.data(); }
  uint8_t* Data() { return bytes_.data(); }

 private:
  std::array<uint8_t, kTestPageSize> bytes_{};
  uint16_t freeOffset_ = 96;
  uint16_t slotCount_ = 0;
};

// An IAM page of the interval starting at page `intervalStart` of `intervalFile`: single
// pages {page number, file id} in its header record, and the extents (numbers within the
// interval) of its bitmap record.
inline PageBuilder BuildIamPage(uint32_t objectId, uint32_t pageNumber,
                                const std::vector<std::pair<uint32_t, uint16_t>>& singles,
                                const std::vector<uint32_t>& extents, uint32_t intervalStart = 0,
                                uint16_t intervalFile = 1) {
  PageBuilder page(0x0A01, objectId, pageNumber, intervalFile);
  std::vector<uint8_t> header(94, 0);
  header[0] = 0x00;
  header[2] = 94;
  for (size_t i = 0; i < 4; ++i) header[40 + i] = static_cast<uint8_t>(intervalStart >> (8 * i));
  header[44] = static_cast<uint8_t>(intervalFile);
  header[45] = static_cast<uint8_t>(intervalFile >> 8);
  for (size_t k = 0; k < singles.size() && k < 8; ++k) {
    for (size_t i = 0; i < 4; ++i) header[46 + 6 * k + i] = static_cast<uint8_t>(singles[k].first >> (8 * i));
    header[50 + 6 * k] = static_cast<uint8_t>(singles[k].second);
    header[51 + 6 * k] = static_cast<uint8_t>(singles[k].second >> 8);
  }
  page.AddRecord(header);
  std::vector<uint8_t> bitmap(7992, 0);
  bitmap[2] = 0x1C;
  for (uint32_t extent : extents) bitmap[4 + extent / 8] |= static_cast<uint8_t>(1u << (extent % 8));
  page.AddRecord(bitmap);
  return page;
}

// A data file made of synthetic pages; pages not set are zero. Page 1 is a page free
// space page once any page is marked allocated.
class FileImage {
 public:
  explicit FileImage(size_t pageCount) : bytes_(pageCount * kTestPageSize, 0) {}

  void SetPage(size_t number, const PageBuilder& page) { SetPage(number, page.Data()); }
  void SetPage(size_t number, const uint8_t* page) {
    if ((number + 1) * kTestPageSize > bytes_.size()) bytes_.resize((number + 1) * kTestPageSize, 0);
    std::memcpy(bytes_.data() + number * kTestPageSize, page, kTestPageSize);
  }
  uint8_t* Page(size_t number) { return bytes_.data() + number * kTestPageSize; }
  void MarkAllocated(size_t number) {
    uint8_t* pfs = Page(1);
    pfs[0] = 1;
    pfs[1] = 11;
    pfs[100 + number] |= 0x40;
  }
  void Write(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
  }
  size_t PageCount() const { return bytes_.size() / kTestPageSize; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace testing_support
