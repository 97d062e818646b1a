// CREATE TABLE of the tables chosen for saving, in the dialect of the source's layout,
// with the primary key inside the statement under Standard Saving. On a live database a
// taken name is retried as name_$$dup1 ... name_$$dup9; the save-list entry then carries
// the suffix ("_$$dupA" when no name was free), which the row step uses to find the table.
#include <functional>
#include <optional>

#include "engine/recovery_tool.h"
#include "engine/server/key_statements.h"
#include "engine/server/server_texts.h"
#include "engine/server/table_names.h"
#include "engine/values/quoting.h"
#include "platform/text.h"

namespace {

constexpr int kNameRetries = 9;

// The whole CREATE TABLE of one table, given the suffix that the table and its key take on
// a retry.
using StatementBuilder = std::function<std::u16string(const std::u16string& suffix)>;

// The name and statements of a primary key as one piece of text: ",CONSTRAINT [name]" or,
// when the catalogue kept no name, "," alone so that the server names it (a fixed name
// would collide between the tables of one database).
std::u16string ConstraintHead(const std::u16string& keyName, const std::u16string& suffix, const char16_t* between) {
  if (keyName.empty()) return u",";
  return std::u16string(u",CONSTRAINT") + between + QuoteName(keyName + suffix);
}

}  // namespace

static std::optional<std::u16string> SendCreateTable(CSqlRecoveryTool& tool, const StructTableInfo& table,
                                                     size_t entryIndex, const StatementBuilder& statement) {
  AppState& app = tool.App();
  std::u16string error;
  if (tool.SendStatement(statement(u""), &error)) return std::u16string();
  if (app.m_nSavingOption != 2 || !ErrorSays(error, kObjectNameTaken)) return std::nullopt;
  const std::u16string entry = app.m_arrSaveTables[entryIndex];
  for (int k = 1; k <= kNameRetries; ++k) {
    std::u16string suffix = DuplicateSuffix(k);
    if (tool.SendStatement(statement(suffix), &error)) {
      app.m_arrSaveTables[entryIndex] = entry + suffix;
      return suffix;
    }
    if (!ErrorSays(error, kObjectNameTaken)) return std::nullopt;
  }
  app.m_arrSaveTables[entryIndex] = entry + kNoFreeNameSuffix;
  return std::nullopt;
}

// Empty for a table without columns: the server would refuse "create table [t] ()", and a
// table whose column rows are lost is not created empty.
std::u16string CSqlRecoveryTool::CreateTableStatement(const StructTableInfo& table, const std::u16string& suffix,
                                                     bool withKey) {
  if (table.m_pColumns.empty()) return {};
  if (m_app.m_bVersion2005) {
    std::u16string columns;
    for (const StructColumnInfo& column : table.m_pColumns)
      columns += QuoteName(column.m_strName) + u" " + CreateTableColumnText2005(table, column) + u",";
    while (!columns.empty() && columns.back() == u',') columns.pop_back();

    std::u16string keyColumns = keys::PrimaryKeyColumns(table, table.m_arrPkColumns);
    const char16_t* compression = table.m_byCompression == 1   ? u"DATA_COMPRESSION=ROW"
                                  : table.m_byCompression == 2 ? u"DATA_COMPRESSION=PAGE"
                                                               : nullptr;
    std::u16string b = u"create table " + NameWithSuffix(table.m_strName, suffix) + u" (" + columns;
    if (!withKey || keyColumns.empty()) {
      b += u")";
      if (compression) b += std::u16string(u" WITH (") + compression + u")";
      return b;
    }
    b += ConstraintHead(table.m_strPkName, suffix, u" ") + u" PRIMARY KEY" +
         (table.m_bPkClustered ? u" CLUSTERED ( " : u" NONCLUSTERED ( ") + keyColumns + u")";
    // The key's index takes both options in one WITH clause.
    std::u16string options;
    if (table.m_bPkNoRecompute) options = u"STATISTICS_NORECOMPUTE=ON";
    if (compression) options += (options.empty() ? u"" : u", ") + std::u16string(compression);
    if (!options.empty()) b += u" WITH (" + options + u")";
    return b + u")";
  }

  std::u16string columns;
  for (const StructColumnInfo& column : table.m_pColumns) {
    std::u16string type;
    uint8_t status = column.m_byStatus;
    if (const StructUserType* userType = UserTypeOf2000(m_pUserTypes, column)) {
      type = QuoteName(userType->m_strName) + ((column.m_byStatus & 1) ? u" NOT NULL" : u" NULL");
    } else if (IsComputedColumn(column)) {
      std::u16string problem;
      std::u16string definition = ComputedColumnDefinition(table, column, problem);
      if (!definition.empty() && problem.empty()) type = u"AS " + definition;
      // Kept out: the column holds no values of its own, so it must take none.
      if (!problem.empty()) status &= static_cast<uint8_t>(~1u);
    }
    if (type.empty())
      type = CreateTableColumnText(column.m_nTypeId, CollationNameFromId(column.m_nCollationId), status,
                                   column.m_strIdentityIncrement, column.m_strIdentitySeed, column.m_nPrecision,
                                   column.m_nScale, column.m_nLength, column.m_bRowGuidCol,
                                   table.m_bIdentityNotForReplication);
    columns += QuoteName(column.m_strName) + u" " + type + u",";
  }
  if (!columns.empty()) columns.pop_back();

  std::u16string keyColumns = keys::PrimaryKeyColumns(table, table.m_arrPkColumns2000);
  std::u16string b = u"create table " + NameWithSuffix(table.m_strName, suffix) + u" (" + columns;
  if (!withKey || keyColumns.empty()) return b + u")";
  return b + ConstraintHead(table.m_strPkName2000, suffix, u"  ") + u" PRIMARY KEY" +
         (table.m_bPkClustered ? u" CLUSTERED (" : u" NONCLUSTERED (") + keyColumns + u")" + u");";
}

