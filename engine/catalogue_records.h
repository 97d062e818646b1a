// The plain records in which the catalogue readers store what they recover from the system
// tables, and from which the row decoders, the statement writers, the tree and the saved
// scan file read it. Integers are unsigned except 64-bit ones; a flag is 0 or 1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/record_list.h"

// ---- keys and indexes ----------------------------------------------------------------

struct structColindex {
  uint32_t m_nColumnId = 0;
  uint32_t m_bDescending = 0;
  uint32_t m_bIncluded = 0;  // an included (non-key) column
};

// The options an index and a unique key share.
struct IndexKeyOptions {
  uint32_t m_bClustered = 0;
  uint8_t m_nFillFactor = 0;
  uint32_t m_bIgnoreDupKey = 0;
  uint32_t m_bNoRecompute = 0;
  uint32_t m_bPadIndex = 0;
  uint32_t m_bNoRowLocks = 0;
  uint32_t m_bNoPageLocks = 0;
};

struct structIndex : IndexKeyOptions {
  std::u16string m_strFilter;
  std::u16string m_strName;
  std::vector<structColindex> m_arrColumns;  // key columns by ordinal, then the included ones
  uint32_t m_bUnique = 0;
  uint32_t m_bHasFilter = 0;
  uint16_t m_nIncludedCount = 0;
  uint32_t m_nIndexId = 0;
};

struct structUniqueKey : IndexKeyOptions {
  std::u16string m_strName;
  std::vector<structColindex> m_arrColumns;
};

struct StructPk {
  uint16_t m_nColumnId = 0;
  uint32_t m_bDescending = 0;
};

struct StructXmlkey {
  uint16_t m_nColumnId = 0;
  std::u16string m_strName;
  uint8_t m_nXmlKind = 0;  // 0 primary, 'P' path, 'V' value, 'R' property
};

// A page address: byte offset of the page in its file and the file's id.
struct TableIAMAddress {
  int64_t m_nPageOffset = 0;
  uint16_t m_nFileId = 0;
  bool operator==(const TableIAMAddress&) const = default;
};
using StructFilePages = TableIAMAddress;

// A data page and the object whose rows it holds: of any table, or of a dropped one.
struct ObjectPage {
  int64_t m_nPageOffset = 0;
  uint32_t m_nObjectId = 0;
  uint16_t m_nFileId = 0;
  bool operator==(const ObjectPage&) const = default;
};
using StructALLTablePage = ObjectPage;
using StructDeletedTablePage = ObjectPage;

// ---- database files ------------------------------------------------------------------

struct StructNDFFile {
  uint16_t m_nFileGroupId = 0;
  std::u16string m_strFileName;
  std::u16string m_strPath;
  uint16_t m_nFileId = 0;
  int64_t m_nFileSize = 0;
};

struct StructNDFFileInfo {
  uint16_t m_nFileId = 0;
  std::u16string m_strLogicalName;  // logical name followed by the last four characters of the path
  std::u16string m_strPhysicalName;
};

// ---- constraints ---------------------------------------------------------------------

struct structCheckCons {
  std::u16string m_strName;
  uint32_t m_nObjectId = 0;
  uint32_t m_nTableId = 0;
  uint8_t m_byStatus = 0;  // bits 8 to 15 of the object row's status
};

struct structFkey {
  std::u16string m_strName;
  uint32_t m_nObjectId = 0;
  uint8_t m_byStatus = 0;
  uint32_t m_nTableId = 0;
  uint32_t m_nStatus = 0;  // 2: written WITH CHECK, otherwise NOCHECK
};

struct Fkey2005 {
  std::u16string m_strName;
  uint32_t m_nObjectId = 0;
  uint8_t m_byStatus = 0;
  uint32_t m_nStatus = 0;
  uint32_t m_nTableId = 0;
  uint32_t m_nRefTableId = 0;
};

// A foreign key as built from the catalogue: what its statement needs, so that it can be
// written again for the tables as a save created them.
struct ForeignKeyScript {
  std::u16string m_strName;
  uint32_t m_nTableId = 0;     // the referencing table
  uint32_t m_nRefTableId = 0;  // the referenced table
  std::vector<uint32_t> m_arrColumns;
  std::vector<uint32_t> m_arrRefColumns;
  bool m_bKnown = false;       // a key object of that id was found
  uint8_t m_byStatusBits = 0;  // bits 8 to 15 of the key object's status
  uint32_t m_nStatus = 0;      // 7.0/2000: 2 = WITH CHECK
  bool m_bLayout2005 = false;
};

// ---- tables and columns --------------------------------------------------------------

