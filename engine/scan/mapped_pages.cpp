// Catalogue pages found a second way: through the IAM pages of the system tables. A page
// that a system table's IAM maps but whose own header names another type or object (one
// flipped byte is enough) would otherwise leave the catalogue, and with it every table it
// describes. Such a page is read all the same when its records are rows of that table.
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "engine/recovery_tool.h"
#include "engine/rows/page_source.h"
#include "engine/scan/catalogue_losses.h"
#include "engine/scan/iam_page.h"
#include "engine/scan/page_scan.h"
#include "platform/text.h"

namespace {

constexpr uint16_t kIndexPageWord = 0x0201;
constexpr uint32_t kFirstUserObjectId = 100;
constexpr size_t kHeaderIndexId = 6;

using PageKey = std::pair<uint16_t, int64_t>;  // file id, byte offset

// The pages an IAM page maps: its single pages, then the extents of its bitmap.
std::vector<PageKey> MappedPages(const Page& iam) {
  std::vector<PageKey> pages;
  int64_t intervalPage = 0;
  uint16_t intervalFile = 0;
  size_t count = std::min<size_t>(iam.SlotCount(), (kPageSize - kPageHeaderSize) / 2);
  for (size_t slot = 0; slot < count; ++slot) {
    size_t record = iam.U16(kPageSize - 2 - 2 * slot);
    if (record < kPageHeaderSize || record >= kPageSize || IsGhostStatus(iam.U8(record))) continue;
    if (iam.U16(record + 2) == kIamHeaderFixedEnd) {
      intervalPage = static_cast<int64_t>(iam.U32(record + kIamIntervalPage) & 0xFFFFFF) << 8;
      intervalFile = iam.U16(record + kIamIntervalFile);
      for (size_t k = 0; k < kIamSinglePageCount; ++k) {
        size_t at = record + kIamSinglePages + k * kIamSinglePageSize;
        if (uint32_t number = iam.U32(at))
          pages.push_back({iam.U16(at + 4), static_cast<int64_t>(number) * static_cast<int64_t>(kPageSize)});
      }
      continue;
    }
    for (size_t j = kIamBitmapStart; j < kIamBitmapEnd && record + j < kPageSize; ++j) {
      uint8_t bits = iam.U8(record + j);
      for (unsigned i = 0; bits != 0 && i < 8; ++i) {
        if (!((bits >> i) & 1)) continue;
        int64_t first = intervalPage + static_cast<int64_t>(8 * (j - kIamBitmapStart) + i) * kPagesPerExtent;
        for (int64_t k = 0; k < kPagesPerExtent; ++k)
          pages.push_back({intervalFile, (first + k) * static_cast<int64_t>(kPageSize)});
      }
    }
  }
  return pages;
}

// The shape of a table's rows: the end of the fixed part, the same for every row of a
// system table. (The column count is not: rows written before an upgrade keep fewer.)
struct RowShape {
  uint16_t fixedEnd = 0;
  bool known = false;
};
constexpr uint16_t kMostColumns = 1024;

bool IsDataRecord(uint8_t status) {
  unsigned type = (status >> 1) & 7;
  return (type == 0 || type == 6) && (status & 0x10);  // primary or ghost data, with a null bitmap
}

// Whether every record the slot array lists is a row of this shape that lies on the page.
// With no known shape, the rows must at least agree among themselves.
bool RecordsAreRows(const Page& page, RowShape shape) {
  size_t count = page.SlotCount();
  if (count == 0 || count > (kPageSize - kPageHeaderSize) / 2) return false;
  size_t slotArray = kPageSize - 2 * count;
  size_t rows = 0;
  for (size_t slot = 0; slot < count; ++slot) {
    size_t offset = page.U16(kPageSize - 2 - 2 * slot);
    if (offset == 0) continue;
    if (offset < kPageHeaderSize || offset + 4 > slotArray) return false;
    CatalogueRow row(page, offset);
    if (!IsDataRecord(row.StatusA())) return false;
    if (row.FixedEnd() < 4 || offset + row.FixedEnd() + 2 > slotArray) return false;
    if (!shape.known) shape = {row.FixedEnd(), true};
    if (row.FixedEnd() != shape.fixedEnd || row.ColumnCount() == 0 || row.ColumnCount() > kMostColumns) return false;
    size_t end = row.FixedEnd() + 2 + row.NullBitmapSize();
    if (row.HasVariableColumns()) {
      end += 2 + 2 * row.VariableCount();
      if (row.VariableCount() > 0) end = std::max<size_t>(end, row.VariableEnd(row.VariableCount() - 1));
    }
    if (offset + end > slotArray) return false;
    ++rows;
  }
  return rows > 0;
}

}  // namespace

