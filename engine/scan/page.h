// An 8 KB database page read whole, and the layout of its header, slot array and
// catalogue rows. Every field read is bounds-checked: an offset or length read from a
// damaged page never reads past the buffer, it reads zeros there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"

constexpr size_t kPageSize = 8192;
constexpr size_t kSectorSize = 512;
constexpr size_t kPageHeaderSize = 96;

// Page header fields (offsets in the page).
constexpr size_t kHeaderTypeWord = 0;   // header version (low byte) and page type (high byte)
constexpr size_t kHeaderTypeFlags = 2;  // 0x80 / 0x84: compression information on the page
constexpr size_t kHeaderFlags = 4;      // which protection wrote the page
constexpr size_t kHeaderPrevPage = 8;
constexpr size_t kHeaderPrevFileId = 12;
constexpr size_t kHeaderNextPage = 16;
constexpr size_t kHeaderNextFileId = 20;
constexpr size_t kHeaderSlotCount = 22;
constexpr size_t kHeaderObjectId = 24;
constexpr size_t kHeaderPageFileId = 36;  // the file id of the page's own id (page number, file id at 32)
constexpr size_t kHeaderTornBits = 60;

constexpr uint16_t kPageFlagTornBits = 0x0100;
constexpr uint16_t kPageFlagChecksum = 0x0200;

constexpr uint16_t kDataPageWord = 0x0101;
constexpr uint16_t kDataPageWordAlt = 0x4101;
constexpr uint16_t kIamPageWord = 0x0A01;
constexpr uint32_t kFileHeaderObjectId = 99;

// Page free space pages: page 1 and every 8088th page after it; one byte per page from
// page offset 100, bit 0x40 set for an allocated page.
constexpr int64_t kFreeSpaceInterval = 8088;
constexpr size_t kFreeSpaceBytes = 100;
constexpr uint8_t kFreeSpacePageType = 11;
constexpr uint8_t kAllocatedBit = 0x40;

// Ghost (deleted) data records, which catalogue readers skip.
inline bool IsGhostStatus(uint8_t statusA) { return statusA == 0x1C || statusA == 0x3C; }

// Puts back the two low bits of the last byte of a sector from the page's torn bits:
// sector s (1 to 15) of the page keeps its code in bits 2*(s mod 4) of torn-bit byte s/4.
// `pagePosition` is any position inside the sector; sector 0 is never changed.
uint8_t RestoreTornByte(uint8_t value, int64_t filePosition, const uint8_t tornBits[4]);

class Page {
 public:
  // Reads the page at `pageOffset` of `file` whole. A page whose own header says it was
  // written with torn-page bits gets the last byte of each sector put back; a checksum
  // page is left as it is. False when the file holds fewer than 8192 bytes there.
  bool Load(const platform::ReadOnlyFile& file, int64_t pageOffset, uint16_t fileId = 0);
  // Takes bytes already in memory (the scan reads files in large chunks).
  void Assign(const uint8_t* bytes, int64_t pageOffset, uint16_t fileId = 0);

  int64_t Offset() const { return offset_; }
  uint16_t FileId() const { return fileId_; }
  const uint8_t* Data() const { return bytes_.data(); }

  uint8_t U8(size_t at) const { return at < kPageSize ? bytes_[at] : 0; }
  // Whole reads inside the page take one bounds check (the row walks read millions).
  uint16_t U16(size_t at) const {
    if (at < kPageSize - 1) return static_cast<uint16_t>(bytes_[at] | (bytes_[at + 1] << 8));
    return static_cast<uint16_t>(U8(at) | (U8(at + 1) << 8));
  }
  uint32_t U32(size_t at) const {
    if (at < kPageSize - 3)
      return bytes_[at] | (static_cast<uint32_t>(bytes_[at + 1]) << 8) | (static_cast<uint32_t>(bytes_[at + 2]) << 16) |
             (static_cast<uint32_t>(bytes_[at + 3]) << 24);
    return U16(at) | (static_cast<uint32_t>(U16(at + 2)) << 16);
  }
  uint64_t U64(size_t at) const { return U32(at) | (static_cast<uint64_t>(U32(at + 4)) << 32); }
  // Copies `count` bytes; bytes beyond the page read as zero.
  void Copy(size_t at, size_t count, void* out) const {
    if (at < kPageSize && count <= kPageSize - at)
      std::memcpy(out, bytes_.data() + at, count);
    else
      CopyClipped(at, count, out);
  }
  // The bytes from `at` for `count` bytes, clipped to the page.
  std::vector<uint8_t> Bytes(size_t at, size_t count) const;

