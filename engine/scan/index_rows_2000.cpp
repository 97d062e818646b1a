// The index rows of the 7.0/2000 catalogue (object 2): one row per heap, clustered index,
// other index, primary key or unique constraint of a table, its key columns packed into
// the row's first variable column and its name in the second.
#include <memory>

#include "engine/recovery_tool.h"
#include "engine/rows/page_source.h"
#include "engine/scan/catalogue_2000.h"
#include "platform/text.h"

namespace {

// Index row fields (offsets from the row start).
constexpr uint8_t kIndexFixedEnd = 82;
constexpr size_t kIndexObjectId = 4;
constexpr size_t kIndexStatus = 8;        // the readers test its low 16 bits
constexpr size_t kIndexStatusByte0 = 8;   // bits 0 to 7
constexpr size_t kIndexStatusByte1 = 9;   // bits 8 to 15
constexpr size_t kIndexStatusByte3 = 11;  // bits 24 to 31
constexpr size_t kIndexId = 18;
constexpr size_t kIndexKeyCount = 28;
constexpr size_t kIndexPageCount = 36;
constexpr size_t kIndexFillFactor = 62;
constexpr size_t kIndexFirstIamPage = 68;
constexpr size_t kIndexFirstIamFile = 72;
constexpr size_t kIndexKeyListEnd = 90;
constexpr size_t kIndexNameEnd = 92;

constexpr uint16_t kKindMask = 0x0F0F;
constexpr uint16_t kPrimaryKey = 0x0802;
constexpr uint16_t kClusteredPrimaryKey = 0x4812;
constexpr uint16_t kFlagsNotTaken = 0x0003;  // a key entry of the row locator, not of the index
constexpr uint16_t kFlagsDescending = 4;

bool IsOneOf(uint16_t value, std::initializer_list<uint16_t> values) {
  for (uint16_t v : values)
    if (v == value) return true;
  return false;
}

// One entry of the key list: its column id and flags, at the places the layout keeps them.
struct KeyEntry {
  size_t columnIdAt;
  uint16_t columnId;
  uint16_t flags;
  bool Taken() const { return (flags & kFlagsNotTaken) == 0; }
  bool Descending() const { return flags == kFlagsDescending; }
};

KeyEntry ReadKeyEntry(const CatalogueRow& row, size_t k, bool version70) {
  size_t columnIdAt = version70 ? 104 + 24 * k : 112 + 32 * k;
  size_t flagsAt = version70 ? 118 + 24 * k : 126 + 32 * k;
  return {columnIdAt, row.U16(columnIdAt), row.U16(flagsAt)};
}

// The index or constraint name: from the end of the key list to the end of the name.
std::u16string IndexName(const CatalogueRow& row) {
  uint16_t start = row.U16(kIndexKeyListEnd);
  uint16_t end = row.U16(kIndexNameEnd);
  if (end <= start) return {};
  std::vector<uint8_t> bytes(end - start);
  row.Copy(start, bytes.size(), bytes.data());
  return text::FromUtf16LeUntilZero(bytes.data(), bytes.size());
}

// The key entries that a row of `keyCount` keys names and its key list holds: an entry
// whose column id would lie past the end of the key list is not read.
std::vector<KeyEntry> KeyEntries(const CatalogueRow& row, size_t keysToRead, bool version70) {
  std::vector<KeyEntry> entries;
  size_t keyListEnd = row.U16(kIndexKeyListEnd);
  for (size_t k = 0; k < keysToRead; ++k) {
    KeyEntry entry = ReadKeyEntry(row, k, version70);
    if (entry.columnIdAt >= keyListEnd + 2) break;
    entries.push_back(entry);
  }
  return entries;
}

// Visits the index rows of the tables the catalogue holds, with the counting of each
// reader: `countOtherShapes` also counts rows that are not index rows.
template <typename Visit>
void WalkIndexRows(CSqlRecoveryTool& tool, bool countOtherShapes, const Visit& visit) {
  std::unordered_map<uint32_t, StructTableInfo*> tables = TablesByObjectId(tool.m_pTables);
  CSqlRecoveryTool::WalkOptions options;
  options.countRows = false;
  options.readDeletedRows = false;
  AppState& app = tool.App();
  tool.WalkCataloguePages(tool.m_arrIndexColumnPages, [&](const Page&, const CatalogueRow& row) {
    bool indexRow = static_cast<uint8_t>(row.FixedEnd()) == kIndexFixedEnd;
    if (indexRow || countOtherShapes) ++app.m_nRecordCount;
    if (!indexRow) return true;
    auto found = tables.find(row.U32(kIndexObjectId));
    if (found != tables.end()) visit(*found->second, row);
    return true;
  }, options);
}

}  // namespace

