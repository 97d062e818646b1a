// The saved scan file. Each record's layout is written once, as a list of fields, and used
// both to write and to read it, so that the two directions cannot drift apart.
#include "engine/scan/saved_scan_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/recovery_tool.h"
#include "platform/checksum.h"
#include "platform/file.h"
#include "platform/durable_file.h"
#include "platform/own_file.h"
#include "platform/text.h"

namespace {

constexpr size_t kMaxString = 0xFFFF;

class Writer {
 public:
  explicit Writer(std::FILE* file) : file_(file) {}
  bool ok() const { return ok_; }
  // The checksum of every byte written so far.
  uint32_t Checksum() const { return crc_; }

  void Bytes(const void* data, size_t n) {
    if (ok_ && n && std::fwrite(data, 1, n, file_) != n) ok_ = false;
    crc_ = platform::Crc32(crc_, data, n);
  }
  template <class T>
  void Number(T value, size_t width) {
    uint8_t bytes[8];
    for (size_t i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
    Bytes(bytes, width);
  }
  void Tag(uint8_t tag) { Number(tag, 1); }
  void Flag(const uint32_t& v) { Number(v ? 1 : 0, 1); }
  void U8(const uint8_t& v) { Number(v, 1); }
  void U16(const uint16_t& v) { Number(v, 2); }
  void U32(const uint32_t& v) { Number(v, 4); }
  void I64(const int64_t& v) { Number(v, 8); }
  // UTF-8 (lone surrogates in their own three-byte form), so that no character is lost; a
  // text too long for its count is cut at a character boundary, so that the count always
  // equals the bytes that follow.
  void Str(const std::u16string& s) { LongStr(s, 2, kMaxString); }
  void ModuleText(const std::u16string& s) { LongStr(s, 4, 0xFFFFFFFFu); }

 private:
  void LongStr(const std::u16string& s, size_t countWidth, size_t limit) {
    // A name may hold NUL or a surrogate that is not half of a pair: it comes back whole.
    std::string utf8 = text::Utf16ToWtf8(s);
    if (utf8.size() > limit) {
      size_t cut = limit;
      while (cut > 0 && (static_cast<uint8_t>(utf8[cut]) & 0xC0) == 0x80) --cut;
      utf8.resize(cut);
    }
    Number(utf8.size(), countWidth);
    Bytes(utf8.data(), utf8.size());
  }

  std::FILE* file_;
  bool ok_ = true;
  uint32_t crc_ = 0;
};

class Reader {
 public:
  explicit Reader(std::FILE* file) : file_(file) {}
  bool ok() const { return ok_; }

  bool Bytes(void* data, size_t n) {
    if (ok_ && n && std::fread(data, 1, n, file_) != n) ok_ = false;
    return ok_;
  }
  uint64_t Number(size_t width) {
    uint8_t bytes[8] = {};
    if (!Bytes(bytes, width)) return 0;
    uint64_t v = 0;
    for (size_t i = width; i-- > 0;) v = (v << 8) | bytes[i];
    return v;
  }
  // The next tag; 0 at the end of the data, which no kind carries.
  uint8_t Tag() { return static_cast<uint8_t>(Number(1)); }
  void Flag(uint32_t& v) { v = Number(1) ? 1 : 0; }
  void U8(uint8_t& v) { v = static_cast<uint8_t>(Number(1)); }
  void U16(uint16_t& v) { v = static_cast<uint16_t>(Number(2)); }
  void U32(uint32_t& v) { v = static_cast<uint32_t>(Number(4)); }
  void I64(int64_t& v) { v = static_cast<int64_t>(Number(8)); }
  void Str(std::u16string& s) { LongStr(s, 2); }
  void ModuleText(std::u16string& s) { LongStr(s, 4); }

 private:
  void LongStr(std::u16string& s, size_t countWidth) {
    uint64_t n = Number(countWidth);
    std::string bytes;
    // Read in pieces, so that a damaged count cannot claim memory the file does not hold.
    char buffer[65536];
    while (ok_ && n > 0) {
      size_t piece = n < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer;
      if (!Bytes(buffer, piece)) break;
      bytes.append(buffer, piece);
      n -= piece;
    }
    s = text::Utf8ToUtf16(bytes);
  }