  uint16_t TypeWord() const { return U16(kHeaderTypeWord); }
  uint8_t TypeFlags() const { return U8(kHeaderTypeFlags); }
  uint16_t Flags() const { return U16(kHeaderFlags); }
  uint16_t SlotCount() const { return U16(kHeaderSlotCount); }
  uint32_t ObjectId() const { return U32(kHeaderObjectId); }
  uint32_t PrevPage() const { return U32(kHeaderPrevPage); }
  uint16_t PrevFileId() const { return U16(kHeaderPrevFileId); }
  uint32_t NextPage() const { return U32(kHeaderNextPage); }
  uint16_t NextFileId() const { return U16(kHeaderNextFileId); }
  const uint8_t* TornBits() const { return bytes_.data() + kHeaderTornBits; }
  bool HasTornBits() const { return (Flags() & (kPageFlagTornBits | kPageFlagChecksum)) == kPageFlagTornBits; }

  // Record offsets of the slot array, slot 0 first, entries of 0 left out. A slot count
  // larger than the page can hold is cut to what fits.
  std::vector<uint16_t> SlotOffsets() const;

 private:
  void CopyClipped(size_t at, size_t count, void* out) const;
  void RepairTornSectors();

  std::array<uint8_t, kPageSize> bytes_{};
  int64_t offset_ = 0;
  uint16_t fileId_ = 0;
};

// A catalogue row at `rowOffset` of a page: status, fixed part, column count, null bitmap,
// variable-column end offsets and data. Offsets given to the accessors are row offsets.
class CatalogueRow {
 public:
  CatalogueRow(const Page& page, size_t rowOffset) : page_(page), row_(rowOffset) {}

  size_t Offset() const { return row_; }
  uint8_t StatusA() const { return page_.U8(row_); }
  uint8_t StatusB() const { return page_.U8(row_ + 1); }
  bool IsGhost() const { return IsGhostStatus(StatusA()); }
  bool HasNullBitmap() const { return StatusA() & 0x10; }
  bool HasVariableColumns() const { return StatusA() & 0x20; }

  uint16_t FixedEnd() const { return page_.U16(row_ + 2); }
  uint8_t U8(size_t at) const { return page_.U8(row_ + at); }
  uint16_t U16(size_t at) const { return page_.U16(row_ + at); }
  uint32_t U32(size_t at) const { return page_.U32(row_ + at); }
  uint64_t U64(size_t at) const { return page_.U64(row_ + at); }
  void Copy(size_t at, size_t count, void* out) const { page_.Copy(row_ + at, count, out); }

  uint16_t ColumnCount() const { return U16(FixedEnd()); }
  bool IsNull(size_t column) const;  // column counted from 0
  size_t NullBitmapSize() const { return (ColumnCount() + 7) / 8; }
  uint16_t VariableCount() const { return U16(FixedEnd() + 2 + NullBitmapSize()); }
  // Row offset of the end of variable column `i` (0-based), the complex bit removed.
  uint16_t VariableEnd(size_t i) const;
  bool IsComplex(size_t i) const;
  // Row offset where the variable-length data begins.
  size_t VariableDataStart() const { return FixedEnd() + 4 + NullBitmapSize() + 2 * VariableCount(); }
  // Row offset and length of variable column `i`; a column past the stored count or whose
  // offsets run backwards has length 0.
  size_t VariableStart(size_t i) const;
  size_t VariableLength(size_t i) const;
  std::vector<uint8_t> VariableBytes(size_t i) const;
  // A name stored as UTF-16LE in variable column `i`; longer than `maxChars`: empty.
  std::u16string VariableUtf16(size_t i, size_t maxChars = 4000) const;

 private:
  const Page& page_;
  size_t row_;
};
