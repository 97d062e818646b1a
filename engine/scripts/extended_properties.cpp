// Extended properties: the object each property belongs to is found by its id in the
// catalogue's lists, in a fixed order; the first list that holds the id names the
// property's schema, object and sub-object.
#include "engine/scripts/script_run.h"
#include "engine/values/quoting.h"
#include "platform/text.h"

using scripts::Keep;
using scripts::ScriptRun;

namespace {

constexpr std::u16string_view kNullValue = u"NulL";
constexpr uint8_t kClassObjectOrColumn = 1;
constexpr uint8_t kClassParameter = 2;
constexpr uint8_t kClassIndex = 7;


class PropertyStatements {
 public:
  explicit PropertyStatements(const CSqlRecoveryTool& tool) : tool_(tool) {}

  // The statement of one property; empty when its id is in none of the lists. A property
  // of a table, or of a column, key, constraint or trigger of one, names the table as this
  // save created it.
  std::u16string Of(const StructExtendedProperty& p) const {
    uncreated_ = nullptr;
    return Statement(p);
  }
  // After Of: the table of the property when this save did not create it, else null.
  const StructTableInfo* Uncreated() const { return uncreated_; }

 private:
  // The named form: "EXEC sys.sp_addextendedproperty @name=..., @value=..." with the
  // level parts given.
  std::u16string Named(const StructExtendedProperty& p, const std::u16string& levels) const {
    std::u16string s = u"EXEC sys.sp_addextendedproperty @name=" + QuoteNameLiteral(p.m_strName);
    // The reader keeps the value with its apostrophes doubled already.
    if (p.m_strValue != kNullValue) s += u",@value=N'" + p.m_strValue + u"'";
    return s + levels;
  }
  static std::u16string Level(const char16_t* head, const std::u16string& name) { return head + QuoteNameLiteral(name); }
  static std::u16string Schema(const std::u16string& name) {
    return Level(u",@level0type=N'SCHEMA',@level0name=", name);
  }

  const StructTableInfo* Table(uint32_t id) const { return scripts::FindObject(tool_.m_pTables, id); }
  std::u16string Statement(const StructExtendedProperty& p) const;
  // The table's name without its schema, as this save created it, and its schema.
  std::u16string TableName(const StructTableInfo* table) const {
    if (!table) return {};
    std::optional<std::u16string> suffix = tool_.CreatedTableSuffix(*table);
    if (!suffix) uncreated_ = table;
    return BareTableName(table) + suffix.value_or(std::u16string());
  }
  static std::u16string BareTableName(const StructTableInfo* table) {
    const std::u16string& display = table->m_strDisplayName;
    const std::u16string& schema = table->m_strSchema;
    if (!schema.empty() && display.size() > schema.size() && display.compare(0, schema.size(), schema) == 0 &&
        display[schema.size()] == u'.')
      return display.substr(schema.size() + 1);
    size_t dot = display.find(u'.');
    return dot == std::u16string::npos ? display : display.substr(dot + 1);
  }
  static std::u16string TableSchema(const StructTableInfo* table) { return table ? table->m_strSchema : std::u16string(); }
  // SCHEMA and TABLE of the table with `tableId`, then the sub-object of `kind`.
  std::u16string OnTable(const StructExtendedProperty& p, uint32_t tableId, const char16_t* kind,
                         const std::u16string& name) const {
    const StructTableInfo* table = Table(tableId);
    return Named(p, Schema(TableSchema(table)) + Level(u",@level1type=N'TABLE',@level1name=", TableName(table)) +
                        Level(kind, name));
  }
  std::u16string SchemaNameOf(uint32_t id) const {
    for (const StructIdName& schema : tool_.m_pSchemas)
      if (schema.m_nId == id) return schema.m_strName;
    return {};
  }
  static const std::u16string* SubName(const RecordList<StructSubObjectName>& list, uint32_t objectId, uint32_t subId) {
    for (const StructSubObjectName& entry : list)
      if (entry.m_nObjectId == objectId && entry.m_nSubId == subId) return &entry.m_strName;
    return nullptr;
  }
  std::u16string TableProperty(const StructExtendedProperty& p, const StructTableInfo& table) const;
  std::u16string ViewProperty(const StructExtendedProperty& p, const StructViewInfo& view) const;

