// The engine's state for one selected database: the open primary file, the page lists
// that the scan fills, the catalogue record lists, and the work arrays of the decoders.
// Engine routines return 1 for success and 0 for failure and log what failed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "engine/app_state.h"
#include "engine/catalogue_records.h"
#include "engine/engine_events.h"
#include "engine/prompts.h"
#include "engine/record_list.h"
#include "engine/rows/row_values.h"
#include "engine/scan/page.h"
#include "engine/scan/page_scan.h"
#include "engine/scripts/script_mode.h"
#include "engine/values/dates.h"
#include "engine/values/large_values.h"
#include "platform/file.h"
#include "platform/odbc/connection.h"

struct CompressedRecord;
class GridRowIndex;
class ColumnPageChain;
struct PageScanRules;
struct PlainRecordHeader;
struct ScannedIamPage;

class CSqlRecoveryTool {
 public:
  explicit CSqlRecoveryTool(AppState& app, EngineEvents* events = nullptr, Prompts* prompts = nullptr);
  virtual ~CSqlRecoveryTool();
  CSqlRecoveryTool(const CSqlRecoveryTool&) = delete;
  CSqlRecoveryTool& operator=(const CSqlRecoveryTool&) = delete;

  AppState& App() { return m_app; }
  const AppState& App() const { return m_app; }

  // ---- notification -------------------------------------------------------------------
  EngineEvents* m_hWndNotify;  // the window that receives progress, log lines and the end of a task
  Prompts* m_pPrompts;         // questions asked from the task thread

  void LogLine(const std::u16string& text, bool continueLine = false);
  void ProgressStart(int64_t total);
  void ProgressStep();
  void ProgressEnd();
  void CounterReset();
  void PostTaskFinished();
  // True when a stop was requested; posts the end of the task once per check that sees it.
  bool StopRequested();

  // ---- database files and pages -------------------------------------------------------
  int OpenDatabaseFile();
  // Checks that the selected path is a data file (CheckDataFile) and keeps the answer in
  // the application's m_dataFileCheck; when it is not, logs the reason and returns 0.
  int CheckSelectedDataFile();
  uint8_t RestoreTornByte(uint8_t value, int64_t filePosition) const;
  void FindSecondaryFiles();
  void ReadFileHeaderId(const std::u16string& path, const std::u16string& fileName, const uint8_t identifier[16]);
  void ReadFileList();
  // The path of the data file with this id: the first entry of the file list that carries it.
  std::u16string PathOfFileId(uint16_t fileId) const;
  // Loads one page of the database and copies its torn bits into m_byTornBits. A page past
  // the end its file had when it was opened is noted as needed (m_neededPages), unless
  // m_nReadingGuesses says the read only tries whether a page fits.
  bool ReadPage(uint16_t fileId, int64_t pageOffset, Page& page);
  // Reads made only to try a guess (a unit no row names, the units of deleted rows): a page
  // they miss is no page the database needs.
  int m_nReadingGuesses = 0;
  // After the catalogue is read (or loaded from a saved scan): notes the pages it names as
  // needed: every page of the page lists, and each table's IAM pages and the pages they map.
  void NotePagesTheCatalogueNames();
  // Once the page scan is done: the pages that the IAM pages it found in use map.
  void NotePagesTheScanFound();
  // Says the end of each data file that was not said yet, each file once: with `cutsOnly`
  // only a cut (before the catalogue is read, and once the page scan found what the
  // catalogue's pages link to), else whatever it shows, after noting the pages the
  // catalogue names. The cut lines said are kept in m_strFileCutLines for the notices.
  void SayDataFileEnds(bool cutsOnly);
  std::set<uint16_t> m_setFileEndsSaid;
  std::u16string m_strFileCutLines;  // joined by an empty line

  // Visits the rows of a page list in list order and slot order, skipping ghost rows, with
  // the counter, progress and stop handling every catalogue reader shares. `visit`
  // returns false to end the walk early. Returns 0 when a stop request ended it.
  using RowVisitor = std::function<bool(const Page& page, const CatalogueRow& row)>;
  struct WalkOptions {
    bool resetRecordCount = true;
    bool skipGhosts = true;
    bool countRows = true;
    // Records outside the slot array (read only with "Include Deleted Records" on) go to
    // `deletedRows` when it is set, else to `visit`; `readDeletedRows` false skips them.
    bool readDeletedRows = true;
    RowVisitor deletedRows;
    // A walk nested in another reader's walk sends no progress of its own.
    bool sendProgress = true;
    // Adds 1 to the record count after each page instead of each row.
    bool countPages = false;
    // A walk inside another reader's: no record count, progress or deleted rows of its own.
    static WalkOptions Nested() {
      WalkOptions options;
      options.resetRecordCount = false;
      options.countRows = false;
      options.readDeletedRows = false;
      options.sendProgress = false;
      return options;
    }
  };
  int WalkCataloguePages(const std::vector<StructFilePages>& pages, const RowVisitor& visit);
  int WalkCataloguePages(const std::vector<StructFilePages>& pages, const RowVisitor& visit, const WalkOptions& options);
  // A record a catalogue page lists that cannot be a row (logged once, with file, page and slot).
  void LogUnreadableRecord(const Page& page, uint16_t offset, const char* reason);
  std::set<std::tuple<uint16_t, int64_t, size_t>> m_setUnreadableRecords;

  // Records that the slot array of a page no longer lists, and ghost records it still
  // lists (deleted records), appended to m_arrDeletedRecordOffsets in page order. The
  // page's records are recognised by the header of its first data record (kept in the
  // application's m_dwRecordHeaderTemplate for a page without slots). One pass over the
  // page body, below its slot array; an offset inside a listed record is never reported.
  void FindRecordsOutsideSlots(const Page& page, const std::vector<uint16_t>& slotOffsets);
  // The column count that goes with m_dwRecordHeaderTemplate.
  uint16_t m_nTemplateColumnCount = 0;

