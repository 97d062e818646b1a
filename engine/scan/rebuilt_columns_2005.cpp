// A table whose rows of the column table are lost to a damaged page gets its columns back
// from the rowset columns, so that its rows are still read; only the names are lost.
#include "engine/scan/rebuilt_columns_2005.h"

#include <algorithm>
#include <unordered_map>

#include "engine/recovery_tool.h"
#include "engine/rows/row_values.h"
#include "engine/scan/catalogue_losses.h"
#include "engine/scan/columns_2005.h"
#include "engine/scan/rowset_columns.h"
#include "platform/text.h"

namespace {

// TypeFromRowsetColumn puts this in place of a stored length of 0, which is how the rowset columns
// mark a (max) column.
constexpr uint16_t kMaxLength = 0xFFFF;  // the maximum length the catalogue gives a (max) column
constexpr uint16_t kLargeValuePointer = 16;
constexpr uint16_t kSqlVariantLength = 8016;
constexpr uint8_t kLargestScale = 7;
constexpr uint8_t kLargestPrecision = 38;
constexpr uint32_t kNotNull = 0x1;  // the not-null bit of a column's status, as the column rows keep it

// The length, precision and scale that the column table gives a column of a fixed system type.
struct FixedType {
  uint8_t typeId;
  uint16_t length;
  uint8_t precision;
  uint8_t scale;
};
// Searched by type id for the types whose size does not depend on the column's declaration. A type
// that is neither here nor a case of TypeFromRowsetColumn is refused as unknown.
constexpr FixedType kFixedTypes[] = {
    {sqltype::kUniqueIdentifier, 16, 0, 0}, {sqltype::kDate, 3, 10, 0},      {sqltype::kTinyInt, 1, 3, 0},
    {sqltype::kSmallInt, 2, 5, 0},          {sqltype::kInt, 4, 10, 0},       {sqltype::kSmallDateTime, 4, 16, 0},
    {sqltype::kReal, 4, 24, 0},             {sqltype::kMoney, 8, 19, 4},     {sqltype::kDateTime, 8, 23, 3},
    {sqltype::kFloat, 8, 53, 0},            {sqltype::kBit, 1, 1, 0},        {sqltype::kSmallMoney, 4, 10, 4},
    {sqltype::kBigInt, 8, 19, 0},           {sqltype::kTimestamp, 8, 0, 0},  {sqltype::kSqlVariant, kSqlVariantLength, 0, 0},
};

// Storage size in bytes: one sign byte plus 4, 8, 12 or 16 bytes of digits, so a precision of 18
// takes 9. The caller has already limited the precision to 1 to 38.
uint16_t DecimalLength(uint8_t precision) {
  if (precision <= 9) return 5;
  if (precision <= 19) return 9;
  if (precision <= 28) return 13;
  return 17;
}

// Only these types keep the collation of the rowset column; TypeFromRowsetColumn sets it to 0 for
// the others.
bool IsCharacterType(uint8_t typeId) {
  switch (typeId) {
    case sqltype::kChar: case sqltype::kVarChar: case sqltype::kText:
    case sqltype::kNChar: case sqltype::kNVarChar: case sqltype::kNText:
      return true;
    default:
      return false;
  }
}

// Joins ids for a message: "3", "3 and 5", "3, 5 and 7". The last id is tested by its position, so
// two ids get no comma.
std::u16string IdList(const std::vector<uint16_t>& ids) {
  std::u16string list;
  for (size_t i = 0; i < ids.size(); ++i)
    list += (i == 0 ? u"" : i + 1 == ids.size() ? u" and " : u", ") + text::Format("%u", ids[i]);
  return list;
}

// One number for a page, with 0 for "no page": file 1, page 300 becomes 0x10000012C. The file id
// is in the high half, so a map with these keys runs by file and then by page, and the two casts
// in LostPagesOf take the key apart again.
uint64_t PageKey(uint16_t fileId, uint32_t pageNumber) {
  return pageNumber == 0 ? 0 : (static_cast<uint64_t>(fileId) << 32) | pageNumber;
}

// One live, stored column of a rowset as its rowset-column row gives it.
struct RowsetColumnFacts {
  uint16_t columnId = 0;
  uint32_t typeInfo = 0;
  uint16_t inRowLength = 0;
  uint32_t collationId = 0;
  uint32_t status = 0;
};

}  // namespace

