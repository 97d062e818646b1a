#include "engine/scan/file_header.h"

#include <algorithm>

#include "engine/scan/iam_page.h"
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

namespace {

// What the allocation pages a file holds say of the pages from `first` on: the page free
// space page of the interval `first` lies in judges each page up to its interval's end; the
// global allocation map judges the whole extents after that. Where that free-space page
// cannot be read, the map also judges the extent `first` lies in: an extent it gives to an
// object and that the file holds only in part may have its used pages among those missing.
struct MapsPastEnd {
  bool read = false;
  int64_t coveredTo = 0;  // the pages up to this one were judged
  std::optional<int64_t> firstUsed;
  std::optional<int64_t> lastUsed;
  void Used(int64_t from, int64_t to) {
    if (!firstUsed) firstUsed = from;
    lastUsed = to;
  }
};

MapsPastEnd ReadMapsPastEnd(const platform::ReadOnlyFile& file, int64_t first) {
  MapsPastEnd maps;
  int64_t pages = file.Size() / static_cast<int64_t>(kPageSize);
  int64_t from = first;
  Page page;
  int64_t owner = from < kFreeSpaceInterval ? 1 : from / kFreeSpaceInterval * kFreeSpaceInterval;
  if (owner < pages && page.Load(file, owner * static_cast<int64_t>(kPageSize)) &&
      page.TypeWord() >> 8 == kFreeSpacePageType) {
    int64_t intervalEnd = owner == 1 ? kFreeSpaceInterval : owner + kFreeSpaceInterval;
    for (int64_t number = from; number < intervalEnd; ++number)
      if (page.U8(kFreeSpaceBytes + static_cast<size_t>(number % kFreeSpaceInterval)) & kAllocatedBit)
        maps.Used(number, number);
    maps.read = true;
    maps.coveredTo = from = intervalEnd;
  }
  int64_t base = from / kAllocationInterval * kAllocationInterval;
  int64_t map = base + kAllocationMapPage;
  if (map < pages && page.Load(file, map * static_cast<int64_t>(kPageSize)) &&
      page.TypeWord() >> 8 == kAllocationMapPageType) {
    if (uint16_t record = MapBitmapRecord(page)) {
      int64_t extents = kAllocationInterval / kPagesPerExtent;
      // From the extent `from` lies in: past a free-space page that was read, `from` is the
      // first page of an extent (the free-space intervals end at extent ends).
      for (int64_t extent = (from - base) / kPagesPerExtent; extent < extents; ++extent)
        if (MapExtentTaken(page, record, extent))
          maps.Used(std::max(from, base + extent * kPagesPerExtent), base + (extent + 1) * kPagesPerExtent - 1);
      maps.read = true;
      maps.coveredTo = base + kAllocationInterval;
    }
  }
  return maps;
}

std::u16string Subject(const std::u16string& secondaryName) {
  return secondaryName.empty() ? u"The file" : u"The secondary data file " + secondaryName;
}

}  // namespace

FileEnd ExamineFileEnd(const platform::ReadOnlyFile& file) {
  FileEnd end;
  end.size = file.Size();
  if (end.size < 0) return end;  // no size to judge
  const int64_t page = static_cast<int64_t>(kPageSize);
  int64_t whole = end.size / page;
  int64_t partial = end.size % page;
  end.recordedPages = RecordedFileSizeInPages(file);
  MapsPastEnd maps = ReadMapsPastEnd(file, whole);
  end.lastUsedPage = maps.lastUsed;
  end.mapsRead = maps.read && (!end.recordedPages || *end.recordedPages <= maps.coveredTo);
  int64_t recorded = end.recordedPages.value_or(0) * page;
  if (end.lastUsedPage) {
    // Pages the database uses are missing: up to the recorded end, or further.
    end.missingBytes = std::max(recorded, (*end.lastUsedPage + 1) * page) - end.size;
  } else if (recorded > end.size) {
    // More recorded than held: a cut when the file ends inside a page, or when no map can
    // say whether the pages that are missing were used; else the header's size is wrong.
    if (partial != 0 || !end.mapsRead)
      end.missingBytes = recorded - end.size;
    else
      end.headerDisagrees = true;
  } else if (end.recordedPages) {
    end.extraBytes = end.size - recorded;
    if (*end.recordedPages < whole) {
      // Whole pages past the recorded size: the maps say whether the database uses them
      // (a header that records too few) or not (bytes no part of it).
      MapsPastEnd past = ReadMapsPastEnd(file, *end.recordedPages);
      if (past.firstUsed && *past.firstUsed < whole)
        end.extraUsed = true;
      else if (!past.read)
        end.extraUnjudged = true;
    }
  } else if (partial != 0) {
    // No header to say the size: a part of a page no map marks used is extra, as long as
    // a map could be read at all.
    if (maps.read)
      end.extraBytes = partial;
    else
      end.missingBytes = page - partial;
  }
  return end;
}

std::u16string CutShortWarning(int64_t missingBytes, const std::u16string& secondaryName) {
  return Subject(secondaryName) + u" is cut short: " +
         text::Format("%lld bytes (%lld pages)", static_cast<long long>(missingBytes),
                      static_cast<long long>((missingBytes + 8191) / 8192)) +
         u" of it are missing. Tables whose pages lay in the missing part are recovered in part or not at all.";
}

std::u16string FileEndLine(const FileEnd& end, const std::u16string& secondaryName) {
  if (end.missingBytes > 0) return CutShortWarning(end.missingBytes, secondaryName);
  const int64_t page = static_cast<int64_t>(kPageSize);
  if (end.headerDisagrees)
    return Subject(secondaryName) +
           text::Format(" holds %lld pages, fewer than the %lld pages its file header records, but its allocation "
                        "pages mark no used page past its end: either the file was cut where no page was used, or "
                        "the header's size disagrees with the file; no used page is missing.",
                        static_cast<long long>(end.size / page), static_cast<long long>(*end.recordedPages));
  if (end.extraBytes > 0 && end.recordedPages) {
    std::u16string held =
        Subject(secondaryName) +
        text::Format(" holds %lld bytes past the size its file header records (%lld pages)",
                     static_cast<long long>(end.extraBytes), static_cast<long long>(*end.recordedPages));
    if (end.extraUsed)
      return held +
             u", and its allocation pages mark pages among them used: the header's size disagrees with the file, and "
             u"those pages are read as part of the database.";
    if (end.extraUnjudged)
      return held +
             u", and no allocation page can say whether they are used: either the header's size disagrees with the "
             u"file or they are no part of the database; their pages are read with the rest of the file.";
    return held + u"; they are no part of the database.";
  }
  if (end.extraBytes > 0)
    return Subject(secondaryName) +
           text::Format(" holds %lld bytes past its last whole page, and no allocation page marks that page used; "
                        "they are no part of the database.",
                        static_cast<long long>(end.extraBytes));
  return {};
}
