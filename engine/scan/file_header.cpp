#include "engine/scan/file_header.h"

#include <algorithm>

#include "engine/scan/page.h"
#include "platform/text.h"

namespace {

constexpr uint8_t kFileHeaderPageType = 15;
constexpr size_t kSizeField = 4;  // the fifth variable-length field of the header record

}  // namespace

std::optional<int64_t> RecordedFileSizeInPages(const platform::ReadOnlyFile& file) {
  Page page;
  if (!page.Load(file, 0)) return std::nullopt;
  if ((page.TypeWord() >> 8) != kFileHeaderPageType || page.SlotCount() < 1) return std::nullopt;
  std::vector<uint16_t> slots = page.SlotOffsets();
  if (slots.empty()) return std::nullopt;
  size_t record = slots[0];
  // Record: status bytes, the offset of the column count, fixed data, column count, NULL
  // bitmap, variable-field count and the end offset of each variable field.
  if ((page.U8(record) & 0x20) == 0) return std::nullopt;  // no variable-length fields
  size_t columnCountAt = record + page.U16(record + 2);
  uint16_t columns = page.U16(columnCountAt);
  size_t variableCountAt = columnCountAt + 2 + (columns + 7u) / 8u;
  uint16_t variables = page.U16(variableCountAt);
  if (variables <= kSizeField || variables > columns) return std::nullopt;
  size_t endsAt = variableCountAt + 2;
  uint16_t start = page.U16(endsAt + 2 * (kSizeField - 1)) & 0x7FFF;
  uint16_t end = page.U16(endsAt + 2 * kSizeField) & 0x7FFF;
  if (end < start || end - start != 4 || record + end > kPageSize) return std::nullopt;
  uint32_t pages = page.U32(record + start);
  if (pages == 0) return std::nullopt;
  return static_cast<int64_t>(pages);
}

std::optional<int64_t> LastAllocatedPageBeyondEnd(const platform::ReadOnlyFile& file) {
  int64_t pages = file.Size() / static_cast<int64_t>(kPageSize);
  // The free-space page of the interval the end falls in, when the file still holds it.
  int64_t owner = pages < kFreeSpaceInterval ? 1 : pages / kFreeSpaceInterval * kFreeSpaceInterval;
  Page page;
  if (owner >= pages || !page.Load(file, owner * static_cast<int64_t>(kPageSize))) return std::nullopt;
  if ((page.TypeWord() >> 8) != kFreeSpacePageType) return std::nullopt;
  int64_t intervalEnd = owner == 1 ? kFreeSpaceInterval : owner + kFreeSpaceInterval;
  for (int64_t number = intervalEnd - 1; number >= pages; --number)
    if (page.U8(kFreeSpaceBytes + static_cast<size_t>(number % kFreeSpaceInterval)) & kAllocatedBit) return number;
  return std::nullopt;
}

int64_t MissingFileBytes(const platform::ReadOnlyFile& file) {
  int64_t size = file.Size();
  int64_t partial = size % static_cast<int64_t>(kPageSize);
  int64_t missing = partial == 0 ? 0 : static_cast<int64_t>(kPageSize) - partial;
  if (std::optional<int64_t> pages = RecordedFileSizeInPages(file)) {
    int64_t recorded = *pages * static_cast<int64_t>(kPageSize);
    if (recorded > size) missing = recorded - size;
  } else if (std::optional<int64_t> beyond = LastAllocatedPageBeyondEnd(file)) {
    missing = std::max(missing, (*beyond + 1) * static_cast<int64_t>(kPageSize) - size);
  }
  return missing;
}

std::u16string CutShortWarning(int64_t missingBytes) {
  return u"The file is cut short: " +
         text::Format("%lld bytes (%lld pages)", static_cast<long long>(missingBytes),
                      static_cast<long long>((missingBytes + 8191) / 8192)) +
         u" of it are missing. Tables whose pages lay in the missing part are recovered in part or not at all.";
}
