// The column rows of the 2005-and-later catalogue (system column table, object 41):
// table columns with their types and identity values, view columns, parameters of
// functions and procedures, and the columns bound to rules and defaults.
#include "engine/scan/columns_2005.h"

#include <map>
#include <unordered_map>
#include <unordered_set>

#include "engine/recovery_tool.h"
#include "engine/scan/catalogue_index.h"
#include "engine/scan/catalogue_losses.h"
#include "engine/scan/rebuilt_columns_2005.h"
#include "engine/values/quoting.h"
#include "platform/text.h"

namespace {

// Column row fields (offsets from the row start).
constexpr uint8_t kColumnFixedEnd = 45;
constexpr size_t kColumnObjectId = 4;
constexpr size_t kColumnNumber = 8;
constexpr size_t kColumnId = 10;
constexpr size_t kColumnTypeId = 14;
constexpr size_t kColumnUserTypeId = 15;
constexpr size_t kColumnMaxLength = 19;
constexpr size_t kColumnPrecision = 21;
constexpr size_t kColumnScale = 22;
constexpr size_t kColumnCollationId = 23;
constexpr size_t kColumnStatus = 27;
constexpr size_t kColumnNotForReplication = 29;
constexpr size_t kColumnLength = 31;
constexpr size_t kColumnDefaultId = 37;
constexpr size_t kColumnRuleId = 41;

constexpr uint32_t kStatusNotNull = 0x1;
constexpr uint32_t kStatusRowGuidCol = 0x8;
constexpr uint32_t kStatusComputed = 0x10;
constexpr uint32_t kStatusFileStream = 0x20;
constexpr uint32_t kStatusPersisted = 0x40;
// The last two bits lie above the low byte, so they can only be tested on the full 32-bit status.
// The byte kept in m_byStatus still holds the NOT NULL bit, which the text builder tests later.
constexpr uint32_t kStatusSparse = 0x1000000;
constexpr uint32_t kStatusColumnSet = 0x2000000;

// Identity data of decimal and numeric columns: length byte, then the stored value.
constexpr size_t kDecimalIncrementLength = 20;
// These four offsets count from the start of the row's second variable column, not from the row
// start like the ones above.
constexpr size_t kDecimalIncrementValue = 23;
constexpr size_t kDecimalSeedLength = 40;
constexpr size_t kDecimalSeedValue = 43;

// A signed integer of `length` bytes (2, 4 or 8) as decimal text; other lengths are read
// as an unsigned number.
std::u16string IdentityValueText(const std::vector<uint8_t>& data, size_t at, size_t length) {
  // Bytes are put together lowest first, and a byte past the end of the data counts as zero, so
  // short data gives a number instead of an overrun.
  uint64_t value = 0;
  for (size_t i = 0; i < length && i < 8; ++i) {
    uint8_t byte = at + i < data.size() ? data[at + i] : 0;
    value |= static_cast<uint64_t>(byte) << (8 * i);
  }
  long long number;
  // The cast brings back the sign: FF FF with length 2 is 0xFFFF and becomes -1. A one-byte value
  // takes the default branch and keeps its unsigned reading, so FF gives 255. Eight bytes fill the
  // whole number and come out signed there too.
  switch (length) {
    case 2: number = static_cast<int16_t>(value); break;
    case 4: number = static_cast<int32_t>(value); break;
    default: number = static_cast<long long>(value); break;
  }
  return text::Format("%lld", number);
}

std::u16string Number(unsigned value) { return text::Format("%u", value); }

// Object ids below 100 are the system tables'.
constexpr uint32_t kFirstUserObjectId = 100;
// An offset in a row of the objects table, used by ObjectIdsOfObjectRows; it is not a column row
// field.
constexpr size_t kObjectRowObjectId = 4;

// A table whose object row was not read (its page of the objects table is lost) but whose
// columns were: it is made under a name of its own, kept only if its rowsets show it holds
// rows (the columns of a view or the parameters of a procedure name no rowset).
struct MadeUpTable {
  // Points into m_pTables and is held while more tables are added and others erased, so that
  // container must not move its elements.
  StructTableInfo* table = nullptr;
  uint16_t fileId = 0;
  int64_t pageNumber = 0;  // the page of its first column row
};

}  // namespace

