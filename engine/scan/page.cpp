/*
 * Fills a fixed 8192-byte buffer with a page, undoes its torn-page marks, and decodes the slot
 * array and catalogue rows from it. Assign, and Load for a full page, end in RepairTornSectors, so
 * later reads see the restored bytes. A CatalogueRow works out each position anew from FixedEnd
 * and the stored counts and reads through a reference, so its page must outlive it and not be
 * reloaded while the row is in use.
 */
#include "engine/scan/page.h"

#include <algorithm>

#include "platform/text.h"

// Position 3071 ends sector 5, whose code is bits 2 and 3 of tornBits[1]: with 0x08 there the code
// is 2, and 0xA1 becomes 0xA2.
uint8_t RestoreTornByte(uint8_t value, int64_t filePosition, const uint8_t tornBits[4]) {
  if (tornBits[0] == 0 && tornBits[1] == 0 && tornBits[2] == 0 && tornBits[3] == 0) return value;
  int64_t position = filePosition % static_cast<int64_t>(kPageSize);
  if (position <= static_cast<int64_t>(kSectorSize)) return value;
  unsigned sector = static_cast<unsigned>(position / kSectorSize);
  unsigned code = (tornBits[sector / 4] >> (2 * (sector % 4))) & 3;
  return static_cast<uint8_t>((value & 0xFC) | code);
}

bool Page::Load(const platform::ReadOnlyFile& file, int64_t pageOffset, uint16_t fileId) {
  offset_ = pageOffset;
  fileId_ = fileId;
  size_t n = file.ReadAt(pageOffset, bytes_.data(), kPageSize);
  if (n < kPageSize) {
    // Zeroing the rest keeps bytes of a page loaded earlier from showing through.
    std::fill(bytes_.begin() + n, bytes_.end(), 0);
    return false;
  }
  RepairTornSectors();
  return true;
}

void Page::Assign(const uint8_t* bytes, int64_t pageOffset, uint16_t fileId) {
  offset_ = pageOffset;
  fileId_ = fileId;
  std::memcpy(bytes_.data(), bytes, kPageSize);
  RepairTornSectors();
}

// Torn-page protection overwrites the two low bits of every sector's last byte with a
// flip-flop pattern and keeps the originals in the header. Every read of the page must
// see the originals, so they are put back once for the whole page; the page's own flags,
// not the database version, tell whether it was written that way.
void Page::RepairTornSectors() {
  if (!HasTornBits()) return;
  uint8_t torn[4];
  std::memcpy(torn, bytes_.data() + kHeaderTornBits, 4);
  for (size_t sector = 1; sector < kPageSize / kSectorSize; ++sector) {
    size_t last = sector * kSectorSize + kSectorSize - 1;
    bytes_[last] = RestoreTornByte(bytes_[last], static_cast<int64_t>(last), torn);
  }
}

void Page::CopyClipped(size_t at, size_t count, void* out) const {
  auto* dest = static_cast<uint8_t*>(out);
  // Subtracting from the page size avoids an overflow in at + count. Four bytes asked for at 8190
  // give two copied and two zeroed.
  size_t available = at < kPageSize ? std::min(count, kPageSize - at) : 0;
  if (available) std::memcpy(dest, bytes_.data() + at, available);
  if (available < count) std::memset(dest + available, 0, count - available);
}

std::vector<uint8_t> Page::Bytes(size_t at, size_t count) const {
  if (at >= kPageSize) return {};
  count = std::min(count, kPageSize - at);
  return std::vector<uint8_t>(bytes_.begin() + at, bytes_.begin() + at + count);
}

std::vector<uint16_t> Page::SlotOffsets() const {
  size_t count = std::min<size_t>(SlotCount(), (kPageSize - kPageHeaderSize) / 2);
  std::vector<uint16_t> offsets;
  offsets.reserve(count);
  for (size_t slot = 0; slot < count; ++slot) {
    // The array grows down from the page's end: slot 0 is at 8190, slot 3 at 8184. With zero
    // entries dropped, an index in the result need not be the slot number.
    uint16_t offset = U16(kPageSize - 2 - 2 * slot);
    if (offset != 0) offsets.push_back(offset);
  }
  return offsets;
}

bool CatalogueRow::IsNull(size_t column) const {
  // The 2 steps over the column count; column 10 is bit 2 of the second bitmap byte.
  size_t byte = FixedEnd() + 2 + column / 8;
  return (U8(byte) >> (column % 8)) & 1;
}

uint16_t CatalogueRow::VariableEnd(size_t i) const {
  // The 4 covers the column count and the variable count; a stored 0x8032 gives 50.
  return U16(FixedEnd() + 4 + NullBitmapSize() + 2 * i) & 0x7FFF;
}

bool CatalogueRow::IsComplex(size_t i) const {
  return U16(FixedEnd() + 4 + NullBitmapSize() + 2 * i) & 0x8000;
}

size_t CatalogueRow::VariableStart(size_t i) const {
  return i == 0 ? VariableDataStart() : VariableEnd(i - 1);
}

size_t CatalogueRow::VariableLength(size_t i) const {
  if (i >= VariableCount()) return 0;
  size_t start = VariableStart(i);
  size_t end = VariableEnd(i);
  return end > start ? end - start : 0;
}

std::vector<uint8_t> CatalogueRow::VariableBytes(size_t i) const {
  size_t length = VariableLength(i);
  if (length == 0) return {};
  // Clipped at the page's end, so the result can be shorter than VariableLength says.
  return page_.Bytes(row_ + VariableStart(i), length);
}

std::u16string CatalogueRow::VariableUtf16(size_t i, size_t maxChars) const {
  std::vector<uint8_t> bytes = VariableBytes(i);
  if (bytes.size() / 2 > maxChars) return {};
  return text::FromUtf16Le(bytes.data(), bytes.size());
}
