// Under Standard Saving a table's XML indexes, indexes and unique constraints follow its
// CREATE TABLE at once. Each statement stands alone: a refusal drops that statement only.
#include "engine/recovery_tool.h"
#include "engine/server/table_names.h"
#include "engine/values/quoting.h"
#include "platform/text.h"

namespace {

std::u16string Number(unsigned value) { return text::Format("%u", value); }

// The bracketed name of a key or index column; empty when the table has no such column.
std::u16string ColumnName(const StructTableInfo& table, uint32_t columnId) {
  const StructColumnInfo* column = ColumnOfId(table, columnId);
  return column ? QuoteName(column->m_strName) : std::u16string();
}

// Key columns joined by `separator`, each followed by `descending` when it sorts so.
// A column the table does not have is left out with its separator, so that the list
// stays a list.
std::u16string KeyColumnList(const StructTableInfo& table, const std::vector<structColindex>& columns,
                             const char16_t* descending, bool includedToo) {
  std::u16string list;
  for (const structColindex& entry : columns) {
    if (entry.m_bIncluded && !includedToo) continue;
    std::u16string name = ColumnName(table, entry.m_nColumnId);
    if (name.empty()) continue;
    if (!list.empty()) list += u", ";
    list += name + (entry.m_bDescending ? descending : u"");
  }
  return list;
}

// The WITH clause of an index or unique constraint of the 2005-and-later layout.
template <typename Key>
std::u16string IndexOptions2005(const Key& key, const char16_t* ignoreDupKey) {
  if (!key.m_bNoPageLocks && !key.m_bNoRowLocks && !key.m_bIgnoreDupKey && !key.m_nFillFactor && !key.m_bNoRecompute)
    return {};
  std::u16string s = u"WITH (";
  bool any = false;
  if (key.m_bIgnoreDupKey) {
    s += ignoreDupKey;
    any = true;
  }
  if (key.m_nFillFactor) {
    s += (any ? u", FILLFACTOR = " : u"FILLFACTOR = ") + Number(key.m_nFillFactor);
    if (key.m_bPadIndex) s += u", PAD_INDEX = ON ";
    any = true;
  }
  if (key.m_bNoRecompute) {
    s += any ? u",STATISTICS_NORECOMPUTE = ON" : u"STATISTICS_NORECOMPUTE = ON";
    any = true;
  }
  if (key.m_bNoPageLocks) {
    s += any ? u", ALLOW_PAGE_LOCKS  = OFF " : u" ALLOW_PAGE_LOCKS  = OFF ";
    any = true;
  }
  if (key.m_bNoRowLocks) s += any ? u", ALLOW_ROW_LOCKS = OFF " : u" ALLOW_ROW_LOCKS = OFF ";
  return s + u")";
}

// The filter predicate of a filtered index, as the object-value rows keep it.
std::u16string IndexFilter(const RecordList<StructValueText>& texts, const StructTableInfo& table,
                           const structIndex& index) {
  for (const StructValueText& text : texts)
    if (!text.m_strText.empty() && text.m_nObjectId == table.m_nObjectId && text.m_nSubId == index.m_nIndexId)
      return text.m_strText;
  return index.m_strFilter;
}

}  // namespace