// Builds the shared pieces first (identity, sparse, null part), then lets the type id choose which
// of them follow the type name. A numeric column of precision 10 and scale 2, seed 1, increment 1
// and the NOT NULL bit gives "numeric(10,2) IDENTITY(1 ,1 ) ,NOT NULL". The column's fields,
// identity texts included, must be filled in before the call.
std::u16string ColumnDefinitionText2005(const StructColumnInfo& c, const ColumnTextOptions& options) {
  // The (max) mark is looked for in m_nMaxLength, while the lengths written into the text come
  // from m_nLength.
  const bool isMax = options.version2005 && c.m_nMaxLength == 0xFFFF;
  // Both texts are needed: if ReadIdentityValues left either one empty, the whole clause is
  // dropped rather than shown half filled. The seed is written first, although the row stores the
  // increment before it.
  const std::u16string identity = !c.m_strIdentitySeed.empty() && !c.m_strIdentityIncrement.empty()
                                      ? u" IDENTITY(" + c.m_strIdentitySeed + u" ," + c.m_strIdentityIncrement + u" )"
                                      : std::u16string();
  const bool plain = options.plainForm;
  const std::u16string sparse = c.m_bSparse && !plain ? u" ,Sparse" : u"";
  // Both catalogue layouts keep the NOT NULL mark in bit 0 of m_byStatus, so one test serves the
  // 2000 type status and the 2005 status alike.
  const std::u16string nullPart = (c.m_byStatus & kStatusNotNull) ? u" ,NOT NULL" : u" ,NULL";
  // Lengths are in bytes and nvarchar and nchar take two bytes a character, so a length of 100 is
  // shown as nvarchar(50).
  const std::u16string halfLength = Number(c.m_nLength / 2u);
  std::u16string t;
  switch (c.m_nTypeId) {
    case 34: t = u"image" + nullPart; break;
    case 35: t = u"text" + sparse + nullPart; break;
    case 36: t = u"uniqueidentifier" + sparse + (c.m_bRowGuidCol ? u" ROWGUIDCOL" : u"") + nullPart; break;
    case 40: t = u"date" + sparse + nullPart; break;
    case 41:
      if (plain)
        t = u"time" + nullPart;
      else
        t = u"time(" + Number(c.m_nScale) + u")" + sparse + ((c.m_byStatus & kStatusNotNull) ? u",NOT NULL" : u" ,NULL");
      break;
    case 42: t = (plain ? u"datetime2" : u"datetime2(" + Number(c.m_nScale) + u")") + sparse + nullPart; break;
    case 43: t = (plain ? u"datetimeoffset" : u"datetimeoffset(" + Number(c.m_nScale) + u")") + sparse + nullPart; break;
    case 48: t = u"tinyint" + identity + sparse + nullPart; break;
    case 52: t = u"smallint" + identity + sparse + nullPart; break;
    case 56: t = u"int" + identity + sparse + nullPart; break;
    case 58: t = u"smalldatetime" + sparse + nullPart; break;
    case 59: t = u"real" + sparse + nullPart; break;
    case 60: t = u"money" + sparse + nullPart; break;
    case 61: t = u"datetime" + sparse + nullPart; break;
    case 62: t = u"float" + sparse + nullPart; break;
    case 98: t = u"sql_variant" + sparse + nullPart; break;
    case 99: t = u"ntext" + sparse + nullPart; break;
    case 104: t = u"bit" + sparse + nullPart; break;
    case 106:
    case 108:
      t = (c.m_nTypeId == 106 ? u"decimal(" : u"numeric(") + Number(c.m_nPrecision) + u"," + Number(c.m_nScale) + u")" +
          identity + sparse + nullPart;
      break;
    case 122: t = u"smallmoney" + sparse + nullPart; break;
    case 127: t = u"bigint" + identity + sparse + nullPart; break;
    case 165:
      // A plain varbinary has the same number as type id and user type id; a differing user type
      // id is what marks the column as a vector here.
      if (options.vectorForm && c.m_nTypeId != c.m_nUserTypeId)
        t = isMax && !options.serverVersion2000 ? u"vector(varbinary(max))" : u"vector(varbinary(" + Number(c.m_nLength) + u"))";
      else if (isMax)
        t = options.serverVersion2000 ? u"varbinary(" + halfLength + u")" : u"varbinary(max)";
      else
        t = u"varbinary(" + Number(c.m_nLength) + u")";
      t += sparse + nullPart;
      break;
    case 167:
      if (isMax)
        t = options.serverVersion2000 ? u"varchar(" + halfLength + u")" : u"varchar(max)";
      else
        t = u"varchar(" + Number(c.m_nLength) + u")";
      t += sparse + nullPart;
      break;
    case 173: t = u"binary(" + Number(c.m_nLength) + u")" + sparse + nullPart; break;
    case 175: t = u"char(" + Number(c.m_nLength) + u")" + sparse + nullPart; break;
    case 189: t = u"timestamp" + nullPart; break;
    case 231:
      t = isMax ? (options.serverVersion2000 ? u"nvarchar(" + halfLength + u")" : u"nvarchar(max)")
                : u"nvarchar(" + halfLength + u")";
      t += sparse + nullPart;
      break;
    case 239: t = u"nchar(" + halfLength + u")" + sparse + nullPart; break;
    case 240:
      // Type id 240 is shared by several CLR types, so the low byte of the user type id picks the
      // name. The plain form passes 0, which no case matches, and so gets the null part alone.
      switch (plain ? 0 : c.m_byUserType) {
        case 128: t = u"HIERARCHYID" + sparse + nullPart; break;
        case 129: case 131: t = u"GEOMETRY" + nullPart; break;
        case 130: t = u"GEOGRAPHY" + nullPart; break;
        default: t = nullPart; break;
      }
      break;
    // For a column set the COLUMN_SET words take the place of the null part instead of preceding
    // it.
    case 241: t = u"xml" + sparse + (c.m_bColumnSet && !plain ? u" ,COLUMN_SET FOR ALL_SPARSE_COLUMNS" : nullPart); break;
    // An unlisted type id gives an empty text outside the plain form; a computed column of such a
    // type then shows just the "Computed, " prefix.
    default:
      if (plain) t = nullPart;  // the plain form always ends with its null part
      break;
  }
  if (c.m_bComputed && !plain) t = u"Computed, " + t;
  return t;
}