// Unpacks the type information: the low byte is the type id, and the bytes above it are either a
// 16-bit length or a precision and a scale, depending on the type. The name, id and status of the
// column are left to the caller. After kUnknown the column is only partly filled and must not be
// used.
RebuiltType TypeFromRowsetColumn(uint32_t typeInfo, uint16_t inRowLength, uint32_t collationId,
                                 StructColumnInfo& column) {
  const uint8_t typeId = static_cast<uint8_t>(typeInfo);
  const uint16_t length = static_cast<uint16_t>(typeInfo >> 8);
  // `second` and `third` are the two bytes that also make up `length`; each case below reads one
  // view or the other. For decimal(10,2), second is 10 and third is 2.
  const uint8_t second = static_cast<uint8_t>(typeInfo >> 8);
  const uint8_t third = static_cast<uint8_t>(typeInfo >> 16);
  column.m_nTypeId = typeId;
  column.m_nUserTypeId = typeId;
  column.m_byUserType = typeId;
  column.m_nPrecision = 0;
  column.m_nScale = 0;
  column.m_nCollationId = IsCharacterType(typeId) ? collationId : 0;
  RebuiltType result = RebuiltType::kSystem;
  switch (typeId) {
    case sqltype::kVarBinary:
    case sqltype::kVarChar:
    case sqltype::kNVarChar:
      // A length of 0 means (max): the catalogue length becomes 0xFFFF, while the length used in
      // the row is what the rowset column says is kept there.
      column.m_nMaxLength = length ? length : kMaxLength;
      column.m_nLength = length ? length : inRowLength;
      break;
    case sqltype::kBinary:
    case sqltype::kChar:
    case sqltype::kNChar:
      // A fixed-length type has no (max) form, so a zero length cannot be a real declaration.
      if (length == 0) return RebuiltType::kUnknown;
      column.m_nMaxLength = column.m_nLength = length;
      break;
    case sqltype::kImage:
    case sqltype::kText:
    case sqltype::kNText:
      // The row holds a pointer to the value and not the value, so the stored length is not
      // consulted.
      column.m_nMaxLength = column.m_nLength = kLargeValuePointer;
      break;
    case sqltype::kDecimal:
    case sqltype::kNumeric:
      // Refuses what no declaration allows, a precision outside 1 to 38 or a scale above the
      // precision, before DecimalLength turns it into a believable size.
      if (second == 0 || second > kLargestPrecision || third > second) return RebuiltType::kUnknown;
      column.m_nPrecision = second;
      column.m_nScale = third;
      column.m_nMaxLength = column.m_nLength = DecimalLength(second);
      break;
    case sqltype::kTime:
    case sqltype::kDateTime2:
    case sqltype::kDateTimeOffset: {
      if (second > kLargestScale) return RebuiltType::kUnknown;
      // The fraction of a second takes 3, 4 or 5 bytes by its scale; datetime2 adds the
      // 3 bytes of its date, datetimeoffset those and 2 of its offset.
      uint16_t bytes = second <= 2 ? 3 : second <= 4 ? 4 : 5;
      // Display widths without a fraction: 8 for the time, 19 with the date, 26 with the offset as
      // well. A fraction adds its digits and the point. So time(0) has precision 8 in 3 bytes,
      // datetime2(3) has 23 in 7 bytes, and datetimeoffset(7) has 34 in 10 bytes.
      uint8_t precision = 8;
      if (typeId != sqltype::kTime) bytes += 3, precision = 19;
      if (typeId == sqltype::kDateTimeOffset) bytes += 2, precision = 26;
      column.m_nScale = second;
      column.m_nPrecision = static_cast<uint8_t>(precision + (second ? second + 1 : 0));
      column.m_nMaxLength = column.m_nLength = bytes;
      break;
    }
    case sqltype::kXml:
      column.m_nMaxLength = kMaxLength;
      // An in-row length of 0 falls back to the (max) marker, so the length is never left at zero.
      column.m_nLength = inRowLength ? inRowLength : kMaxLength;
      break;
    case sqltype::kUdt:
      // The type id says only that this is a CLR type, not which one, so no user type is claimed
      // and the caller learns it from kClr.
      column.m_nUserTypeId = 0;
      column.m_byUserType = 0;
      column.m_nMaxLength = length ? length : kMaxLength;
      column.m_nLength = length ? length : inRowLength;
      result = RebuiltType::kClr;
      break;
    default: {
      const FixedType* fixed = std::find_if(std::begin(kFixedTypes), std::end(kFixedTypes),
                                            [&](const FixedType& f) { return f.typeId == typeId; });
      if (fixed == std::end(kFixedTypes)) return RebuiltType::kUnknown;
      column.m_nMaxLength = column.m_nLength = fixed->length;
      column.m_nPrecision = fixed->precision;
      column.m_nScale = fixed->scale;
      break;
    }
  }
  return result;
}