  const CSqlRecoveryTool& tool_;
  mutable const StructTableInfo* uncreated_ = nullptr;
};

std::u16string PropertyStatements::TableProperty(const StructExtendedProperty& p, const StructTableInfo& table) const {
  std::u16string levels =
      Schema(table.m_strSchema) + Level(u",@level1type=N'TABLE',@level1name=", TableName(&table));
  std::u16string sub;
  const char16_t* kind = nullptr;
  if (p.m_nClass == kClassObjectOrColumn) {
    kind = u",@level2type=N'COLUMN',@level2name=";
    for (const StructColumnInfo& column : table.m_pColumns)
      if (column.m_nColumnId == p.m_nMinorId) {
        sub = column.m_strName;
        break;
      }
  } else if (p.m_nClass == kClassIndex) {
    kind = u",@level2type=N'INDEX',@level2name=";
    if (const std::u16string* key = SubName(tool_.m_pKeyNames, p.m_nMajorId, p.m_nMinorId)) sub = *key;
    if (sub.empty())
      for (const auto& index : table.m_listIndexes)
        if (index && index->m_nIndexId == p.m_nMinorId) {
          sub = index->m_strName;
          break;
        }
  }
  // A sub-object without a name leaves the property on the table itself.
  if (kind && !sub.empty()) levels += Level(kind, sub);
  return Named(p, levels);
}

std::u16string PropertyStatements::ViewProperty(const StructExtendedProperty& p, const StructViewInfo& view) const {
  std::u16string s = u"EXEC sp_addextendedproperty " + QuoteNameLiteral(p.m_strName);
  // The positional form keeps NULL in the value's place, so that 'SCHEMA' stays third.
  s += p.m_strValue != kNullValue ? u",N'" + p.m_strValue + u"'" : std::u16string(u",NULL");
  s += u",N'SCHEMA'," + QuoteNameLiteral(SchemaNameOf(view.m_nSchemaId));
  s += u",N'VIEW'," + QuoteNameLiteral(view.m_strName);
  if (p.m_nClass == kClassObjectOrColumn && p.m_nMinorId != 0) {
    if (const std::u16string* column = SubName(tool_.m_pViewColumns, p.m_nMajorId, p.m_nMinorId))
      s += u",N'COLUMN'," + QuoteNameLiteral(*column);
  } else if (p.m_nClass == kClassIndex) {
    // An indexed view's index is named by the key-name list or the index rows.
    const std::u16string* index = SubName(tool_.m_pKeyNames, p.m_nMajorId, p.m_nMinorId);
    if (!index)
      for (const StructIndexRow& row : tool_.m_pIndexRows)
        if (row.m_nObjectId == p.m_nMajorId && row.m_nIndexId == p.m_nMinorId) {
          index = &row.m_strName;
          break;
        }
    if (index && !index->empty()) s += u",N'INDEX'," + QuoteNameLiteral(*index);
  }
  return s;
}

std::u16string PropertyStatements::Statement(const StructExtendedProperty& p) const {
  uint32_t id = p.m_nMajorId;
  if (const StructTableInfo* table = Table(id)) return TableProperty(p, *table);
  if (const StructNamedObject* function = scripts::FindObject(tool_.m_pFunctions, id)) {
    std::u16string levels =
        Schema(function->m_strSchema) + Level(u",@level1type=N'FUNCTION',@level1name=", function->m_strName);
    if (p.m_nClass == kClassParameter) {
      std::u16string parameter;
      for (const StructFuncParameter& entry : tool_.m_pFuncParameters)
        if (entry.m_nObjectId == id && entry.m_nParamId == p.m_nMinorId && entry.m_nStatus == 0) {
          parameter = entry.m_strName;
          break;
        }
      levels += Level(u",@level2type=N'PARAMETER',@level2name=", parameter);
    }
    return Named(p, levels);
  }
  if (const StructTriggerInfo* trigger = scripts::FindObject(tool_.m_pTriggers, id))
    return OnTable(p, trigger->m_nParentId, u",@level2type=N'TRIGGER',@level2name=", trigger->m_strName);
  if (const StructViewInfo* view = scripts::FindObject(tool_.m_pViews, id)) return ViewProperty(p, *view);
  if (const StructNamedObject* procedure = scripts::FindObject(tool_.m_pProcedures, id)) {
    std::u16string levels =
        Schema(procedure->m_strSchema) + Level(u",@level1type=N'PROCEDURE',@level1name=", procedure->m_strName);
    if (p.m_nClass == kClassParameter) {
      const std::u16string* parameter = SubName(tool_.m_pProcParameters, id, p.m_nMinorId);
      levels += Level(u",@level2type=N'PARAMETER',@level2name=", parameter ? *parameter : std::u16string());
    }
    return Named(p, levels);
  }
  for (const StructIdName& schema : tool_.m_pSchemas)
    if (schema.m_nId == id) return Named(p, Schema(schema.m_strName));
  for (const StructUserType& type : tool_.m_pUserTypes)
    if (type.m_nTypeId == id)
      return Named(p, Schema(SchemaNameOf(type.m_nSchemaId)) + Level(u",@level1type=N'TYPE',@level1name=", type.m_strName));
  constexpr const char16_t* kConstraint = u",@level2type=N'CONSTRAINT',@level2name=";
  for (const auto* list : {&tool_.m_pPkObjects, &tool_.m_pUqObjects})
    for (const StructSubObjectName& key : *list)
      if (key.m_nObjectId == id) return OnTable(p, key.m_nSubId, kConstraint, key.m_strName);
  for (const structCheckCons& check : tool_.m_arrCheckCons)
    if (check.m_nObjectId == id) return OnTable(p, check.m_nTableId, kConstraint, check.m_strName);
  for (const Fkey2005& key : tool_.m_arrFkey2005)
    if (key.m_nObjectId == id) return OnTable(p, key.m_nTableId, kConstraint, key.m_strName);
  if (const StructDefaultInfo* def = scripts::FindObject(tool_.m_pDefaults, id)) {
    if (def->m_nParentId != 0) return OnTable(p, def->m_nParentId, kConstraint, def->m_strName);
    return Named(p, Schema(SchemaNameOf(def->m_nSchemaId)) + Level(u",@level1type=N'Default',@level1name=", def->m_strName));
  }
  return {};
}

}  // namespace

void CSqlRecoveryTool::WriteExtendedPropertyScripts(ScriptMode) {
  // Always sends: the tree offers no extended properties to preview.
  ScriptRun run(*this, SCRIPT_MODE_SAVE, u"ExtendedProperty.txt");
  run.Start(m_app.m_nExtendedPropertyCount);
  PropertyStatements statements(*this);
  for (const StructExtendedProperty& property : m_pExtProperties) {
    std::u16string statement = statements.Of(property);
    if (const StructTableInfo* table = statements.Uncreated())
      run.NotSentStatement(u"Extended property " + property.m_strName,
                           u"this save did not create the table " + table->m_strName, statement);
    else
      run.Send(statement, Keep::kUnlessExisting);
    if (run.Next(true)) return;
  }
  run.End();
}