  std::FILE* file_;
  bool ok_ = true;
};

// A flag member kept in a byte (m_bSparse and the like) goes through a 32-bit value.
template <class A>
void ByteFlag(A& a, uint8_t& member) {
  uint32_t v = member;
  a.Flag(v);
  member = static_cast<uint8_t>(v);
}

// ---- the layouts of the entries -------------------------------------------------------

template <class A>
void Fields(A& a, AppState& app) {
  a.Flag(app.m_bVersion2005);
  a.Flag(app.m_bVersion2008);
  a.Flag(app.m_bVersion2012);
  a.Flag(app.m_bCreatedOn2000);
  ByteFlag(a, app.m_bVersion70);
  uint8_t reserved = 0;
  a.U8(reserved);
  ByteFlag(a, app.m_bServerVersion2000);
  a.Flag(app.m_bCatalog2005Chosen);
  a.Flag(app.m_bTornPageDetection);
  a.U8(app.m_nCatalogFormat);
  ByteFlag(a, app.m_bHasFileStream);
  ByteFlag(a, app.m_bIncludeDeleted);
  a.Flag(app.m_bCountingStopped);
  a.U16(app.m_nCurrentVersion);
  a.U16(app.m_nCreatedVersion);
  for (uint32_t* count : {&app.m_nTableCount, &app.m_nDefaultCount, &app.m_nRuleCount, &app.m_nProcedureCount,
                          &app.m_nFunctionCount, &app.m_nViewCount, &app.m_nTriggerCount, &app.m_nSequenceCount,
                          &app.m_nSynonymCount, &app.m_nExtendedPropertyCount, &app.m_nForeignKeyCount,
                          &app.m_nStatisticsCount})
    a.U32(*count);
  for (std::u16string* s : {&app.m_strSelectedFileName, &app.m_strFileStreamFolder, &app.m_strServerVersion,
                            &app.m_strCollationName, &app.m_strDatabasePath, &app.m_strDatabaseFileName,
                            &app.m_strDatabaseFolder, &app.m_strDestinationFolder})
    a.Str(*s);
}

template <class A>
void Fields(A& a, StructTableInfo& t) {
  a.Flag(t.m_bHasSparseColumns);
  a.Flag(t.m_bRowsetFound);
  a.Flag(t.m_bHasIdentity);
  a.Flag(t.m_bIdentityNotForReplication);
  a.Flag(t.m_bPkClustered);
  a.U8(t.m_byKind);
  a.U8(t.m_byCompression);
  a.U16(t.m_nIndexId);
  a.U16(t.m_nSchemaId);
  a.U32(t.m_nObjectId);
  a.U32(t.m_nColumnCount);
  a.U32(t.m_nRowsetObjectId);
  a.I64(t.m_nPageCount);
  a.I64(t.m_nRecords);
  a.I64(t.m_nDeletedRecords);
  a.Str(t.m_strName);
  a.Str(t.m_strDisplayName);
  a.Str(t.m_strPkName2000);
  a.Str(t.m_strSchema);
  a.Str(t.m_strPkName);
  a.Str(t.m_strRowsetGuid);
}

template <class A>
void Fields(A& a, StructPk& v) {
  a.U16(v.m_nColumnId);
  a.Flag(v.m_bDescending);
}

template <class A>
void Fields(A& a, StructXmlkey& v) {
  a.U16(v.m_nColumnId);
  a.U8(v.m_nXmlKind);
  a.Str(v.m_strName);
}

// IAM pages and the pages of the catalogue page lists.
template <class A>
void Fields(A& a, TableIAMAddress& v) {
  a.I64(v.m_nPageOffset);
  a.U16(v.m_nFileId);
}

template <class A>
void Fields(A& a, IndexKeyOptions& v) {
  a.Flag(v.m_bClustered);
  a.Flag(v.m_bIgnoreDupKey);
  a.Flag(v.m_bNoRecompute);
  a.Flag(v.m_bPadIndex);
  a.Flag(v.m_bNoRowLocks);
  a.Flag(v.m_bNoPageLocks);
  a.U8(v.m_nFillFactor);
}

template <class A>
void Fields(A& a, structIndex& v) {
  a.Flag(v.m_bUnique);
  Fields(a, static_cast<IndexKeyOptions&>(v));
  uint8_t hasFilter = static_cast<uint8_t>(v.m_bHasFilter);
  a.U8(hasFilter);
  v.m_bHasFilter = hasFilter;
  a.U16(v.m_nIncludedCount);
  a.U32(v.m_nIndexId);
  a.Str(v.m_strName);
  a.Str(v.m_strFilter);
}

template <class A>
void Fields(A& a, structColindex& v) {
  a.Flag(v.m_bDescending);
  a.Flag(v.m_bIncluded);
  a.U32(v.m_nColumnId);
}

template <class A>
void Fields(A& a, structUniqueKey& v) {
  Fields(a, static_cast<IndexKeyOptions&>(v));
  a.Str(v.m_strName);
}

template <class A>
void Fields(A& a, StructColumnInfo& c) {
  a.Flag(c.m_bStatusHigh9);
  for (uint8_t* b : {&c.m_bSparse, &c.m_bFileStream, &c.m_bColumnSet, &c.m_bComputed, &c.m_bPersisted, &c.m_bRowGuidCol,
                     &c.m_nTypeId, &c.m_byStatus, &c.m_byUserType, &c.m_nPrecision, &c.m_nScale, &c.m_nBitPosition,
                     &c.m_byColumnStatus})
    a.U8(*b);
  for (uint16_t* w : {&c.m_nLength, &c.m_nMaxLength, &c.m_nColumnId, &c.m_nNumber, &c.m_nOffset, &c.m_nLeafColumnId,
                      &c.m_nLayoutColumnId})
    a.U16(*w);
  for (uint32_t* d : {&c.m_nUserTypeId, &c.m_nCollationId, &c.m_nRowsetColumnId, &c.m_nTypeInfo}) a.U32(*d);
  for (std::u16string* s : {&c.m_strName, &c.m_strIdentityIncrement, &c.m_strIdentitySeed, &c.m_strTypeText,
                            &c.m_strColumnGuid})
    a.Str(*s);
}

template <class A>
void Fields(A& a, StructRowsetId& v) { a.U32(v.m_nRowsetId); }

template <class A>
void Fields(A& a, StructNamedObject& v) {
  a.U32(v.m_nObjectId);
  a.Str(v.m_strName);
  a.Str(v.m_strSchema);
}

template <class A>
void Fields(A& a, StructModuleText& v) {
  a.U16(v.m_nPiece);
  a.U32(v.m_nObjectId);
  a.ModuleText(v.m_strText);
}

template <class A>
void Fields(A& a, StructUserType& v) {
  a.U32(v.m_nDefaultId);
  a.U32(v.m_nRuleId);
  a.U32(v.m_nTypeId);
  a.U32(v.m_nSchemaId);
  a.Str(v.m_strName);
}

template <class A>
void Fields(A& a, StructIdName& v) {
  a.U16(v.m_nId);
  a.Str(v.m_strName);
}

template <class A>
void Fields(A& a, StructNDFFile& v) {
  a.U16(v.m_nFileGroupId);
  a.U16(v.m_nFileId);
  a.I64(v.m_nFileSize);
  a.Str(v.m_strFileName);
  a.Str(v.m_strPath);
}

// The pages of every table and of dropped tables.
template <class A>
void Fields(A& a, ObjectPage& v) {
  a.I64(v.m_nPageOffset);
  a.U32(v.m_nObjectId);
  a.U16(v.m_nFileId);
}

template <class A>
void Fields(A& a, std::u16string& v) { a.Str(v); }

template <class A>
void Fields(A& a, Fkey2005& v) {
  a.U8(v.m_byStatus);
  a.U32(v.m_nRefTableId);
  a.U32(v.m_nObjectId);
  a.U32(v.m_nStatus);
  a.U32(v.m_nTableId);
  a.Str(v.m_strName);
}

template <class A>
void Fields(A& a, structCheckCons& v) {
  a.U8(v.m_byStatus);
  a.U32(v.m_nObjectId);
  a.U32(v.m_nTableId);
  a.Str(v.m_strName);
}

template <class A>
void Fields(A& a, structFkey& v) {
  a.U32(v.m_nObjectId);
  a.U32(v.m_nTableId);
  a.U32(v.m_nStatus);
  a.U8(v.m_byStatus);
  a.Str(v.m_strName);
}

template <class A>
void Fields(A& a, StructViewInfo& v) {
  a.U16(v.m_nSchemaId);
  a.U32(v.m_nObjectId);
  a.Str(v.m_strName);
  a.Str(v.m_strSchema);
}

template <class A>
void Fields(A& a, StructTriggerInfo& v) {
  a.U8(v.m_byStatus);
  a.U32(v.m_nParentId);
  a.U32(v.m_nObjectId);
  a.Str(v.m_strName);
  a.Str(v.m_strSchema);
}

template <class A>
void Fields(A& a, StructSequenceInfo& v) {
  a.U16(v.m_nSchemaId);
  a.U32(v.m_nIntProp);
  a.U32(v.m_nObjectId);
  a.U32(v.m_nStatus);
  a.Str(v.m_strName);
  a.Str(v.m_strSchema);
}

template <class A>
void Fields(A& a, StructAllocUnit& v) {
  a.U16(v.m_nIndexId);
  a.U32(v.m_nObjectId);
  a.U32(v.m_nRowsetId);
  a.I64(v.m_nPagesUsed);
}

template <class A>
void Fields(A& a, StructExtendedProperty& v) {
  a.U8(v.m_nClass);
  a.U32(v.m_nMajorId);
  a.U32(v.m_nMinorId);
  a.Str(v.m_strName);
  a.Str(v.m_strValue);
}

template <class A>
void Fields(A& a, StructFuncParameter& v) {
  a.U32(v.m_nParamId);
  a.U32(v.m_nObjectId);
  a.U32(v.m_nStatus);
  a.Str(v.m_strName);
}

// Procedure parameters, key names and key objects: object id first. View columns write
// their sub id first (see ViewColumnLayout).
template <class A>
void Fields(A& a, StructSubObjectName& v) {
  a.U32(v.m_nObjectId);
  a.U32(v.m_nSubId);
  a.Str(v.m_strName);
}

template <class A>
void Fields(A& a, StructSequenceValues& v) {
  a.U8(v.m_nTypeId);
  a.U8(v.m_nPrecision);
  a.U8(v.m_nScale);
  a.U32(v.m_nObjectId);
  a.I64(v.m_nMinValue);
  a.I64(v.m_nMaxValue);
  a.I64(v.m_nIncrement);
  a.I64(v.m_nStartValue);
  a.Str(v.m_strMinSign);
  a.Str(v.m_strMaxSign);
  a.Str(v.m_strIncrementSign);
  a.Str(v.m_strStartSign);
  a.Str(v.m_strMinText);
  a.Str(v.m_strMaxText);
  a.Str(v.m_strIncrementText);
  a.Str(v.m_strStartText);
}

template <class A>
void Fields(A& a, StructSynonymInfo& v) {
  a.U32(v.m_nObjectId);
  a.U16(v.m_nSchemaId);
  a.Str(v.m_strName);
  a.Str(v.m_strSchema);
}

template <class A>
void Fields(A& a, StructSynonymTarget& v) {
  a.U32(v.m_nObjectId);
  a.Str(v.m_strTarget);
}

template <class A>
void Fields(A& a, StructIndexRow& v) {
  a.U32(v.m_nObjectId);
  a.U32(v.m_nIndexId);
  a.Str(v.m_strName);
}

template <class A>
void Fields(A& a, StructStatistics& v) {
  a.U32(v.m_nColumnId);
  a.U32(v.m_nObjectId);
  a.U32(v.m_nOrdinal);
  a.U32(v.m_nStatsId);
  a.U32(v.m_nStatus);
}

template <class A>
void Fields(A& a, StructDefaultInfo& v) {
  a.U16(v.m_nStatusHigh);
  a.U16(v.m_nSchemaId);
  a.U32(v.m_nParentId);
  a.U32(v.m_nObjectId);
  a.Str(v.m_strName);
  a.Str(v.m_strSchema);
}

template <class A>
void Fields(A& a, StructDefaultBinding& v) {
  a.U32(v.m_nDefaultId);
  a.Str(v.m_strColumn);
  a.Str(v.m_strSchema);
  a.Str(v.m_strTable);
}

template <class A>
void Fields(A& a, StructRuleInfo& v) {
  a.U32(v.m_nObjectId);
  a.Str(v.m_strName);
}

template <class A>
void Fields(A& a, StructRuleBinding& v) {
  a.Str(v.m_strColumn);
  a.Str(v.m_strTable);
}

// View columns write their sub id before their object id.
struct ViewColumnLayout {
  template <class A>
  void operator()(A& a, StructSubObjectName& v) const {
    a.U32(v.m_nSubId);
    a.U32(v.m_nObjectId);
    a.Str(v.m_strName);
  }
};

struct DefaultLayout {
  template <class A, class T>
  void operator()(A& a, T& v) const { Fields(a, v); }
};

// What follows an entry before the next one: nothing, or its sub-records of one kind.
struct NoParts {
  template <class V, class T>
  void operator()(V&, T&) const {}
};

template <class Owner, class L>
struct SubRecords {
  uint8_t tag;
  L Owner::*list;
  template <class V>
  void operator()(V& v, Owner& owner) const { v.Sub(tag, owner.*list); }
};

template <class L>
using ItemOf = std::remove_reference_t<decltype(*std::declval<L&>().begin())>;

// ---- the order of the entries ---------------------------------------------------------

int PageListOfTag(uint8_t tag) {
  for (int i = 0; i < 18; ++i)
    if (kPageListTags[i] == tag) return i;
  return -1;
}

// The sub-records of a table, in file order.
template <class V>
void VisitTableParts(V& v, StructTableInfo& t) {
  v.Sub(SCAN_TAG_CHECK_STATEMENT, t.m_arrCheckStatements);
  v.Sub(SCAN_TAG_PK_COLUMN_2000, t.m_arrPkColumns2000);
  v.Sub(SCAN_TAG_PK_COLUMN, t.m_arrPkColumns);
  v.Sub(SCAN_TAG_XML_KEY, t.m_arrXmlKeys);
  v.Sub(SCAN_TAG_TABLE_IAM, t.m_arrIamPages);
  v.Keys(SCAN_TAG_INDEX, SCAN_TAG_INDEX_COLUMN, t.m_listIndexes);
  v.Keys(SCAN_TAG_UNIQUE_KEY, SCAN_TAG_UNIQUE_KEY_COLUMN, t.m_listUniqueKeys);
  v.Columns(t);
  v.Sub(SCAN_TAG_ROWSET_ID, t.m_pRowsetIds);
}

struct TableParts {
  template <class V>
  void operator()(V& v, StructTableInfo& t) const { VisitTableParts(v, t); }
};

// Every entry kind of the file, in file order: the writer and the reader walk the same
// sequence. `v.Worker()` ends the walk after the page arrays for the worker's reader.
template <class V>
void VisitEntries(V& v, CSqlRecoveryTool& tool, AppState& app) {
  v.List(SCAN_TAG_TABLE, tool.m_pTables, DefaultLayout{}, TableParts{});
  v.List(SCAN_TAG_FUNCTION, tool.m_pFunctions);
  v.List(SCAN_TAG_MODULE_TEXT, tool.m_pModuleTexts);
  v.List(SCAN_TAG_USER_TYPE, tool.m_pUserTypes);
  v.List(SCAN_TAG_ROLE, tool.m_pRoles);
  v.List(SCAN_TAG_SCHEMA, tool.m_pSchemas);
  v.List(SCAN_TAG_DATA_FILE, app.m_arrNdfFiles);
  v.List(SCAN_TAG_DELETED_TABLE_PAGE, tool.m_arrDeletedTablePages);
  for (uint8_t tag : kPageListTagOrder)
    if (tag != 232) v.List(tag, tool.PageList(PageListOfTag(tag)));
  v.List(SCAN_TAG_FOREIGN_KEY_STATEMENT, tool.m_arrForeignKeyStatements);
  v.List(SCAN_TAG_FKEY_2005, tool.m_arrFkey2005);
  v.List(SCAN_TAG_CHECK_CONSTRAINT, tool.m_arrCheckCons);
  v.List(232, tool.PageList(PageListOfTag(232)));
  v.List(SCAN_TAG_FKEY_2000, tool.m_arrFkey);
  v.List(SCAN_TAG_ALL_TABLE_PAGE, tool.m_arrAllTablePages);
  if (v.Worker()) return;
  v.List(SCAN_TAG_PROCEDURE, tool.m_pProcedures);
  v.List(SCAN_TAG_VIEW, tool.m_pViews);
  v.List(SCAN_TAG_TRIGGER, tool.m_pTriggers);
  v.List(SCAN_TAG_SEQUENCE, tool.m_pSequences);
  v.List(SCAN_TAG_ALLOC_UNIT, tool.m_pAllocUnits, DefaultLayout{},
         SubRecords{SCAN_TAG_ALLOC_UNIT_IAM, &StructAllocUnit::m_arrIamPages});
  v.List(SCAN_TAG_EXTENDED_PROPERTY, tool.m_pExtProperties);
  v.List(SCAN_TAG_VIEW_COLUMN, tool.m_pViewColumns, ViewColumnLayout{});
  v.List(SCAN_TAG_FUNC_PARAMETER, tool.m_pFuncParameters);
  v.List(SCAN_TAG_PROC_PARAMETER, tool.m_pProcParameters);
  v.List(SCAN_TAG_KEY_NAME, tool.m_pKeyNames);
  v.List(SCAN_TAG_PK_OBJECT, tool.m_pPkObjects);
  v.List(SCAN_TAG_UQ_OBJECT, tool.m_pUqObjects);
  v.List(SCAN_TAG_SEQUENCE_VALUES, tool.m_pSequenceValues);
  v.List(SCAN_TAG_SYNONYM, tool.m_pSynonyms);
  v.List(SCAN_TAG_SYNONYM_TARGET, tool.m_pSynonymTargets);
  v.List(SCAN_TAG_INDEX_ROW, tool.m_pIndexRows);
  v.List(SCAN_TAG_STATISTICS, tool.m_pStatistics);
  v.List(SCAN_TAG_DEFAULT, tool.m_pDefaults, DefaultLayout{},
         SubRecords{SCAN_TAG_DEFAULT_BINDING, &StructDefaultInfo::m_pBindings});
  v.List(SCAN_TAG_RULE, tool.m_pRules, DefaultLayout{}, SubRecords{SCAN_TAG_RULE_BINDING, &StructRuleInfo::m_pBindings});
}

template <class T>
void AppendTo(std::vector<T>& items, T&& item) { items.push_back(std::move(item)); }
template <class T>
void AppendTo(RecordList<T>& items, T&& item) { items.Append(std::move(item)); }

// ---- writing ----------------------------------------------------------------------------

class EntryWriter {
 public:
  EntryWriter(Writer& w, CSqlRecoveryTool& tool, AppState& app) : w_(w), tool_(tool), app_(app) {}
  bool Worker() const { return false; }