// Records the page of a column-table row together with the object id of that row. The links are
// taken once per page, while lastId moves on with every call. The rows of a page must come in
// their stored order, by rising object id, or firstId and lastId will not bound the page.
void ColumnPageChain::AddRow(const Page& page, uint32_t objectId) {
  uint64_t key = PageKey(page.FileId(), static_cast<uint32_t>(page.Offset() / static_cast<int64_t>(kPageSize)));
  auto [links, fresh] = pages_.try_emplace(key);
  if (fresh) {
    links->second.prev = PageKey(page.PrevFileId(), page.PrevPage());
    links->second.next = PageKey(page.NextFileId(), page.NextPage());
    links->second.firstId = objectId;
  }
  links->second.lastId = objectId;
}

// Finds pages that a known neighbour links to but that gave no row themselves, and keeps those
// that may have held the object. If one page ends with id 100, the next readable one starts with
// id 140, and both link to the same missing page, that page can hold ids 100 to 140. Both ends
// count, because the rows of one table may run over a page boundary.
std::vector<std::pair<uint16_t, uint32_t>> ColumnPageChain::LostPagesOf(uint32_t objectId) const {
  // Starts as wide as possible, so a lost page with one known neighbour stays open on the other
  // side. That happens when two pages in a row are missing.
  struct Bounds {
    uint32_t low = 0;
    uint32_t high = UINT32_MAX;
  };
  std::map<uint64_t, Bounds> lost;
  for (const auto& [key, links] : pages_) {
    // A map entry appears on first use with the widest bounds; the maximum here and the minimum
    // below can then only narrow it.
    if (links.next && !pages_.count(links.next)) lost[links.next].low = std::max(lost[links.next].low, links.lastId);
    if (links.prev && !pages_.count(links.prev)) lost[links.prev].high = std::min(lost[links.prev].high, links.firstId);
  }
  std::vector<std::pair<uint16_t, uint32_t>> pages;
  for (const auto& [key, bounds] : lost)
    if (bounds.low <= objectId && objectId <= bounds.high)
      pages.emplace_back(static_cast<uint16_t>(key >> 32), static_cast<uint32_t>(key));
  return pages;
}

// The counterpart for pages that were read: those whose first and last ids enclose the object. A
// table with many columns may give several pages.
std::vector<std::pair<uint16_t, uint32_t>> ColumnPageChain::PagesAround(uint32_t objectId) const {
  std::vector<std::pair<uint16_t, uint32_t>> pages;
  for (const auto& [key, links] : pages_)
    if (links.firstId <= objectId && objectId <= links.lastId)
      pages.emplace_back(static_cast<uint16_t>(key >> 32), static_cast<uint32_t>(key));
  return pages;
}

// Gives a piece of a sentence with its leading space, such as " with page 12 of file 1 or page 15
// of file 1 of the column table", or nothing when no lost page fits, so callers can append it
// unconditionally. A file without a known path is named by its id.
std::u16string CSqlRecoveryTool::LostColumnPagesText(const ColumnPageChain& chain, uint32_t objectId) const {
  std::u16string where;
  for (const auto& [fileId, pageNumber] : chain.LostPagesOf(objectId)) {
    std::u16string path = PathOfFileId(fileId);
    where += (where.empty() ? u" with page " : u" or page ") + text::Format("%u of file ", pageNumber) +
             (path.empty() ? text::Format("%u", fileId) : platform::FileNameOf(path));
  }
  return where.empty() ? where : where + u" of the column table";
}

