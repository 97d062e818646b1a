/*
 * Turns the catalogue held by a recovery tool into text, one UTF-16 line per item. CatalogueLines
 * walks the tool's lists in their stored order and leaves the longer lines to helpers: one for a
 * table, one for a column, one for a module's text. Constraints, triggers and keys refer to their
 * table or parent by id alone, so an index from id to name is built before any line is written.
 * Optional facts appear only when they are set, while some fields always appear and show a dash
 * when empty.
 */
#include "tools/probe/catalog_text.h"

#include <algorithm>
#include <map>

#include "engine/recovery_tool.h"
#include "engine/scan/column_layout.h"
#include "platform/text.h"
#include "tools/probe/keys_text.h"

namespace {

using text::Format;

// Keeps a field's place in the line when it has no value: a table without rowset ids reads "units
// -".
std::u16string OrDash(const std::u16string& s) { return s.empty() ? u"-" : s; }

// An empty schema leaves no leading dot: "dbo" and "v1" give "dbo.v1", an empty schema and "v1"
// give "v1".
std::u16string Qualified(const std::u16string& schema, const std::u16string& name) {
  return schema.empty() ? name : schema + u"." + name;
}

std::u16string IamText(const std::vector<TableIAMAddress>& pages) {
  std::u16string out;
  for (const TableIAMAddress& page : pages) {
    if (!out.empty()) out += u",";
    // The address is held as a byte offset, and dividing by the page size of 8192 gives the page
    // number: offset 655360 in file 1 prints as 1:80.
    out += Format("%u:%lld", page.m_nFileId, static_cast<long long>(page.m_nPageOffset / 8192));
  }
  return OrDash(out);
}

// Index from object id to printable name. The names are copied at construction, so an object added
// to the tool afterwards is not found.
class Names {
 public:
  explicit Names(CSqlRecoveryTool& tool) {
    for (const StructTableInfo& t : tool.m_pTables) Put(t.m_nObjectId, t.m_strDisplayName);
    for (const StructViewInfo& v : tool.m_pViews) Put(v.m_nObjectId, Qualified(v.m_strSchema, v.m_strName));
    for (const StructNamedObject& p : tool.m_pProcedures) Put(p.m_nObjectId, Qualified(p.m_strSchema, p.m_strName));
    for (const StructNamedObject& f : tool.m_pFunctions) Put(f.m_nObjectId, Qualified(f.m_strSchema, f.m_strName));
  }
  // The display name of an object the catalogue holds, else its id.
  std::u16string operator()(uint32_t objectId) const {
    auto it = names_.find(objectId);
    // An owner the catalogue does not hold stays visible by its number: an unknown id 77 prints as
    // "#77".
    return it != names_.end() ? it->second : Format("#%u", objectId);
  }