void CSqlRecoveryTool::AddMappedCataloguePages(const std::vector<ScannedIamPage>& iamPages, const PageScanRules& rules) {
  if (iamPages.empty()) return;
  std::map<uint16_t, size_t> fileOrder;
  for (size_t i = 0; i < m_app.m_arrNdfFiles.size(); ++i) fileOrder.emplace(m_app.m_arrNdfFiles[i].m_nFileId, i);
  auto before = [&fileOrder](const StructFilePages& a, const PageKey& b) {
    size_t fa = fileOrder.count(a.m_nFileId) ? fileOrder[a.m_nFileId] : SIZE_MAX;
    size_t fb = fileOrder.count(b.first) ? fileOrder[b.first] : SIZE_MAX;
    return fa != fb ? fa < fb : a.m_nPageOffset < b.second;
  };
  auto fileName = [this](uint16_t fileId) {
    for (const StructNDFFile& file : m_app.m_arrNdfFiles)
      if (file.m_nFileId == fileId) return file.m_strFileName.empty() ? file.m_strPath : file.m_strFileName;
    return text::Format("%u", fileId);
  };

  PageSource allocation(*this);
  std::set<PageKey> seen;
  std::map<uint32_t, RowShape> shapes;
  // The shape of a table's rows, from the first page of its list whose header is sound.
  auto shapeOf = [&](uint32_t objectId, const std::vector<StructFilePages>& listed) {
    auto known = shapes.find(objectId);
    if (known != shapes.end()) return known->second;
    RowShape shape;
    Page sound;
    for (const StructFilePages& entry : listed) {
      if (!ReadPage(entry.m_nFileId, entry.m_nPageOffset, sound) || sound.ObjectId() != objectId) continue;
      for (uint16_t offset : sound.SlotOffsets()) {
        CatalogueRow row(sound, offset);
        if (!IsDataRecord(row.StatusA())) continue;
        shape = {row.FixedEnd(), true};
        break;
      }
      if (shape.known) break;
    }
    return shapes[objectId] = shape;
  };
  Page iam;
  Page page;
  for (const ScannedIamPage& entry : iamPages) {
    // Only the system tables' data: index id 0 or 1, and in the 7.0/2000 layout an object
    // id below 100 (user tables there have data IAMs of those index ids too).
    if (entry.indexId > 1 || (!rules.layout2005 && entry.objectId >= kFirstUserObjectId)) continue;
    std::vector<int> lists = PageListsOfObject(entry.objectId, rules);
    if (lists.empty() || !ReadPage(entry.fileId, entry.pageOffset, iam)) continue;
    for (const PageKey& key : MappedPages(iam)) {
      if (!seen.insert(key).second) continue;
      std::vector<StructFilePages>& first = PageList(lists.front());
      bool listed = std::any_of(first.begin(), first.end(), [&key](const StructFilePages& p) {
        return p.m_nFileId == key.first && p.m_nPageOffset == key.second;
      });
      if (listed) continue;
      if (!ReadPage(key.first, key.second, page)) {
        // A page the table holds in use that cannot be read (past a cut file's end): its rows are lost.
        if (allocation.PageAllocated(key.first, key.second / static_cast<int64_t>(kPageSize)) == 1)
          SayCataloguePageLost(*this, key.first, key.second / static_cast<int64_t>(kPageSize),
                           text::Format("Page %lld of file ", static_cast<long long>(key.second / static_cast<int64_t>(kPageSize))) +
                               fileName(key.first) +
                               text::Format(", which the allocation map gives to system object %u, cannot be read; the "
                                            "catalogue rows it held are lost.",
                                            entry.objectId),
                               false);
        continue;
      }
      uint16_t word = page.TypeWord();
      bool ownObject = page.ObjectId() == entry.objectId;
      // The table's own IAM pages, and pages it holds but does not use.
      if (ownObject && (word == kIamPageWord || word == kDataPageWord || word == kDataPageWordAlt)) continue;
      if (allocation.PageAllocated(key.first, key.second / static_cast<int64_t>(kPageSize)) == 0) continue;

      RowShape shape = shapeOf(entry.objectId, first);
      bool rows = RecordsAreRows(page, shape);
      // An index page of the table holds index records; one that holds rows lost its type.
      if (ownObject && word == kIndexPageWord && !rows) continue;
      std::u16string where = text::Format("Page %lld of file ", static_cast<long long>(key.second / static_cast<int64_t>(kPageSize))) +
                             fileName(key.first) +
                             text::Format(": its header (page type %u, object id %u, index id %u) disagrees with the "
                                          "allocation map, which gives it to system object %u",
                                          word >> 8, page.ObjectId(), page.U16(kHeaderIndexId), entry.objectId);
      if (!rows) {
        std::u16string expected = shape.known ? text::Format(" (expected rows whose fixed part ends at %u)", shape.fixedEnd)
                                              : u"";
        std::u16string line = where + u"; its records are not that table's rows" + expected + u", the page is skipped.";
        // Without a free-space page that says it is in use, the page may be one its table never used.
        if (allocation.PageAllocated(key.first, key.second / static_cast<int64_t>(kPageSize)) == 1)
          SayCataloguePageLost(*this, key.first, key.second / static_cast<int64_t>(kPageSize), line,
                               &first != &m_arrObjectValuePages);
        else
          LogLine(line);
        continue;
      }
      LogLine(where + u"; its rows are read.");
      for (int list : lists) {
        std::vector<StructFilePages>& pages = PageList(list);
        auto at = std::find_if(pages.begin(), pages.end(), [&](const StructFilePages& p) { return !before(p, key); });
        pages.insert(at, StructFilePages{key.second, key.first});
      }
    }
  }
}