// Compares the columns each table has with those its rowset stores, and adds the ones that are
// missing. The table list and its columns must be loaded first. A table gets all its missing
// columns or none, because a gap left in the middle would put the values of a row under the wrong
// columns.
void CSqlRecoveryTool::RebuildLostColumns(const ColumnPageChain& chain) {
  if (!m_app.m_bVersion2008) {
    // The rowset columns of the 2005 layout keep no types; those of its hobt columns do
    // not always agree with the column table (a char column of a file made on 2000 is
    // binary there), so nothing is rebuilt from them.
    for (const StructTableInfo& table : m_pTables) {
      // Only tables without a single column are reported here; with no types to compare, nothing
      // is said about a table that lost just some.
      if (table.m_byKind != 0 || !table.m_bRowsetFound || !table.m_pColumns.empty()) continue;
      LogLine(u"Table " + table.m_strDisplayName + text::Format(" (object id %u): its column rows are lost", table.m_nObjectId) +
              LostColumnPagesText(chain, table.m_nObjectId) +
              u"; the rowset columns of the 2005 layout keep no column types, so its columns cannot be rebuilt.");
    }
    return;
  }
  // Every table whose rowset is known may have lost rows of the column table.
  std::unordered_map<uint64_t, StructTableInfo*> tables;
  // The map holds pointers into m_pTables, so no table may be added or removed before this method
  // ends. If two tables share a rowset key, the first one keeps it.
  for (StructTableInfo& table : m_pTables)
    if (table.m_byKind == 0 && table.m_bRowsetFound)
      tables.emplace(RowsetKey(table.m_nRowsetObjectId, table.m_nIndexId), &table);
  if (tables.empty()) return;

  std::unordered_map<const StructTableInfo*, std::vector<RowsetColumnFacts>> stored;
  WalkCataloguePages(
      m_arrRowsetColumnPages,
      [&](const Page&, const CatalogueRow& row) {
        // Rows of another layout are passed over; their bytes at these offsets would not be the
        // fields read below.
        if (!IsTypedRowsetColumnLayout(row)) return true;
        auto table = tables.find(RowsetColumnKey(row));
        if (table == tables.end()) return true;
        RowsetColumnFacts facts;
        facts.columnId = row.U16(kRsColColumnId);
        facts.status = row.U32(kRsColStatus);
        // A dropped column keeps its row under an id with a high half; the uniqueifier of
        // a clustered index that is not unique has the id 0. Neither is a column of the table.
        if (row.U16(kRsColColumnIdHigh) != 0 || facts.columnId == 0 || (facts.status & kRsColStatusDropped)) return true;
        facts.typeInfo = row.U32(kRsColTypeInfo);
        facts.inRowLength = row.U16(kRsColInRowLength);
        facts.collationId = row.U32(kRsColCollationId);
        stored[table->second].push_back(facts);
        return true;
      },
      WalkOptions::Nested());
  // The walk may have ended early, leaving the stored columns incomplete. No table has been
  // changed yet, so leaving here is clean.
  if (m_app.m_bAbortTask.load()) return;

  ColumnTextOptions textOptions;
  textOptions.version2005 = m_app.m_bVersion2005 != 0;
  textOptions.serverVersion2000 = m_app.m_bServerVersion2000 != 0;
  for (StructTableInfo& table : m_pTables) {
    auto found = stored.find(&table);
    if (found == stored.end()) continue;
    std::vector<RowsetColumnFacts> missing;
    // Keeps a stored column if the table lacks its id and it has not been taken already. The same
    // row can turn up on more than one page, and the first copy is the one used.
    for (const RowsetColumnFacts& facts : found->second) {
      bool known = std::any_of(table.m_pColumns.begin(), table.m_pColumns.end(),
                               [&](const StructColumnInfo& c) { return c.m_nColumnId == facts.columnId; });
      bool twice = std::any_of(missing.begin(), missing.end(),
                               [&](const RowsetColumnFacts& m) { return m.columnId == facts.columnId; });
      if (!known && !twice) missing.push_back(facts);
    }
    if (missing.empty()) continue;
    // The walk meets rows in page order; sorting makes the names in the log and the insertions
    // follow the column ids.
    std::sort(missing.begin(), missing.end(),
              [](const RowsetColumnFacts& a, const RowsetColumnFacts& b) { return a.columnId < b.columnId; });

    const std::u16string tableText = u"Table " + table.m_strDisplayName + text::Format(" (object id %u): ", table.m_nObjectId);
    // Columns are built aside first. One refusal ends the loop, and the table is then left exactly
    // as it was.
    std::vector<StructColumnInfo> rebuilt;
    std::vector<uint16_t> clrIds;
    std::u16string refused;
    for (const RowsetColumnFacts& facts : missing) {
      StructColumnInfo column;
      column.m_nColumnId = facts.columnId;
      RebuiltType type = TypeFromRowsetColumn(facts.typeInfo, facts.inRowLength, facts.collationId, column);
      // Any bit besides not-null may change how the value is stored, so a single unknown bit
      // refuses the whole table instead of risking misread rows.
      if (facts.status & ~kRsColStatusNotNull) {
        refused = text::Format("column %u has a status (0x%X) whose meaning is not known here", facts.columnId, facts.status);
        break;
      }
      if (type == RebuiltType::kUnknown) {
        refused = text::Format("column %u has the type information 0x%08X, which names no system type read here",
                               facts.columnId, facts.typeInfo);
        break;
      }
      if (type == RebuiltType::kClr) clrIds.push_back(facts.columnId);
      // The not-null bit is translated from the rowset column's status to the one the column rows
      // use; the other status bits stay 0.
      column.m_byStatus = (facts.status & kRsColStatusNotNull) ? kNotNull : 0;
      column.m_strName = text::Format("column_%u", facts.columnId);
      // Must come after the type, length, precision and scale are set, since the text is made from
      // the column itself.
      column.m_strTypeText = ColumnDefinitionText2005(column, textOptions);
      rebuilt.push_back(std::move(column));
    }
    if (!refused.empty()) {
      LogLine(tableText + u"its columns cannot be rebuilt from the rowset columns: " + refused + u".");
      continue;
    }

    // Taken before the loop below inserts anything; afterwards the column list is no longer empty
    // and the message would tell of a partial loss.
    const bool whole = table.m_pColumns.empty();
    std::vector<uint16_t> ids;
    for (StructColumnInfo& column : rebuilt) {
      ids.push_back(column.m_nColumnId);
      table.InsertColumn(column.m_nColumnId) = std::move(column);
      // The count is raised by hand for each inserted column to keep it in step with the list.
      ++table.m_nColumnCount;
    }
    const std::u16string where = LostColumnPagesText(chain, table.m_nObjectId);
    std::u16string clr;
    if (!clrIds.empty())
      clr = clrIds.size() == 1
                ? u"; column " + IdList(clrIds) + u" is of a CLR type that they do not name, so its values are kept as bytes"
                : u"; columns " + IdList(clrIds) + u" are of CLR types that they do not name, so their values are kept as bytes";
    // The message names every page that may have held the rows, but the loss is filed under the
    // first of them. Without a candidate the position is file 0, page -1, as page 0 would look
    // like a real one.
    std::vector<std::pair<uint16_t, uint32_t>> lost = chain.LostPagesOf(table.m_nObjectId);
    SayCatalogueLoss(*this, LossKind::kColumnNames, table.m_strDisplayName, lost.empty() ? 0 : lost.front().first,
                     lost.empty() ? -1 : static_cast<int64_t>(lost.front().second),
                     tableText + (whole ? u"its column rows are lost" : u"the rows of its columns " + IdList(ids) + u" are lost") +
                         where + (whole ? u"; its columns are" : u"; those columns are") +
                         u" rebuilt from the rowset columns; their names are lost" + clr + u".");
  }
}
