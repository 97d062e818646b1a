// One pass of a row driver over one table: the data pages come from the table's IAM
// chain (Standard Scan), from the list of every data page (Advanced Scan) or from the
// list of pages of dropped tables; each page's records are counted, shown in the grid or
// saved the same way whichever list named the page.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/recovery_tool.h"
#include "engine/rows/grid_rows.h"
#include "engine/rows/page_ranges.h"
#include "engine/rows/page_source.h"

// Which records of a page a preview or save takes (counting always counts the listed
// records and, with "Include Deleted Records" on, the deleted ones apart).
enum class WalkRecords : uint8_t {
  kListed,   // the records the slot array lists (an ordinary table)
  kDeleted,  // only the deleted records (a deleted-rows twin)
  kAll,      // both (a dropped table)
};

// The records a preview of the table takes: every record of a dropped table's pages, the
// deleted ones of a deleted-rows twin (display name ending "(delete)"), else the listed ones.
WalkRecords PreviewRecords(const StructTableInfo& table);

// Whether the table owns pages with this header object id: its own object id in the
// 7.0/2000 layout, one of its allocation units' ids in the later one.
bool OwnsPages(const StructTableInfo& table, uint32_t objectId, bool format2005);

// A page of a system table in the 2005-and-later layout: its header names an allocation
// unit of index id below 256 and object id below 100. A user table's allocation unit can
// carry the same object id (with index id 256), so the object id alone does not tell.
bool IsSystemTablePage(const Page& page);

// What a page mapped to a table may not be, to be read as that table's rows when its own
// header is damaged: a page of another known object, or of the file's own structures.
struct OtherOwners {
  std::set<uint32_t> objectIds;  // header object ids of the other tables (7.0/2000: and the system tables)
  std::set<std::pair<uint16_t, int64_t>> structurePages;  // {file id, byte offset}: catalogue and IAM pages
};

// The pages a walk has taken, so that a page named twice (a damaged IAM bitmap can map a
// mixed extent whose pages the IAM also names one by one) is read once. One bit a page,
// in blocks made where pages are met.
class VisitedPages {
 public:
  // True the first time a page is given; it counts as taken from then on.
  bool FirstVisit(uint16_t fileId, int64_t pageNumber);
  bool Contains(uint16_t fileId, int64_t pageNumber) const;

 private:
  static constexpr int64_t kPagesPerBlock = 1 << 16;
  std::map<std::pair<uint16_t, int64_t>, std::vector<uint64_t>> blocks_;
  std::pair<uint16_t, int64_t> lastKey_{0, -1};
  std::vector<uint64_t>* last_ = nullptr;
};

// One step of a walk, as a parallel walk collects them: a run of consecutive pages of the
// IAM chain, one page of a page list, or (no page) a damage line met between them.
struct WalkStep {
  uint16_t fileId = 0;
  int64_t firstPageOffset = 0;
  size_t count = 0;  // pages of the run; 0 for a damage line
  uint32_t objectId = 0;
  bool listed = false;         // a page of a page list
  bool mapped = false;         // of a run: the pass over the IAM chain that follows a page list
  bool single = false;         // of a run: a page the IAM names one by one (in a mixed extent)
  bool skipFreePages = false;  // of a listed page
  std::u16string damageLine;
};

class TableRowWalk {
 public:
  // A preview with the tool's m_pGridIndex set decodes no value: it notes the pages that
  // give rows in that index (DecodeIndexedPage decodes them later).
  TableRowWalk(CSqlRecoveryTool& tool, StructTableInfo& table, uint8_t mode, WalkRecords records, bool format2005)
      : tool_(tool), app_(tool.App()), table_(table), mode_(mode), records_(records),
        format2005_(format2005), pages_(tool) {
    pages_.OnFileCut([this](uint16_t fileId, int64_t pageNumber, int64_t size, bool readShort) {
      LogFileCut(fileId, pageNumber, size, readShort);
    });
    pages_.OnPageBeyondEnd([this](uint16_t fileId, int64_t pageNumber, int64_t size, NeededBy by) {
      LogPageBeyondEnd(fileId, pageNumber, size, by);
    });
    pages_.NeedPagesAs(PagesNeededBy());
  }
  TableRowWalk(const TableRowWalk&) = delete;
  TableRowWalk& operator=(const TableRowWalk&) = delete;