  // ---- saved scan file -----------------------------------------------------------------
  // The scan of this database and scan mode was saved beside it.
  bool SavedScanExists() const;
  // Writes the whole catalogue; a file is only ever in place complete. 0 when it could
  // not be written (logged): an earlier saved scan of this file is removed then, so that
  // no scan older than the one just read is offered for resuming.
  int SaveScanInfo();
  // Reads the saved scan into this (empty) object and the application's members. Reading
  // ends quietly at the first entry out of order or at the end of the data. The database
  // stays the file the user chose (a worker: the one beside its saved scan).
  int LoadScanInfo();
  // The path the saved scan just read was made for, when the file has moved since; else empty.
  std::u16string m_strSavedScanMovedFrom;
  // Whether the saved scan holds every entry its end mark counts (a file that a stop or a
  // crash cut short, or an older program left after a stop, does not).
  bool SavedScanComplete() const;
  // The worker's reader: the file named by m_strSavedScanPath, only the table of this
  // display name, nothing after the page arrays, no progress, its own FILESTREAM folder.
  int LoadScanInfoForTable(const std::u16string& displayName);
  uint32_t SavedScanItemTotal();

  // ---- collations ----------------------------------------------------------------------
  // The name of a collation id; an id without a name gives empty text and marks the
  // database's collation unknown.
  std::u16string CollationNameFromId(uint32_t collationId);
  unsigned CodePageFromCollationId(uint32_t collationId);
  // Single-byte text stored under a collation, as UTF-16; an id without a name decodes as
  // 1252 and marks the collation unknown.
  std::u16string DecodeCollationText(uint32_t collationId, const uint8_t* bytes, size_t byteCount);

  // ---- value decoders -------------------------------------------------------------------
  // A stored decimal or numeric value at in-page offset `at` (sign byte first), printed
  // with the column's precision and scale. The page buffer has its torn sectors repaired.
  std::u16string FormatNumericValue(const Page& page, size_t at, uint16_t length, uint8_t precision, uint8_t scale) const;
  std::u16string DecodeVarDecimal(const uint8_t* bytes, int64_t count) const;
  // The date `days` after (before, when `backwards`) the base date of the type code, as
  // MM/DD/YYYY, with year, month and day written into `parts`.
  std::u16string FormatDayCountDate(uint32_t days, int backwards, SystemTime& parts, uint8_t typeCode) const;
  // The whole text of a datetimeoffset value; sets m_bNegativeDays from the day count.
  std::u16string FormatDateTimeValue(uint32_t days, int64_t time, uint16_t offset, uint8_t scale);
  std::u16string FormatGuidText(const uint8_t bytes[16]) const;
  // An nchar or nvarchar value that a compressed record keeps with Unicode compression.
  std::u16string DecodeScsuText(const uint8_t* bytes, size_t count) const;
  // Finds the folder named `folderName` below `pattern` (the chosen FILESTREAM folder) and
  // keeps its path in m_strFileStreamPath; a search without a match leaves it as it was.
  void FindFileInTree(std::u16string pattern, std::u16string folderName);
  // A decimal or numeric value of `length` bytes that a catalogue row keeps (identity seed
  // or increment), printed with the precision and scale of the table's current column;
  // empty text for length 0. `at` is the row offset of the sign byte. The page buffer
  // already has its torn sectors put back.
  std::u16string ReadStoredColumnValue(uint8_t length, const StructTableInfo& table, const CatalogueRow& row, size_t at) const;
  // The same by file id and absolute file offset: reads the page that holds the value;
  // empty text when that page cannot be read.
  std::u16string ReadStoredColumnValue(uint8_t length, const StructTableInfo& table, int64_t fileOffset, uint16_t fileId);
  // After the columns are read: tables of one display name are merged when they are the
  // same object and otherwise told apart by "_$$dup" and a number; repeated column names
  // inside a table are dropped.
  void RenameDuplicateTables();
  void RemoveDuplicateColumns();

  // ---- page scan, version detection and catalogue routing -----------------------------
  // Files every page of every data file under the page lists, in file and page order.
  // The 7.0/2000 layout: 1 when a data page was met. The 2005-and-later layout: false
  // when there is no data file or a stop was requested.
  int ScanPages2000();
  bool ScanPagesParallel();
  // The page-header object id of the column catalogue's pages, from the allocation-unit
  // rows of page list 10 as it is now; 0 when no row names it or a stop was requested.
  uint32_t FindColumnAllocUnitId();
  // Adds to the page lists the pages that the system tables' IAM pages map but whose own
  // header disagrees (page type, object id), when their records read as that table's
  // rows; each such page is logged with its file and page, read or not.
  void AddMappedCataloguePages(const std::vector<ScannedIamPage>& iamPages, const PageScanRules& rules);
  // Whether slot 0 of the primary file's data pages points past the 2000 layout's header
  // bits or not: sets the application's m_nPageLayoutMode to 1 or 2.
  void SurveySlotZeroOffsets();
  // The server version text and the collation name of a primary data file's boot page.
  int ReadServerVersion(const std::u16string& path);
  // Settles the on-disk layout and runs its catalogue reader (asking the user when the
  // version numbers do not settle it). Each attempt starts from an emptied object.
  int ReadDatabaseStructures();
  // After ReadDatabaseStructures: the readers that complete the catalogue, in the order
  // the repair runs them (column layout, user types, extended properties, keys, indexes
  // and statistics, foreign keys, module texts, check constraints). The program, the probe and the
  // tests all call this one sequence. 0 when a stop request ended it between readers.
  int CompleteCatalogue();
  // The first steps of ReadDatabaseStructures: versions from the boot page, the page
  // survey, the routing table and its flags. `outcome` is the routing outcome 'A' to 'I',
  // 0 when the numbers do not settle the layout. False when a stop was requested. A lost
  // boot page is logged, with what stands in for it, when `sayLostBootPage`.
  bool SettleDatabaseVersion(char& outcome, bool sayLostBootPage = true);
  // The catalogue readers of the two layouts.
  int ReadCatalogue2005();
  int ReadCatalogue2000();
  // A table left without columns cannot show its rows: each is logged with the pages of
  // column definitions that were searched for it (ColumnPagesText, taken before the read)
  // and the lost page of the column table where its chain shows it, and recorded as a loss.
  std::u16string ColumnPagesText() const;
  void LogTablesWithoutColumns(const std::u16string& searched);
  // The pages of the column table as the column readers met them (rebuilt_columns_2005.h):
  // which page, lost, may have held a table's column rows. Set by ReadColumns2005/2000.
  std::shared_ptr<ColumnPageChain> m_pColumnChain;
  // A dropped table without columns would be listed as records of no fields: it is taken
  // out of the list, and the log says so.
  void UnlistDroppedTablesWithoutColumns();

  int m_nScanThreads = 0;               // threads per data file; 0 chooses by the drive
  size_t m_nScanChunkBytes = 4 << 20;   // bytes the scan reads at a time
  // Threads that decode one table's pages in a save; 0 chooses by the work and the machine.
  int m_nRowThreads = 0;

