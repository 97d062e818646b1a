// The object rows of the 2005-and-later catalogue (system object table, object 34):
// tables, procedures, functions, views, defaults, rules, triggers, synonyms, sequences,
// check constraints, foreign keys and key objects.
#include "engine/scan/objects_2005.h"

#include <array>

#include "engine/recovery_tool.h"
#include "engine/values/quoting.h"
#include "platform/text.h"

namespace {

// Object row fields (offsets from the row start).
constexpr size_t kObjectId = 4;
constexpr size_t kObjectSchemaId = 8;
// The fields are packed without alignment: the status takes bytes 13 to 16, the type 17 and 18,
// the parent id 19 to 22.
constexpr size_t kObjectStatus = 13;
constexpr size_t kObjectType = 17;
constexpr size_t kObjectParentId = 19;
constexpr size_t kObjectIntProperty = 24;
// The fixed part of an accepted row ends at one of these two offsets. Each field above lies before
// byte 44, so one set of offsets serves both layouts.
constexpr uint8_t kFixedEndBefore2012 = 44;
constexpr uint8_t kFixedEnd2012 = 48;

constexpr std::array<std::u16string_view, 5> kSkippedTables = {
    u"dtproperties", u"sysdiagrams", u"trace_xe_action_map", u"trace_xe_event_map", u""};
constexpr std::array<std::u16string_view, 7> kDiagramProcedures = {
    u"sp_upgraddiagrams", u"sp_helpdiagrams", u"sp_helpdiagramdefinition", u"sp_creatediagram",
    u"sp_renamediagram",  u"sp_dropdiagram",  u"sp_alterdiagram"};
constexpr std::u16string_view kDiagramFunction = u"fn_diagramobjects";
constexpr std::array<std::u16string_view, 14> kSchemasMappedToDbo = {
    u"PRIMARY",       u"db_accessadmin",     u"db_backupoperator", u"db_datareader",   u"db_datawriter",
    u"db_ddladmin",   u"db_denydatareader",  u"db_denydatawriter", u"db_owner",        u"db_securityadmin",
    u"guest",         u"INFORMATION_SCHEMA", u"sys",               u"system.servicemodel.internals"};

// Ignores case. An empty name matches only where the list itself holds an empty entry, as
// kSkippedTables does.
template <size_t N>
bool IsOneOf(std::u16string_view name, const std::array<std::u16string_view, N>& names) {
  for (std::u16string_view candidate : names)
    if (text::EqualsNoCase(name, candidate)) return true;
  return false;
}

// The first letter goes in the low byte, as U16 reads the two stored characters: 'U' and a space
// give 0x2055.
uint16_t TypeCode(char a, char b) { return static_cast<uint16_t>(static_cast<uint8_t>(a) | (static_cast<uint8_t>(b) << 8)); }

// The object's name: the row's first variable column. A name longer than `ceilingBytes`
// counts as damage and is read as empty.
std::u16string ObjectName(const CatalogueRow& row, size_t ceilingBytes) {
  // The length is checked in bytes first, so the character limit below does not refuse a name that
  // passed. With a ceiling of 999, a name of 499 characters (998 bytes) is read and one of 500
  // comes back empty; SIZE_MAX means no ceiling.
  if (row.VariableLength(0) > ceilingBytes) return {};
  return row.VariableUtf16(0, ceilingBytes / 2 + 1);
}

// The objects that support database diagrams are counted with the others but neither
// listed nor saved (the server's tools create them anew): each is named, so that the
// count and the list agree for the user.
void LogDiagramSupport(CSqlRecoveryTool& tool, const std::u16string& kind, const std::u16string& schema,
                       const std::u16string& name) {
  tool.LogLine(kind + (schema.empty() ? u"" : schema + u".") + name +
               u" supports database diagrams: it is not listed or saved, as the server's tools create it anew.");
}

}  // namespace

bool IsSkippedSystemTable(std::u16string_view name) { return IsOneOf(name, kSkippedTables); }

bool IsSchemaMappedToDbo(std::u16string_view schema) {
  return schema.empty() || IsOneOf(schema, kSchemasMappedToDbo);
}