  template <class L, class Layout = DefaultLayout, class Parts = NoParts>
  void List(uint8_t tag, L& list, Layout layout = {}, Parts parts = {}) {
    for (auto& item : list) {
      if (stopped_) return;
      Entry(tag, item, layout, parts);
      EntryDone();
    }
  }
  template <class L, class Parts = NoParts>
  void Sub(uint8_t tag, L& list, Parts parts = {}) {
    for (auto& item : list) Entry(tag, item, DefaultLayout{}, parts);
  }
  template <class K>
  void Keys(uint8_t tag, uint8_t columnTag, std::vector<std::shared_ptr<K>>& keys) {
    for (auto& key : keys) Entry(tag, *key, DefaultLayout{}, SubRecords{columnTag, &K::m_arrColumns});
  }
  void Columns(StructTableInfo& t) { Sub(SCAN_TAG_COLUMN, t.m_pColumns); }

 private:
  template <class T, class Layout, class Parts>
  void Entry(uint8_t tag, T& item, Layout layout, Parts parts) {
    w_.Tag(tag);
    layout(w_, item);
    parts(*this, item);
  }
  // After each top-level entry: progress, counter, and the stop request.
  void EntryDone() {
    tool_.ProgressStep();
    ++app_.m_nRecordCount;
    if (app_.m_bAbortTask.load()) stopped_ = true;
  }