  // ---- catalogue of the 2005-and-later layout ------------------------------------------
  // The object rows (object 34): every live row becomes its record; with "Include Deleted
  // Records" on, table rows outside the slot arrays become dropped tables afterwards.
  // Non-zero when a row was taken; 0 also after a stop.
  int ReadObjectRows2005();
  // One live object row; true when it counts as taken.
  bool ReadObjectRow2005(const CatalogueRow& row);
  // A table row that the slot array no longer lists: a dropped table when it is new.
  void ReadObjectRowAt(const Page& page, const CatalogueRow& row);
  // The name of a schema id from m_pSchemas; empty when the list does not hold it.
  std::u16string SchemaNameOfId(uint16_t schemaId) const;
  // Column rows: table columns with their definition texts, view columns, parameters and
  // bindings; then rowsets, allocation units, the stored column layout and duplicates.
  void ReadColumns2005();
  void ReadColumnRow2005(const Page& page, const CatalogueRow& row);
  // A column row of a table: a new column in the table's list, with its bindings.
  void AddTableColumn2005(StructTableInfo& table, const CatalogueRow& row, bool vectorForm);
  // The kind of object other than a table that owns column rows of `objectId`.
  enum class ColumnOwner { kNone, kView, kFunction, kProcedure };
  ColumnOwner ColumnOwnerOf(uint32_t objectId) const;
  // A column row of a view (a view column), function or procedure (a parameter).
  void AddSubObjectColumn2005(const CatalogueRow& row, ColumnOwner owner, size_t procedureNameCeiling);
  // The in-row allocation units with their IAM chains (live rows, then deleted ones).
  void ReadAllocUnitRows();
  void ReadAllocUnitRow(const Page& page, const CatalogueRow& row);
  void AppendAllocUnit(const CatalogueRow& row, RecordList<StructAllocUnit>& units);
  // Rowset rows: each table's rowset id, compression, FILESTREAM folder, pages and IAM chain.
  void ReadRowsetRows();
  // Tables whose rowset row was not read take their rowset from their index rows.
  void FindRowsetsOfIndexRows();
  // Tables whose allocation-unit row was not read take the IAM chain of a unit no row names
  // whose pages hold rows of their shape.
  void FindUnitsOfIamPages();
  bool UnitHoldsRowsOf(const ScannedIamPage& unit, const StructTableInfo& table);
  // 7.0/2000: tables whose index row with the first IAM page was not read take the IAM chain
  // whose header names them.
  void FindIamChainsByObjectId();
  void ReadRowsetRow(const Page& page, const CatalogueRow& row);
  // Attaches a rowset row to its table, with the pages and IAM chain of its in-row
  // allocation unit when there is one.
  void AttachRowset(StructTableInfo& table, const CatalogueRow& row, const StructAllocUnit* unit);
  // The IAM chain that starts at page `pageNumber` of file `fileId`, in chain order. A
  // chain that comes back to a page it already holds ends there and is logged.
  std::vector<TableIAMAddress> ReadIamChain(uint32_t pageNumber, uint16_t fileId);
  // The physical position of each column: stored rowset-column rows (2008 and later),
  // column-layout rows (2005), and the layout derived from the types where neither is.
  void ReadRowsetColumnRows();
  void ReadRowsetColumnRow(const Page& page, const CatalogueRow& row);
  // Places the column of `table` that a rowset-column row describes.
  void ApplyRowsetColumnRow(const CatalogueRow& row, StructTableInfo& table);
  StructTableInfo* DroppedTableOfRowset(uint64_t rowsetKey);
  void ReadColumnLayoutRows();
  // Tables whose rows of the column table are lost (a table has a rowset, and its rowset
  // columns name columns it does not have) get those columns from the rowset columns, named
  // column_<id>; each is logged once, with the lost page of the column table where the
  // chain of its pages shows it. Runs after the rowset rows, before ReadRowsetColumnRows.
  // The 2005 layout keeps no column types in its rowset columns: such a table is only logged.
  void RebuildLostColumns(const ColumnPageChain& chain);
  // " with page P of file F of the column table" for the lost pages that may have held
  // column rows of `objectId`; empty when the chain shows none.
  std::u16string LostColumnPagesText(const ColumnPageChain& chain, uint32_t objectId) const;
  void ComputeColumnLayout();
  // The reading side of the schema and role scripts: fill m_pSchemas and m_pRoles.
  void WriteSchemaScripts();
  void WriteRoleScripts();
  std::u16string GetSchemaName(const StructTableInfo& table) const;

  // ---- catalogue of the 7.0/2000 layout ------------------------------------------------
  // The first steps of both catalogue readers: the database's data files, their size in
  // pages and the size line of the log. False when a stop was requested.
  bool StartCatalogueRead();
  // The object rows (object 1): tables, procedures, functions, defaults, rules, views,
  // triggers, foreign keys and check constraints. True when the row counts as taken.
  bool ReadObjectRow2000(const CatalogueRow& row);
  // Column rows (object 3) into the tables' column lists, then the index rows that carry
  // primary keys and IAM chains, then the duplicate clean-up.
  void ReadColumns2000();
  // Every object id the objects table's readable rows name, whatever their kind: columns of
  // an id none of them names belong to an object whose row is lost.
  std::unordered_set<uint32_t> ObjectIdsOfObjectRows();
  // A column row of a table: a new column in the table's list, with its bindings.
  void AddTableColumn2000(StructTableInfo& table, const CatalogueRow& row);
  // Shared by the column readers of both layouts: the identity increment and seed that
  // a column row keeps after its name (`decimalLength` 0: decimals say their own length),
  // and the column's bindings to the rule and the default of these object ids.
  void ReadIdentityValues(StructTableInfo& table, StructColumnInfo& column, const CatalogueRow& row,
                          uint8_t decimalLength = 0);
  void AddColumnBindings(const StructTableInfo& table, const StructColumnInfo& column, uint32_t ruleId,
                         uint32_t defaultId);
  // Index rows (object 2): primary keys, page counts and IAM chains of the tables.
  void ReadTableSysRows2000();
  // Index rows: the tables' indexes and unique constraints.
  void ReadIndexRows2000();
  // The type text of a column as the tree shows it: type with length or precision and
  // scale, identity, ROWGUIDCOL and the null part.
  std::u16string FormatColumnType(uint8_t typeId, uint8_t typeStatus, const std::u16string& identityIncrement,
                                  const std::u16string& identitySeed, uint8_t precision, uint8_t scale,
                                  uint16_t length, uint16_t maxLength, uint8_t rowGuidCol) const;
  // Records that the slot arrays of the object and column pages no longer list: a user
  // table's object row becomes a dropped table (kind 1), a column row of a dropped table
  // one of its columns. ReadDroppedColumnRow returns 1 when it took the row.
  void ReadDroppedTableRow(const Page& page, const CatalogueRow& row);
  int ReadDroppedColumnRow(const Page& page, const CatalogueRow& row);
  // Appends the deleted-rows twin of a table (kind 2): its name with "_delete]" closing
  // the bracketed name and "(delete)" ending the display name, its columns, keys, rowset
  // ids and IAM pages copied, its index and unique-key records shared. A table without
  // columns gets none (nullptr; its deleted records are logged as unreadable).
  StructTableInfo* CreateDeletedTwinTable(const StructTableInfo& source);

