// Keys, indexes and statistics of the 2005-and-later catalogue: the index rows (object 54,
// page list 12) name them, the index-column rows (object 55, page list 5) give their
// columns.
#include "engine/scan/indexes_2005.h"

#include <cstring>
#include <optional>
#include <unordered_map>

#include "engine/recovery_tool.h"
#include "platform/text.h"

namespace {

constexpr size_t kColumnRowObjectId = 4;
constexpr size_t kColumnRowIndexId = 8;
constexpr size_t kColumnRowOrdinal = 12;
constexpr size_t kColumnRowStatus = 16;
constexpr size_t kColumnRowColumnId = 20;
constexpr size_t kColumnRowKeyOrdinal = 24;

// Rows whose status byte A is 0x10 hold no variable-length column: heaps, which the key
// reader leaves out with the ghosts.
constexpr uint8_t kStatusNoVariableColumns = 0x10;

// Reads the index-column rows once, without progress of its own: the caller is in the
// middle of its own walk and keeps its torn bits. 0 when a stop was requested.
int CollectIndexColumnRows(CSqlRecoveryTool& tool, IndexColumnRows& out) {
  // The torn bits sit in the AppState that both walks share. Without this copy the outer walk
  // would go on with whatever the nested walk over the column pages left there.
  uint8_t tornBits[4];
  std::memcpy(tornBits, tool.App().m_byTornBits, 4);
  CSqlRecoveryTool::WalkOptions options;
  // ReadKeyRows adds to the record count by hand while its walk is under way, so this nested walk
  // must not set the count back to zero or add rows of its own.
  options.resetRecordCount = false;
  options.countRows = false;
  options.sendProgress = false;
  int read = tool.WalkCataloguePages(tool.m_arrIndexColumnPages, [&](const Page&, const CatalogueRow& row) {
    // Set before the row's layout is tested: a list whose rows all have another layout ends with
    // pageRead true and rows empty, and ApplyIndexColumnRows then still gives the primary key its
    // name.
    out.pageRead = true;
    IndexColumnRow columnRow;
    if (ReadIndexColumnRow(row, columnRow)) out.rows.push_back(columnRow);
    return true;
  }, options);
  // Reached after a stopped walk as well, since nothing returns between the copy and this line.
  std::memcpy(tool.App().m_byTornBits, tornBits, 4);
  return read;
}

// The column rows that the public column-row readers walk: read afresh for each call.
std::optional<IndexColumnRows> ReadColumnRowsForOneKey(CSqlRecoveryTool& tool) {
  // nullopt means that the walk was stopped. An empty list is a valid result, so callers test the
  // optional and not the number of rows.
  IndexColumnRows rows;
  if (!CollectIndexColumnRows(tool, rows)) return std::nullopt;
  return rows;
}

// The first table of the list with each object id.
class TablesById {
 public:
  // emplace does not replace an entry, which is what keeps the first table of a repeated id. The
  // map points into m_pTables, so the tables must stay in place while it is in use.
  explicit TablesById(CSqlRecoveryTool& tool) {
    for (StructTableInfo& table : tool.m_pTables) tables_.emplace(table.m_nObjectId, &table);
  }
  StructTableInfo* Find(uint32_t objectId) const {
    auto it = tables_.find(objectId);
    return it == tables_.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<uint32_t, StructTableInfo*> tables_;
};

// Index-row readers fetch the column rows on the first key that needs them.
class LazyColumnRows {
 public:
  explicit LazyColumnRows(CSqlRecoveryTool& tool) : tool_(tool) {}
  // Null when the reading was stopped.
  const IndexColumnRows* Get() {
    // loaded_ is set before the walk, so a stopped read is not tried again: later calls give null
    // at once. The rows belong to this object, and a returned pointer is good only as long as it
    // lives.
    if (!loaded_) {
      loaded_ = true;
      stopped_ = !CollectIndexColumnRows(tool_, rows_);
    }
    return stopped_ ? nullptr : &rows_;
  }