void CSqlRecoveryTool::ReadTableSysRows2000() {
  const bool version70 = m_app.m_bVersion70 != 0;
  WalkIndexRows(*this, false, [&](StructTableInfo& table, const CatalogueRow& row) {
    uint16_t status = row.U16(kIndexStatus);
    uint16_t indexId = row.U16(kIndexId);

    if ((status & kKindMask) == kPrimaryKey) {
      if (status == kClusteredPrimaryKey && indexId == 1) table.m_bPkClustered = 1;
      if (status == kPrimaryKey && indexId != 1) table.m_bPkClustered = 0;
      table.m_strPkName2000 = IndexName(row);
      for (const KeyEntry& key : KeyEntries(row, row.U16(kIndexKeyCount), version70)) {
        if (!key.Taken()) continue;
        table.m_arrPkColumns2000.push_back({key.columnId, key.Descending() ? 1u : 0u});
      }
    }
    if (indexId == 0 || indexId == 1) {
      // The heap or clustered index holds the table's data pages.
      table.m_nPageCount = row.U32(kIndexPageCount);
      std::vector<TableIAMAddress> chain = ReadIamChain(row.U32(kIndexFirstIamPage), row.U16(kIndexFirstIamFile));
      table.m_arrIamPages.insert(table.m_arrIamPages.end(), chain.begin(), chain.end());
    }
  });
}

void CSqlRecoveryTool::FindIamChainsByObjectId() {
  PageSource allocation(*this);
  for (StructTableInfo& table : m_pTables) {
    if (table.m_byKind != 0 || !table.m_arrIamPages.empty()) continue;
    for (const ScannedIamPage& iam : m_arrScannedIamPages) {
      if (!iam.firstOfChain || iam.objectId != table.m_nObjectId || iam.indexId > 1) continue;
      // An IAM page the free-space page marks free is what an older copy of the table left.
      if (allocation.PageAllocated(iam.fileId, iam.pageOffset / static_cast<int64_t>(kPageSize)) == 0) continue;
      table.m_arrIamPages = ReadIamChain(static_cast<uint32_t>(iam.pageOffset / static_cast<int64_t>(kPageSize)), iam.fileId);
      LogLine(u"Table " + table.m_strDisplayName +
              text::Format(" (object id %u): no index row names its first IAM page; the chain from IAM page %lld, "
                           "whose header names the table, is read.",
                           table.m_nObjectId, static_cast<long long>(iam.pageOffset / static_cast<int64_t>(kPageSize))));
      break;
    }
  }
}

void CSqlRecoveryTool::ReadIndexRows2000() {
  const bool version70 = m_app.m_bVersion70 != 0;
  WalkIndexRows(*this, true, [&](StructTableInfo& table, const CatalogueRow& row) {
    uint16_t status = row.U16(kIndexStatus);
    uint16_t kind = status & kKindMask;
    uint16_t indexId = row.U16(kIndexId);
    uint16_t keyCount = row.U16(kIndexKeyCount);
    if (keyCount == 0 || !IsOneOf(kind, {0x0000, 0x0002, 0x0003, 0x0100, 0x0102, 0x0103})) return;
    // A clustered index names its own keys only; the other rows end with the row locator.
    size_t keysToRead = indexId == 1 ? keyCount : keyCount - 1u;

    if (IsOneOf(status, {0x0000, 0x0002, 0x0003, 0x0100, 0x0102, 0x0103, 0x4010, 0x4012, 0x4013, 0x4113})) {
      auto index = std::make_shared<structIndex>();
      index->m_nIndexId = indexId;
      index->m_nFillFactor = row.U8(kIndexFillFactor);
      uint8_t byte0 = row.U8(kIndexStatusByte0);
      uint8_t byte1 = row.U8(kIndexStatusByte1);
      index->m_bPadIndex = byte1 == 0x01 || byte1 == 0x41;
      index->m_bClustered = indexId == 1;
      index->m_bUnique = kind == 0x0002;
      if (byte0 == 0x03 || byte0 == 0x13) index->m_bUnique = index->m_bIgnoreDupKey = 1;
      index->m_bNoRecompute = row.U8(kIndexStatusByte3) == 1;
      if (keysToRead > 0) index->m_strName = IndexName(row);
      for (const KeyEntry& key : KeyEntries(row, keysToRead, version70)) {
        if (!key.Taken() || key.columnId == 0) continue;
        index->m_arrColumns.push_back({key.columnId, key.Descending() ? 1u : 0u, 0});
      }
      table.m_listIndexes.push_back(std::move(index));
    } else if (kind == 0x0002 && (status == 0x1002 || status == 0x5012)) {
      auto unique = std::make_shared<structUniqueKey>();
      unique->m_bClustered = indexId == 1;
      unique->m_nFillFactor = row.U8(kIndexFillFactor);
      if (keysToRead > 0) unique->m_strName = IndexName(row);
      for (const KeyEntry& key : KeyEntries(row, keysToRead, version70)) {
        if (!key.Taken()) continue;
        unique->m_arrColumns.push_back({key.columnId, key.Descending() ? 1u : 0u, 0});
      }
      table.m_listUniqueKeys.push_back(std::move(unique));
    }
  });
}