  // ---- keys, indexes, statistics and extended properties (2005-and-later layout) -------
  // Index rows: primary keys, XML indexes and the statistics objects (m_pIndexRows).
  void ReadIndexRows();
  // Index rows again: indexes, unique constraints and the key-name list.
  void ReadKeyRows();
  // The index-column rows of one index, into the table's primary key or XML indexes;
  // the table with `objectId` must exist. 0 when a stop was requested.
  int ReadIndexColumnRows(uint32_t objectId, uint32_t indexId, const std::u16string& name, uint8_t indexType,
                          uint8_t xmlKind);
  // One index of `table` with its key and included columns; joins m_listIndexes when its
  // first key column is known. 0 when a stop was requested.
  int ReadKeyIndexColumnRows(StructTableInfo& table, uint32_t indexId, const std::u16string& name, uint8_t unique,
                             uint8_t ignoreDupKey, uint8_t noRecompute, uint8_t padIndex, uint8_t fillFactor,
                             uint8_t noPageLocks, uint8_t noRowLocks, uint8_t hasFilter);
  // One unique constraint of `table`; joins m_listUniqueKeys when complete. 0 when stopped.
  int ReadUniqueKeyColumnRows(StructTableInfo& table, uint32_t indexId, const std::u16string& name, uint8_t padIndex,
                              uint8_t ignoreDupKey, uint8_t noRecompute, uint8_t fillFactor, uint8_t noPageLocks,
                              uint8_t noRowLocks);
  // Extended properties from the property rows (object 49) and the alternative rows
  // (object 27) into m_pExtProperties.
  void ReadExtendedPropertyRows();
  void ReadExtendedPropertyRowsAlt();
  // The columns of every statistics object, read afresh into m_pStatistics.
  void ReadStatisticsRows();

  // ---- module texts and object values -------------------------------------------------
  // Walks the object-value rows (page list 7) once the catalogue is read: the texts of
  // procedures, functions and views, sequence values, synonym targets, statistics value
  // texts and index filters.
  void ReadModuleText();

  // ---- large values on text pages ------------------------------------------------------
  // The text that an object-value row keeps for an object and sub id (the definition of a
  // computed column, for one); empty when no row holds it.
  std::u16string ReadObjectValueText(uint32_t objectId, uint16_t subId);
  // The value whose tree of text-page records starts at record `slot` of the page at byte
  // `pageOffset` of file `fileId`, as text: single-byte text in the database's code page
  // when m_nLobReadMode is 0 or `singleByte` is set, UTF-16 otherwise; "NULL" when the tree
  // marks the value NULL. `collect` also appends the value's bytes to m_arrLobBuffer.
  std::u16string ReadLobText(int64_t pageOffset, uint16_t slot, uint16_t fileId, uint8_t collect, uint8_t singleByte);
  // The same walk, writing the value's bytes into m_hLobTempFile (opened by the caller):
  // "NULL" when the tree marks the value NULL, else empty.
  std::u16string ReadLobToFile(int64_t pageOffset, uint16_t slot, uint16_t fileId);
  // Hands the bytes of the value whose tree starts at `start` to `sink`, part by part in
  // value order. Every record is read once: a link back to a record already read, a link
  // outside the files, to a page that is not a text page or to no record is logged with
  // its file, page and slot and left out.
  LobEnd WalkLargeValue(const LobLink& start, const LobSink& sink, const LobWalkOptions& options = {});
  // A value made of several trees (the links of an in-row root), one after the other; the
  // limit counts the records of all of them.
  LobEnd WalkLargeValue(const std::vector<LobLink>& links, const LobSink& sink, const LobWalkOptions& options = {});
  // The collation of the database (boot page), read once; 0 when it cannot be read.
  uint32_t DatabaseCollationId();

  platform::OutputFile m_hLobTempFile;

  // ---- primary file -------------------------------------------------------------------
  platform::ReadOnlyFile m_hFile;
  uint32_t m_bFileOpen = 0;
  int64_t m_nTotalPages = 0;

  // ---- decoder state ------------------------------------------------------------------
  uint32_t m_nLobReadMode = 0;
  uint32_t m_bNegativeDays = 0;
  std::u16string m_strOutputFolder;
  // Where the row saver writes a binary value for the server to read (numbered per value
  // of a record); empty when there is no large-value folder.
  std::u16string m_strLobTempFile;
  // Names m_strLobTempFile `fileName` in this user's large-value folder.
  void NameLargeValueFile(const std::u16string& fileName);
  std::u16string m_strNewDatabaseBase;
  std::u16string m_strDestDatabase;
  uint32_t m_nExportPart = 0;
  std::u16string m_strFileStreamPath;
  // The folder found for each table's FILESTREAM folder name (empty: none was found), so
  // that the tree is searched once per table and not once per value.
  std::map<std::u16string, std::u16string> m_mapFileStreamFolders;
  std::vector<uint8_t> m_arrLobBuffer;
  std::vector<int64_t> m_arrVarColumnOffsets;
  std::vector<uint64_t> m_arrVarColumnLengths;
  std::vector<uint16_t> m_arrVarColumnFlags;
  std::vector<int64_t> m_arrLobPageOffsets;
  std::vector<uint16_t> m_arrLobSlots;
  std::vector<uint16_t> m_arrLobFileIds;
  // The compression information of the page being walked: the anchor record's value at
  // each descriptor position, and the dictionary entries, as stored bytes.
  std::vector<std::vector<uint8_t>> m_arrCompressionAnchor;
  std::vector<std::vector<uint8_t>> m_arrCompressionDictionary;
  std::vector<uint16_t> m_arrDeletedRecordOffsets;
  std::vector<uint16_t> m_arrSlotOffsets;