// Sends the CREATE TABLE, retrying under a new name while a live database says the name
// is taken. Returns the suffix under which the table was created ("" for its own name), or
// nullopt when it was not created; rewrites the save-list entry as the retries go.
std::optional<std::u16string> CSqlRecoveryTool::CreateSaveTable(size_t entryIndex) {
  StructTableInfo* found = FindSaveTable(m_pTables, m_app.m_arrSaveTables[entryIndex]);
  if (!found) return std::nullopt;
  const StructTableInfo& table = *found;
  if (table.m_pColumns.empty()) {
    // Said, never sent: the loss of its column rows is the reading's to record.
    m_strLastRefusal = u"the table has no columns: its column rows are lost";
    LogLine(u"Table " + table.m_strDisplayName + u" is not created: " + m_strLastRefusal + u".");
    m_app.m_bTableCreated = 0;
    m_mapCreatedTables[table.m_strDisplayName] = kNoFreeNameSuffix;
    return std::nullopt;
  }
  const bool withKey = m_app.m_nSaveSpeed != 1 && !IsDeletedRowsTwin(table);
  std::optional<std::u16string> created = SendCreateTable(*this, table, entryIndex, [&](const std::u16string& suffix) {
    return CreateTableStatement(table, suffix, withKey);
  });
  m_app.m_bTableCreated = created ? 1 : 0;
  m_mapCreatedTables[table.m_strDisplayName] = created ? *created : std::u16string(kNoFreeNameSuffix);
  // Keys and indexes go onto the table just created, never onto a namesake that a live
  // database already held.
  if (created && m_app.m_nSaveSpeed == 2) {
    if (m_app.m_bVersion2005)
      CreateKeysWithTable2005(table, *created);
    else
      CreateKeysWithTable2000(table, *created);
  }
  return created;
}

int CSqlRecoveryTool::CreateTables() {
  if (m_app.m_bVersion2005) {
    WriteRoleScripts();
    CreateTables2005();
    return 1;
  }
  m_app.m_nRecordCount = 0;
  CounterReset();
  ProgressStart(static_cast<int64_t>(m_app.m_arrSaveTables.size()));
  for (size_t i = 0; i < m_app.m_arrSaveTables.size(); ++i) {
    if (FindSaveTable(m_pTables, m_app.m_arrSaveTables[i])) {
      CreateSaveTable(i);
      ++m_app.m_nRecordCount;
      ProgressStep();
    }
    if (StopRequested()) return 0;
  }
  ProgressEnd();
  return 1;
}

void CSqlRecoveryTool::CreateTables2005() {
  m_app.m_nRecordCount = 0;
  CounterReset();
  ProgressStart(static_cast<int64_t>(m_app.m_arrSaveTables.size()));
  for (size_t i = 0; i < m_app.m_arrSaveTables.size(); ++i) {
    if (!FindSaveTable(m_pTables, m_app.m_arrSaveTables[i])) continue;
    if (CreateSaveTable(i)) ++m_app.m_nRecordCount;
    if (StopRequested()) return;
    ProgressStep();
  }
  ProgressEnd();
}

std::optional<std::u16string> CSqlRecoveryTool::CreatedTableSuffix(const StructTableInfo& table) const {
  std::optional<std::u16string> suffix;
  if (!m_mapCreatedTables.empty()) {
    auto at = m_mapCreatedTables.find(table.m_strDisplayName);
    if (at != m_mapCreatedTables.end()) suffix = at->second;
  } else if (!m_app.m_arrSaveTables.empty()) {
    for (const std::u16string& entry : m_app.m_arrSaveTables)
      if (text::EqualsNoCase(SaveEntryTableName(entry), table.m_strDisplayName)) {
        suffix = SaveEntrySuffix(entry);
        break;
      }
  } else {
    suffix = std::u16string();
  }
  if (suffix && (*suffix == kNoFreeNameSuffix || *suffix == kUnfinishedTableMark)) return std::nullopt;
  return suffix;
}

std::optional<std::u16string> CSqlRecoveryTool::CreatedTableName(const StructTableInfo& table) const {
  std::optional<std::u16string> suffix = CreatedTableSuffix(table);
  if (!suffix) return std::nullopt;
  return NameWithSuffix(table.m_strName, *suffix);
}