 private:
  // emplace keeps the first name stored for an id, so on a repeated id a table wins over a view,
  // and a view over a procedure or function.
  void Put(uint32_t id, const std::u16string& name) { names_.emplace(id, name); }
  std::map<uint32_t, std::u16string> names_;
};

std::u16string ColumnLine(const StructTableInfo& table, const StructColumnInfo& c) {
  std::u16string line = u"column " + table.m_strDisplayName + Format(" %u ", c.m_nColumnId) + c.m_strName;
  line += u" | type " + OrDash(c.m_strTypeText);
  // The lowest status bit means NOT NULL; the other bits are ignored here, so status 3 prints
  // "not-null" and status 2 prints "null".
  line += Format(" | %s", (c.m_byStatus & 1) ? "not-null" : "null");
  // One half is enough to show the identity, and the missing one becomes a dash: seed 1 without an
  // increment prints "identity 1,-".
  if (!c.m_strIdentitySeed.empty() || !c.m_strIdentityIncrement.empty())
    line += u" | identity " + OrDash(c.m_strIdentitySeed) + u"," + OrDash(c.m_strIdentityIncrement);
  if (c.m_bComputed) line += c.m_bPersisted ? u" | computed persisted" : u" | computed";
  if (c.m_bSparse) line += u" | sparse";
  if (c.m_bColumnSet) line += u" | column-set";
  if (c.m_bRowGuidCol) line += u" | rowguidcol";
  if (c.m_bFileStream) line += u" | filestream";
  if (c.m_nCollationId != 0) line += Format(" | collation %u", c.m_nCollationId);
  // Where the value sits in a record depends on the class of the type: a byte offset, a byte
  // offset with a bit, or an index among the variable columns. A type of class kNone prints no
  // place.
  switch (ColumnClassOfType(c.m_nTypeId)) {
    case ColumnClass::kFixed: line += Format(" | fixed %u", c.m_nOffset); break;
    case ColumnClass::kBit: line += Format(" | bit %u.%u", c.m_nOffset, c.m_nBitPosition); break;
    // For a variable column the offset field holds the bitwise complement of its index. The cast
    // drops the high bits that ~ sets when it widens to int: a stored -1 gives 0, and -2 gives 1.
    case ColumnClass::kVariable: line += Format(" | variable %u", static_cast<uint16_t>(~c.m_nOffset)); break;
    case ColumnClass::kNone: break;
  }
  line += Format(" | leaf %u", c.m_nLeafColumnId);
  if (c.m_nRowsetColumnId != 0) line += Format(" | null-bit %u", c.m_nRowsetColumnId);
  if (!c.m_strColumnGuid.empty()) line += u" | guid " + c.m_strColumnGuid;
  return line;
}

std::u16string TableLine(const StructTableInfo& t) {
  std::u16string line = u"table " + t.m_strDisplayName + u" | name " + t.m_strName;
  line += Format(" | id %u | schema-id %u", t.m_nObjectId, t.m_nSchemaId);
  if (t.m_byKind != 0) line += Format(" | kind %u", t.m_byKind);
  if (t.m_bSchemaMappedToDbo) line += u" | schema-mapped";
  line += Format(" | compression %u", t.m_byCompression);
  // The rowset pair means something only once a rowset was found, so without the flag it is left
  // out instead of printed as zeros.
  if (t.m_bRowsetFound) line += Format(" | rowset %u:%u", t.m_nRowsetObjectId, t.m_nIndexId);
  std::u16string ids;
  for (const StructRowsetId& r : t.m_pRowsetIds) ids += (ids.empty() ? u"" : u",") + Format("%u", r.m_nRowsetId);
  line += u" | units " + OrDash(ids);
  line += Format(" | pages %lld", static_cast<long long>(t.m_nPageCount));
  line += u" | iam " + IamText(t.m_arrIamPages);
  if (!t.m_strRowsetGuid.empty()) line += u" | guid " + t.m_strRowsetGuid;
  // This is the stored count, not the size of m_pColumns, so it can differ from the number of
  // column lines that follow.
  line += Format(" | columns %u", t.m_nColumnCount);
  if (t.m_bHasIdentity) line += t.m_bIdentityNotForReplication ? u" | identity not-for-replication" : u" | identity";
  if (t.m_bHasSparseColumns) line += u" | sparse";
  return line;
}

// A module's text: its pieces joined in piece order. Shown as its line count and its first
// line that is not blank, which keeps the expected output short and stable.
std::u16string ModuleTextSummary(CSqlRecoveryTool& tool, uint32_t objectId) {
  // Pointers into the tool's own list, which must not change while they are in use.
  std::vector<const StructModuleText*> pieces;
  for (const StructModuleText& t : tool.m_pModuleTexts)
    if (t.m_nObjectId == objectId) pieces.push_back(&t);
  // An object without text adds nothing, so its line ends after the id.
  if (pieces.empty()) return u"";
  // A stable sort leaves pieces with the same number in list order, which keeps the output
  // repeatable.
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const StructModuleText* a, const StructModuleText* b) { return a->m_nPiece < b->m_nPiece; });
  // The pieces are joined before the split into lines, since a line may begin in one piece and end
  // in the next.
  std::u16string whole;
  for (const StructModuleText* piece : pieces) whole += piece->m_strText;
  size_t lines = 0;
  std::u16string first;
  size_t start = 0;
  // A last line without a newline still counts, but a closing newline starts no further line:
  // "a\nb" and "a\nb\n" both give 2, and "a\n\nb" gives 3.
  while (start < whole.size()) {
    size_t end = whole.find(u'\n', start);
    if (end == std::u16string::npos) end = whole.size();
    ++lines;
    std::u16string line = text::Trim(std::u16string_view(whole).substr(start, end - start), u" \t\r");
    // Stays empty through blank lines, so the first line with content is taken. Text that is all
    // blank shows its counts and nothing after the last bar.
    if (first.empty()) first = line;
    start = end + 1;
  }
  return Format(" | text pieces %zu lines %zu | ", pieces.size(), lines) + first;
}

}  // namespace