  Writer& w_;
  CSqlRecoveryTool& tool_;
  AppState& app_;
  bool stopped_ = false;
};

// ---- reading ----------------------------------------------------------------------------

// Reads the kinds in file order: while the tag in hand is the kind's, one entry is read
// and appended (only when its payload was read whole) and the next tag taken. A tag out
// of order, or the end of the data (tag 0), ends each kind in turn.
class EntryReader {
 public:
  EntryReader(Reader& r, CSqlRecoveryTool& tool, AppState& app, const std::u16string* onlyTable)
      : r_(r), tool_(tool), app_(app), onlyTable_(onlyTable) {
    tag_ = r_.ok() ? r_.Tag() : 0;
  }
  bool Worker() const { return onlyTable_ != nullptr; }
  // The tag that ended the last kind (the end tag after a whole file) and the number of
  // top-level entries read.
  uint8_t PendingTag() const { return tag_; }
  uint32_t EntriesRead() const { return entriesRead_; }

  template <class L, class Layout = DefaultLayout, class Parts = NoParts>
  void List(uint8_t tag, L& list, Layout layout = {}, Parts parts = {}) {
    while (!stopped_ && At(tag)) {
      ItemOf<L> item;
      if (!Entry(item, layout, parts)) return;
      if (Keep(item)) AppendTo(list, std::move(item));
      EntryDone();
    }
  }
  template <class L, class Parts = NoParts>
  void Sub(uint8_t tag, L& list, Parts parts = {}) {
    while (At(tag)) {
      ItemOf<L> item;
      if (!Entry(item, DefaultLayout{}, parts)) return;
      AppendTo(list, std::move(item));
    }
  }
  template <class K>
  void Keys(uint8_t tag, uint8_t columnTag, std::vector<std::shared_ptr<K>>& keys) {
    while (At(tag)) {
      auto key = std::make_shared<K>();
      if (!Entry(*key, DefaultLayout{}, SubRecords{columnTag, &K::m_arrColumns})) return;
      keys.push_back(key);  // a key without columns is kept too
    }
  }
  // Columns are placed by column id, whatever their order in the file.
  void Columns(StructTableInfo& t) {
    while (At(SCAN_TAG_COLUMN)) {
      StructColumnInfo column;
      if (!Entry(column, DefaultLayout{}, NoParts{})) return;
      t.InsertColumn(column.m_nColumnId) = std::move(column);
    }
  }