// Empty when the id is not in m_pSchemas, so the schemas must be loaded before the object rows. A
// table then goes under dbo; the other kinds keep an empty schema name.
std::u16string CSqlRecoveryTool::SchemaNameOfId(uint16_t schemaId) const {
  for (const StructIdName& schema : m_pSchemas)
    if (schema.m_nId == schemaId) return schema.m_strName;
  return {};
}

// Sorts one live row by its type code into the matching list and counter. The result tells whether
// the row is evidence of a catalogue, not whether something was stored: system tables give true
// and store nothing, key objects are stored and give false.
bool CSqlRecoveryTool::ReadObjectRow2005(const CatalogueRow& row) {
  uint8_t fixedEnd = static_cast<uint8_t>(row.FixedEnd());
  if (fixedEnd != kFixedEndBefore2012 && fixedEnd != kFixedEnd2012) return false;
  uint32_t objectId = row.U32(kObjectId);
  uint16_t schemaId = static_cast<uint16_t>(row.U32(kObjectSchemaId));
  uint32_t status = row.U32(kObjectStatus);
  uint16_t type = row.U16(kObjectType);
  uint32_t parentId = row.U32(kObjectParentId);
  // Single bytes of the status, for the kinds that keep only part of it: a status of 0x00020100
  // gives 1 here and 2 in statusBits16.
  uint8_t statusBits8 = static_cast<uint8_t>(status >> 8);
  uint8_t statusBits16 = static_cast<uint8_t>(status >> 16);

  if (type == TypeCode('U', ' ')) {
    std::u16string name = ObjectName(row, 4096);
    // Tested before AddTable, so that a refused row leaves no entry and no count. A name over the
    // ceiling was read as empty, and the empty name is on the skipped list, so such a row is
    // dropped here too.
    if (IsSkippedSystemTable(name)) return false;
    std::u16string schema = SchemaNameOfId(schemaId);
    StructTableInfo& table = AddTable();
    if (IsSchemaMappedToDbo(schema)) {
      schema = u"dbo";
      table.m_bSchemaMappedToDbo = 1;
    }
    table.m_strSchema = schema;
    table.m_nObjectId = objectId;
    // Keeps the row's own schema id even where the schema name was replaced by dbo.
    table.m_nSchemaId = schemaId;
    table.m_strName = QuoteTableName(schema, name);
    // The unquoted form; ReadObjectRowAt compares dropped tables against it.
    table.m_strDisplayName = schema + u"." + name;
    table.m_nColumnCount = 0;
    ++m_app.m_nTableCount;
    return true;
  }
  // System tables are not listed, but one is enough to show that the pages hold a catalogue, so a
  // database without user tables still counts as read.
  if (type == TypeCode('S', ' ')) return true;
  if (type == TypeCode('P', ' ')) {
    // Tests bit 0 alone, where the view branch compares the whole status: a status of 3 drops a
    // procedure and keeps a view.
    if (status & 1) return false;
    std::u16string name = ObjectName(row, 999);
    // Counted before the diagram test, so that the log line stands in for the missing list entry.
    // The function branch keeps the same order.
    ++m_app.m_nProcedureCount;
    if (IsOneOf(name, kDiagramProcedures)) {
      LogDiagramSupport(*this, u"Stored procedure ", SchemaNameOfId(schemaId), name);
      return true;
    }
    StructNamedObject& procedure = AddProcedure();
    procedure.m_nObjectId = objectId;
    procedure.m_strName = name;
    procedure.m_strSchema = SchemaNameOfId(schemaId);
    return true;
  }
  if (type == TypeCode('F', 'N') || type == TypeCode('I', 'F') || type == TypeCode('T', 'F')) {
    if (status & 1) return false;
    std::u16string name = ObjectName(row, 500);
    ++m_app.m_nFunctionCount;
    if (text::EqualsNoCase(name, kDiagramFunction)) {
      LogDiagramSupport(*this, u"User defined function ", SchemaNameOfId(schemaId), name);
      return true;
    }
    StructNamedObject& function = AddFunction();
    function.m_nObjectId = objectId;
    function.m_strName = name;
    function.m_strSchema = SchemaNameOfId(schemaId);
    return true;
  }
  if (type == TypeCode('C', ' ')) {
    structCheckCons check;
    check.m_strName = ObjectName(row, SIZE_MAX);
    check.m_nObjectId = objectId;
    check.m_nTableId = parentId;
    check.m_byStatus = statusBits8;
    // No counter in m_app moves for a check constraint.
    m_arrCheckCons.push_back(check);
    return true;
  }
  if (type == TypeCode('F', ' ')) {
    Fkey2005 key;
    key.m_strName = ObjectName(row, 999);
    key.m_nObjectId = objectId;
    key.m_byStatus = statusBits8;
    key.m_nStatus = status;
    key.m_nTableId = parentId;
    // The row gives one table id, the parent's, so both ends of the key start out with it.
    key.m_nRefTableId = parentId;
    m_arrFkey2005.push_back(key);
    ++m_app.m_nForeignKeyCount;
    return true;
  }
  if (type == TypeCode('D', ' ')) {
    // Tested before AddDefault, so that a refused row adds nothing to the list.
    if (row.VariableCount() >= 3) return false;
    StructDefaultInfo& def = AddDefault();
    def.m_nObjectId = objectId;
    def.m_nSchemaId = schemaId;
    def.m_strSchema = SchemaNameOfId(schemaId);
    def.m_nParentId = parentId;
    def.m_nStatusHigh = static_cast<uint16_t>(status >> 16);
    def.m_strName = ObjectName(row, SIZE_MAX);
    // The default is in the list by now either way; this byte decides only whether it is counted.
    // A status of 0x00020000 is listed with m_nStatusHigh 2 and left out of the count.
    if (statusBits16 != 2) ++m_app.m_nDefaultCount;
    return true;
  }
  if (type == TypeCode('R', ' ')) {
    StructRuleInfo& rule = AddRule();
    rule.m_nObjectId = objectId;
    rule.m_strName = ObjectName(row, 4096);
    ++m_app.m_nRuleCount;
    return true;
  }
  if (type == TypeCode('V', ' ')) {
    // Status 1 marks the views the server ships.
    if (status == 1) return false;
    StructViewInfo& view = AddView();
    view.m_nObjectId = objectId;
    view.m_nSchemaId = schemaId;
    view.m_strSchema = SchemaNameOfId(schemaId);
    view.m_strName = ObjectName(row, 10000);
    ++m_app.m_nViewCount;
    return true;
  }
  if (type == TypeCode('T', 'R')) {
    StructTriggerInfo& trigger = AddTrigger();
    trigger.m_nObjectId = objectId;
    trigger.m_nParentId = parentId;
    trigger.m_nSchemaId = schemaId;
    trigger.m_strSchema = SchemaNameOfId(schemaId);
    // A trigger keeps bits 16 to 23 of the status, where check constraints and foreign keys keep
    // bits 8 to 15.
    trigger.m_byStatus = statusBits16;
    trigger.m_strName = ObjectName(row, SIZE_MAX);
    ++m_app.m_nTriggerCount;
    return true;
  }
  if (type == TypeCode('S', 'N')) {
    StructSynonymInfo& synonym = AddSynonym();
    synonym.m_nObjectId = objectId;
    synonym.m_nSchemaId = schemaId;
    synonym.m_strSchema = SchemaNameOfId(schemaId);
    synonym.m_strName = ObjectName(row, SIZE_MAX);
    ++m_app.m_nSynonymCount;
    return true;
  }
  if (type == TypeCode('S', 'O')) {
    StructSequenceInfo& sequence = AddSequence();
    sequence.m_nObjectId = objectId;
    sequence.m_nSchemaId = schemaId;
    sequence.m_strSchema = SchemaNameOfId(schemaId);
    sequence.m_nStatus = status;
    sequence.m_nIntProp = row.U32(kObjectIntProperty);
    sequence.m_strName = ObjectName(row, SIZE_MAX);
    ++m_app.m_nSequenceCount;
    return true;
  }
  if (type == TypeCode('P', 'K') || type == TypeCode('U', 'Q')) {
    bool primary = type == TypeCode('P', 'K');
    // Both key kinds share one record type and differ in the list they join and in the name
    // ceiling: 4096 bytes for a primary key, 500 for a unique one.
    StructSubObjectName& key = primary ? AddPkObject() : AddUqObject();
    key.m_nObjectId = objectId;
    key.m_nSubId = parentId;
    key.m_strName = ObjectName(row, primary ? 4096 : 500);
    return false;  // key objects alone do not make a catalogue
  }
  return false;
}