  StructTableInfo* m_pCurrentTable = nullptr;
  // The record a row walk is decoding, so that a damaged large value names its row: the
  // damaged link may be the record's own pointer, whose address then names no real place.
  // Set around each record the walk hands over; no table outside one.
  struct DecodedRecord {
    const StructTableInfo* table = nullptr;
    uint16_t fileId = 0;
    int64_t page = 0;
    int slot = -1;  // -1: a record outside the slot array, named by its offset
    size_t offset = 0;
  };
  DecodedRecord m_decodedRecord;
  // The first line that said a database file held fewer bytes than when the database was
  // opened (a read came back short, or the file shrank): the file changed while it was
  // read. Empty while none did; the task that reads the rows clears it when it starts.
  std::u16string m_strFileCut;
  // A read of rows came back short: rows after the place where the file ended are missing
  // (a file that only shrank behind the rows already read loses none).
  bool m_bFileCutLostRows = false;
  // The first line that said a page of a table lies beyond the end its file had when the
  // database was opened, of a file that says it lost its end (its header records more):
  // the file is shorter than its database says. Empty while none did; the task that reads
  // the rows clears it when it starts.
  std::u16string m_strPageBeyondEnd;

  // ---- page lists (0 to 17) and all-page arrays ---------------------------------------
  std::vector<StructFilePages> m_arrPropertyPages;        // 0
  std::vector<StructFilePages> m_arrPropertyPagesAlt;     // 1
  std::vector<StructFilePages> m_arrObjectPages;          // 2
  std::vector<StructFilePages> m_arrTypePages;            // 3
  std::vector<StructFilePages> m_arrColumnPages;          // 4
  std::vector<StructFilePages> m_arrIndexColumnPages;     // 5
  std::vector<StructFilePages> m_arrForeignKeyPages2000;  // 6
  std::vector<StructFilePages> m_arrObjectValuePages;     // 7
  std::vector<StructFilePages> m_arrRowsetColumnPages;    // 8
  std::vector<StructFilePages> m_arrRowsetPages;          // 9
  std::vector<StructFilePages> m_arrAllocUnitPages;       // 10
  std::vector<StructFilePages> m_arrHobtColumnPages;      // 11
  std::vector<StructFilePages> m_arrIndexPages;           // 12
  std::vector<StructFilePages> m_arrPages2000Id10;        // 13
  std::vector<StructFilePages> m_arrFileListPages;        // 14
  std::vector<StructFilePages> m_arrSchemaPages;          // 15
  std::vector<StructFilePages> m_arrPrincipalPages;       // 16
  std::vector<StructFilePages> m_arrObjectRefPages;       // 17
  std::vector<StructDeletedTablePage> m_arrDeletedTablePages;
  std::vector<StructALLTablePage> m_arrAllTablePages;

  static constexpr int kPageListCount = 18;
  std::vector<StructFilePages>& PageList(int index);
  const std::vector<StructFilePages>& PageList(int index) const;

  // ---- files named by the database, keys and constraints ------------------------------
  std::vector<StructNDFFileInfo> m_arrNdfFileInfo;
  std::vector<structCheckCons> m_arrCheckCons;
  std::vector<structFkey> m_arrFkey;
  std::vector<Fkey2005> m_arrFkey2005;
  std::vector<std::u16string> m_arrForeignKeyStatements;

  // ---- record lists -------------------------------------------------------------------
  RecordList<StructTableInfo> m_pTables;
  RecordList<StructNamedObject> m_pProcedures;
  RecordList<StructNamedObject> m_pFunctions;
  RecordList<StructDefaultInfo> m_pDefaults;
  RecordList<StructViewInfo> m_pViews;
  RecordList<StructRuleInfo> m_pRules;
  RecordList<StructTriggerInfo> m_pTriggers;
  RecordList<StructSequenceInfo> m_pSequences;
  RecordList<StructUserType> m_pUserTypes;
  RecordList<StructIdName> m_pSchemas;
  RecordList<StructIdName> m_pRoles;
  RecordList<StructSynonymInfo> m_pSynonyms;
  RecordList<StructModuleText> m_pModuleTexts;
  RecordList<StructAllocUnit> m_pAllocUnits;
  RecordList<StructAllocUnit> m_pAllocUnitsAlt;
  // Every IAM page the last scan met, and every allocation unit the catalogue names (object
  // and index parts, all types): they let a unit whose row is lost be found again. Kept for
  // the catalogue read only, not in the saved scan.
  std::vector<ScannedIamPage> m_arrScannedIamPages;
  std::unordered_set<uint64_t> m_setCatalogueUnits;
  RecordList<StructExtendedProperty> m_pExtProperties;
  RecordList<StructSubObjectName> m_pViewColumns;
  RecordList<StructFuncParameter> m_pFuncParameters;
  RecordList<StructSubObjectName> m_pProcParameters;
  RecordList<StructSubObjectName> m_pKeyNames;
  RecordList<StructSubObjectName> m_pPkObjects;
  RecordList<StructSubObjectName> m_pUqObjects;
  RecordList<StructSequenceValues> m_pSequenceValues;
  RecordList<StructSynonymTarget> m_pSynonymTargets;
  RecordList<StructIndexRow> m_pIndexRows;
  RecordList<StructStatistics> m_pStatistics;
  RecordList<StructValueText> m_pValueTexts;