// Fills the increment and seed texts from the row's second variable column, so the caller must
// first have checked that the row has one; both callers test for a variable count of 2. A nonzero
// decimalLength replaces the length byte stored in the row, as the 7.0 layout needs.
void CSqlRecoveryTool::ReadIdentityValues(StructTableInfo& table, StructColumnInfo& column, const CatalogueRow& row,
                                          uint8_t decimalLength) {
  if (column.m_nTypeId == 106 || column.m_nTypeId == 108) {
    // A value that would run past the row's identity data is damage: no text.
    size_t data = row.VariableStart(1);
    size_t dataLength = row.VariableLength(1);
    // Checks the length byte's position before reading it, then the end of the value. With 60
    // bytes of identity data, a seed of 17 bytes at 43 ends at exactly 60 and is read; with 59
    // bytes the text stays empty.
    auto stored = [&](size_t lengthAt, size_t valueAt) -> std::u16string {
      if (lengthAt >= dataLength) return {};
      uint8_t length = decimalLength ? decimalLength : row.U8(data + lengthAt);
      if (valueAt + length > dataLength) return {};
      return ReadStoredColumnValue(length, table, row, data + valueAt);
    };
    column.m_strIdentityIncrement = stored(kDecimalIncrementLength, kDecimalIncrementValue);
    column.m_strIdentitySeed = stored(kDecimalSeedLength, kDecimalSeedValue);
  } else if (column.m_nLength < 9) {
    // Current value, increment, seed: each as long as the column.
    std::vector<uint8_t> identity = row.VariableBytes(1);
    // For an int column of length 4 the current value fills bytes 0 to 3, the increment 4 to 7 and
    // the seed 8 to 11. The current value is skipped.
    column.m_strIdentityIncrement = IdentityValueText(identity, column.m_nLength, column.m_nLength);
    column.m_strIdentitySeed = IdentityValueText(identity, 2u * column.m_nLength, column.m_nLength);
  }
}

