// Tables whose column list is cut down to fewer columns than their rows hold (rows of the
// column table lost): the columns read are kept, the log names the table.
#include <map>
#include <set>

#include "engine/recovery_tool.h"
#include "engine/scan/catalogue_index.h"
#include "engine/scan/catalogue_losses.h"
#include "engine/scan/iam_page.h"
#include "engine/scan/rebuilt_columns_2005.h"
#include "engine/scan/rowset_columns.h"
#include "platform/text.h"

namespace {

constexpr uint8_t kDataPageType = 1;
constexpr size_t kPagesLookedAt = 16;

// The stored columns of each rowset, by id, as its rowset-column rows give them.
std::map<uint64_t, std::set<uint16_t>> StoredColumnIds(CSqlRecoveryTool& tool) {
  std::map<uint64_t, std::set<uint16_t>> ids;
  tool.WalkCataloguePages(
      tool.m_arrRowsetColumnPages,
      [&](const Page&, const CatalogueRow& row) {
        if (!IsRowsetColumnLayout(row)) return true;
        uint16_t columnId = row.U16(kRsColColumnId);
        // A dropped column keeps its row under an id with a high half, or (2008 and later)
        // with a status bit; the uniqueifier has the id 0.
        if (row.U16(kRsColColumnIdHigh) != 0 || columnId == 0) return true;
        if (IsTypedRowsetColumnLayout(row) && (row.U32(kRsColStatus) & kRsColStatusDropped)) return true;
        ids[RowsetColumnKey(row)].insert(columnId);
        return true;
      },
      CSqlRecoveryTool::WalkOptions::Nested());
  return ids;
}

// The column count of the table's first record, 0 when none was read.
size_t FirstRecordColumnCount(CSqlRecoveryTool& tool, const StructTableInfo& table) {
  if (table.m_arrIamPages.empty()) return 0;
  Page iam;
  const TableIAMAddress& first = table.m_arrIamPages.front();
  if (!tool.ReadPage(first.m_nFileId, first.m_nPageOffset, iam)) return 0;
  size_t looked = 0, count = 0;
  Page page;
  ForEachMappedRun(iam, [&](uint16_t fileId, int64_t pageOffset, size_t pages, bool) {
    for (size_t i = 0; i < pages && looked < kPagesLookedAt; ++i, ++looked) {
      ++tool.m_nReadingGuesses;  // only looked at: a page missed here is said elsewhere
      bool read = tool.ReadPage(fileId, pageOffset + static_cast<int64_t>(i * kPageSize), page);
      --tool.m_nReadingGuesses;
      if (!read || (page.TypeWord() >> 8) != kDataPageType || page.ObjectId() != iam.ObjectId()) continue;
      for (uint16_t offset : page.SlotOffsets()) {
        CatalogueRow row(page, offset);
        if ((row.StatusA() & 0x0E) != 0) continue;  // primary records only
        count = row.ColumnCount();
        return false;
      }
    }
    return looked < kPagesLookedAt;
  });
  return count;
}

std::u16string FileText(CSqlRecoveryTool& tool, uint16_t fileId) {
  std::u16string path = tool.PathOfFileId(fileId);
  return path.empty() ? text::Format("%u", fileId) : platform::FileNameOf(path);
}

// The pages read of the column table that may hold column rows of `objectId` and on which
// rows could not be read (recorded as lost catalogue rows).
std::vector<std::pair<uint16_t, uint32_t>> DamagedPagesAround(CSqlRecoveryTool& tool, const ColumnPageChain& chain,
                                                              uint32_t objectId) {
  std::vector<std::pair<uint16_t, uint32_t>> damaged;
  std::vector<Loss> losses = tool.App().m_losses.All();
  for (const auto& [fileId, number] : chain.PagesAround(objectId)) {
    std::u16string path = tool.PathOfFileId(fileId);
    std::u16string file = path.empty() ? path : platform::FileNameOf(path);
    for (const Loss& loss : losses)
      if (loss.kind == LossKind::kCatalogueRows && loss.file == file && loss.page == static_cast<int64_t>(number)) {
        damaged.emplace_back(fileId, number);
        break;
      }
  }
  return damaged;
}

std::u16string Ids(const std::vector<uint16_t>& ids) {
  std::u16string list;
  for (size_t i = 0; i < ids.size(); ++i)
    list += (i == 0 ? u"" : i + 1 == ids.size() ? u" and " : u", ") + text::Format("%u", ids[i]);
  return list;
}

}  // namespace

void SayColumnsCut(CSqlRecoveryTool& tool, const ColumnPageChain& chain) {
  std::map<uint64_t, std::set<uint16_t>> stored;
  if (tool.App().m_nCatalogFormat == 2) stored = StoredColumnIds(tool);
  for (StructTableInfo& table : tool.m_pTables) {
    if (table.m_byKind != 0 || table.m_pColumns.empty()) continue;
    std::vector<std::pair<uint16_t, uint32_t>> lost = chain.LostPagesOf(table.m_nObjectId);
    auto where = [&] {
      std::u16string text;
      for (const auto& [fileId, number] : lost)
        text += (text.empty() ? u" with page " : u" or page ") + text::Format("%u of file ", number) + FileText(tool, fileId);
      return text.empty() ? text : text + u" of the column table";
    };
    std::set<uint16_t> known;
    size_t storedKnown = 0;
    for (const StructColumnInfo& column : table.m_pColumns) {
      known.insert(column.m_nColumnId);
      if (!column.m_bComputed || column.m_bPersisted) ++storedKnown;
    }
    const std::u16string tableText = u"Table " + table.m_strDisplayName + text::Format(" (object id %u): ", table.m_nObjectId);
    std::u16string line;
    auto ids = table.m_bRowsetFound ? stored.find(RowsetKey(table.m_nRowsetObjectId, table.m_nIndexId)) : stored.end();
    if (ids != stored.end()) {
      std::vector<uint16_t> missing;
      for (uint16_t id : ids->second)
        if (!known.count(id)) missing.push_back(id);
      if (missing.empty()) continue;
      line = tableText + u"its rows hold " + (missing.size() == 1 ? u"column " : u"columns ") + Ids(missing) +
             u", whose column rows are lost" + where() + u"; only " + text::Format("%zu", table.m_pColumns.size()) +
             u" of its columns are read, and the rest of each of its rows is lost.";
    } else {
      // Without rowset columns, only a lost page of the column table near its rows, or
      // unreadable rows on a page of them, is cause to count what its records hold (a
      // dropped column may leave more in them).
      if (lost.empty()) lost = DamagedPagesAround(tool, chain, table.m_nObjectId);
      if (lost.empty()) continue;
      size_t held = FirstRecordColumnCount(tool, table);
      if (held <= storedKnown) continue;
      line = tableText + text::Format("its rows hold %zu columns, but the rows of only %zu columns were found", held, storedKnown) +
             u"; the others are lost" + where() + u", and the rest of each of its rows is lost.";
    }
    SayCatalogueLoss(tool, LossKind::kColumnsCut, table.m_strDisplayName, lost.empty() ? 0 : lost.front().first,
                     lost.empty() ? -1 : static_cast<int64_t>(lost.front().second), line);
  }
}