 private:
  bool At(uint8_t tag) const { return r_.ok() && tag_ == tag; }
  // One entry: its fields, the next tag, then its sub-records. False when the fields were
  // cut short, and the entry is dropped.
  template <class T, class Layout, class Parts>
  bool Entry(T& item, Layout layout, Parts parts) {
    layout(r_, item);
    if (!r_.ok()) return false;
    tag_ = r_.Tag();
    parts(*this, item);
    return true;
  }
  // The worker keeps only the table it was started for.
  bool Keep(const StructTableInfo& table) const {
    return !onlyTable_ || text::EqualsNoCase(table.m_strDisplayName, *onlyTable_);
  }
  template <class T>
  bool Keep(const T&) const { return true; }
  void EntryDone() {
    ++entriesRead_;
    if (onlyTable_) return;  // the worker reports no progress
    tool_.ProgressStep();
    ++app_.m_nRecordCount;
    if (app_.m_bAbortTask.load()) stopped_ = true;
  }

  Reader& r_;
  CSqlRecoveryTool& tool_;
  AppState& app_;
  const std::u16string* onlyTable_;
  uint8_t tag_ = 0;
  uint32_t entriesRead_ = 0;
  bool stopped_ = false;
};

// Every top-level entry counts one; a table counts with its sub-records.
struct EntryCounter {
  uint32_t total = 0;
  bool Worker() const { return false; }
  template <class L, class... LayoutAndParts>
  void List(uint8_t, L& list, LayoutAndParts...) { total += static_cast<uint32_t>(list.size()); }
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

uint32_t LittleEndian32(const uint8_t bytes[4]) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The end of the file: the end tag, the checksum of every byte before it (the end tag
// included), then the item total, which readers find in the last four bytes.
constexpr long kChecksumAndTotalBytes = 8;

// Whether the checksum before the item total is the one of every byte before it. Bit rot
// or an edit anywhere in the file fails it. Leaves the file at its start.
bool ChecksumHolds(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  long size = std::ftell(file);
  std::rewind(file);
  if (size < kChecksumAndTotalBytes) return false;
  uint32_t crc = 0;
  std::vector<char> buffer(1 << 16);
  for (long left = size - kChecksumAndTotalBytes; left > 0;) {
    size_t piece = static_cast<size_t>(std::min<long>(left, static_cast<long>(buffer.size())));
    if (std::fread(buffer.data(), 1, piece, file) != piece) return false;
    crc = platform::Crc32(crc, buffer.data(), piece);
    left -= static_cast<long>(piece);
  }
  uint8_t stored[4] = {};
  bool read = std::fread(stored, 1, 4, file) == 4;
  std::rewind(file);
  return read && crc == LittleEndian32(stored);
}

FileHandle OpenSavedScan(const std::u16string& path) {
  return FileHandle(platform::OpenOwnStream(text::Utf16ToUtf8(path), false));
}

}  // namespace

std::u16string SavedScanPath(const std::u16string& databasePath, unsigned scanMode) {
  return databasePath + u"_MSSQL1_" + text::Format("%u", scanMode);
}

namespace {

// The database a saved scan lies beside: its path without the "_MSSQL1_<mode>" ending;
// empty for a path that does not end so.
std::u16string DatabaseOfSavedScan(const std::u16string& scanPath) {
  size_t mark = scanPath.rfind(u"_MSSQL1_");
  if (mark == std::u16string::npos || mark == 0 || mark + 8 >= scanPath.size()) return u"";
  for (size_t i = mark + 8; i < scanPath.size(); ++i)
    if (scanPath[i] < u'0' || scanPath[i] > u'9') return u"";
  return scanPath.substr(0, mark);
}

}  // namespace

void UseChosenDatabasePath(AppState& app, const std::u16string& chosen, std::u16string* moved) {
  const std::u16string savedPath = app.m_strDatabasePath;
  if (moved) moved->clear();
  if (chosen.empty() || chosen == savedPath) return;
  const std::u16string savedFolder = platform::FolderOf(savedPath);
  const std::u16string folder = platform::FolderOf(chosen);
  if (moved) *moved = savedPath;
  app.m_strDatabasePath = chosen;
  app.m_strDatabaseFileName = platform::FileNameOf(chosen);
  app.m_strSelectedFileName = app.m_strDatabaseFileName;
  app.m_strDatabaseFolder = folder;
  // The data files that lay beside the primary file moved with it; others stay where they were.
  for (StructNDFFile& file : app.m_arrNdfFiles) {
    if (file.m_strPath == savedPath)
      file.m_strPath = chosen;
    else if (platform::FolderOf(file.m_strPath) == savedFolder)
      file.m_strPath = (folder == u"/" ? folder : folder + u"/") + platform::FileNameOf(file.m_strPath);
  }
}

// ---- the tool's operations -------------------------------------------------------------

bool CSqlRecoveryTool::SavedScanExists() const {
  return OpenSavedScan(SavedScanPath(m_app.m_strDatabasePath, m_app.m_nScanMode)) != nullptr;
}

bool SavedScanChecksumHolds(const std::u16string& path) {
  FileHandle file = OpenSavedScan(path);
  return file && ChecksumHolds(file.get());
}

bool SavedScanStoredChecksum(const std::u16string& path, uint32_t& checksum) {
  FileHandle file = OpenSavedScan(path);
  uint8_t bytes[4] = {};
  if (!file || std::fseek(file.get(), -kChecksumAndTotalBytes, SEEK_END) != 0 ||
      std::fread(bytes, 1, 4, file.get()) != 4)
    return false;
  checksum = LittleEndian32(bytes);
  return true;
}

uint32_t CSqlRecoveryTool::SavedScanItemTotal() {
  EntryCounter counter;
  VisitEntries(counter, *this, m_app);
  return counter.total;
}

int CSqlRecoveryTool::SaveScanInfo() {
  std::u16string path = SavedScanPath(m_app.m_strDatabasePath, m_app.m_nScanMode);
  // Written beside the final name under a name of this writer's own and moved over it only
  // when complete and on the disk, so that a disk that fills up or a power loss never
  // leaves a cut-short file to be offered for resuming, the earlier complete file stays
  // until the new one replaces it, and two saves of one database (two windows, two
  // scripted saves) never write into one file: each reader finds a complete saved scan,
  // whichever was renamed last. The database's folder may be writable by others: the part
  // is created new, never through a planted link, and the rename replaces whatever stands
  // under the final name without writing through it.
  std::string finalPath = text::Utf16ToUtf8(path);
  std::string partPath;
  FileHandle file(platform::CreatePartBeside(finalPath, partPath));
  if (!file) {
    LogLine(u"The scan informations could not be saved: " + path + u" (" + platform::ErrorText(errno) + u")");
    return 0;
  }
  std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 20);
  Writer w(file.get());
  Fields(w, m_app);