struct StructColumnInfo {
  std::u16string m_strName;
  uint32_t m_bStatusHigh9 = 0;
  uint8_t m_bSparse = 0;
  uint8_t m_bFileStream = 0;
  uint8_t m_bColumnSet = 0;
  uint8_t m_bComputed = 0;
  uint8_t m_bPersisted = 0;
  uint8_t m_bRowGuidCol = 0;
  uint8_t m_nTypeId = 0;
  uint8_t m_byStatus = 0;  // bit 0: NOT NULL
  uint8_t m_byUserType = 0;
  uint8_t m_nPrecision = 0;
  uint8_t m_nScale = 0;
  uint16_t m_nLength = 0;
  uint16_t m_nMaxLength = 0;
  uint16_t m_nColumnId = 0;
  uint16_t m_nNumber = 0;
  uint32_t m_nUserTypeId = 0;
  uint32_t m_nCollationId = 0;
  std::u16string m_strIdentityIncrement;
  std::u16string m_strIdentitySeed;
  std::u16string m_strTypeText;
  uint8_t m_nBitPosition = 0;
  uint8_t m_byColumnStatus = 0;
  uint16_t m_nOffset = 0;  // fixed offset, or the one's complement of the variable-column index
  uint16_t m_nLeafColumnId = 0;
  uint16_t m_nLayoutColumnId = 0;
  uint32_t m_nRowsetColumnId = 0;
  uint32_t m_nTypeInfo = 0;
  std::u16string m_strColumnGuid;
};

struct StructRowsetId {
  uint32_t m_nRowsetId = 0;
};

struct StructTableInfo {
  std::u16string m_strName;  // [schema].[table], quoted
  uint8_t m_byKind = 0;      // 0 table, 1 dropped table, 2 deleted-rows twin
  uint32_t m_bHasSparseColumns = 0;
  uint32_t m_bRowsetFound = 0;
  uint32_t m_bHasIdentity = 0;
  uint32_t m_bIdentityNotForReplication = 0;
  uint32_t m_bPkClustered = 0;
  uint32_t m_bSchemaMappedToDbo = 0;  // not saved
  uint8_t m_byCompression = 0;        // 0 none, 1 ROW, 2 PAGE
  uint16_t m_nIndexId = 0;
  uint16_t m_nSchemaId = 0;
  uint32_t m_nObjectId = 0;
  uint32_t m_nColumnCount = 0;
  uint32_t m_nRowsetObjectId = 0;
  std::u16string m_strDisplayName;  // schema.table
  std::u16string m_strPkName2000;
  std::u16string m_strSchema;
  std::u16string m_strPkName;
  uint8_t m_bPkNoRecompute = 0;  // not saved
  std::u16string m_strRowsetGuid;
  int64_t m_nRecords = 0;
  int64_t m_nDeletedRecords = 0;
  int64_t m_nPageCount = 0;
  // Damaged pages and records the last walk over its rows skipped, and pages it could not
  // reach (no IAM page): the repair names such a table in its closing notice (not saved).
  int64_t m_nSkippedDamage = 0;
  // Of those, the pages named beyond the end of a data file cut short (not saved).
  int64_t m_nPagesPastCut = 0;
  std::vector<std::u16string> m_arrCheckStatements;
  // Index and unique-key records may be shared with the table's deleted-rows twin.
  std::vector<std::shared_ptr<structIndex>> m_listIndexes;
  std::vector<std::shared_ptr<structUniqueKey>> m_listUniqueKeys;
  std::vector<StructPk> m_arrPkColumns2000;
  std::vector<StructPk> m_arrPkColumns;  // element k holds key column k+1
  std::vector<StructXmlkey> m_arrXmlKeys;
  std::vector<TableIAMAddress> m_arrIamPages;
  RecordList<StructColumnInfo> m_pColumns;  // ordered by column id
  StructColumnInfo* m_pColumnCursor = nullptr;
  RecordList<StructRowsetId> m_pRowsetIds;

  StructTableInfo() = default;
  StructTableInfo(const StructTableInfo&) = delete;
  StructTableInfo& operator=(const StructTableInfo&) = delete;
  StructTableInfo(StructTableInfo&&) = default;

  // Inserts a column after every column whose id is less than or equal to `columnId`
  // and leaves m_pColumnCursor on it; the caller sets its id and fields.
  StructColumnInfo& InsertColumn(uint16_t columnId);
  StructRowsetId& AddRowsetId() { return m_pRowsetIds.Append(); }
};

// ---- object list nodes ---------------------------------------------------------------

struct StructNamedObject {
  std::u16string m_strName;
  std::u16string m_strSchema;
  uint32_t m_nObjectId = 0;
  // A procedure group: the module texts hold a member numbered 2 or more (name;2). Not
  // kept in the saved scan: read from one, a numbered head is not sent.
  bool m_bNumbered = false;
};

struct StructDefaultBinding {
  std::u16string m_strTable;  // schema.table of the bound column
  std::u16string m_strColumn;
  uint32_t m_nDefaultId = 0;
  std::u16string m_strSchema;
};

