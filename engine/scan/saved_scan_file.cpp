// The saved scan file. Each record's layout is written once, as a list of fields, and used
// both to write and to read it, so that the two directions cannot drift apart.
#include "engine/scan/saved_scan_file.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "engine/recovery_tool.h"
#include "platform/text.h"

namespace {

constexpr size_t kMaxString = 0xFFFF;

class Writer {
 public:
  explicit Writer(std::FILE* file) : file_(file) {}
  bool ok() const { return ok_; }

  void Bytes(const void* data, size_t n) {
    if (ok_ && n && std::fwrite(data, 1, n, file_) != n) ok_ = false;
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
  // UTF-8, so that no character is lost; a text too long for its count is cut at a
  // character boundary, so that the count always equals the bytes that follow.
  void Str(const std::u16string& s) { LongStr(s, 2, kMaxString); }
  void ModuleText(const std::u16string& s) { LongStr(s, 4, 0xFFFFFFFFu); }

 private:
  void LongStr(const std::u16string& s, size_t countWidth, size_t limit) {
    std::string utf8 = text::Utf16ToUtf8(s);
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
    size_t zero = bytes.find('\0');
    if (zero != std::string::npos) bytes.resize(zero);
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

template <class A>
void Fields(A& a, TableIAMAddress& v) {
  a.I64(v.m_nPageOffset);
  a.U16(v.m_nFileId);
}

template <class A>
void Fields(A& a, structIndex& v) {
  a.Flag(v.m_bUnique);
  a.Flag(v.m_bClustered);
  a.Flag(v.m_bIgnoreDupKey);
  a.Flag(v.m_bNoRecompute);
  a.Flag(v.m_bPadIndex);
  a.Flag(v.m_bNoRowLocks);
  a.Flag(v.m_bNoPageLocks);
  a.U8(v.m_nFillFactor);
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
  a.Flag(v.m_bClustered);
  a.Flag(v.m_bIgnoreDupKey);
  a.Flag(v.m_bNoRecompute);
  a.Flag(v.m_bPadIndex);
  a.Flag(v.m_bNoRowLocks);
  a.Flag(v.m_bNoPageLocks);
  a.U8(v.m_nFillFactor);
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

template <class A>
void Fields(A& a, StructDeletedTablePage& v) {
  a.I64(v.m_nPageOffset);
  a.U32(v.m_nObjectId);
  a.U16(v.m_nFileId);
}

template <class A>
void Fields(A& a, StructALLTablePage& v) {
  a.I64(v.m_nPageOffset);
  a.U32(v.m_nObjectId);
  a.U16(v.m_nFileId);
}

template <class A>
void Fields(A& a, StructFilePages& v) {
  a.I64(v.m_nPageOffset);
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
// their sub id first (see ViewColumnFields).
template <class A>
void Fields(A& a, StructSubObjectName& v) {
  a.U32(v.m_nObjectId);
  a.U32(v.m_nSubId);
  a.Str(v.m_strName);
}

template <class A>
void ViewColumnFields(A& a, StructSubObjectName& v) {
  a.U32(v.m_nSubId);
  a.U32(v.m_nObjectId);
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

// ---- the order of the entries ---------------------------------------------------------

// The top-level kinds in file order; a table carries its sub-records.
constexpr uint8_t kTopLevelOrder[] = {
    SCAN_TAG_TABLE, SCAN_TAG_FUNCTION, SCAN_TAG_MODULE_TEXT, SCAN_TAG_USER_TYPE, SCAN_TAG_ROLE, SCAN_TAG_SCHEMA,
    SCAN_TAG_DATA_FILE, SCAN_TAG_DELETED_TABLE_PAGE, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223,
    225, 226, 227, 228, SCAN_TAG_FOREIGN_KEY_STATEMENT, SCAN_TAG_FKEY_2005, SCAN_TAG_CHECK_CONSTRAINT, 232,
    SCAN_TAG_FKEY_2000, SCAN_TAG_ALL_TABLE_PAGE, SCAN_TAG_PROCEDURE, SCAN_TAG_VIEW, SCAN_TAG_TRIGGER,
    SCAN_TAG_SEQUENCE, SCAN_TAG_ALLOC_UNIT, SCAN_TAG_EXTENDED_PROPERTY, SCAN_TAG_VIEW_COLUMN, SCAN_TAG_FUNC_PARAMETER,
    SCAN_TAG_PROC_PARAMETER, SCAN_TAG_KEY_NAME, SCAN_TAG_PK_OBJECT, SCAN_TAG_UQ_OBJECT, SCAN_TAG_SEQUENCE_VALUES,
    SCAN_TAG_SYNONYM, SCAN_TAG_SYNONYM_TARGET, SCAN_TAG_INDEX_ROW, SCAN_TAG_STATISTICS, SCAN_TAG_DEFAULT,
    SCAN_TAG_RULE};

int PageListOfTag(uint8_t tag) {
  for (int i = 0; i < 18; ++i)
    if (kPageListTags[i] == tag) return i;
  return -1;
}

template <class T>
void WriteEach(Writer& w, uint8_t tag, std::vector<T>& items) {
  for (T& item : items) {
    w.Tag(tag);
    Fields(w, item);
  }
}

void WriteTable(Writer& w, StructTableInfo& t) {
  w.Tag(SCAN_TAG_TABLE);
  Fields(w, t);
  WriteEach(w, SCAN_TAG_CHECK_STATEMENT, t.m_arrCheckStatements);
  WriteEach(w, SCAN_TAG_PK_COLUMN_2000, t.m_arrPkColumns2000);
  WriteEach(w, SCAN_TAG_PK_COLUMN, t.m_arrPkColumns);
  WriteEach(w, SCAN_TAG_XML_KEY, t.m_arrXmlKeys);
  WriteEach(w, SCAN_TAG_TABLE_IAM, t.m_arrIamPages);
  for (auto& index : t.m_listIndexes) {
    w.Tag(SCAN_TAG_INDEX);
    Fields(w, *index);
    WriteEach(w, SCAN_TAG_INDEX_COLUMN, index->m_arrColumns);
  }
  for (auto& key : t.m_listUniqueKeys) {
    w.Tag(SCAN_TAG_UNIQUE_KEY);
    Fields(w, *key);
    WriteEach(w, SCAN_TAG_UNIQUE_KEY_COLUMN, key->m_arrColumns);
  }
  for (StructColumnInfo& c : t.m_pColumns) {
    w.Tag(SCAN_TAG_COLUMN);
    Fields(w, c);
  }
  for (StructRowsetId& r : t.m_pRowsetIds) {
    w.Tag(SCAN_TAG_ROWSET_ID);
    Fields(w, r);
  }
}

// Reads one entry of `items`' kind: appended only when its payload was read whole.
template <class T, class Container>
bool ReadInto(Reader& r, Container& items) {
  T item;
  Fields(r, item);
  if (!r.ok()) return false;
  items.push_back(std::move(item));
  return true;
}

template <class T>
bool ReadInto(Reader& r, RecordList<T>& list) {
  T item;
  Fields(r, item);
  if (!r.ok()) return false;
  list.Append(std::move(item));
  return true;
}

}  // namespace

std::u16string SavedScanPath(const std::u16string& databasePath, unsigned scanMode) {
  return databasePath + u"_MSSQL1_" + text::Format("%u", scanMode);
}

// ---- the tool's operations -------------------------------------------------------------

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool CSqlRecoveryTool::SavedScanExists() const {
  std::string path = text::Utf16ToUtf8(SavedScanPath(m_app.m_strDatabasePath, m_app.m_nScanMode));
  FileHandle file(std::fopen(path.c_str(), "rb"));
  return file != nullptr;
}

uint32_t CSqlRecoveryTool::SavedScanItemTotal() {
  auto count = [](auto& list) { return static_cast<uint32_t>(list.size()); };
  uint32_t total = count(m_pTables) + count(m_pFunctions) + count(m_pModuleTexts) + count(m_pUserTypes) +
                   count(m_pRoles) + count(m_pSchemas) + count(m_app.m_arrNdfFiles) + count(m_arrDeletedTablePages) +
                   count(m_arrForeignKeyStatements) + count(m_arrFkey2005) + count(m_arrCheckCons) + count(m_arrFkey) +
                   count(m_arrAllTablePages) + count(m_pProcedures) + count(m_pViews) + count(m_pTriggers) +
                   count(m_pSequences) + count(m_pAllocUnits) + count(m_pExtProperties) + count(m_pViewColumns) +
                   count(m_pFuncParameters) + count(m_pProcParameters) + count(m_pKeyNames) + count(m_pPkObjects) +
                   count(m_pUqObjects) + count(m_pSequenceValues) + count(m_pSynonyms) + count(m_pSynonymTargets) +
                   count(m_pIndexRows) + count(m_pStatistics) + count(m_pDefaults) + count(m_pRules);
  for (int i = 0; i < kPageListCount; ++i) total += count(PageList(i));
  return total;
}

void CSqlRecoveryTool::SaveScanInfo() {
  std::u16string path = SavedScanPath(m_app.m_strDatabasePath, m_app.m_nScanMode);
  // Written beside the final name and moved over it only when complete, so that a disk
  // that fills up never leaves a cut-short file to be offered for resuming.
  std::string finalPath = text::Utf16ToUtf8(path);
  std::string partPath = finalPath + ".part";
  FileHandle file(std::fopen(partPath.c_str(), "wb"));
  if (!file) return;
  std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 20);
  Writer w(file.get());
  Fields(w, m_app);

  uint32_t total = SavedScanItemTotal();
  ProgressStart(total);
  m_app.m_nRecordCount = 0;
  bool stopped = false;
  // After each top-level entry: progress, counter, and the stop request.
  auto entryDone = [&] {
    ProgressStep();
    ++m_app.m_nRecordCount;
    if (m_app.m_bAbortTask.load()) stopped = true;
  };
  auto writeList = [&](uint8_t tag, auto& list) {
    for (auto& item : list) {
      if (stopped) return;
      w.Tag(tag);
      Fields(w, item);
      entryDone();
    }
  };

  for (uint8_t kind : kTopLevelOrder) {
    if (stopped || !w.ok()) break;
    int pageList = PageListOfTag(kind);
    if (pageList >= 0) {
      writeList(kind, PageList(pageList));
      continue;
    }
    switch (kind) {
      case SCAN_TAG_TABLE:
        for (StructTableInfo& t : m_pTables) {
          if (stopped) break;
          WriteTable(w, t);
          entryDone();
        }
        break;
      case SCAN_TAG_FUNCTION: writeList(kind, m_pFunctions); break;
      case SCAN_TAG_MODULE_TEXT: writeList(kind, m_pModuleTexts); break;
      case SCAN_TAG_USER_TYPE: writeList(kind, m_pUserTypes); break;
      case SCAN_TAG_ROLE: writeList(kind, m_pRoles); break;
      case SCAN_TAG_SCHEMA: writeList(kind, m_pSchemas); break;
      case SCAN_TAG_DATA_FILE: writeList(kind, m_app.m_arrNdfFiles); break;
      case SCAN_TAG_DELETED_TABLE_PAGE: writeList(kind, m_arrDeletedTablePages); break;
      case SCAN_TAG_FOREIGN_KEY_STATEMENT: writeList(kind, m_arrForeignKeyStatements); break;
      case SCAN_TAG_FKEY_2005: writeList(kind, m_arrFkey2005); break;
      case SCAN_TAG_CHECK_CONSTRAINT: writeList(kind, m_arrCheckCons); break;
      case SCAN_TAG_FKEY_2000: writeList(kind, m_arrFkey); break;
      case SCAN_TAG_ALL_TABLE_PAGE: writeList(kind, m_arrAllTablePages); break;
      case SCAN_TAG_PROCEDURE: writeList(kind, m_pProcedures); break;
      case SCAN_TAG_VIEW: writeList(kind, m_pViews); break;
      case SCAN_TAG_TRIGGER: writeList(kind, m_pTriggers); break;
      case SCAN_TAG_SEQUENCE: writeList(kind, m_pSequences); break;
      case SCAN_TAG_ALLOC_UNIT:
        for (StructAllocUnit& unit : m_pAllocUnits) {
          if (stopped) break;
          w.Tag(kind);
          Fields(w, unit);
          WriteEach(w, SCAN_TAG_ALLOC_UNIT_IAM, unit.m_arrIamPages);
          entryDone();
        }
        break;
      case SCAN_TAG_EXTENDED_PROPERTY: writeList(kind, m_pExtProperties); break;
      case SCAN_TAG_VIEW_COLUMN:
        for (StructSubObjectName& v : m_pViewColumns) {
          if (stopped) break;
          w.Tag(kind);
          ViewColumnFields(w, v);
          entryDone();
        }
        break;
      case SCAN_TAG_FUNC_PARAMETER: writeList(kind, m_pFuncParameters); break;
      case SCAN_TAG_PROC_PARAMETER: writeList(kind, m_pProcParameters); break;
      case SCAN_TAG_KEY_NAME: writeList(kind, m_pKeyNames); break;
      case SCAN_TAG_PK_OBJECT: writeList(kind, m_pPkObjects); break;
      case SCAN_TAG_UQ_OBJECT: writeList(kind, m_pUqObjects); break;
      case SCAN_TAG_SEQUENCE_VALUES: writeList(kind, m_pSequenceValues); break;
      case SCAN_TAG_SYNONYM: writeList(kind, m_pSynonyms); break;
      case SCAN_TAG_SYNONYM_TARGET: writeList(kind, m_pSynonymTargets); break;
      case SCAN_TAG_INDEX_ROW: writeList(kind, m_pIndexRows); break;
      case SCAN_TAG_STATISTICS: writeList(kind, m_pStatistics); break;
      case SCAN_TAG_DEFAULT:
        for (StructDefaultInfo& d : m_pDefaults) {
          if (stopped) break;
          w.Tag(kind);
          Fields(w, d);
          for (StructDefaultBinding& b : d.m_pBindings) {
            w.Tag(SCAN_TAG_DEFAULT_BINDING);
            Fields(w, b);
          }
          entryDone();
        }
        break;
      case SCAN_TAG_RULE:
        for (StructRuleInfo& rule : m_pRules) {
          if (stopped) break;
          w.Tag(kind);
          Fields(w, rule);
          for (StructRuleBinding& b : rule.m_pBindings) {
            w.Tag(SCAN_TAG_RULE_BINDING);
            Fields(w, b);
          }
          entryDone();
        }
        break;
    }
  }
  ProgressEnd();
  w.Tag(SCAN_TAG_END);
  w.U32(total);
  bool complete = w.ok() && std::fflush(file.get()) == 0 && fsync(fileno(file.get())) == 0;
  file.reset();
  if (!complete || std::rename(partPath.c_str(), finalPath.c_str()) != 0) {
    std::remove(partPath.c_str());
    LogLine(u"The scan informations could not be saved: " + path);
  }
}

namespace {

// Reads the sub-records of a table that follow its 161 entry; returns the next tag.
uint8_t ReadTableSubRecords(Reader& r, StructTableInfo& t) {
  uint8_t tag = r.Tag();
  while (tag == SCAN_TAG_CHECK_STATEMENT && ReadInto<std::u16string>(r, t.m_arrCheckStatements)) tag = r.Tag();
  while (tag == SCAN_TAG_PK_COLUMN_2000 && ReadInto<StructPk>(r, t.m_arrPkColumns2000)) tag = r.Tag();
  while (tag == SCAN_TAG_PK_COLUMN && ReadInto<StructPk>(r, t.m_arrPkColumns)) tag = r.Tag();
  while (tag == SCAN_TAG_XML_KEY && ReadInto<StructXmlkey>(r, t.m_arrXmlKeys)) tag = r.Tag();
  while (tag == SCAN_TAG_TABLE_IAM && ReadInto<TableIAMAddress>(r, t.m_arrIamPages)) tag = r.Tag();
  while (tag == SCAN_TAG_INDEX) {
    auto index = std::make_shared<structIndex>();
    Fields(r, *index);
    if (!r.ok()) return 0;
    tag = r.Tag();
    while (tag == SCAN_TAG_INDEX_COLUMN && ReadInto<structColindex>(r, index->m_arrColumns)) tag = r.Tag();
    t.m_listIndexes.push_back(index);
  }
  while (tag == SCAN_TAG_UNIQUE_KEY) {
    auto key = std::make_shared<structUniqueKey>();
    Fields(r, *key);
    if (!r.ok()) return 0;
    tag = r.Tag();
    while (tag == SCAN_TAG_UNIQUE_KEY_COLUMN && ReadInto<structColindex>(r, key->m_arrColumns)) tag = r.Tag();
    t.m_listUniqueKeys.push_back(key);
  }
  while (tag == SCAN_TAG_COLUMN) {
    StructColumnInfo column;
    Fields(r, column);
    if (!r.ok()) return 0;
    // Placed by column id, whatever the order in the file.
    t.InsertColumn(column.m_nColumnId) = std::move(column);
    tag = r.Tag();
  }
  while (tag == SCAN_TAG_ROWSET_ID) {
    StructRowsetId id;
    Fields(r, id);
    if (!r.ok()) return 0;
    t.AddRowsetId() = id;
    tag = r.Tag();
  }
  return r.ok() ? tag : 0;
}

}  // namespace

int CSqlRecoveryTool::LoadScanInfo() { return ReadSavedScan(nullptr); }

int CSqlRecoveryTool::LoadScanInfoForTable(const std::u16string& displayName) { return ReadSavedScan(&displayName); }

int CSqlRecoveryTool::ReadSavedScan(const std::u16string* onlyTable) {
  std::u16string path = onlyTable && !m_app.m_strSavedScanPath.empty()
                            ? m_app.m_strSavedScanPath
                            : SavedScanPath(m_app.m_strDatabasePath, m_app.m_nScanMode);
  FileHandle file(std::fopen(text::Utf16ToUtf8(path).c_str(), "rb"));
  if (!file) return 0;
  std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 20);
  bool worker = onlyTable != nullptr;

  uint32_t total = 0;
  if (!worker && std::fseek(file.get(), -4, SEEK_END) == 0) {
    uint8_t bytes[4] = {};
    if (std::fread(bytes, 1, 4, file.get()) == 4) total = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  }
  std::fseek(file.get(), 0, SEEK_SET);
  if (!worker) {
    ++m_app.m_nRecordCount;
    ProgressStart(total);
  }

  Reader r(file.get());
  // The worker keeps the FILESTREAM folder it was given.
  std::u16string ownFileStreamFolder = m_app.m_strFileStreamFolder;
  Fields(r, m_app);
  if (worker) m_app.m_strFileStreamFolder = ownFileStreamFolder;

  bool stopped = false;
  auto entryDone = [&] {
    if (worker) return;
    ProgressStep();
    ++m_app.m_nRecordCount;
    if (m_app.m_bAbortTask.load()) stopped = true;
  };
  auto readList = [&](uint8_t kind, uint8_t& tag, auto& list, auto appendOne) {
    while (!stopped && tag == kind && appendOne(list)) {
      entryDone();
      tag = r.Tag();
    }
  };

  uint8_t tag = r.ok() ? r.Tag() : 0;
  for (uint8_t kind : kTopLevelOrder) {
    if (stopped || !r.ok()) break;
    // The worker needs nothing after the page arrays.
    if (worker && kind == SCAN_TAG_PROCEDURE) break;
    int pageList = PageListOfTag(kind);
    if (pageList >= 0) {
      readList(kind, tag, PageList(pageList), [&](auto& l) { return ReadInto<StructFilePages>(r, l); });
      continue;
    }
    switch (kind) {
      case SCAN_TAG_TABLE:
        while (!stopped && tag == SCAN_TAG_TABLE) {
          StructTableInfo table;
          Fields(r, table);
          if (!r.ok()) break;
          tag = ReadTableSubRecords(r, table);
          if (!worker || text::EqualsNoCase(table.m_strDisplayName, *onlyTable)) m_pTables.Append(std::move(table));
          entryDone();
        }
        break;
      case SCAN_TAG_FUNCTION: readList(kind, tag, m_pFunctions, [&](auto& l) { return ReadInto(r, l); }); break;
      case SCAN_TAG_MODULE_TEXT: readList(kind, tag, m_pModuleTexts, [&](auto& l) { return ReadInto(r, l); }); break;
      case SCAN_TAG_USER_TYPE: readList(kind, tag, m_pUserTypes, [&](auto& l) { return ReadInto(r, l); }); break;
      case SCAN_TAG_ROLE: readList(kind, tag, m_pRoles, [&](auto& l) { return ReadInto(r, l); }); break;
      case SCAN_TAG_SCHEMA: readList(kind, tag, m_pSchemas, [&](auto& l) { return ReadInto(r, l); }); break;
      case SCAN_TAG_DATA_FILE:
        readList(kind, tag, m_app.m_arrNdfFiles, [&](auto& l) { return ReadInto<StructNDFFile>(r, l); });
        break;
      case SCAN_TAG_DELETED_TABLE_PAGE:
        readList(kind, tag, m_arrDeletedTablePages, [&](auto& l) { return ReadInto<StructDeletedTablePage>(r, l); });
        break;
      case SCAN_TAG_FOREIGN_KEY_STATEMENT:
        readList(kind, tag, m_arrForeignKeyStatements, [&](auto& l) { return ReadInto<std::u16string>(r, l); });
        break;
      case SCAN_TAG_FKEY_2005: readList(kind, tag, m_arrFkey2005, [&](auto& l) { return ReadInto<Fkey2005>(r, l); }); break;
      case SCAN_TAG_CHECK_CONSTRAINT:
        readList(kind, tag, m_arrCheckCons, [&](auto& l) { return ReadInto<structCheckCons>(r, l); });
        break;
      case SCAN_TAG_FKEY_2000: readList(kind, tag, m_arrFkey, [&](auto& l) { return ReadInto<structFkey>(r, l); }); break;
      case SCAN_TAG_ALL_TABLE_PAGE:
        readList(kind, tag, m_arrAllTablePages, [&](auto& l) { return ReadInto<StructALLTablePage>(r, l); });
        break;
      case SCAN_TAG_PROCEDURE: readList(kind, tag, m_pProcedures, [&](auto& l) { return ReadInto(r, l); }); break;
      case SCAN_TAG_VIEW: readList(kind, tag, m_pViews, [&](auto& l) { return ReadInto(r, l); }); break;
      case SCAN_TAG_TRIGGER: readList(kind, tag, m_pTriggers, [&](auto& l) { return ReadInto(r, l); }); break;
      case SCAN_TAG_SEQUENCE: readList(kind, tag, m_pSequences, [&](auto& l) { return ReadInto(r, l); }); break;
      case SCAN_TAG_ALLOC_UNIT:
        while (!stopped && tag == SCAN_TAG_ALLOC_UNIT) {
          StructAllocUnit unit;
          Fields(r, unit);
          if (!r.ok()) break;
          tag = r.Tag();
          while (tag == SCAN_TAG_ALLOC_UNIT_IAM && ReadInto<TableIAMAddress>(r, unit.m_arrIamPages)) tag = r.Tag();
          m_pAllocUnits.Append(std::move(unit));
          entryDone();
        }
        break;
      case SCAN_TAG_EXTENDED_PROPERTY: readList(kind, tag, m_pExtProperties, [&](auto& l) { return ReadInto(r, l); }); break;
      case SCAN_TAG_VIEW_COLUMN:
        readList(kind, tag, m_pViewColumns, [&](auto& l) {
          StructSubObjectName v;
          ViewColumnFields(r, v);
          if (!r.ok()) return false;
          l.Append(std::move(v));
          return true;
        });
        break;
      case SCAN_TAG_FUNC_PARAMETER: readList(kind, tag, m_pFuncParameters, [&](auto& l) { return ReadInto(r, l); }); break;
      case SCAN_TAG_PROC_PARAMETER: readList(kind, tag, m_pProcParameters, [&](auto& l) { return ReadInto(r, l); }); break;
      case SCAN_TAG_KEY_NAME: readList(kind, tag, m_pKeyNames, [&](auto& l) { return ReadInto(r, l); }); break;
      case SCAN_TAG_PK_OBJECT: readList(kind, tag, m_pPkObjects, [&](auto& l) { return ReadInto(r, l); }); break;
      case SCAN_TAG_UQ_OBJECT: readList(kind, tag, m_pUqObjects, [&](auto& l) { return ReadInto(r, l); }); break;
      case SCAN_TAG_SEQUENCE_VALUES: readList(kind, tag, m_pSequenceValues, [&](auto& l) { return ReadInto(r, l); }); break;
      case SCAN_TAG_SYNONYM: readList(kind, tag, m_pSynonyms, [&](auto& l) { return ReadInto(r, l); }); break;
      case SCAN_TAG_SYNONYM_TARGET: readList(kind, tag, m_pSynonymTargets, [&](auto& l) { return ReadInto(r, l); }); break;
      case SCAN_TAG_INDEX_ROW: readList(kind, tag, m_pIndexRows, [&](auto& l) { return ReadInto(r, l); }); break;
      case SCAN_TAG_STATISTICS: readList(kind, tag, m_pStatistics, [&](auto& l) { return ReadInto(r, l); }); break;
      case SCAN_TAG_DEFAULT:
        while (!stopped && tag == SCAN_TAG_DEFAULT) {
          StructDefaultInfo d;
          Fields(r, d);
          if (!r.ok()) break;
          tag = r.Tag();
          while (tag == SCAN_TAG_DEFAULT_BINDING && ReadInto(r, d.m_pBindings)) tag = r.Tag();
          m_pDefaults.Append(std::move(d));
          entryDone();
        }
        break;
      case SCAN_TAG_RULE:
        while (!stopped && tag == SCAN_TAG_RULE) {
          StructRuleInfo rule;
          Fields(r, rule);
          if (!r.ok()) break;
          tag = r.Tag();
          while (tag == SCAN_TAG_RULE_BINDING && ReadInto(r, rule.m_pBindings)) tag = r.Tag();
          m_pRules.Append(std::move(rule));
          entryDone();
        }
        break;
    }
  }
  if (!worker) ProgressEnd();
  return 1;
}