// Records the column under the first rule and the first default whose object ids match; an id that
// matches none adds nothing. The rules and defaults must therefore be loaded before the columns,
// and the column's name set before this call.
void CSqlRecoveryTool::AddColumnBindings(const StructTableInfo& table, const StructColumnInfo& column, uint32_t ruleId,
                                         uint32_t defaultId) {
  for (StructRuleInfo& rule : m_pRules) {
    if (rule.m_nObjectId != ruleId) continue;
    StructRuleBinding& binding = rule.AddBinding();
    binding.m_strTable = table.m_strDisplayName;
    binding.m_strColumn = column.m_strName;
    break;
  }
  for (StructDefaultInfo& def : m_pDefaults) {
    if (def.m_nObjectId != defaultId) continue;
    StructDefaultBinding& binding = def.AddBinding();
    binding.m_strTable = table.m_strDisplayName;
    binding.m_strSchema = table.m_strSchema;
    binding.m_strColumn = column.m_strName;
    binding.m_nDefaultId = defaultId;
    break;
  }
}

// The order of steps matters: the type text needs the flags and identity values, and the bindings
// copy the column's name, so both come last. vectorForm affects only the wording of varbinary
// columns.
void CSqlRecoveryTool::AddTableColumn2005(StructTableInfo& table, const CatalogueRow& row,
                                          bool vectorForm) {
  StructColumnInfo& column = table.InsertColumn(row.U16(kColumnId));
  column.m_nColumnId = row.U16(kColumnId);
  column.m_nNumber = row.U16(kColumnNumber);
  column.m_nTypeId = row.U8(kColumnTypeId);
  column.m_nUserTypeId = row.U32(kColumnUserTypeId);
  // The low byte is enough to tell the CLR types apart in the type text; the vector test uses the
  // full id.
  column.m_byUserType = static_cast<uint8_t>(column.m_nUserTypeId);
  column.m_nMaxLength = row.U16(kColumnMaxLength);
  column.m_nPrecision = row.U8(kColumnPrecision);
  column.m_nScale = row.U8(kColumnScale);
  column.m_nCollationId = row.U32(kColumnCollationId);
  uint32_t status = row.U32(kColumnStatus);
  column.m_byStatus = static_cast<uint8_t>(status);
  column.m_nLength = row.U16(kColumnLength);
  if (column.m_nTypeId == 60 && column.m_nLength > 8) column.m_nLength = 8;  // money is 8 bytes in a record

  column.m_bRowGuidCol = (status & kStatusRowGuidCol) ? 1 : 0;
  column.m_bComputed = (status & kStatusComputed) ? 1 : 0;
  column.m_bPersisted = (status & kStatusPersisted) ? 1 : 0;
  column.m_bColumnSet = (status & kStatusColumnSet) ? 1 : 0;
  if (status & kStatusFileStream) {
    column.m_bFileStream = 1;
    m_app.m_bHasFileStream = 1;
  }
  if (status & kStatusSparse) {
    column.m_bSparse = 1;
    table.m_bHasSparseColumns = 1;
  }
  // True when bits 0x80 and 0x10 (computed) are set while 0x40 (persisted) and 0x20 (filestream)
  // are clear: 0x91 passes, 0xD1 does not.
  if ((status & 0xF0) == 0x90) column.m_bStatusHigh9 = 1;

  column.m_strName = row.VariableUtf16(0);
  // The name is the first variable column; a second one holds the identity data, so a count of 2
  // marks an identity column.
  if (row.VariableCount() == 2) {
    table.m_bHasIdentity = 1;
    if (row.U8(kColumnNotForReplication) != 0) table.m_bIdentityNotForReplication = 1;
    ReadIdentityValues(table, column, row);
  }

  ColumnTextOptions options;
  options.version2005 = m_app.m_bVersion2005 != 0;
  options.serverVersion2000 = m_app.m_bServerVersion2000 != 0;
  options.vectorForm = vectorForm;
  column.m_strTypeText = ColumnDefinitionText2005(column, options);

  AddColumnBindings(table, column, row.U32(kColumnRuleId), row.U32(kColumnDefaultId));
  ++table.m_nColumnCount;
}

// Searches the lists one after another, so an id found in more than one goes to the view first,
// then the function. This order must stay the same as that of the owners map in ReadColumns2005,
// which serves the live rows.
CSqlRecoveryTool::ColumnOwner CSqlRecoveryTool::ColumnOwnerOf(uint32_t objectId) const {
  for (const StructViewInfo& view : m_pViews)
    if (view.m_nObjectId == objectId) return ColumnOwner::kView;
  for (const StructNamedObject& function : m_pFunctions)
    if (function.m_nObjectId == objectId) return ColumnOwner::kFunction;
  for (const StructNamedObject& procedure : m_pProcedures)
    if (procedure.m_nObjectId == objectId) return ColumnOwner::kProcedure;
  return ColumnOwner::kNone;
}