struct StructDefaultInfo {
  std::u16string m_strName;
  uint32_t m_nObjectId = 0;
  uint16_t m_nSchemaId = 0;
  std::u16string m_strSchema;
  uint32_t m_nParentId = 0;
  uint16_t m_nStatusHigh = 0;
  RecordList<StructDefaultBinding> m_pBindings;
  StructDefaultBinding& AddBinding() { return m_pBindings.Append(); }
};

struct StructViewInfo {
  std::u16string m_strName;
  uint32_t m_nObjectId = 0;
  uint16_t m_nSchemaId = 0;
  std::u16string m_strSchema;
};

struct StructRuleBinding {
  std::u16string m_strTable;
  std::u16string m_strColumn;
};

struct StructRuleInfo {
  std::u16string m_strName;
  uint32_t m_nObjectId = 0;
  RecordList<StructRuleBinding> m_pBindings;
  StructRuleBinding& AddBinding() { return m_pBindings.Append(); }
};

struct StructTriggerInfo {
  std::u16string m_strName;
  uint32_t m_nObjectId = 0;
  uint32_t m_nParentId = 0;
  uint8_t m_byStatus = 0;
  uint32_t m_nSchemaId = 0;  // not saved
  std::u16string m_strSchema;
};

struct StructSequenceInfo {
  std::u16string m_strName;
  uint32_t m_nObjectId = 0;
  uint16_t m_nSchemaId = 0;
  std::u16string m_strSchema;
  uint32_t m_nIntProp = 0;
  uint32_t m_nStatus = 0;
};

struct StructSequenceValues {
  uint8_t m_nTypeId = 0;
  uint8_t m_nPrecision = 0;
  uint8_t m_nScale = 0;
  uint32_t m_nObjectId = 0;
  int64_t m_nMinValue = 0;
  int64_t m_nMaxValue = 0;
  int64_t m_nIncrement = 0;
  int64_t m_nStartValue = 0;
  std::u16string m_strMinSign;
  std::u16string m_strMaxSign;
  std::u16string m_strIncrementSign;
  std::u16string m_strStartSign;
  // The four numbers as exact decimal text, sign included: a decimal or numeric bound
  // beyond 64 bits (the default maximum of such a sequence) is whole only here.
  std::u16string m_strStartText;
  std::u16string m_strIncrementText;
  std::u16string m_strMinText;
  std::u16string m_strMaxText;
};

struct StructSynonymInfo {
  std::u16string m_strName;
  uint32_t m_nObjectId = 0;
  uint16_t m_nSchemaId = 0;
  std::u16string m_strSchema;
};

struct StructSynonymTarget {
  uint32_t m_nObjectId = 0;
  std::u16string m_strTarget;
};

struct StructUserType {
  std::u16string m_strName;
  uint32_t m_nDefaultId = 0;
  uint32_t m_nRuleId = 0;
  uint32_t m_nTypeId = 0;
  uint32_t m_nSchemaId = 0;
};

struct StructIdName {
  uint16_t m_nId = 0;
  std::u16string m_strName;
};

struct StructModuleText {
  uint32_t m_nObjectId = 0;
  uint16_t m_nPiece = 0;
  std::u16string m_strText;
};

struct StructSubObjectName {
  uint32_t m_nObjectId = 0;
  uint32_t m_nSubId = 0;
  std::u16string m_strName;
};

struct StructFuncParameter {
  uint32_t m_nObjectId = 0;
  uint32_t m_nParamId = 0;
  std::u16string m_strName;
  uint32_t m_nStatus = 0;
};

struct StructExtendedProperty {
  uint8_t m_nClass = 0;
  uint32_t m_nMajorId = 0;
  uint32_t m_nMinorId = 0;
  std::u16string m_strName;
  std::u16string m_strValue;
};

struct StructAllocUnit {
  uint32_t m_nObjectId = 0;
  uint16_t m_nIndexId = 0;
  int64_t m_nPagesUsed = 0;
  uint32_t m_nRowsetId = 0;
  std::vector<TableIAMAddress> m_arrIamPages;
};

struct StructIndexRow {
  uint32_t m_nObjectId = 0;
  std::u16string m_strName;
  uint32_t m_nIndexId = 0;
  uint8_t m_bNoRecompute = 0;
  uint8_t m_bHasFilter = 0;
};

struct StructStatistics {
  uint32_t m_nObjectId = 0;
  uint32_t m_nStatsId = 0;
  uint32_t m_nOrdinal = 0;
  uint32_t m_nColumnId = 0;
  uint32_t m_nStatus = 0;
};

struct StructValueText {
  uint32_t m_nObjectId = 0;
  uint32_t m_nSubId = 0;
  std::u16string m_strText;
};
