// The deleted-rows twin of a table: a second table record under a derived name, with the
// same columns, keys and pages, whose rows are the records deleted from the table's pages.
#include "engine/recovery_tool.h"
#include "engine/server/foreign_key_statements.h"
#include "platform/text.h"

namespace {

// The last part of a bracketed name ([dbo].[authors] -> authors), "]]" back to "]".
std::u16string LastNamePart(const std::u16string& quoted) {
  std::u16string part;
  for (size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] != u'[') continue;
    part.clear();
    for (++i; i < quoted.size(); ++i) {
      if (quoted[i] == u']') {
        if (i + 1 < quoted.size() && quoted[i + 1] == u']') {
          part.push_back(u']');
          ++i;
          continue;
        }
        break;
      }
      part.push_back(quoted[i]);
    }
  }
  return part;
}

}  // namespace

StructTableInfo* CSqlRecoveryTool::CreateDeletedTwinTable(const StructTableInfo& source) {
  // Without columns no record can be read: a twin would list records it shows as nothing.
  if (source.m_pColumns.empty()) {
    LogLine(u"Table " + source.m_strDisplayName +
            text::Format(" (object id %u): %lld deleted records were found, but no column definitions of the table; "
                         "they cannot be read, and no table of its deleted records is listed.",
                         source.m_nObjectId, static_cast<long long>(source.m_nDeletedRecords)));
    return nullptr;
  }
  StructTableInfo& twin = AddTable();
  twin.m_byKind = 2;
  std::u16string name = source.m_strName;
  while (!name.empty() && name.back() == u']') name.pop_back();
  twin.m_strName = name + u"_delete]";
  twin.m_strDisplayName = source.m_strDisplayName + u"(delete)";
  twin.m_byCompression = source.m_byCompression;
  twin.m_bRowsetFound = source.m_bRowsetFound;
  twin.m_bHasIdentity = source.m_bHasIdentity;
  twin.m_bIdentityNotForReplication = source.m_bIdentityNotForReplication;
  twin.m_bPkClustered = source.m_bPkClustered;
  twin.m_bHasSparseColumns = source.m_bHasSparseColumns;
  twin.m_nIndexId = source.m_nIndexId;
  twin.m_nSchemaId = source.m_nSchemaId;
  twin.m_nObjectId = source.m_nObjectId;
  twin.m_nColumnCount = source.m_nColumnCount;
  twin.m_nRowsetObjectId = source.m_nRowsetObjectId;
  twin.m_nPageCount = source.m_nPageCount;
  twin.m_strPkName = source.m_strPkName;
  twin.m_strPkName2000 = source.m_strPkName2000;
  twin.m_strRowsetGuid = source.m_strRowsetGuid;
  twin.m_strSchema = source.m_strSchema;
  twin.m_arrPkColumns = source.m_arrPkColumns;
  twin.m_arrPkColumns2000 = source.m_arrPkColumns2000;
  twin.m_arrXmlKeys = source.m_arrXmlKeys;
  // The check constraints are the twin's own: on its table, under names that start with
  // its own, so that none reaches the source table or meets one of its constraints.
  const std::u16string prefix = LastNamePart(twin.m_strName) + u"_";
  for (const std::u16string& statement : source.m_arrCheckStatements)
    twin.m_arrCheckStatements.push_back(CheckStatementRenamed(
        CheckStatementFor(statement, source.m_strName, twin.m_strName, u""), prefix + CheckConstraintName(statement)));
  twin.m_arrIamPages = source.m_arrIamPages;
  // The index and unique-key records are the table's own, shared.
  twin.m_listIndexes = source.m_listIndexes;
  twin.m_listUniqueKeys = source.m_listUniqueKeys;
  for (const StructRowsetId& rowset : source.m_pRowsetIds) twin.AddRowsetId().m_nRowsetId = rowset.m_nRowsetId;
  for (const StructColumnInfo& column : source.m_pColumns) twin.m_pColumns.Append(StructColumnInfo(column));
  return &twin;
}
