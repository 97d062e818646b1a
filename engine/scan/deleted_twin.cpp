// The deleted-rows twin of a table: a second table record under a derived name, with the
// same columns, keys and pages, whose rows are the records deleted from the table's pages.
#include "engine/recovery_tool.h"

StructTableInfo& CSqlRecoveryTool::CreateDeletedTwinTable(const StructTableInfo& source) {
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
  twin.m_arrCheckStatements = source.m_arrCheckStatements;
  twin.m_arrIamPages = source.m_arrIamPages;
  // The index and unique-key records are the table's own, shared.
  twin.m_listIndexes = source.m_listIndexes;
  twin.m_listUniqueKeys = source.m_listUniqueKeys;
  for (const StructRowsetId& rowset : source.m_pRowsetIds) twin.AddRowsetId().m_nRowsetId = rowset.m_nRowsetId;
  for (const StructColumnInfo& column : source.m_pColumns) twin.m_pColumns.Append(StructColumnInfo(column));
  return twin;
}
