/*
 * Builds database pages byte by byte in memory and writes them out as files for the scan tests to
 * read. The setters store values low byte first and return the page, so calls can be chained;
 * offsets must lie within the 8192 bytes. A page's place in the vector is its page number in the
 * file, because WritePages writes the pages back to back; that is how WriteVersionFile gets its
 * boot page to index 9.
 */
#include "scan/scan_support.h"

#include <fstream>

namespace scan_tests {

TestPage TestPage::Data(uint32_t objectId, uint16_t typeWord) {
  TestPage page;
  page.SetU16(0, typeWord);
  page.SetU32(24, objectId);
  return page;
}

TestPage TestPage::Boot(uint16_t currentVersion, uint16_t createdVersion, uint32_t collationId) {
  TestPage page;
  page.SetU16(0, 0x0D01);
  page.SetU16(100, currentVersion);
  page.SetU16(102, createdVersion);
  page.SetU32(488, collationId);
  return page;
}

TestPage& TestPage::SetU16(size_t at, uint16_t value) {
  bytes_[at] = static_cast<uint8_t>(value);
  bytes_[at + 1] = static_cast<uint8_t>(value >> 8);
  return *this;
}

TestPage& TestPage::SetU32(size_t at, uint32_t value) {
  SetU16(at, static_cast<uint16_t>(value));
  return SetU16(at + 2, static_cast<uint16_t>(value >> 16));
}

// The slot array grows down from the page's end: the first row goes to 96 with its entry at 8190,
// and a second one after a 64-byte row goes to 160 with its entry at 8188. The row must fit below
// the array.
TestPage& TestPage::AddRow(const std::vector<uint8_t>& row) {
  uint16_t slots = static_cast<uint16_t>(bytes_[22] | (bytes_[23] << 8));
  std::copy(row.begin(), row.end(), bytes_.begin() + freeOffset_);
  SetU16(8190 - 2 * slots, freeOffset_);
  SetU16(22, static_cast<uint16_t>(slots + 1));
  freeOffset_ = static_cast<uint16_t>(freeOffset_ + row.size());
  return *this;
}

// Leaves the append position alone and raises the slot count only from 0, so slots added before
// stay counted.
TestPage& TestPage::SetSlotZero(uint16_t offset) {
  if (bytes_[22] == 0 && bytes_[23] == 0) SetU16(22, 1);
  return SetU16(8190, offset);
}

std::vector<uint8_t> AllocUnitRow(uint32_t unitId, uint32_t ownerObjectId, uint16_t ownerIndexId, bool ghost) {
  std::vector<uint8_t> row(64, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) row[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  row[0] = ghost ? 0x1C : 0x10;
  row[2] = 53;  // end of the fixed part
  put32(6, unitId);
  row[12] = 1;  // in-row data
  put32(15, ownerObjectId);
  row[19] = static_cast<uint8_t>(ownerIndexId);
  row[20] = static_cast<uint8_t>(ownerIndexId >> 8);
  return row;
}

void WritePages(const std::filesystem::path& path, const std::vector<TestPage>& pages) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const TestPage& page : pages)
    out.write(reinterpret_cast<const char*>(page.Bytes().data()), static_cast<std::streamsize>(page.Bytes().size()));
}

void WriteVersionFile(const std::filesystem::path& path, uint16_t currentVersion, uint16_t createdVersion,
                      uint16_t slotZero, int dataPages) {
  std::vector<TestPage> pages(9);
  pages.push_back(TestPage::Boot(currentVersion, createdVersion));
  for (int i = 0; i < dataPages; ++i) pages.push_back(TestPage::Data(100).SetSlotZero(slotZero));
  WritePages(path, pages);
}

}  // namespace scan_tests