  // The Standard Scan: the pages the table's IAM chain maps.
  void Run();

  // A walk over a page list: Begin, then ProcessListedPage for each page of the table
  // (false once a stop request ended the walk: return at once), then Finish.
  void Begin(int64_t progressTotal);
  // The page at `pageOffset` of file `fileId`, whose header object id the list recorded
  // as `objectId`. `skipFreePages`: a page that the free-space page marks free is an old
  // copy the table no longer uses (a rebuilt index leaves them), and is passed over.
  bool ProcessListedPage(uint16_t fileId, int64_t pageOffset, uint32_t objectId, bool skipFreePages);
  // Ends the walk; a parallel walk decodes the pages it collected first. False when a
  // stop request ended it.
  bool Finish();
  // After a page list: the pages the table's IAM chain maps whose own header disagrees
  // (a damaged type or object id keeps them off the list). False once a stop ended it.
  bool ProcessMappedPages();
  // The owners a page mapped to this table may not belong to, to be read as its own;
  // made when first needed and shared with the walks of other threads.
  std::shared_ptr<const OtherOwners> Others();
  void ShareOthers(std::shared_ptr<const OtherOwners> others) { others_ = std::move(others); }

  // What decoding needs before the first page: the database collation and the places of
  // the table's columns.
  void PrepareDecoding();
  // Decodes the rows of one page that an index walk noted, exactly as the walk that noted
  // it would have (a preview: the rows go to the tool's events).
  void DecodeIndexedPage(const GridPage& page);

  // A share of another walk's steps, on a thread of its own: rows, lines and progress go
  // into `result` (or, `intoResult` false, are handled here as the walk itself would).
  // False once a stop request ended it.
  bool DecodeSteps(const std::vector<WalkStep>& steps, size_t first, size_t last, RangeResult& result,
                   bool intoResult = true);

 private:
  // The collected steps decoded on several threads (or here, when the work is small) and
  // taken in order. False when a stop request ended it.
  bool DecodeCollected();
  bool TakeRange(RangeResult& result);
  // Each returns false once a stop request ended the walk.
  // WalkIamChain: the pages each IAM page of the table's chain maps; `logOtherIamPages`:
  // an address whose page is not an IAM page of the table is logged as damage.
  bool WalkIamChain(bool logOtherIamPages);
  bool WalkIamPage(const Page& iam, uint32_t objectId);
  // The pages of a run not taken before, in runs of their own. `single`: a page the IAM
  // names one by one, not an extent of its bitmap.
  bool ProcessPages(uint16_t fileId, int64_t firstPageOffset, size_t count, uint32_t objectId, bool single);
  bool ProcessRun(uint16_t fileId, int64_t firstPageOffset, size_t count, uint32_t objectId, bool single);
  bool ProcessDataPage(const Page& page, bool lastSectorTorn, uint32_t objectId);
  // `slot`: the record's slot, -1 for a record outside the slot array.
  bool HandOver(const Page& page, size_t recordOffset, int slot, uint8_t typeFlags);
  // An index walk: the page just walked gave rows; it is noted with what its walk was.
  void NoteIndexedPage(const Page& page, uint32_t objectId);
  bool Stopped() { return tool_.StopRequested(); }
  bool TakesListed() const { return records_ != WalkRecords::kDeleted; }
  bool TakesDeleted() const { return records_ != WalkRecords::kListed; }
  // Where an index walk notes its pages; null for any other walk.
  GridRowIndex* Index() const { return mode_ == ROW_MODE_PREVIEW ? tool_.m_pGridIndex : nullptr; }