// The entry is added even when its name is too long to accept; the name is then left unset. The
// ceiling applies to procedure parameters only: 10000 bytes for live rows, SIZE_MAX for deleted
// ones. View columns have their own limit of under 1000 bytes, and an owner of kNone adds nothing.
void CSqlRecoveryTool::AddSubObjectColumn2005(const CatalogueRow& row, ColumnOwner owner, size_t procedureNameCeiling) {
  uint32_t objectId = row.U32(kColumnObjectId);
  uint16_t columnId = row.U16(kColumnId);
  switch (owner) {
    case ColumnOwner::kView: {
      StructSubObjectName& viewColumn = AddViewColumn();
      viewColumn.m_nObjectId = objectId;
      viewColumn.m_nSubId = columnId;
      if (row.VariableLength(0) < 1000) viewColumn.m_strName = row.VariableUtf16(0);
      break;
    }
    case ColumnOwner::kFunction: {
      StructFuncParameter& parameter = AddFuncParameter();
      parameter.m_nObjectId = objectId;
      parameter.m_nParamId = columnId;
      parameter.m_nStatus = row.U32(kColumnStatus);
      parameter.m_strName = row.VariableUtf16(0);
      break;
    }
    case ColumnOwner::kProcedure: {
      StructSubObjectName& parameter = AddProcParameter();
      parameter.m_nObjectId = objectId;
      parameter.m_nSubId = columnId;
      if (row.VariableLength(0) <= procedureNameCeiling) parameter.m_strName = row.VariableUtf16(0, SIZE_MAX);
      break;
    }
    case ColumnOwner::kNone:
      break;
  }
}

// Collects ids from the object pages themselves rather than from the loaded lists, so an object
// that was read but is in none of those lists is not mistaken for one whose row is lost.
// m_arrObjectPages must still be filled when this runs.
std::unordered_set<uint32_t> CSqlRecoveryTool::ObjectIdsOfObjectRows() {
  std::unordered_set<uint32_t> objectIds;
  WalkCataloguePages(
      m_arrObjectPages,
      [&](const Page&, const CatalogueRow& row) {
        objectIds.insert(row.U32(kObjectRowObjectId));
        return true;
      },
      WalkOptions::Nested());
  return objectIds;
}