 private:
  CSqlRecoveryTool& tool_;
  IndexColumnRows rows_;
  bool loaded_ = false;
  bool stopped_ = false;
};

// The order of the fields matters: ReadKeyIndexColumnRows and ReadUniqueKeyColumnRows fill this
// struct by position, and as the fields share one type the compiler would not notice two that
// changed places.
struct KeyOptions {
  uint8_t unique = 0;
  uint8_t ignoreDupKey = 0;
  uint8_t noRecompute = 0;
  uint8_t padIndex = 0;
  uint8_t fillFactor = 0;
  uint8_t noPageLocks = 0;
  uint8_t noRowLocks = 0;
  uint8_t hasFilter = 0;
};

// Gives 1 and not the masked value, because the masks do not all fit a byte: 0x4000 narrowed to
// uint8_t would be 0, and the option would read as off.
uint8_t Bit(uint32_t status, uint32_t mask) { return (status & mask) ? 1 : 0; }

// The options of an index or constraint, each from its own status bit: a bit that has no
// meaning here (bit 15, for one) never hides the lock or recompute options.
KeyOptions KeyOptionsOf(const CatalogueRow& row) {
  // A status of 0x421F, for example, sets unique (0x8), ignoreDupKey (0x4), padIndex (0x10),
  // noRowLocks (0x200) and noRecompute (0x4000), and leaves noPageLocks and hasFilter at 0.
  uint32_t status = row.U32(kIndexRowStatus);
  KeyOptions o;
  o.unique = Bit(status, kIndexStatusUnique);
  o.ignoreDupKey = Bit(status, kIndexStatusIgnoreDupKey);
  o.padIndex = Bit(status, kIndexStatusPadIndex);
  o.noRecompute = Bit(status, kIndexStatusNoRecompute);
  o.noRowLocks = Bit(status, kIndexStatusNoRowLocks);
  o.noPageLocks = Bit(status, kIndexStatusNoPageLocks);
  o.hasFilter = Bit(status, kIndexStatusFiltered);
  o.fillFactor = row.U8(kIndexRowFillFactor);
  return o;
}

// The options that indexes and unique constraints share; index 1 is the clustered one.
template <class Key>
void SetKeyOptions(Key& key, uint32_t indexId, const KeyOptions& o) {
  // The unique and filter options are not set here, as they apply to indexes alone; BuildIndex
  // copies them itself after this call.
  key.m_bClustered = indexId == 1 ? 1 : 0;
  key.m_nFillFactor = o.fillFactor;
  key.m_bIgnoreDupKey = o.ignoreDupKey;
  key.m_bNoRecompute = o.noRecompute;
  key.m_bPadIndex = o.padIndex;
  key.m_bNoPageLocks = o.noPageLocks;
  key.m_bNoRowLocks = o.noRowLocks;
}

// The primary-key and XML-index columns of one index row.
int ApplyIndexColumnRows(CSqlRecoveryTool& tool, const IndexColumnRows& rows, StructTableInfo& table, uint32_t indexId,
                         const std::u16string& name, uint8_t indexType, uint8_t xmlKind) {
  // The name is set once, ahead of the loop, so a key keeps it even when none of the column rows
  // match. Type 3 takes the XML branch below, and other types add nothing.
  bool keyIndex = indexType == 1 || indexType == 2;
  if (keyIndex && rows.pageRead) table.m_strPkName = name;
  for (const IndexColumnRow& row : rows.rows) {
    // Columns stored before a stop remain in the table; the 0 tells the caller that they may be
    // incomplete.
    if (tool.StopRequested()) return 0;
    if (row.objectId != table.m_nObjectId || row.indexId != indexId) continue;
    if (keyIndex && row.keyOrdinal != 0) {
      if (indexId == 1) table.m_bPkClustered = 1;
      // Rows need not come in key order. If ordinal 3 comes first, the list grows to three entries
      // and the third is filled; ordinals 1 and 2 later fill the places before it. An ordinal of 0
      // must not get here, since the index below would wrap.
      if (table.m_arrPkColumns.size() < row.keyOrdinal) table.m_arrPkColumns.resize(row.keyOrdinal);
      StructPk& entry = table.m_arrPkColumns[row.keyOrdinal - 1];
      entry.m_nColumnId = static_cast<uint16_t>(row.columnId);
      entry.m_bDescending = row.Descending() ? 1 : 0;
    } else if (indexType == 3 && row.keyOrdinal == 0) {
      // An XML index adds one entry for each matching row outside the key, all with the same name
      // and kind; its rows with a key ordinal are passed over.
      StructXmlkey key;
      key.m_nColumnId = static_cast<uint16_t>(row.columnId);
      key.m_strName = name;
      key.m_nXmlKind = xmlKind;
      table.m_arrXmlKeys.push_back(key);
    }
  }
  // 1 also when no row matched: 0 is kept for a stop.
  return 1;
}

// Column ids are cut to their low 16 bits, as in the key readers. Descending and included compare
// the whole low status byte with 7 and 18, so an entry has at most one of the two set.
structColindex ColumnEntry(const IndexColumnRow& row) {
  structColindex entry;
  entry.m_nColumnId = row.columnId & 0xFFFF;
  entry.m_bDescending = row.Descending() ? 1 : 0;
  entry.m_bIncluded = row.Included() ? 1 : 0;
  return entry;
}

// Key columns by their ordinal, then the included columns in row order. The rows come in
// column-id order, so an included column may come before the key columns: keeping the two
// apart lets neither overwrite the other.
int BuildIndex(CSqlRecoveryTool& tool, const IndexColumnRows& rows, StructTableInfo& table, uint32_t indexId,
               const std::u16string& name, const KeyOptions& o) {
  // The index is built apart and joins the table only at the end, so a stop in the loop leaves no
  // half-filled index behind.
  auto index = std::make_shared<structIndex>();
  index->m_strName = name;
  index->m_nIndexId = indexId;
  SetKeyOptions(*index, indexId, o);
  index->m_bUnique = o.unique;
  index->m_bHasFilter = o.hasFilter;
  std::vector<structColindex> included;
  for (const IndexColumnRow& row : rows.rows) {
    if (tool.StopRequested()) return 0;
    if (row.objectId != table.m_nObjectId || row.indexId != indexId) continue;
    structColindex entry = ColumnEntry(row);
    if (entry.m_bIncluded) ++index->m_nIncludedCount;
    // With rows for column 2 (included, ordinal 0), column 5 (ordinal 2) and column 7 (ordinal 1),
    // the key part becomes 7, 5 and column 2 is appended after the loop: 7, 5, 2. A row with
    // ordinal 0 that is not included is dropped.
    if (row.keyOrdinal != 0) {
      if (index->m_arrColumns.size() < row.keyOrdinal) index->m_arrColumns.resize(row.keyOrdinal);
      index->m_arrColumns[row.keyOrdinal - 1] = entry;
    } else if (entry.m_bIncluded) {
      included.push_back(entry);
    }
  }
  index->m_arrColumns.insert(index->m_arrColumns.end(), included.begin(), included.end());
  // An index is listed only if its first place holds a real column id. One that fails the test is
  // dropped, and the result is still 1, since nothing was stopped.
  if (!index->m_arrColumns.empty() && index->m_arrColumns[0].m_nColumnId != 0)
    table.m_listIndexes.push_back(std::move(index));
  return 1;
}

// Works like BuildIndex but keeps key columns only. The unique and hasFilter options are not used.
int BuildUniqueKey(CSqlRecoveryTool& tool, const IndexColumnRows& rows, StructTableInfo& table, uint32_t indexId,
                   const std::u16string& name, const KeyOptions& o) {
  auto key = std::make_shared<structUniqueKey>();
  SetKeyOptions(*key, indexId, o);
  for (const IndexColumnRow& row : rows.rows) {
    if (tool.StopRequested()) return 0;
    if (row.objectId != table.m_nObjectId || row.indexId != indexId) continue;
    // Set only once a row matches, so the test for an empty name after the loop also rejects a
    // constraint that has no column rows.
    key->m_strName = name;
    if (row.keyOrdinal == 0) continue;
    if (key->m_arrColumns.size() < row.keyOrdinal) key->m_arrColumns.resize(row.keyOrdinal);
    structColindex& entry = key->m_arrColumns[row.keyOrdinal - 1];
    entry.m_nColumnId = row.columnId & 0xFFFF;
    entry.m_bDescending = row.Descending() ? 1 : 0;
  }
  if (!key->m_strName.empty() && !key->m_arrColumns.empty() && key->m_arrColumns[0].m_nColumnId != 0)
    table.m_listUniqueKeys.push_back(std::move(key));
  return 1;
}

}  // namespace

// The listed values are sums of the status bits: 3 is index and statistics, 11 adds unique, 15
// also IGNORE_DUP_KEY, 19 is 3 with PAD_INDEX, and 27 and 31 are 11 and 15 with it. The match is
// exact, so 7, which ignores duplicates without being unique, ends as kOther.
IndexRowKind IndexRowKindOf(uint8_t statusLow) {
  switch (statusLow) {
    case 1: return IndexRowKind::kHeapOrXml;
    case 3: case 11: case 15: case 19: case 27: case 31: return IndexRowKind::kIndex;
    default: break;
  }
  // A primary key or unique constraint may carry PAD_INDEX and IGNORE_DUP_KEY like any
  // index; without them these are 43 and 75.
  uint8_t withoutOptions = statusLow & static_cast<uint8_t>(~(kIndexStatusIgnoreDupKey | kIndexStatusPadIndex));
  // 63 (0x3F) without the two option bits (0x14) is 43, a primary key; 95 (0x5F) becomes 75, a
  // unique constraint.
  if (withoutOptions == 43) return IndexRowKind::kPrimaryKey;
  if (withoutOptions == 75) return IndexRowKind::kUniqueConstraint;
  return IndexRowKind::kOther;
}

// The name's end is an offset from the row start: an end of 59 gives 59 - 47 = 12 bytes, six
// UTF-16 units. An end at or before 47 must return first, or the subtraction would give a huge
// size.
std::u16string IndexRowName(const CatalogueRow& row) {
  if (!row.HasVariableColumns()) return {};
  uint16_t end = row.U16(kIndexRowNameEnd);
  if (end <= kIndexRowName) return {};
  std::vector<uint8_t> bytes(end - kIndexRowName);
  row.Copy(kIndexRowName, bytes.size(), bytes.data());
  return text::FromUtf16LeUntilZero(bytes.data(), bytes.size());
}

// Only the low byte of the fixed end is compared. The last field read is byte 24, inside even the
// shortest accepted layout, and `out` is left as it was when the result is false.
bool ReadIndexColumnRow(const CatalogueRow& row, IndexColumnRow& out) {
  uint8_t fixedEnd = static_cast<uint8_t>(row.FixedEnd());
  if (fixedEnd < 26 || fixedEnd > 28) return false;
  out.objectId = row.U32(kColumnRowObjectId);
  out.indexId = row.U32(kColumnRowIndexId);
  out.ordinal = row.U32(kColumnRowOrdinal);
  out.status = row.U32(kColumnRowStatus);
  out.columnId = row.U32(kColumnRowColumnId);
  out.keyOrdinal = row.U8(kColumnRowKeyOrdinal);
  return true;
}

// Takes primary keys, XML indexes and statistics from the index rows. Ordinary indexes and unique
// constraints pass through the switch and are dropped at the index bit; ReadKeyRows builds those.
void CSqlRecoveryTool::ReadIndexRows() {
  m_app.m_nStatisticsCount = 0;
  TablesById tables(*this);
  LazyColumnRows columnRows(*this);
  WalkCataloguePages(m_arrIndexPages, [&](const Page&, const CatalogueRow& row) {
    uint32_t objectId = row.U32(kIndexRowObjectId);
    uint32_t indexId = row.U32(kIndexRowIndexId);
    uint32_t status = row.U32(kIndexRowStatus);
    uint8_t indexType = row.U8(kIndexRowType);
    uint8_t xmlKind = row.U8(kIndexRowXmlKind);
    switch (IndexRowKindOf(static_cast<uint8_t>(status))) {
      case IndexRowKind::kPrimaryKey:
        if (StructTableInfo* table = tables.Find(objectId)) {
          // Set before the column rows are asked for, so the option is kept even if reading them
          // is stopped.
          table->m_bPkNoRecompute = Bit(status, kIndexStatusNoRecompute);
          if (const IndexColumnRows* rows = columnRows.Get())
            ApplyIndexColumnRows(*this, *rows, *table, indexId, IndexRowName(row), indexType, xmlKind);
        }
        return true;
      case IndexRowKind::kHeapOrXml:
        // Only XML indexes have columns here: a heap has none, and a row that is neither
        // primary key nor constraint must not become the table's primary key.
        if (indexType != 3) return true;
        if (StructTableInfo* table = tables.Find(objectId)) {
          if (const IndexColumnRows* rows = columnRows.Get())
            ApplyIndexColumnRows(*this, *rows, *table, indexId, IndexRowName(row), indexType, xmlKind);
        }
        return true;
      default:
        break;
    }
    if (!(status & kIndexStatusStatistics)) return true;
    std::u16string name = IndexRowName(row);
    if (status & (kIndexStatusIndex | kIndexStatusNotListed)) return true;
    // Only rows with the statistics bit and neither the index nor the not-listed bit arrive here:
    // 0x4002 is added with noRecompute set, while 0x3 and 0x2002 are not.
    StructIndexRow& statistics = AddIndexRow();
    statistics.m_nObjectId = objectId;
    statistics.m_strName = name;
    statistics.m_nIndexId = indexId;
    statistics.m_bNoRecompute = Bit(status, kIndexStatusNoRecompute);
    statistics.m_bHasFilter = Bit(status, kIndexStatusFiltered);
    ++m_app.m_nStatisticsCount;
    return true;
  });
}

void CSqlRecoveryTool::ReadKeyRows() {
  TablesById tables(*this);
  LazyColumnRows columnRows(*this);
  auto readRow = [&](const CatalogueRow& row) {
    // Counted here because countRows is off below: deleted rows that are handed over count too,
    // while live rows turned away by their status byte do not.
    ++m_app.m_nRecordCount;
    uint32_t objectId = row.U32(kIndexRowObjectId);
    uint32_t indexId = row.U32(kIndexRowIndexId);
    IndexRowKind kind = IndexRowKindOf(static_cast<uint8_t>(row.U32(kIndexRowStatus)));
    // For these two kinds only the name is kept, whether or not the table is known; ReadIndexRows
    // is what reads their columns.
    if (kind == IndexRowKind::kHeapOrXml || kind == IndexRowKind::kPrimaryKey) {
      StructSubObjectName& keyName = AddKeyName();
      keyName.m_nObjectId = objectId;
      keyName.m_nSubId = indexId;
      keyName.m_strName = IndexRowName(row);
      return true;
    }
    if (kind != IndexRowKind::kIndex && kind != IndexRowKind::kUniqueConstraint) return true;
    StructTableInfo* table = tables.Find(objectId);
    if (!table) return true;
    KeyOptions o = KeyOptionsOf(row);
    std::u16string name = IndexRowName(row);
    // The tests for table and name come before Get, so rows that cannot give an index do not cause
    // the column rows to be read.
    if (name.empty()) return true;
    const IndexColumnRows* rows = columnRows.Get();
    if (!rows) return true;
    if (kind == IndexRowKind::kUniqueConstraint)
      BuildUniqueKey(*this, *rows, *table, indexId, name, o);
    else
      BuildIndex(*this, *rows, *table, indexId, name, o);
    return true;
  };
  WalkOptions options;
  options.countRows = false;
  // Deleted rows go straight to readRow, without the status test that live rows must pass first.
  options.deletedRows = [&](const Page&, const CatalogueRow& row) { return readRow(row); };
  WalkCataloguePages(m_arrIndexPages, [&](const Page&, const CatalogueRow& row) {
    if (row.StatusA() == kStatusNoVariableColumns) return true;
    return readRow(row);
  }, options);
}

int CSqlRecoveryTool::ReadIndexColumnRows(uint32_t objectId, uint32_t indexId, const std::u16string& name,
                                          uint8_t indexType, uint8_t xmlKind) {
  // The map is a temporary, but the pointer it returns leads into m_pTables and stays good after
  // the map is gone. An unknown table returns 1, as it is not a stop.
  StructTableInfo* table = TablesById(*this).Find(objectId);
  if (!table) return 1;
  std::optional<IndexColumnRows> rows = ReadColumnRowsForOneKey(*this);
  if (!rows) return 0;
  return ApplyIndexColumnRows(*this, *rows, *table, indexId, name, indexType, xmlKind);
}

int CSqlRecoveryTool::ReadKeyIndexColumnRows(StructTableInfo& table, uint32_t indexId, const std::u16string& name,
                                             uint8_t unique, uint8_t ignoreDupKey, uint8_t noRecompute,
                                             uint8_t padIndex, uint8_t fillFactor, uint8_t noPageLocks,
                                             uint8_t noRowLocks, uint8_t hasFilter) {
  std::optional<IndexColumnRows> rows = ReadColumnRowsForOneKey(*this);
  if (!rows) return 0;
  // The values follow the field order of KeyOptions, which differs from the order of this method's
  // parameters only in name, not in place.
  KeyOptions o{unique, ignoreDupKey, noRecompute, padIndex, fillFactor, noPageLocks, noRowLocks, hasFilter};
  return BuildIndex(*this, *rows, table, indexId, name, o);
}

int CSqlRecoveryTool::ReadUniqueKeyColumnRows(StructTableInfo& table, uint32_t indexId, const std::u16string& name,
                                              uint8_t padIndex, uint8_t ignoreDupKey, uint8_t noRecompute,
                                              uint8_t fillFactor, uint8_t noPageLocks, uint8_t noRowLocks) {
  std::optional<IndexColumnRows> rows = ReadColumnRowsForOneKey(*this);
  if (!rows) return 0;
  // The parameters come in another order than the fields here. The two zeros stand for unique and
  // hasFilter, which BuildUniqueKey does not read.
  KeyOptions o{0, ignoreDupKey, noRecompute, padIndex, fillFactor, noPageLocks, noRowLocks, 0};
  return BuildUniqueKey(*this, *rows, table, indexId, name, o);
}

void CSqlRecoveryTool::ReadStatisticsRows() {
  // Cleared first, so a second call replaces the list and does not add to it.
  m_pStatistics.clear();
  WalkOptions options;
  options.countRows = false;
  options.countPages = true;
  WalkCataloguePages(m_arrIndexColumnPages, [&](const Page&, const CatalogueRow& row) {
    IndexColumnRow columnRow;
    if (!ReadIndexColumnRow(row, columnRow)) return true;
    // Columns of statistics objects (index keys included); not those with bit 3 or 5.
    if ((columnRow.status & 0x29) != 1) return true;
    // A descending key column (status 7) gives 1 under the mask and is kept; an included column
    // (18) has bit 0 clear and is left out.
    StructStatistics& statistics = AddStatistics();
    statistics.m_nObjectId = columnRow.objectId;
    statistics.m_nStatsId = columnRow.indexId;
    statistics.m_nOrdinal = columnRow.ordinal;
    statistics.m_nColumnId = columnRow.columnId;
    statistics.m_nStatus = columnRow.status;
    return true;
  }, options);
}
