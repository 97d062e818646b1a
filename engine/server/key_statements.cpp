/*
 * Builds the T-SQL text that adds primary keys, XML indexes, indexes and unique constraints to a
 * table, without sending anything. Column ids from the key records are turned into bracketed names
 * first, and an id the table does not have drops out of the list. The layout flag then chooses
 * between the parenthesised WITH options of SQL Server 2005 and later and the bare ones of 2000.
 * For an index, the filter is looked up and checked before the statement is used, so callers get
 * text and problem together. No state is kept between calls.
 */
#include "engine/server/key_statements.h"

#include "engine/scripts/definition_check.h"
#include "engine/server/table_names.h"
#include "engine/values/quoting.h"
#include "platform/text.h"

namespace keys {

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
    // With columns 1, 9 and 3 where the table lacks 9, the list becomes "[a], [c]": the separator
    // is written only before a name that follows another.
    if (name.empty()) continue;
    if (!list.empty()) list += u", ";
    list += name + (entry.m_bDescending ? descending : u"");
  }
  return list;
}

// The WITH clause of an index or unique constraint of the 2005-and-later layout.
template <typename Key>
std::u16string IndexOptions2005(const Key& key, const char16_t* ignoreDupKey) {
  // Returning here avoids an empty "WITH ()", which the server does not parse. Padding is not
  // tested because it is written only beside a fill factor; alone it adds nothing.
  if (!key.m_bNoPageLocks && !key.m_bNoRowLocks && !key.m_bIgnoreDupKey && !key.m_nFillFactor && !key.m_bNoRecompute)
    return {};
  std::u16string s = u"WITH (";
  // Tells each later option whether it needs a leading comma. A fill factor of 80 with page locks
  // off gives "WITH (FILLFACTOR = 80, ALLOW_PAGE_LOCKS  = OFF )".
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

}  // namespace

std::u16string IndexFilter(const RecordList<StructValueText>& texts, const StructTableInfo& table,
                           const structIndex& index) {
  // Both ids must match, since index ids repeat from table to table. The first row with text wins;
  // a row with empty text does not hide the index record's own filter.
  for (const StructValueText& text : texts)
    if (!text.m_strText.empty() && text.m_nObjectId == table.m_nObjectId && text.m_nSubId == index.m_nIndexId)
      return text.m_strText;
  return index.m_strFilter;
}

CheckedIndexStatement CheckIndexStatement(const RecordList<StructValueText>& texts, const StructTableInfo& table,
                                          const structIndex& index, const std::u16string& tableName, bool layout2005) {
  // Filtered indexes do not exist in the 2000 layout, so the filter stays empty there and no
  // problem can be reported.
  const std::u16string filter = layout2005 ? IndexFilter(texts, table, index) : u"";
  // The filter is checked under the same condition by which IndexStatement pastes it in. Keep the
  // two in step, or a filter could go into a statement unchecked.
  return {IndexStatement(table, index, tableName, filter, layout2005),
          index.m_bHasFilter && !filter.empty() ? scripts::FilterProblem(filter) : std::u16string()};
}

std::u16string PrimaryKeyColumns(const StructTableInfo& table, const std::vector<StructPk>& entries) {
  std::u16string columns;
  for (const StructPk& entry : entries) {
    const StructColumnInfo* column = ColumnOfId(table, entry.m_nColumnId);
    if (!column) continue;
    if (!columns.empty()) columns += u",";
    // The space after the name stays for an ascending column too: two columns, the second
    // descending, give "[a] ,[b] DESC".
    columns += QuoteName(column->m_strName) + u" " + (entry.m_bDescending ? u"DESC" : u"");
  }
  return columns;
}

std::u16string PrimaryKeyStatement(const StructTableInfo& table, const std::u16string& tableName,
                                   const std::u16string& suffix, bool layout2005) {
  const std::u16string& keyName = layout2005 ? table.m_strPkName : table.m_strPkName2000;
  std::u16string columns = PrimaryKeyColumns(table, layout2005 ? table.m_arrPkColumns : table.m_arrPkColumns2000);
  if (columns.empty()) return {};
  std::u16string s = u"ALTER TABLE " + tableName + u" ADD";
  // The suffix is added before quoting so that it lands inside the brackets: PK_T with "_$$dup1"
  // becomes [PK_T_$$dup1].
  if (!keyName.empty()) s += u" CONSTRAINT " + QuoteName(keyName + suffix);
  s += std::u16string(u" PRIMARY KEY") + (table.m_bPkClustered ? u" CLUSTERED ( " : u" NONCLUSTERED ( ") + columns + u")";
  if (layout2005 && table.m_bPkNoRecompute) s += u" WITH (STATISTICS_NORECOMPUTE=ON)";
  return s;
}