  // Append operations: each appends one default-constructed record and returns it.
  StructTableInfo& AddTable() { return m_pTables.Append(); }
  StructNamedObject& AddProcedure() { return m_pProcedures.Append(); }
  StructNamedObject& AddFunction() { return m_pFunctions.Append(); }
  StructDefaultInfo& AddDefault() { return m_pDefaults.Append(); }
  StructViewInfo& AddView() { return m_pViews.Append(); }
  StructRuleInfo& AddRule() { return m_pRules.Append(); }
  StructTriggerInfo& AddTrigger() { return m_pTriggers.Append(); }
  StructSequenceInfo& AddSequence() { return m_pSequences.Append(); }
  StructUserType& AddUserType() { return m_pUserTypes.Append(); }
  StructIdName& AddSchema() { return m_pSchemas.Append(); }
  StructIdName& AddRole() { return m_pRoles.Append(); }
  StructSynonymInfo& AddSynonym() { return m_pSynonyms.Append(); }
  StructModuleText& AddModuleText() { return m_pModuleTexts.Append(); }
  StructAllocUnit& AddAllocUnit() { return m_pAllocUnits.Append(); }
  StructExtendedProperty& AddExtendedProperty() { return m_pExtProperties.Append(); }
  StructSubObjectName& AddViewColumn() { return m_pViewColumns.Append(); }
  StructFuncParameter& AddFuncParameter() { return m_pFuncParameters.Append(); }
  StructSubObjectName& AddProcParameter() { return m_pProcParameters.Append(); }
  StructSubObjectName& AddKeyName() { return m_pKeyNames.Append(); }
  StructSubObjectName& AddPkObject() { return m_pPkObjects.Append(); }
  StructSubObjectName& AddUqObject() { return m_pUqObjects.Append(); }
  StructSequenceValues& AddSequenceValues() { return m_pSequenceValues.Append(); }
  StructSynonymTarget& AddSynonymTarget() { return m_pSynonymTargets.Append(); }
  StructIndexRow& AddIndexRow() { return m_pIndexRows.Append(); }
  StructStatistics& AddStatistics() { return m_pStatistics.Append(); }

  // ---- object scripts -------------------------------------------------------------------
  // One writer per kind of object. SCRIPT_MODE_PREVIEW puts the script of the object named
  // in m_strScriptObject there (unchanged when none matches); SCRIPT_MODE_SAVE sends every
  // object of the kind to the destination and keeps the refused statements in the kind's
  // file in m_strOutputFolder. A refusal never stops a writer.
  void WriteViewScripts(ScriptMode mode);
  void WriteProcedureScripts(ScriptMode mode);
  void WriteFunctionScripts(ScriptMode mode);
  // Defaults, rules and triggers read their texts from the object-value pages.
  void WriteDefaultScripts(ScriptMode mode);
  void WriteRuleScripts(ScriptMode mode);
  void WriteTriggerScripts(ScriptMode mode);
  // The ALTER TABLE of each check constraint: collected into its table's
  // m_arrCheckStatements when m_strScriptObject is empty, else the named one's script.
  void BuildCheckConstraintScripts();
  // User data types from the type rows; every call also records in m_pUserTypes each user
  // type it reads that the list lacks (the repair's preview call with no object named only
  // does that).
  void WriteTypeScripts2005(ScriptMode mode);
  void WriteTypeScripts2000(ScriptMode mode);
  void WriteStatisticsScripts(ScriptMode mode);
  // Default constraints added to their columns, free-standing defaults bound to theirs.
  void WriteColumnDefaultScripts(ScriptMode mode);
  // Defaults and rules bound to the user data types; refusals are dropped.
  void ExecuteBindings();
  void WriteSequenceScripts(ScriptMode mode);
  void WriteSynonymScripts(ScriptMode mode);
  // Always sends (there is no preview of extended properties).
  void WriteExtendedPropertyScripts(ScriptMode mode);

  // ---- table rows ---------------------------------------------------------------------
  // Row drivers: walk the table's IAM chain and count its records (ROW_MODE_COUNT, into
  // m_nRecordCount), send them to the grid (ROW_MODE_PREVIEW) or hand them to
  // m_pRowOutput (ROW_MODE_SAVE). `deletedRows` 1 takes only the records found outside the
  // slot arrays (a deleted-rows twin). A page or record that is damaged is logged and
  // skipped; the rest of the table is read.
  void RecoverTableRowsByIam2000(StructTableInfo& table, uint8_t mode, uint8_t deletedRows);
  void RecoverTableRowsByIam2005(StructTableInfo& table, uint8_t mode, uint8_t deletedRows);
  // The Advanced Scan's drivers: the table's pages are the entries of m_arrAllTablePages
  // that carry its object id (7.0/2000) or one of its allocation units' ids, whatever its
  // IAM chain says.
  void RecoverTableRowsByPageList2000(StructTableInfo& table, uint8_t mode, uint8_t deletedRows);
  void RecoverTableRowsByPageList2005(StructTableInfo& table, uint8_t mode, uint8_t deletedRows);
  // Dropped tables, from m_arrDeletedTablePages (filled only with "Include Deleted Records"
  // on): every record of their pages, listed or deleted. One progress step per list entry.
  void RecoverDroppedTableRows2000(StructTableInfo& table, uint8_t mode);
  void RecoverDroppedTableRows2005(StructTableInfo& table, uint8_t mode);
  // Makes `table` the current table and runs the driver its kind, the catalogue format
  // and the scan mode call for. Counting sends dropped tables and deleted-rows twins to
  // the dropped-table driver; otherwise a dropped table goes there, and a table whose
  // display name ends in "(delete)" takes only the deleted records of its pages.
  void RunRowDriver(StructTableInfo& table, uint8_t mode);
  // Decodes the record at `recordOffset` of `page` into m_arrRowValues, one value per
  // column of `table`; leaves it empty for a record it does not take. Returns 0.
  int DecodePlainRecord(const Page& page, size_t recordOffset, StructTableInfo& table);
  // The decoder that the table's kind of record needs (plain, sparse, compressed).
  void DecodeRecord(const Page& page, size_t recordOffset, StructTableInfo& table, uint8_t pageTypeFlags);
  // Whether DecodeRecord gives the record values (a row of the grid): the decoder's own
  // tests of its status and header, without reading a value. The grid counts its rows so.
  bool RecordGivesRow(const Page& page, size_t recordOffset, StructTableInfo& table, uint8_t pageTypeFlags);
  // Works out where the table's columns lie in its records (done by the drivers).
  void PrepareRecordPlan(const StructTableInfo& table);
  // What the decoders read besides the table and the pages, taken from `other`: for a tool
  // that decodes a share of `other`'s pages on a thread of its own.
  void CopyDecodingStateFrom(const CSqlRecoveryTool& other);