// Takes a deleted row and adds its table as a dropped one unless a listed table already accounts
// for it. Rows of other types are ignored, so only user tables come back from deleted rows.
void CSqlRecoveryTool::ReadObjectRowAt(const Page&, const CatalogueRow& row) {
  if (row.U16(kObjectType) != TypeCode('U', ' ')) return;
  uint8_t fixedEnd = static_cast<uint8_t>(row.FixedEnd());
  if (fixedEnd != kFixedEndBefore2012 && fixedEnd != kFixedEnd2012) return;
  std::u16string name = ObjectName(row, 4096);
  // Unlike a live row, one with an empty name is kept: under dbo it is shown as "dbo.(delete)".
  if (!name.empty() && IsSkippedSystemTable(name)) return;
  uint32_t objectId = row.U32(kObjectId);
  uint16_t schemaId = static_cast<uint16_t>(row.U32(kObjectSchemaId));
  std::u16string schema = SchemaNameOfId(schemaId);
  bool mapped = IsSchemaMappedToDbo(schema);
  if (mapped) schema = u"dbo";
  std::u16string displayName = schema + u"." + name;
  // A match by id catches an old copy of a row whose table is still listed; a match by name
  // catches a table dropped and created again under a new id. Dropped entries carry a suffix in
  // their display name, so two dropped tables called dbo.A with different ids are both added.
  for (const StructTableInfo& table : m_pTables)
    if (table.m_nObjectId == objectId || text::EqualsNoCase(table.m_strDisplayName, displayName)) return;

  StructTableInfo& table = AddTable();
  // A kind other than 0 sets the table apart from live ones; NotePagesTheCatalogueNames, for one,
  // passes over it.
  table.m_byKind = 1;
  table.m_strSchema = schema;
  table.m_bSchemaMappedToDbo = mapped ? 1 : 0;
  table.m_nObjectId = objectId;
  table.m_nSchemaId = schemaId;
  table.m_nColumnCount = 0;
  table.m_strName = QuoteTableName(schema, name + u"_delete");
  table.m_strDisplayName = displayName + u"(delete)";
  ++m_app.m_nTableCount;
}