  uint32_t total = SavedScanItemTotal();
  ProgressStart(total);
  m_app.m_nRecordCount = 0;
  EntryWriter entries(w, *this, m_app);
  VisitEntries(entries, *this, m_app);
  ProgressEnd();
  // A save the user stopped holds only part of the catalogue: it is not put in place, and
  // a complete file saved before stays as it was.
  if (m_app.m_bAbortTask.load()) {
    file.reset();
    std::remove(partPath.c_str());
    LogLine(u"The scan informations were not saved: the task was stopped.");
    return 0;
  }
  w.Tag(SCAN_TAG_END);
  uint32_t checksum = w.Checksum();
  w.U32(checksum);
  w.U32(total);

  bool complete = w.ok() && platform::SyncStream(file.get());
  complete = std::fclose(file.release()) == 0 && complete;
  if (!complete || std::rename(partPath.c_str(), finalPath.c_str()) != 0) {
    // The earlier complete saved scan, if any, is still the one in place.
    std::remove(partPath.c_str());
    LogLine(u"The scan informations could not be saved: " + path);
    return 0;
  }
  // The new name reaches the disk too; the file it names is complete whatever happens now.
  if (!platform::SyncFolder(platform::FolderOfPath(finalPath)))
    LogLine(u"The folder of the saved scan could not be synced to the disk: " + path + u" (" +
            platform::ErrorText(errno) + u")");
  return 1;
}

int CSqlRecoveryTool::LoadScanInfo() { return ReadSavedScan(nullptr); }

bool CSqlRecoveryTool::SavedScanComplete() const {
  // Read whole into an object of its own, so that this one keeps what it holds.
  AppState scratchApp;
  scratchApp.m_strDatabasePath = m_app.m_strDatabasePath;
  scratchApp.m_nScanMode = m_app.m_nScanMode;
  CSqlRecoveryTool scratch(scratchApp);
  bool complete = false;
  // Its structure alone: whether its checksum holds is asked apart.
  scratch.ReadSavedScan(nullptr, &complete);
  return complete;
}

int CSqlRecoveryTool::LoadScanInfoForTable(const std::u16string& displayName) { return ReadSavedScan(&displayName); }

int CSqlRecoveryTool::ReadSavedScan(const std::u16string* onlyTable, bool* complete) {
  if (complete) *complete = false;
  bool worker = onlyTable != nullptr;
  std::u16string path = worker && !m_app.m_strSavedScanPath.empty()
                            ? m_app.m_strSavedScanPath
                            : SavedScanPath(m_app.m_strDatabasePath, m_app.m_nScanMode);
  FileHandle file = OpenSavedScan(path);
  if (!file) return 0;
  // A changed byte could change what a worker sends or what the tree shows: a file whose
  // checksum fails is not loaded at all. The test of completeness reads its structure only.
  if (!complete && !ChecksumHolds(file.get())) return 0;
  std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 20);