  // The IAM page's object id when it maps this table's pages, else 0.
  uint32_t IamObjectId(const Page& iam) const;
  bool CountsRecord(const Page& page, size_t offset) const;
  // The rows on a page whose every listed record is a row of this table that fits the
  // page; 0 when any is not.
  size_t TableRowsOnPage(const Page& page) const;
  // A page of the table whose allocation bit in the free-space page is clear. The server
  // frees a page when it empties it, and a freed page keeps its old bytes; so a free
  // page that still holds the table's rows, in the table's own extents, lost its bit.
  // Each returns the rows it holds, 0 for a page the table no longer uses.
  // FreeMarkedRows: the page as the IAM walk met it (`single`: named one by one);
  // ListedFreeMarkedRows: a page of a page list, which must be one the IAM maps.
  size_t FreeMarkedRows(const Page& page, bool single);
  size_t ListedFreeMarkedRows(const Page& page, uint32_t objectId);
  // Says once, at the end of the walk, what the free marks kept from being read, or what
  // was read despite them.
  void LogFreeMarkedPages();
  // A database file that changed while the walk read it; `readShort`: a page of the table
  // could not be read (its rows and those after it are missing), else the file only shrank.
  void LogFileCut(uint16_t fileId, int64_t pageNumber, int64_t size, bool readShort);
  // Says a cut once per walk, wherever on the walk's threads it was met, and records it.
  void SayFileCut(const FileEndMet& cut);
  // A page of the table named beyond the end its file had when the database was opened:
  // a damage line, said once per walk as a cut is.
  void LogPageBeyondEnd(uint16_t fileId, int64_t pageNumber, int64_t size, NeededBy by);
  void SayPageBeyondEnd(const FileEndMet& beyond);
  void NoteFreeMarkedPage(size_t rows);
  // What names the pages the walk reads: the IAM pages of a table the catalogue holds are
  // in use (see NeededBy); a dropped table's are not.
  NeededBy PagesNeededBy() const { return table_.m_byKind == 0 ? NeededBy::kMap : NeededBy::kLink; }
  // Whether a page the table's IAM maps, whose header disagrees with the table, may be
  // read as its rows: a page that can hold rows, of no other known object and none of the
  // file's own structures, whose records are the table's rows.
  bool ReadableDespiteHeader(const Page& page);
  bool RecordFitsPage(const Page& page, size_t offset) const;
  // The anchor values and dictionary of a page of a page-compressed table; false when they
  // cannot be read (the page is logged).
  bool ReadCompressionInfo(const Page& page, uint8_t typeFlags);
  void ReadSlotArray(const Page& page, bool lastSectorTorn);
  void LogDamagedPage(const Page& page, const char* reason);
  void LogDamagedRecords(const Page& page, const std::vector<size_t>& slots);
  void LogDamage(const std::u16string& line);
  void LogUnlistedDamage();
  std::u16string TableName() const;
  std::u16string FileName(uint16_t fileId) const;

  CSqlRecoveryTool& tool_;
  AppState& app_;
  StructTableInfo& table_;
  const uint8_t mode_;
  const WalkRecords records_;
  const bool format2005_;
  PageSource pages_;
  bool firstRow_ = true;
  bool fromList_ = false;  // the pages come from a page list, which took them as data pages
  bool mappedPass_ = false;  // the IAM pass after a page list: only pages the list could not hold
  bool standardScan_ = false;  // the pages come from the IAM chain alone
  bool singlePage_ = false;    // the run being read is a page the IAM names one by one
  // Pages of the table that the free-space page marks free although they hold its rows:
  // passed over by the Standard Scan, read by a page list walk.
  size_t freeMarkedPages_ = 0;
  int64_t freeMarkedRows_ = 0;
  // A page list walk: the pages the table's IAM chain maps, one by one and by extent
  // (extent numbers), made when a free-marked page is first met.
  std::unique_ptr<VisitedPages> iamSinglePages_;
  std::unique_ptr<VisitedPages> iamExtents_;
  bool cutSaid_ = false;  // the walk said that a database file changed under it
  bool beyondEndSaid_ = false;  // the walk said that a page of the table lies beyond its file's end
  std::shared_ptr<const OtherOwners> others_;
  VisitedPages visited_;
  // Decoding collected steps: each page among them is there once already.
  bool decodingSteps_ = false;
  std::vector<uint16_t> slots_;  // slot k at index k, 0 for an empty slot
  std::vector<std::u16string> gridTexts_;
  size_t damageLines_ = 0;
  // A save whose output takes rows made elsewhere collects its steps first (Begin decides)
  // and decodes them in ranges on several threads.
  bool collecting_ = false;
  std::vector<WalkStep> steps_;
  // Decoding a share of a parallel walk: where its rows and lines go.
  RangeResult* range_ = nullptr;
  // An index walk: the rows of the page being walked and the deleted-record search's
  // state when it started.
  uint16_t pageRows_ = 0;
  uint32_t pageTemplate_ = 0;
  uint16_t pageTemplateColumns_ = 0;
};