void CSqlRecoveryTool::CreateKeysWithTable2005(const StructTableInfo& table, const std::u16string& suffix) {
  const std::u16string tableName = NameWithSuffix(table.m_strName, suffix);

  for (const StructXmlkey& key : table.m_arrXmlKeys) {
    if (key.m_nXmlKind != 0) continue;
    std::u16string column = ColumnName(table, key.m_nColumnId);
    if (column.empty()) continue;
    SendStatement(u"Create Primary xml index " + QuoteName(key.m_strName) + u" on " + tableName + u"(" + column + u")");
  }
  for (const StructXmlkey& key : table.m_arrXmlKeys) {
    const char16_t* kind = key.m_nXmlKind == 'P'   ? u"] for path"
                           : key.m_nXmlKind == 'V' ? u"] for value"
                           : key.m_nXmlKind == 'R' ? u"] for property"
                                                   : nullptr;
    std::u16string column = ColumnName(table, key.m_nColumnId);
    if (!kind || column.empty()) continue;
    // The secondary index builds on the first XML index of its column.
    std::u16string primary;
    for (const StructXmlkey& other : table.m_arrXmlKeys) {
      if (text::EqualsNoCase(ColumnName(table, other.m_nColumnId), column)) {
        primary = other.m_strName;
        break;
      }
    }
    std::u16string quotedPrimary = QuoteName(primary);
    quotedPrimary.pop_back();  // the kind's text closes the bracket
    SendStatement(u"Create xml index " + QuoteName(key.m_strName) + u" on " + tableName + u"(" + column +
                  u") using xml index " + quotedPrimary + kind);
  }

  for (const auto& index : table.m_listIndexes) {
    if (index->m_arrColumns.empty()) continue;
    std::u16string s = index->m_bUnique ? u"create UNIQUE " : u"create ";
    if (index->m_bClustered) s += u"clustered ";
    s += u"index " + QuoteName(index->m_strName) + u" on " + tableName + u" (" +
         KeyColumnList(table, index->m_arrColumns, u" DESC", false) + u")";
    std::u16string included;
    for (const structColindex& entry : index->m_arrColumns) {
      if (!entry.m_bIncluded) continue;
      std::u16string name = ColumnName(table, entry.m_nColumnId);
      if (name.empty()) continue;
      included += (included.empty() ? u"" : u",") + name;
    }
    if (!included.empty()) s += u"INCLUDE (" + included + u")  ";
    std::u16string filter = index->m_bHasFilter ? IndexFilter(m_pValueTexts, table, *index) : std::u16string();
    if (!filter.empty()) s += u" where " + filter + u" ";
    s += IndexOptions2005(*index, index->m_bUnique ? u"IGNORE_DUP_KEY=ON" : u"IGNORE_DUP_KEY=OFF");
    SendStatement(s);
  }

  for (const auto& key : table.m_listUniqueKeys) {
    if (key->m_arrColumns.empty()) continue;
    std::u16string s = u"ALTER TABLE " + tableName + u" ADD CONSTRAINT " + QuoteName(key->m_strName + suffix) +
                       u" UNIQUE " + (key->m_bClustered ? u"clustered (" : u"nonclustered (") +
                       KeyColumnList(table, key->m_arrColumns, u" DESC", true) + u") ";
    s += IndexOptions2005(*key, u"IGNORE_DUP_KEY = ON");
    SendStatement(s);
  }
}

void CSqlRecoveryTool::CreateKeysWithTable2000(const StructTableInfo& table, const std::u16string& suffix) {
  const std::u16string tableName = NameWithSuffix(table.m_strName, suffix);
  for (const auto& index : table.m_listIndexes) {
    if (index->m_arrColumns.empty()) continue;
    std::u16string s;
    if (!index->m_bUnique)
      s = index->m_bClustered ? u"Create clustered   index " : u"Create nonclustered  index ";
    else
      s = index->m_bClustered ? u"Create UNIQUE clustered  index " : u"Create UNIQUE  nonclustered index ";
    s += u" " + QuoteName(index->m_strName) + u" on " + tableName + u" (" +
         KeyColumnList(table, index->m_arrColumns, u" DESC", true) + u") ";
    bool with = false;
    if (index->m_bIgnoreDupKey) {
      s += u"WITH IGNORE_DUP_KEY ";
      with = true;
    }
    if (index->m_nFillFactor) {
      s += (with ? u", FILLFACTOR = " : u"WITH FILLFACTOR = ") + Number(index->m_nFillFactor);
      if (index->m_bPadIndex) s += u", PAD_INDEX ";
      with = true;
    }
    if (index->m_bNoRecompute) s += with ? u", STATISTICS_NORECOMPUTE " : u"WITH STATISTICS_NORECOMPUTE ";
    SendStatement(s);
  }
  for (const auto& key : table.m_listUniqueKeys) {
    if (key->m_arrColumns.empty()) continue;
    std::u16string s = u"ALTER TABLE " + tableName + u" ADD CONSTRAINT " + QuoteName(key->m_strName + suffix) +
                       u" UNIQUE " + (key->m_bClustered ? u" clustered(" : u" nonclustered(") +
                       KeyColumnList(table, key->m_arrColumns, u" DESC ", true) + u") ";
    if (key->m_nFillFactor) s += u"WITH FILLFACTOR = " + Number(key->m_nFillFactor);
    SendStatement(s);
  }
}