std::u16string XmlIndexStatement(const StructTableInfo& table, const StructXmlkey& key, const std::u16string& tableName) {
  std::u16string column = ColumnName(table, key.m_nColumnId);
  if (column.empty()) return {};
  if (key.m_nXmlKind == 0)
    return u"Create Primary xml index " + QuoteName(key.m_strName) + u" on " + tableName + u"(" + column + u")";
  const char16_t* kind = key.m_nXmlKind == 'P'   ? u" for path"
                         : key.m_nXmlKind == 'V' ? u" for value"
                         : key.m_nXmlKind == 'R' ? u" for property"
                                                 : nullptr;
  // Kinds other than 0, P, V and R have no clause here, so the entry yields no statement and
  // callers skip it.
  if (!kind) return {};
  // The secondary index builds on the first XML index of its column.
  std::u16string primary;
  for (const StructXmlkey& other : table.m_arrXmlKeys) {
    if (text::EqualsNoCase(ColumnName(table, other.m_nColumnId), column)) {
      primary = other.m_strName;
      break;
    }
  }
  return u"Create xml index " + QuoteName(key.m_strName) + u" on " + tableName + u"(" + column + u") using xml index " +
         QuoteName(primary) + kind;
}

std::vector<std::u16string> XmlIndexStatements(const StructTableInfo& table, const std::u16string& tableName) {
  std::vector<std::u16string> statements;
  // The first pass takes kind 0, the second all others. A secondary XML index names a primary one
  // in its USING clause, and the server refuses it unless that index exists already.
  for (int pass = 0; pass < 2; ++pass)
    for (const StructXmlkey& key : table.m_arrXmlKeys) {
      if ((key.m_nXmlKind == 0) != (pass == 0)) continue;
      std::u16string s = XmlIndexStatement(table, key, tableName);
      if (!s.empty()) statements.push_back(std::move(s));
    }
  return statements;
}

std::u16string IndexStatement(const StructTableInfo& table, const structIndex& index, const std::u16string& tableName,
                              const std::u16string& filter, bool layout2005) {
  if (layout2005) {
    std::u16string s = index.m_bUnique ? u"create UNIQUE " : u"create ";
    if (index.m_bClustered) s += u"clustered ";
    // The index name takes no suffix: index names need to be unique only within their table,
    // unlike constraint names. Included columns are kept out of the key list here and gathered
    // below.
    s += u"index " + QuoteName(index.m_strName) + u" on " + tableName + u" (" +
         KeyColumnList(table, index.m_arrColumns, u" DESC", false) + u")";
    std::u16string included;
    for (const structColindex& entry : index.m_arrColumns) {
      if (!entry.m_bIncluded) continue;
      std::u16string name = ColumnName(table, entry.m_nColumnId);
      if (name.empty()) continue;
      included += (included.empty() ? u"" : u",") + name;
    }
    // T-SQL fixes the order of the clauses: INCLUDE, then WHERE, then WITH.
    if (!included.empty()) s += u"INCLUDE (" + included + u")  ";
    if (index.m_bHasFilter && !filter.empty()) s += u" where " + filter + u" ";
    // The server refuses IGNORE_DUP_KEY=ON for an index that is not unique, so such an index gets
    // OFF even when its record has the flag set.
    return s + IndexOptions2005(index, index.m_bUnique ? u"IGNORE_DUP_KEY=ON" : u"IGNORE_DUP_KEY=OFF");
  }
  std::u16string s;
  if (!index.m_bUnique)
    s = index.m_bClustered ? u"Create clustered   index " : u"Create nonclustered  index ";
  else
    s = index.m_bClustered ? u"Create UNIQUE clustered  index " : u"Create UNIQUE  nonclustered index ";
  // SQL Server 2000 has no INCLUDE clause, so no column is filtered out of the key list here.
  s += u" " + QuoteName(index.m_strName) + u" on " + tableName + u" (" +
       KeyColumnList(table, index.m_arrColumns, u" DESC", true) + u") ";
  // Set once WITH has been written, so that later options continue with a comma. Ignoring
  // duplicates with a fill factor of 90 gives "WITH IGNORE_DUP_KEY , FILLFACTOR = 90".
  bool with = false;
  if (index.m_bIgnoreDupKey) {
    s += u"WITH IGNORE_DUP_KEY ";
    with = true;
  }
  if (index.m_nFillFactor) {
    s += (with ? u", FILLFACTOR = " : u"WITH FILLFACTOR = ") + Number(index.m_nFillFactor);
    if (index.m_bPadIndex) s += u", PAD_INDEX ";
    with = true;
  }
  if (index.m_bNoRecompute) s += with ? u", STATISTICS_NORECOMPUTE " : u"WITH STATISTICS_NORECOMPUTE ";
  return s;
}

std::u16string UniqueKeyStatement(const StructTableInfo& table, const structUniqueKey& key,
                                  const std::u16string& tableName, const std::u16string& suffix, bool layout2005) {
  std::u16string s = u"ALTER TABLE " + tableName + u" ADD CONSTRAINT " + QuoteName(key.m_strName + suffix) + u" UNIQUE ";
  if (layout2005) {
    s += std::u16string(key.m_bClustered ? u"clustered (" : u"nonclustered (") +
         KeyColumnList(table, key.m_arrColumns, u" DESC", true) + u") ";
    // A unique constraint is unique by definition, so ON is valid here without the test that
    // indexes need.
    return s + IndexOptions2005(key, u"IGNORE_DUP_KEY = ON");
  }
  s += std::u16string(key.m_bClustered ? u" clustered(" : u" nonclustered(") +
       KeyColumnList(table, key.m_arrColumns, u" DESC ", true) + u") ";
  if (key.m_nFillFactor) s += u"WITH FILLFACTOR = " + Number(key.m_nFillFactor);
  return s;
}

}  // namespace keys