std::vector<std::u16string> CatalogueLines(CSqlRecoveryTool& tool) {
  const AppState& app = tool.App();
  std::vector<std::u16string> lines;
  Names names(tool);
  lines.push_back(Format("version current %u created %u", app.m_nCurrentVersion, app.m_nCreatedVersion));
  // These totals come from the application state, not from the sizes of the lists printed below,
  // so a difference between the two shows up in the output.
  lines.push_back(Format("counts tables %u views %u procedures %u functions %u defaults %u rules %u triggers %u "
                         "synonyms %u sequences %u foreign-keys %u",
                         app.m_nTableCount, app.m_nViewCount, app.m_nProcedureCount, app.m_nFunctionCount,
                         app.m_nDefaultCount, app.m_nRuleCount, app.m_nTriggerCount, app.m_nSynonymCount,
                         app.m_nSequenceCount, app.m_nForeignKeyCount));
  lines.push_back(Format("counts statistics %u extended-properties %u", app.m_nStatisticsCount,
                         app.m_nExtendedPropertyCount));
  for (const StructIdName& s : tool.m_pSchemas) lines.push_back(Format("schema %u ", s.m_nId) + s.m_strName);
  for (const StructIdName& r : tool.m_pRoles) lines.push_back(Format("role %u ", r.m_nId) + r.m_strName);
  for (const StructTableInfo& t : tool.m_pTables) {
    lines.push_back(TableLine(t));
    for (const StructColumnInfo& c : t.m_pColumns) lines.push_back(ColumnLine(t, c));
    AppendTableKeyLines(t, lines);
  }
  for (const StructViewInfo& v : tool.m_pViews) {
    lines.push_back(u"view " + Qualified(v.m_strSchema, v.m_strName) + Format(" | id %u", v.m_nObjectId) +
                    ModuleTextSummary(tool, v.m_nObjectId));
    // The columns of all views share one list, so it is filtered by id for each view; they print
    // in list order, not sorted by number.
    for (const StructSubObjectName& c : tool.m_pViewColumns)
      if (c.m_nObjectId == v.m_nObjectId)
        lines.push_back(u"view-column " + Qualified(v.m_strSchema, v.m_strName) + Format(" %u ", c.m_nSubId) + c.m_strName);
  }
  for (const StructNamedObject& p : tool.m_pProcedures) {
    lines.push_back(u"procedure " + Qualified(p.m_strSchema, p.m_strName) + Format(" | id %u", p.m_nObjectId) +
                    ModuleTextSummary(tool, p.m_nObjectId));
    for (const StructSubObjectName& a : tool.m_pProcParameters)
      if (a.m_nObjectId == p.m_nObjectId)
        lines.push_back(u"procedure-parameter " + Qualified(p.m_strSchema, p.m_strName) + Format(" %u ", a.m_nSubId) +
                        OrDash(a.m_strName));
  }
  for (const StructNamedObject& f : tool.m_pFunctions) {
    lines.push_back(u"function " + Qualified(f.m_strSchema, f.m_strName) + Format(" | id %u", f.m_nObjectId) +
                    ModuleTextSummary(tool, f.m_nObjectId));
    // A parameter may have no name, as the return value of a scalar function has none in SQL
    // Server; it then shows a dash.
    for (const StructFuncParameter& a : tool.m_pFuncParameters)
      if (a.m_nObjectId == f.m_nObjectId)
        lines.push_back(u"function-parameter " + Qualified(f.m_strSchema, f.m_strName) + Format(" %u ", a.m_nParamId) +
                        OrDash(a.m_strName));
  }
  for (const StructDefaultInfo& d : tool.m_pDefaults) {
    // Parent id 0 means no parent and prints a dash; looking it up would give "#0".
    lines.push_back(u"default " + Qualified(d.m_strSchema, d.m_strName) +
                    Format(" | id %u | parent ", d.m_nObjectId) + (d.m_nParentId ? names(d.m_nParentId) : u"-"));
    for (const StructDefaultBinding& b : d.m_pBindings)
      lines.push_back(u"default-binding " + Qualified(d.m_strSchema, d.m_strName) + u" " + b.m_strTable + u"." + b.m_strColumn);
  }
  for (const StructRuleInfo& r : tool.m_pRules) {
    lines.push_back(u"rule " + r.m_strName + Format(" | id %u", r.m_nObjectId));
    for (const StructRuleBinding& b : r.m_pBindings)
      lines.push_back(u"rule-binding " + r.m_strName + u" " + b.m_strTable + u"." + b.m_strColumn);
  }
  for (const StructTriggerInfo& t : tool.m_pTriggers)
    lines.push_back(u"trigger " + Qualified(t.m_strSchema, t.m_strName) + Format(" | id %u | parent ", t.m_nObjectId) +
                    names(t.m_nParentId));
  for (const StructSynonymInfo& s : tool.m_pSynonyms)
    lines.push_back(u"synonym " + Qualified(s.m_strSchema, s.m_strName) + Format(" | id %u", s.m_nObjectId));
  for (const StructSequenceInfo& s : tool.m_pSequences)
    lines.push_back(u"sequence " + Qualified(s.m_strSchema, s.m_strName) + Format(" | id %u", s.m_nObjectId));
  for (const structCheckCons& c : tool.m_arrCheckCons)
    lines.push_back(u"check " + c.m_strName + Format(" | id %u | table ", c.m_nObjectId) + names(c.m_nTableId));
  for (const structFkey& k : tool.m_arrFkey)
    lines.push_back(u"foreign-key " + k.m_strName + Format(" | id %u | table ", k.m_nObjectId) + names(k.m_nTableId));
  // Foreign keys come from two lists with different record types but print in the same form, those
  // of m_arrFkey first.
  for (const Fkey2005& k : tool.m_arrFkey2005)
    lines.push_back(u"foreign-key " + k.m_strName + Format(" | id %u | table ", k.m_nObjectId) + names(k.m_nTableId));
  // In the two key lists m_nSubId holds the id of the owning table, whereas for view columns and
  // procedure parameters it is the number within the object.
  for (const StructSubObjectName& k : tool.m_pPkObjects)
    lines.push_back(u"primary-key " + k.m_strName + Format(" | id %u | table ", k.m_nObjectId) + names(k.m_nSubId));
  for (const StructSubObjectName& k : tool.m_pUqObjects)
    lines.push_back(u"unique-key " + k.m_strName + Format(" | id %u | table ", k.m_nObjectId) + names(k.m_nSubId));
  // Takes the same index, so ids without a name are shown in the same way there.
  AppendKeyCatalogueLines(tool, names, lines);
  return lines;
}
