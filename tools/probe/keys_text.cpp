/*
 * Turns the key and index records of a read catalogue into text lines, appended to a list the
 * caller owns. One entry point walks a single table's keys, the other the tool's catalogue-wide
 * lists; both resolve column ids to names through the same helper. Lines keep the order of the
 * source lists, and an empty column list is written as a dash, so the output can be compared as
 * text.
 */
#include "tools/probe/keys_text.h"

#include "engine/recovery_tool.h"
#include "platform/text.h"

namespace {

using text::Format;

// Falls back to the id when the table is null or has no such column: id 7 gives "#7", so a damaged
// catalogue still yields a line.
std::u16string ColumnName(const StructTableInfo* table, uint32_t columnId) {
  if (table)
    for (const StructColumnInfo& c : table->m_pColumns)
      if (c.m_nColumnId == columnId) return c.m_strName;
  return Format("#%u", columnId);
}

// Key columns and included columns share one list; `included` picks which of them to write. With
// a, b descending and c included, false gives "a,b desc" and true gives "c".
std::u16string KeyColumns(const StructTableInfo& table, const std::vector<structColindex>& columns, bool included) {
  std::u16string out;
  for (const structColindex& c : columns) {
    if ((c.m_bIncluded != 0) != included) continue;
    if (!out.empty()) out += u",";
    out += ColumnName(&table, c.m_nColumnId) + (c.m_bDescending ? u" desc" : u"");
  }
  return out.empty() ? u"-" : out;
}

// A template, so it takes any key type with these members. Options that are off or zero add
// nothing: padding with a fill factor of 80 gives " | pad-index | fill-factor 80".
template <class Key>
std::u16string KeyOptions(const Key& key) {
  std::u16string out;
  if (key.m_bIgnoreDupKey) out += u" | ignore-dup-key";
  if (key.m_bPadIndex) out += u" | pad-index";
  if (key.m_nFillFactor) out += Format(" | fill-factor %u", key.m_nFillFactor);
  if (key.m_bNoRecompute) out += u" | no-recompute";
  if (key.m_bNoRowLocks) out += u" | no-row-locks";
  if (key.m_bNoPageLocks) out += u" | no-page-locks";
  return out;
}

std::u16string XmlKind(uint8_t kind) {
  switch (kind) {
    case 0: return u"primary";
    case 'P': return u"path";
    case 'V': return u"value";
    case 'R': return u"property";
    default: return Format("kind %u", kind);
  }
}

// Writes nothing only when both name and columns are missing; a name whose columns were lost still
// gets its line, with "-" for the columns.
void AppendPrimaryKeyLine(const StructTableInfo& t, const std::u16string& name, const std::vector<StructPk>& keys,
                          uint8_t noRecompute, std::vector<std::u16string>& lines) {
  if (name.empty() && keys.empty()) return;
  std::u16string columns;
  for (const StructPk& c : keys)
    columns += (columns.empty() ? u"" : u",") + ColumnName(&t, c.m_nColumnId) + (c.m_bDescending ? u" desc" : u"");
  lines.push_back(u"table-primary-key " + t.m_strDisplayName + u" " + name +
                  (t.m_bPkClustered ? u" | clustered" : u" | nonclustered") + u" | columns " +
                  (columns.empty() ? u"-" : columns) + (noRecompute ? u" | no-recompute" : u""));
}

}  // namespace

void AppendTableKeyLines(const StructTableInfo& t, std::vector<std::u16string>& lines) {
  // The 7.0/2000 layout keeps its primary key apart.
  AppendPrimaryKeyLine(t, t.m_strPkName, t.m_arrPkColumns, t.m_bPkNoRecompute, lines);
  // The second key set passes 0 for no-recompute, so its line never shows that option.
  AppendPrimaryKeyLine(t, t.m_strPkName2000, t.m_arrPkColumns2000, 0, lines);
  for (const StructXmlkey& x : t.m_arrXmlKeys)
    lines.push_back(u"table-xml-index " + t.m_strDisplayName + u" " + x.m_strName + u" | " + XmlKind(x.m_nXmlKind) +
                    u" | column " + ColumnName(&t, x.m_nColumnId));
  for (const auto& ix : t.m_listIndexes) {
    std::u16string line = u"table-index " + t.m_strDisplayName + u" " + ix->m_strName + Format(" | id %u", ix->m_nIndexId);
    line += ix->m_bClustered ? u" | clustered" : u" | nonclustered";
    if (ix->m_bUnique) line += u" | unique";
    line += u" | columns " + KeyColumns(t, ix->m_arrColumns, false);
    // The stored count decides whether the part appears, the flags on the columns decide what it
    // lists; if they disagree it reads "include -".
    if (ix->m_nIncludedCount) line += u" | include " + KeyColumns(t, ix->m_arrColumns, true);
    line += KeyOptions(*ix);
    if (ix->m_bHasFilter) line += u" | filtered";
    lines.push_back(line);
  }
  for (const auto& uq : t.m_listUniqueKeys)
    lines.push_back(u"table-unique-key " + t.m_strDisplayName + u" " + uq->m_strName +
                    (uq->m_bClustered ? u" | clustered" : u" | nonclustered") + u" | columns " +
                    KeyColumns(t, uq->m_arrColumns, false) + KeyOptions(*uq));
}

void AppendKeyCatalogueLines(const CSqlRecoveryTool& tool, const std::function<std::u16string(uint32_t)>& objectName,
                             std::vector<std::u16string>& lines) {
  for (const StructSubObjectName& k : tool.m_pKeyNames)
    lines.push_back(u"key-name " + objectName(k.m_nObjectId) + Format(" %u ", k.m_nSubId) + k.m_strName);
  for (const StructIndexRow& s : tool.m_pIndexRows) {
    // Stays null when no table has this object id; the columns are then written as "#id".
    const StructTableInfo* table = nullptr;
    for (const StructTableInfo& t : tool.m_pTables)
      if (t.m_nObjectId == s.m_nObjectId) { table = &t; break; }
    std::u16string columns;
    // Both ids must match, as statistics ids are compared within their object; columns come in
    // list order.
    for (const StructStatistics& c : tool.m_pStatistics)
      if (c.m_nObjectId == s.m_nObjectId && c.m_nStatsId == s.m_nIndexId)
        columns += (columns.empty() ? u"" : u",") + ColumnName(table, c.m_nColumnId);
    lines.push_back(u"statistics " + objectName(s.m_nObjectId) + u" " + s.m_strName + Format(" | id %u", s.m_nIndexId) +
                    u" | columns " + (columns.empty() ? u"-" : columns) + (s.m_bNoRecompute ? u" | no-recompute" : u"") +
                    (s.m_bHasFilter ? u" | filtered" : u""));
  }
  for (const StructExtendedProperty& p : tool.m_pExtProperties)
    lines.push_back(Format("extended-property class %u | ", p.m_nClass) + objectName(p.m_nMajorId) +
                    Format(" | minor %u | ", p.m_nMinorId) + p.m_strName + u" = " + p.m_strValue);
}