  // ---- sparse and compressed records ---------------------------------------------------
  // A record of a table with sparse columns: the plain layout, whose last variable-length
  // value may be the sparse vector holding the record's non-NULL sparse columns. Fills
  // m_arrRowValues like DecodePlainRecord. Returns 0.
  int DecodeSparseRecord(const Page& page, size_t recordOffset, StructTableInfo& table);
  // A column-descriptor record of a row- or page-compressed table. `pageTypeFlags` is the
  // page's type-flag byte (0x80 and 0x84: the values continue the page's anchor values or
  // name dictionary entries, read before by ReadCompressionInfo) or PAGE_FLAGS_UNKNOWN.
  // Returns 1.
  int DecodeCompressedRecord(const Page& page, size_t recordOffset, StructTableInfo& table, uint8_t pageTypeFlags);
  // Each decoder's test of whether it takes a record (its header read; `withValues`: the
  // variable-column entries of a plain or sparse record too, into m_arrVarColumn*),
  // shared with RecordGivesRow.
  bool TakesPlainRecord(const Page& page, size_t recordOffset, StructTableInfo& table, PlainRecordHeader& header,
                        bool withValues);
  bool TakesSparseRecord(const Page& page, size_t recordOffset, StructTableInfo& table, PlainRecordHeader& header,
                         bool withValues);
  bool TakesCompressedRecord(const Page& page, size_t recordOffset, StructTableInfo& table, CompressedRecord& record);
  // Appends the anchor values and dictionary entries of the page's compression information
  // to m_arrCompressionAnchor and m_arrCompressionDictionary (the caller empties them).
  // 0 when the record's lengths or counts run off the page: the page's rows cannot be
  // rebuilt; 1 otherwise, also when the page holds no compression information.
  int ReadCompressionInfo(const Page& page);
  // A sql_variant value of a record on a page with compression information, as the
  // conversion of a literal to its base type (see FormatColumnLiteral): `length` and
  // `offset` as the record stores them (PAGE_SYMBOL_MARKER and the symbol byte's offset for
  // a page symbol), `column` the column's descriptor index, which selects its anchor value.
  // Empty text for an empty value without anchor value, and for a value that cannot be
  // rebuilt (a symbol without dictionary entry, a prefix longer than the anchor value).
  std::u16string FormatCompressedColumnLiteral(int64_t length, int64_t offset, const Page& page,
                                               uint16_t column) const;

  std::vector<ColumnValue> m_arrRowValues;  // the record just decoded
  // Sizes m_arrRowValues for a record of `count` columns, every value reset; the values
  // keep the storage of earlier records, so the common types allocate nothing per cell.
  void StartRowValues(size_t count);
  // Empties m_arrRowValues; its values' storage waits for the next StartRowValues.
  void ReleaseRowValues();
  std::vector<ColumnValue> m_arrRowValueSpare;
  RecordPlan m_recordPlan;                  // the places of the current table's columns
  RowOutput* m_pRowOutput = nullptr;        // where ROW_MODE_SAVE puts rows
  // Set: a preview notes the pages that give rows here instead of decoding them.
  GridRowIndex* m_pGridIndex = nullptr;
  // The database collation (boot page), for character columns that name none; read by
  // the drivers when it is still 0.
  uint32_t m_nDatabaseCollationId = 0;

  // ---- sql_variant and xml values -----------------------------------------------------
  // The sql_variant value of `length` bytes (type byte included) at in-page offset `at`,
  // as a conversion of a literal to its base type; empty for a base type not handled.
  // Reads the page buffer only (torn sectors already put back); past the page it reads
  // zeros. char and varchar values whose collation has no name decode in the database's.
  std::u16string FormatColumnLiteral(uint64_t length, const Page& page, size_t at) const;
  // The XML text of a binary XML value; a text cut at the decoder's limit is logged.
  std::u16string DecodeBinaryXml(std::span<const uint8_t> value) const;

  // ---- destination server --------------------------------------------------------------
  // Connects for a save into a server: a New Database save creates the database (its name,
  // then the name with 1, 2, ... 29 after it) and connects to it, a Live Database save
  // connects to the chosen one; then the large-value file and the folder of refused
  // statements. 0 with m_strMessageText set when the destination cannot be reached.
  int PrepareDestination();
  // Closes an open destination connection: 1 when one was open.
  int CloseDestination();
  // Reopens the destination after a lost connection; failures leave it closed.
  void ReconnectDestination();
  // Sends one statement on the destination connection. False when it was refused or no
  // connection is open, with the failure's four-line text in `errorText`. An empty
  // statement is not sent and counts as sent.
  bool SendStatement(const std::u16string& statement, std::u16string* errorText = nullptr);
  // The connection target of a database on the chosen server with the chosen login.
  platform::odbc::ConnectionTarget DestinationTarget(const std::u16string& database) const;
  // The CREATE DATABASE statement of database `name`.
  std::u16string CreateDatabaseStatement(const std::u16string& name) const;

  // Creates the tables of m_arrSaveTables on the destination (with Standard Saving their
  // keys and indexes too). 0 when a stop request ended it (7.0/2000 layout only).
  int CreateTables();
  void CreateTables2005();
  // The XML indexes, indexes and unique constraints of a table right after its CREATE
  // TABLE (Standard Saving), on the table as created: its name with `suffix` when a live
  // database made it take another.
  void CreateKeysWithTable2005(const StructTableInfo& table, const std::u16string& suffix = {});
  void CreateKeysWithTable2000(const StructTableInfo& table, const std::u16string& suffix = {});
  // The whole CREATE TABLE of a table, named with `suffix` put inside its last bracket;
  // `withKey` puts the primary key in it (Standard Saving).
  std::u16string CreateTableStatement(const StructTableInfo& table, const std::u16string& suffix, bool withKey);
  // Creates the table of save-list entry `entryIndex` (with Standard Saving its keys and
  // indexes too). The suffix under which it was created ("" for its own name), or nullopt
  // when it was not; sets m_bTableCreated and notes the outcome for the later steps.
  std::optional<std::u16string> CreateSaveTable(size_t entryIndex);
  // What the tables of a save may need before them: schemas and roles (2005 and later),
  // user data types and functions.
  void SendTableDependencies();
  // The rows of the table of save-list entry `entryIndex`, created under `suffix`, as
  // INSERTs into it; m_nRecordCount then holds the rows the server took and
  // m_nLastRefusedRows those it refused. 0 when the entry names no table with rows.
  int SaveTableRows(size_t entryIndex, const std::u16string& suffix);
  int64_t m_nLastRefusedRows = 0;
  std::u16string m_strLastRowRefusal;  // why the first of them was refused
  // The bracketed name under which this save created `table`; nullopt when this save did
  // not create it (refused, no free name, or not chosen). Without any outcome noted (the
  // tables were made by workers) the save list decides: an entry's "_$$dup" suffix is
  // taken, "_$$dupA" means not created.
  std::optional<std::u16string> CreatedTableName(const StructTableInfo& table) const;
  // The same as the suffix that the table's name took ("" for none).
  std::optional<std::u16string> CreatedTableSuffix(const StructTableInfo& table) const;
  // Display name -> the suffix its table was created with, "_$$dupA" when not created, "_$$dupU" when unfinished.
  std::map<std::u16string, std::u16string> m_mapCreatedTables;