// Sends each live column row to its table, view, function or procedure, or to a made-up table,
// then reads the allocation units and rowsets that decide which made-up tables stay. Lost columns
// are rebuilt after that, and duplicate names are settled last. The tables, views, functions,
// procedures, rules and defaults must already be loaded.
void CSqlRecoveryTool::ReadColumns2005() {
  CounterReset();
  WalkOptions options;
  options.countRows = false;
  options.deletedRows = [&](const Page& page, const CatalogueRow& row) {
    ReadColumnRow2005(page, row);
    return true;
  };
  FirstByKey<uint32_t, StructTableInfo> tables(m_pTables, [](const StructTableInfo& t) { return t.m_nObjectId; });
  // Views before functions before procedures, as the owner of a row is looked for.
  std::unordered_map<uint32_t, ColumnOwner> owners;
  // emplace leaves an existing key alone, so the first list to name an id owns it.
  for (const StructViewInfo& view : m_pViews) owners.emplace(view.m_nObjectId, ColumnOwner::kView);
  for (const StructNamedObject& function : m_pFunctions) owners.emplace(function.m_nObjectId, ColumnOwner::kFunction);
  for (const StructNamedObject& procedure : m_pProcedures) owners.emplace(procedure.m_nObjectId, ColumnOwner::kProcedure);

  std::unordered_set<uint32_t> objectIds = ObjectIdsOfObjectRows();
  std::map<uint32_t, MadeUpTable> madeUp;
  m_pColumnChain = std::make_shared<ColumnPageChain>();
  ColumnPageChain& chain = *m_pColumnChain;

  int finished = WalkCataloguePages(
      m_arrColumnPages,
      [&](const Page& page, const CatalogueRow& row) {
        if (row.StatusA() == 0x10) return true;  // no variable columns: no name
        // Counted before the shape test, so rows with another fixed length still enter the record
        // count although they are not decoded.
        ++m_app.m_nRecordCount;
        if (static_cast<uint8_t>(row.FixedEnd()) != kColumnFixedEnd) return true;
        uint32_t objectId = row.U32(kColumnObjectId);
        // Done before the owner is looked up, so rows of every object, system tables included,
        // help place the pages. RebuildLostColumns and SayColumnsCut use this chain later.
        chain.AddRow(page, objectId);
        if (StructTableInfo* table = tables.Find(objectId)) {
          AddTableColumn2005(*table, row, true);
        } else if (auto owner = owners.find(objectId); owner != owners.end()) {
          AddSubObjectColumn2005(row, owner->second, 10000);
        } else if (objectId >= kFirstUserObjectId && !objectIds.count(objectId)) {
          // The table pointer is null only for the first row of an id; later rows that get here
          // add their columns to the same table.
          MadeUpTable& made = madeUp[objectId];
          if (!made.table) {
            made.table = &AddTable();
            std::u16string name = text::Format("object_%u", objectId);
            // A column row carries no schema, so dbo with id 1 is assumed.
            made.table->m_strSchema = u"dbo";
            made.table->m_nSchemaId = 1;
            made.table->m_nObjectId = objectId;
            made.table->m_strName = QuoteTableName(u"dbo", name);
            made.table->m_strDisplayName = u"dbo." + name;
            made.fileId = page.FileId();
            made.pageNumber = page.Offset() / static_cast<int64_t>(kPageSize);
          }
          AddTableColumn2005(*made.table, row, true);
        }
        return true;
      },
      options);
  // A walk that did not finish leaves the page list in place and skips all the later steps.
  if (!finished) return;

  // The column pages are read once; later readers and the saved scan see an empty list.
  std::vector<StructFilePages>().swap(m_arrColumnPages);

  // A reader that sees a stop has posted the end of the task; the rest is not run.
  ReadAllocUnitRows();
  if (m_app.m_bAbortTask.load()) return;
  // The test on made-up tables below looks at their rowset flag and IAM pages, so it has to come
  // after these reads.
  ReadRowsetRows();
  if (m_app.m_bAbortTask.load()) return;
  for (auto& [objectId, made] : madeUp) {
    StructTableInfo* table = made.table;
    if (table->m_bRowsetFound && !table->m_arrIamPages.empty()) {
      // Made-up tables enter the table count only here, once kept, so the ones erased below need
      // no correction.
      ++m_app.m_nTableCount;
      LogLine(u"Table " + table->m_strDisplayName + text::Format(" (object id %u): its object row was not found; ", objectId) +
              u"its columns (page " + text::Format("%lld", static_cast<long long>(made.pageNumber)) + u" of file " +
              (PathOfFileId(made.fileId).empty() ? text::Format("%u", made.fileId)
                                                : platform::FileNameOf(PathOfFileId(made.fileId))) + u") and rowsets were, so it is listed under this made-up name.");
      continue;
    }
    for (auto it = m_pTables.begin(); it != m_pTables.end(); ++it)
      if (&*it == table) {
        // The erase invalidates the iterator, so the loop must end right after it.
        m_pTables.erase(it);
        break;
      }
  }
  // Before the rowset-column rows are read for the layout: that read empties their list.
  RebuildLostColumns(chain);
  if (m_app.m_bAbortTask.load()) return;
  // This also walks the rowset-column pages, so it too has to run before ReadRowsetColumnRows.
  SayColumnsCut(*this, chain);
  if (m_app.m_bAbortTask.load()) return;
  ReadRowsetColumnRows();
  if (m_app.m_bAbortTask.load()) return;
  if (!m_app.m_bVersion2008) {
    ReadColumnLayoutRows();
    if (m_app.m_bAbortTask.load()) return;
  }
  RenameDuplicateTables();
  RemoveDuplicateColumns();
}

// Handles the deleted rows of the walk. Only tables of kind 1 take such a row as a column; for
// other tables it falls through to the owner lookup and is ignored unless a view, function or
// procedure has that id. Deleted rows are not added to the page chain.
void CSqlRecoveryTool::ReadColumnRow2005(const Page& page, const CatalogueRow& row) {
  uint32_t objectId = row.U32(kColumnObjectId);
  if (row.VariableCount() <= 5) {
    for (StructTableInfo& table : m_pTables) {
      if (table.m_byKind != 1 || table.m_nObjectId != objectId) continue;
      AddTableColumn2005(table, row, false);
      return;
    }
  }
  AddSubObjectColumn2005(row, ColumnOwnerOf(objectId), SIZE_MAX);
}