// Fills the object lists from m_arrObjectPages in one or two passes. Gives 1 when a live row
// proved a catalogue, and 0 when none did or a walk did not finish; entries added before that stay
// in the lists.
int CSqlRecoveryTool::ReadObjectRows2005() {
  AppState& app = m_app;
  app.m_nTableCount = app.m_nDefaultCount = app.m_nRuleCount = app.m_nProcedureCount = 0;
  app.m_nFunctionCount = app.m_nViewCount = app.m_nTriggerCount = app.m_nSequenceCount = 0;
  app.m_nSynonymCount = app.m_nExtendedPropertyCount = app.m_nForeignKeyCount = 0;
  app.m_nRecordCount = 0;
  CounterReset();

  bool taken = false;
  WalkOptions liveRows;
  liveRows.readDeletedRows = false;
  liveRows.countRows = false;
  int finished = WalkCataloguePages(
      m_arrObjectPages,
      [&](const Page&, const CatalogueRow& row) {
        // 0x2A marks a forwarding stub, not an object.
        if (row.StatusA() == 0x2A) return true;
        // Counts each live row that is not a stub, including those ReadObjectRow2005 refuses.
        ++m_app.m_nRecordCount;
        if (ReadObjectRow2005(row)) taken = true;
        return true;
      },
      liveRows);
  if (!finished) return 0;

  if (app.m_bIncludeDeleted) {
    // Deleted rows are read after every live row is known, so that a table whose live
    // row lies on a later page is not taken for a dropped one.
    CounterReset();
    WalkOptions deletedRows;
    deletedRows.countRows = false;
    deletedRows.deletedRows = [&](const Page& page, const CatalogueRow& row) {
      ReadObjectRowAt(page, row);
      return true;
    };
    // The live rows come round again in this pass and are ignored, as handling them twice would
    // double the lists and counts. Deleted rows do not set `taken`, so they cannot make a
    // catalogue by themselves.
    if (!WalkCataloguePages(m_arrObjectPages, [](const Page&, const CatalogueRow&) { return true; }, deletedRows))
      return 0;
  }
  return taken ? 1 : 0;
}