  // ---- foreign keys, check constraints, the key phase and key scripts ---------------------
  // Build the foreign-key statements into m_arrForeignKeyStatements (m_strScriptObject
  // empty), or put the script of the key it names there (a preview).
  void BuildForeignKeyScripts2000();
  void BuildForeignKeyScripts2005();
  // Sends the foreign keys; refused ones, and those whose tables this save did not create,
  // go to "ForeignKey.txt". A constraint name taken on the destination is retried with
  // "_$$dup1" ... "_$$dup9".
  void ExecuteForeignKeys();
  // Sends every table's check constraints onto the table as created; refusals are dropped,
  // a taken name is retried as for foreign keys.
  void ExecuteCheckConstraints();
  // The foreign keys as built, with their tables, for the save and the script pane;
  // ForeignKeys() reads them again when only their statements were kept.
  std::vector<ForeignKeyScript> m_arrForeignKeys;
  const std::vector<ForeignKeyScript>& ForeignKeys();
  // The Fast Saving key phase: keys and indexes of the saved tables after their rows.
  void WritePrimaryKeyScripts2000(ScriptMode mode);
  void WriteIndexScripts2000(ScriptMode mode);
  void WriteUniqueKeyScripts2000(ScriptMode mode);
  void WritePrimaryKeyScripts2005(ScriptMode mode);
  void WriteXmlIndexScripts(ScriptMode mode);
  void WriteIndexScripts2005(ScriptMode mode);
  void WriteUniqueKeyScripts2005(ScriptMode mode);
  // The script pane's key scripts: the primary key, unique key or index (m_nScriptKind 8, 9,
  // 12) named in m_strScriptObject, put there.
  void ScriptSelectedKey2000();
  void ScriptSelectedKey2005();
  // The script of one object of `table` for the script pane: `kind` SCRIPT_KIND_PRIMARY_KEYS
  // (the table's CREATE TABLE with its key), SCRIPT_KIND_UNIQUE_KEYS, SCRIPT_KIND_INDEXES
  // (also XML indexes), SCRIPT_KIND_FOREIGN_KEYS or SCRIPT_KIND_CONSTRAINTS, `name` the
  // object's name (without regard to case). Empty when the table has no such object.
  std::u16string ScriptTableObject(const StructTableInfo& table, int kind, const std::u16string& name);

  // ---- the objects of a save into a server after its tables -----------------------------
  // What follows the tables and rows: user types, with Fast Saving the key phase, then
  // views, procedures, rules, functions, defaults, column defaults, bindings, check
  // constraints, foreign keys, statistics, triggers, sequences, synonyms and extended
  // properties, each step after its log line. 0 when a stop request ended it.
  int SaveSchemaObjects();

  // The CREATE TABLE text of a 7.0/2000 column after its name (type, identity, ROWGUIDCOL,
  // collation, NULL or NOT NULL).
  std::u16string CreateTableColumnText(uint8_t typeId, const std::u16string& collationName, uint8_t typeStatus,
                                       const std::u16string& identityIncrement, const std::u16string& identitySeed,
                                       uint8_t precision, uint8_t scale, uint16_t length, uint8_t rowGuidCol,
                                       uint32_t notForReplication) const;
  // The column definition of a 2005-and-later CREATE TABLE after the column's name.
  std::u16string CreateTableColumnText2005(const StructTableInfo& table, const StructColumnInfo& column);
  // The definition of a computed column as stored (empty when no row holds it), and in
  // `problem` what keeps it out of a CREATE TABLE (empty when it is one expression). A
  // column whose definition is kept out is created as a plain nullable column of its type.
  std::u16string ComputedColumnDefinition(const StructTableInfo& table, const StructColumnInfo& column,
                                          std::u16string& problem);
  // Whether the column is computed in the layout of the database.
  bool IsComputedColumn(const StructColumnInfo& column) const;
  // Logs each computed column of the tables this save created whose definition was kept
  // out, and keeps the definition with the reason in ComputedColumn.txt.
  void ReportUnsentComputedColumns();
  // The tail of an sp_addtype call for a user type: base type, then nullability; `form` 1
  // for the 7.0/2000 writer, 2 for the 2005-and-later one.
  std::u16string AddTypeArguments(uint8_t form, uint8_t typeId, uint8_t precision, uint8_t scale, uint16_t length,
                                  uint8_t status, const std::u16string& lengthText) const;

  // The open destination (null before PrepareDestination) and how new ones are made (the
  // system's ODBC driver manager unless a test puts its own in place).
  std::unique_ptr<platform::odbc::Connection> m_pConnection;
  std::function<std::unique_ptr<platform::odbc::Connection>()> m_fnCreateConnection =
      platform::odbc::CreateOdbcConnection;
  // The name a live database gave the table whose rows are being saved (its save-list
  // entry); empty: the table's own name.
  std::u16string m_strDestTableName;
  // The server's words for the last statement it refused (never a password: statements
  // hold none), so that a failed table can say why.
  std::u16string m_strLastRefusal;

  // Empties every list, page list and array of this object.
  void Clear();

 private:
  // `complete`, when given, is set to whether the file was read whole (see SavedScanComplete).
  int ReadSavedScan(const std::u16string* onlyTable, bool* complete = nullptr);
  AppState& m_app;
  // Page reads keep each data file open between pages, by file id and path.
  struct OpenDataFile {
    std::u16string path;
    platform::ReadOnlyFile file;
    int64_t size = -1;  // when it was opened
  };
  std::map<uint16_t, OpenDataFile> m_openFiles;

 public:
  // Pause between the tries of OpenDatabaseFile (a file briefly locked by another program).
  int m_nOpenRetryPauseMs = 1000;
};

// The statements that create a schema and a role read from the catalogue: none for an
// empty or built-in name, and none for a principal that is not a database role
// (`principalType` is its type letter).
std::u16string SchemaStatement(const std::u16string& name);
std::u16string RoleStatement(const std::u16string& name, char16_t principalType);

// Empties the application's current recovery tool object and its database file list.
// Returns 0 when there is no current object, else 1.
int ResetRecoveryResults(AppState& app);