  if (!worker) {
    // The item total behind the end tag is only the range of the progress display.
    uint32_t total = 0;
    uint8_t bytes[4] = {};
    if (std::fseek(file.get(), -4, SEEK_END) == 0 && std::fread(bytes, 1, 4, file.get()) == 4)
      total = LittleEndian32(bytes);
    std::fseek(file.get(), 0, SEEK_SET);
    ++m_app.m_nRecordCount;
    ProgressStart(total);
  }

  Reader r(file.get());
  const std::u16string chosenPath = m_app.m_strDatabasePath;
  // The worker keeps the FILESTREAM folder it was given.
  std::u16string ownFileStreamFolder = m_app.m_strFileStreamFolder;
  Fields(r, m_app);
  if (worker) m_app.m_strFileStreamFolder = ownFileStreamFolder;

  EntryReader entries(r, *this, m_app, onlyTable);
  VisitEntries(entries, *this, m_app);
  // The file is where the user chose it (a worker: beside its saved scan), wherever it was
  // when the scan was saved; the saved path is only compared with it.
  UseChosenDatabasePath(m_app, worker ? DatabaseOfSavedScan(path) : chosenPath, &m_strSavedScanMovedFrom);
  if (complete && entries.PendingTag() == SCAN_TAG_END) {
    // Whole: every entry the end mark counts was read, and the end mark is the last thing.
    uint32_t checksum = 0;
    uint32_t written = 0;
    r.U32(checksum);
    r.U32(written);
    *complete = r.ok() && written == entries.EntriesRead() && std::fgetc(file.get()) == EOF;
  }
  if (!worker) ProgressEnd();
  return 1;
}
