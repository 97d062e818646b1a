// The row drivers of a Standard Scan: a table's IAM pages name its extents and single
// pages; every data page of the table among them is read and its records counted, shown
// in the grid or saved.
#include <algorithm>

#include "engine/rows/table_row_walk.h"
#include "engine/rows/compressed_record.h"
#include "engine/rows/compressed_values.h"
#include "engine/rows/plain_record.h"
#include "engine/rows/sparse_record.h"
#include "engine/scan/boot_page.h"
#include "engine/scan/iam_page.h"
#include "platform/text.h"

namespace {


// The index id of a page header: below 256 on the pages of system tables (and of tables
// made before the 2005 layout), 256 on those of a user table's allocation unit.
constexpr size_t kHeaderIndexId = 6;
constexpr uint16_t kFirstUserIndexId = 256;
constexpr uint32_t kFirstUserObjectId = 100;
constexpr size_t kSlotZeroLowByte = 0x60;
constexpr size_t kMaxSlots = (kPageSize - kPageHeaderSize) / 2;
constexpr size_t kLoggedSlotsPerLine = 10;
// A damaged IAM page can map a whole file of other tables' pages: past this many lines (one
// per page) a table's damage is only counted, and one line at the end says how much more.
constexpr size_t kLoggedDamagePerTable = 50;

// The file's own structures sit at fixed places: the file header on page 0, the boot page
// on page 9 of the primary file, a free-space page on page 1 and every 8088th page, and
// the allocation maps (GAM, SGAM, differential and bulk-logged maps) on pages 2, 3, 6 and 7
// of every interval of 511232 pages.
constexpr int64_t kBootPage = 9;

bool IsStructurePlace(uint16_t fileId, int64_t pageNumber) {
  if (pageNumber == 0 || (fileId == 1 && pageNumber == kBootPage)) return true;
  if (pageNumber == 1 || pageNumber % kFreeSpaceInterval == 0) return true;
  int64_t inInterval = pageNumber % kAllocationInterval;
  return inInterval == 2 || inInterval == 3 || inInterval == 6 || inInterval == 7;
}

// Page types that hold no table rows: index, text, sort, the allocation maps, IAM,
// free space, boot, file header. A type no page has is damage and may still hold rows.
bool HoldsNoRows(uint8_t pageType) {
  switch (pageType) {
    case 2: case 3: case 4: case 7: case 8: case 9: case 10: case 11: case 13: case 15: case 16: case 17:
    case 18: case 19: case 20:
      return true;
    default:
      return false;
  }
}

int64_t PageNumber(const Page& page) { return page.Offset() / static_cast<int64_t>(kPageSize); }

}  // namespace

bool IsSystemTablePage(const Page& page) {
  return page.U16(kHeaderIndexId) < kFirstUserIndexId && page.ObjectId() < kFirstUserObjectId;
}

bool VisitedPages::FirstVisit(uint16_t fileId, int64_t pageNumber) {
  if (pageNumber < 0) return true;
  std::pair<uint16_t, int64_t> key{fileId, pageNumber / kPagesPerBlock};
  if (!last_ || key != lastKey_) {
    std::vector<uint64_t>& block = blocks_[key];
    if (block.empty()) block.assign(kPagesPerBlock / 64, 0);
    last_ = &block;
    lastKey_ = key;
  }
  int64_t bit = pageNumber % kPagesPerBlock;
  uint64_t& word = (*last_)[static_cast<size_t>(bit / 64)];
  uint64_t mask = uint64_t{1} << (bit % 64);
  if (word & mask) return false;
  word |= mask;
  return true;
}

bool VisitedPages::Contains(uint16_t fileId, int64_t pageNumber) const {
  if (pageNumber < 0) return false;
  auto block = blocks_.find({fileId, pageNumber / kPagesPerBlock});
  if (block == blocks_.end()) return false;
  int64_t bit = pageNumber % kPagesPerBlock;
  return (block->second[static_cast<size_t>(bit / 64)] >> (bit % 64)) & 1;
}

void TableRowWalk::PrepareDecoding() {
  if (tool_.m_nDatabaseCollationId == 0) {
    BootPageInfo boot;
    if (const platform::ReadOnlyFile* primary = pages_.File(1); primary && ReadBootPage(*primary, boot))
      tool_.m_nDatabaseCollationId = boot.collationId;
  }
  tool_.PrepareRecordPlan(table_);
}

void TableRowWalk::Begin(int64_t progressTotal) {
  tool_.ProgressStart(progressTotal);
  app_.m_nRecordCount = 0;
  app_.m_dwRecordHeaderTemplate = 0;
  // The pages of another reading may have changed since.
  tool_.m_bLobStartPageValid = false;
  if (mode_ != ROW_MODE_COUNT) PrepareDecoding();
  // Deleted records are found with a record header carried from page to page, so only a
  // walk without them can start anywhere; one thread chosen keeps the walk as it was.
  bool encodedSave = mode_ == ROW_MODE_SAVE && tool_.m_pRowOutput && tool_.m_pRowOutput->TakesEncodedRows();
  collecting_ = (encodedSave || Index()) && tool_.m_nRowThreads != 1 && !app_.m_bIncludeDeleted;
}

void TableRowWalk::DecodeIndexedPage(const GridPage& entry) {
  fromList_ = (entry.flags & GridPage::kFromList) != 0;
  mappedPass_ = (entry.flags & GridPage::kMappedPass) != 0;
  app_.m_dwRecordHeaderTemplate = entry.headerTemplate;
  tool_.m_nTemplateColumnCount = entry.templateColumns;
  if (pages_.ReadRun(entry.fileId, entry.pageOffset, 1) == 1) {
    Page page;
    bool lastSectorTorn = false;
    pages_.TakePage(0, page, lastSectorTorn);
    ProcessDataPage(page, lastSectorTorn, entry.objectId);
  }
  fromList_ = mappedPass_ = false;
}

void TableRowWalk::NoteIndexedPage(const Page& page, uint32_t objectId) {
  if (pageRows_ == 0) return;
  GridPage entry;
  entry.pageOffset = page.Offset();
  entry.fileId = page.FileId();
  entry.objectId = objectId;
  entry.headerTemplate = pageTemplate_;
  entry.templateColumns = pageTemplateColumns_;
  entry.rows = pageRows_;
  entry.flags = static_cast<uint8_t>((fromList_ ? GridPage::kFromList : 0) | (mappedPass_ ? GridPage::kMappedPass : 0));
  pageRows_ = 0;
  if (range_) {
    range_->gridPages.push_back(entry);
  } else {
    Index()->Append(entry);
    app_.m_nRecordCount += entry.rows;
  }
}

bool TableRowWalk::Finish() {
  if (collecting_) {
    collecting_ = false;
    if (!DecodeCollected()) {
      LogUnlistedDamage();
      return false;
    }
  }
  // A file that shrank where no read of this walk met it (once a task knows, it is not
  // said again for every table).
  if (!cutSaid_ && tool_.m_strFileCut.empty()) pages_.CheckFileSizes();
  LogUnlistedDamage();
  LogFreeMarkedPages();
  tool_.ProgressEnd();
  return true;
}

bool TableRowWalk::ProcessListedPage(uint16_t fileId, int64_t pageOffset, uint32_t objectId, bool skipFreePages) {
  if (!decodingSteps_ && !visited_.FirstVisit(fileId, pageOffset / static_cast<int64_t>(kPageSize))) return true;
  if (collecting_) {
    WalkStep step;
    step.fileId = fileId;
    step.firstPageOffset = pageOffset;
    step.count = 1;
    step.objectId = objectId;
    step.listed = true;
    step.skipFreePages = skipFreePages;
    steps_.push_back(std::move(step));
    return true;
  }
  fromList_ = true;
  bool freeMarked = skipFreePages && pages_.PageAllocated(fileId, pageOffset / static_cast<int64_t>(kPageSize)) == 0;
  if (pages_.ReadRun(fileId, pageOffset, 1) != 1) return true;
  Page page;
  bool lastSectorTorn = false;
  pages_.TakePage(0, page, lastSectorTorn);
  if (freeMarked) {
    size_t rows = ListedFreeMarkedRows(page, objectId);
    if (rows == 0) return true;
    NoteFreeMarkedPage(page, rows);
  }
  if (!ProcessDataPage(page, lastSectorTorn, objectId)) {
    LogUnlistedDamage();
    return false;
  }
  return true;
}

void TableRowWalk::Run() {
  if (table_.m_arrIamPages.empty()) {
    tool_.ProgressStart(table_.m_nPageCount);
    app_.m_nRecordCount = 0;
    // The catalogue gives the table pages but no IAM page maps them: said once, when counting.
    if (table_.m_nPageCount > 0) {
      ++table_.m_nSkippedDamage;
      std::u16string line =
          u"Table " + TableName() +
          text::Format(" (object id %u): no IAM page of its %lld pages was found; its rows cannot be read.",
                       table_.m_nObjectId, static_cast<long long>(table_.m_nPageCount));
      if (mode_ == ROW_MODE_COUNT) tool_.LogLine(line);
      app_.m_losses.Record(PagesLoss(0, -1, line));
    }
    tool_.ProgressEnd();
    return;
  }
  standardScan_ = true;
  Begin(table_.m_nPageCount);
  if (WalkIamChain(true)) Finish();
}

bool TableRowWalk::WalkIamChain(bool logOtherIamPages) {
  Page iam;
  for (const TableIAMAddress& address : table_.m_arrIamPages) {
    if (pages_.ReadRun(address.m_nFileId, address.m_nPageOffset, 1) == 1) {
      bool torn = false;
      pages_.TakePage(0, iam, torn);
      if (uint32_t objectId = IamObjectId(iam)) {
        if (!WalkIamPage(iam, objectId)) {
          LogUnlistedDamage();
          return false;
        }
      } else if (logOtherIamPages) {
        LogDamagedPage(iam, "not an IAM page of the table; the pages it maps are not read");
      }
    }
    if (Stopped()) {
      LogUnlistedDamage();
      return false;
    }
  }
  return true;
}

bool OwnsPages(const StructTableInfo& table, uint32_t objectId, bool format2005) {
  if (!format2005) return objectId == table.m_nObjectId;
  for (const StructRowsetId& rowset : table.m_pRowsetIds)
    if (rowset.m_nRowsetId == objectId) return true;
  return false;
}

uint32_t TableRowWalk::IamObjectId(const Page& iam) const {
  if (!format2005_ && iam.TypeWord() != kIamPageWord) return 0;
  return OwnsPages(table_, iam.ObjectId(), format2005_) ? iam.ObjectId() : 0;
}

bool TableRowWalk::WalkIamPage(const Page& iam, uint32_t objectId) {
  return ForEachMappedRun(iam, [&](uint16_t fileId, int64_t firstPageOffset, size_t count, bool single) {
    return ProcessPages(fileId, firstPageOffset, count, objectId, single) && !Stopped();
  });
}

bool TableRowWalk::ProcessPages(uint16_t fileId, int64_t firstPageOffset, size_t count, uint32_t objectId,
                                bool single) {
  if (decodingSteps_) return ProcessRun(fileId, firstPageOffset, count, objectId, single);
  const int64_t firstPage = firstPageOffset / static_cast<int64_t>(kPageSize);
  size_t runStart = 0;
  for (size_t i = 0; i <= count; ++i) {
    if (i < count && visited_.FirstVisit(fileId, firstPage + static_cast<int64_t>(i))) continue;
    if (i > runStart &&
        !ProcessRun(fileId, (firstPage + static_cast<int64_t>(runStart)) * static_cast<int64_t>(kPageSize),
                    i - runStart, objectId, single))
      return false;
    runStart = i + 1;
  }
  return true;
}

bool TableRowWalk::ProcessRun(uint16_t fileId, int64_t firstPageOffset, size_t count, uint32_t objectId,
                              bool single) {
  if (collecting_) {
    WalkStep step;
    step.fileId = fileId;
    step.firstPageOffset = firstPageOffset;
    step.count = count;
    step.objectId = objectId;
    step.mapped = mappedPass_;
    step.single = single;
    steps_.push_back(std::move(step));
    return true;
  }
  if (mappedPass_) fromList_ = false;
  size_t read = pages_.ReadRun(fileId, firstPageOffset, count);
  Page page;
  singlePage_ = single;
  for (size_t i = 0; i < read; ++i) {
    bool lastSectorTorn = false;
    pages_.TakePage(i, page, lastSectorTorn);
    if (!ProcessDataPage(page, lastSectorTorn, objectId)) {
      singlePage_ = false;
      return false;
    }
  }
  singlePage_ = false;
  return true;
}

bool TableRowWalk::ProcessDataPage(const Page& page, bool lastSectorTorn, uint32_t objectId) {
  bool systemPage = format2005_ && IsSystemTablePage(page);
  // A system table whose allocation unit carries the table's id lists its pages under
  // that id too: they are not the table's, and nothing is wrong with them.
  if (systemPage && fromList_ && !mappedPass_) return true;
  bool ownPage = page.ObjectId() == objectId && !systemPage;
  // The page lists hold what the scan took as data pages, the other header form included.
  bool dataPage = page.TypeWord() == kDataPageWord || (fromList_ && page.TypeWord() == kDataPageWordAlt);
  // The list before the mapped pass held every sound page of the table.
  if (mappedPass_ && ownPage && dataPage) return true;
  // A page of the table's extents that the free-space page marks free is one the table no
  // longer uses (its rows moved on, the old copy stays), unless it still holds the table's
  // rows: the IAM walk passes it over, and says so for those that hold rows.
  if (!fromList_ && ownPage && dataPage && pages_.PageAllocated(page.FileId(), PageNumber(page)) == 0) {
    if (size_t rows = FreeMarkedRows(page, singlePage_)) NoteFreeMarkedPage(page, rows);
    tool_.ProgressStep();
    return true;
  }
  // An allocated page among the table's pages that is not one of them is damage; a free
  // one is a page the table has not used (yet). Index and IAM pages of the table's own
  // allocation unit hold no rows. After a page list, a page the table's IAM maps whose
  // header lost its type or object id (to no other table's) but whose records are the
  // table's rows is read.
  bool sound = (ownPage && (dataPage || page.TypeWord() == kIamPageWord)) || page.TypeWord() == kDataPageWordAlt;
  int allocated = sound ? -1 : pages_.PageAllocated(page.FileId(), page.Offset() / static_cast<int64_t>(kPageSize));
  bool readAnyway = allocated == 1 && mappedPass_ && !systemPage && !sound && ReadableDespiteHeader(page);
  if (readAnyway) {
    LogDamage(u"Table " + TableName() + u": page " +
              text::Format("%lld", static_cast<long long>(page.Offset() / static_cast<int64_t>(kPageSize))) +
              u" of file " + FileName(page.FileId()) +
              text::Format(" has a damaged header (page type %u, object id %u) but the table's IAM page maps it "
                           "and its records are the table's rows; they are read.",
                           page.TypeWord() >> 8, page.ObjectId()));
  } else {
    // A sound page of another object or of the file's own structures is the map's error:
    // the table loses no rows there.
    if (!ownPage && allocated == 1) LogDamagedPage(page, "not a page of the table", !AnotherOwnersPage(page));
    if (!dataPage || systemPage) return true;
    if (!ownPage) {
      if (!mappedPass_) tool_.ProgressStep();
      return true;
    }
  }

  if (Index()) {
    pageRows_ = 0;
    pageTemplate_ = app_.m_dwRecordHeaderTemplate;
    pageTemplateColumns_ = tool_.m_nTemplateColumnCount;
  }
  ReadSlotArray(page, lastSectorTorn);
  uint8_t typeFlags = format2005_ ? page.TypeFlags() : PAGE_FLAGS_UNKNOWN;
  if (!ReadCompressionInfo(page, typeFlags)) {
    slots_.clear();
    tool_.ProgressStep();
    return true;
  }
  std::vector<size_t> damaged;
  for (size_t slot = 0; slot < slots_.size(); ++slot) {
    size_t offset = slots_[slot];
    if (offset == 0) continue;
    if (offset < kPageHeaderSize || offset >= kPageSize) {
      damaged.push_back(slot);
      continue;
    }
    if (!RecordFitsPage(page, offset)) {
      damaged.push_back(slot);
      continue;
    }
    if (mode_ == ROW_MODE_COUNT) {
      if (CountsRecord(page, offset)) {
        ++app_.m_nRecordCount;
        CheckLargeValueStarts(page, offset, static_cast<int>(slot), typeFlags);
      }
    } else if (TakesListed()) {
      // With deleted records wanted a ghost record is read with them (the decoder then
      // takes it), not with the rows the table still has.
      if (app_.m_bIncludeDeleted && table_.m_byCompression == 0 && IsGhostStatus(page.U8(offset)))
        continue;
      if (!HandOver(page, offset, static_cast<int>(slot), typeFlags)) return false;
    }
  }
  if (!damaged.empty()) LogDamagedRecords(page, damaged);

  if (app_.m_bIncludeDeleted) {
    std::vector<uint16_t> listed;
    for (uint16_t offset : slots_)
      if (offset != 0) listed.push_back(offset);
    tool_.m_arrDeletedRecordOffsets.clear();
    tool_.FindRecordsOutsideSlots(page, listed);
    std::vector<uint16_t> found = tool_.m_arrDeletedRecordOffsets;
    for (uint16_t offset : found) {
      if (mode_ == ROW_MODE_COUNT) {
        ++app_.m_nDeletedRecordCount;
      } else if (TakesDeleted()) {
        if (!HandOver(page, offset, -1, typeFlags)) return false;
      }
    }
  }
  slots_.clear();
  if (Index()) NoteIndexedPage(page, objectId);
  tool_.ProgressStep();
  return true;
}

size_t TableRowWalk::TableRowsOnPage(const Page& page) const {
  size_t count = page.SlotCount();
  if (count == 0 || count > kMaxSlots) return 0;
  size_t slotArray = kPageSize - 2 * count;
  size_t rows = 0;
  for (size_t slot = 0; slot < count; ++slot) {
    size_t offset = page.U16(kPageSize - 2 - 2 * slot);
    if (offset == 0) continue;
    if (offset < kPageHeaderSize || offset >= slotArray) return 0;
    if (IsGhostStatus(page.U8(offset))) continue;
    if (!CountsRecord(page, offset) || !RecordFitsPage(page, offset)) return 0;
    ++rows;
  }
  return rows;
}

bool TableRowWalk::ReadableDespiteHeader(const Page& page) {
  if (HoldsNoRows(static_cast<uint8_t>(page.TypeWord() >> 8))) return false;
  int64_t pageNumber = page.Offset() / static_cast<int64_t>(kPageSize);
  if (IsStructurePlace(page.FileId(), pageNumber)) return false;
  std::shared_ptr<const OtherOwners> others = Others();
  if (others->objectIds.count(page.ObjectId())) return false;
  if (others->structurePages.count({page.FileId(), page.Offset()})) return false;
  return TableRowsOnPage(page) > 0;
}

std::shared_ptr<const OtherOwners> TableRowWalk::Others() {
  if (others_) return others_;
  auto others = std::make_shared<OtherOwners>();
  std::set<uint32_t>& ids = others->objectIds;
  // The 7.0/2000 layout's system tables have the ids below 100.
  if (!format2005_)
    for (uint32_t id = 0; id < kFirstUserObjectId; ++id) ids.insert(id);
  for (const StructTableInfo& other : tool_.m_pTables) {
    for (const TableIAMAddress& iam : other.m_arrIamPages) others->structurePages.insert({iam.m_nFileId, iam.m_nPageOffset});
    if (&other == &table_) continue;
    if (!format2005_) ids.insert(other.m_nObjectId);
    for (const StructRowsetId& rowset : other.m_pRowsetIds) ids.insert(rowset.m_nRowsetId);
  }
  // Every allocation unit of the catalogue: system tables' units too carry ids that a
  // user table's unit may carry as well (with another index id).
  if (format2005_)
    for (const StructAllocUnit& unit : tool_.m_pAllocUnits) ids.insert(unit.m_nRowsetId);
  for (const StructRowsetId& rowset : table_.m_pRowsetIds) ids.erase(rowset.m_nRowsetId);
  if (!format2005_) ids.erase(table_.m_nObjectId);
  // The catalogue's pages, found by their headers or by the system tables' IAM pages.
  for (int list = 0; list < CSqlRecoveryTool::kPageListCount; ++list)
    for (const StructFilePages& entry : tool_.PageList(list))
      others->structurePages.insert({entry.m_nFileId, entry.m_nPageOffset});
  others_ = others;
  return others_;
}

bool TableRowWalk::ProcessMappedPages() {
  mappedPass_ = true;
  fromList_ = false;
  bool going = WalkIamChain(false);
  mappedPass_ = false;
  return going;
}

bool TableRowWalk::CountsRecord(const Page& page, size_t offset) const {
  uint8_t status = page.U8(offset);
  if (table_.m_byCompression != 0) return IsCompressedRecordHeader(status);
  // A table of only sparse columns writes its records without a null bitmap.
  if (table_.m_bHasSparseColumns) return IsSparseDataStatus(status);
  return IsPlainDataStatus(status);
}

bool TableRowWalk::RecordFitsPage(const Page& page, size_t offset) const {
  uint8_t status = page.U8(offset);
  // Records of other kinds are not decoded, so their structure does not matter.
  if (table_.m_byCompression != 0) return CompressedRecordFitsPage(page, offset);
  if (table_.m_bHasSparseColumns) return !IsSparseDataStatus(status) || SparseRecordFitsPage(page, offset);
  return !IsPlainDataStatus(status) || PlainRecordFitsPage(page, offset);
}

bool TableRowWalk::ReadCompressionInfo(const Page& page, uint8_t typeFlags) {
  // Counting decodes nothing and needs none.
  if (mode_ == ROW_MODE_COUNT || table_.m_byCompression == 0 ||
      PageClassOfFlags(typeFlags) != PageClass::kPageCompressed)
    return true;
  tool_.m_arrCompressionAnchor.clear();
  tool_.m_arrCompressionDictionary.clear();
  if (tool_.ReadCompressionInfo(page)) return true;
  LogDamagedPage(page, "its compression information runs off the page");
  return false;
}

bool TableRowWalk::HandOver(const Page& page, size_t recordOffset, int slot, uint8_t typeFlags) {
  if (Index()) {
    // The grid shows only records that give values: the decoder's own test says which.
    // A stop is seen after the page: noting a page costs little.
    if (tool_.RecordGivesRow(page, recordOffset, table_, typeFlags)) {
      if (pageRows_ < UINT16_MAX) ++pageRows_;
      CheckLargeValueStarts(page, recordOffset, slot, typeFlags);
    }
    return true;
  }
  // The values' large-value walks (while decoding and while writing) name this record.
  tool_.m_decodedRecord = {&table_, page.FileId(), page.Offset() / static_cast<int64_t>(kPageSize), slot, recordOffset};
  struct Forget {
    CSqlRecoveryTool& tool;
    ~Forget() { tool.m_decodedRecord = {}; }
  } forget{tool_};
  tool_.DecodeRecord(page, recordOffset, table_, typeFlags);
  if (Stopped()) return false;
  const std::vector<ColumnValue>& values = tool_.m_arrRowValues;
  if (mode_ == ROW_MODE_PREVIEW) {
    gridTexts_.clear();
    for (size_t i = 0; i < values.size(); ++i) {
      gridTexts_.push_back(GridText(*tool_.m_recordPlan.columns[i].column, values[i]));
      WalkStartOf(values[i], *tool_.m_recordPlan.columns[i].column);
    }
    if (tool_.m_hWndNotify) tool_.m_hWndNotify->GridRow(gridTexts_, firstRow_);
    firstRow_ = false;
    if (!values.empty()) ++app_.m_nRecordCount;
  } else if (mode_ == ROW_MODE_SAVE && !values.empty() && tool_.m_pRowOutput) {
    if (range_) {
      tool_.m_pRowOutput->EncodeRow(tool_.m_recordPlan, values, range_->rows);
      range_->rowEnds.push_back(range_->rows.size());
    } else if (tool_.m_pRowOutput->WriteRow(tool_.m_recordPlan, values)) {
      ++app_.m_nRecordCount;
    }
  }
  tool_.ReleaseRowValues();
  return true;
}

void TableRowWalk::ReadSlotArray(const Page& page, bool lastSectorTorn) {
  size_t count = std::min<size_t>(page.SlotCount(), kMaxSlots);
  slots_.resize(count);
  for (size_t slot = 0; slot < count; ++slot) slots_[slot] = page.U16(kPageSize - 2 - 2 * slot);
  // Slot 0's entry ends the page; when the last sector was not written with the rest of
  // the page its high byte is stale, and the first record of a page lies at 96.
  if (count > 0 && lastSectorTorn && (slots_[0] & 0xFF) == kSlotZeroLowByte) slots_[0] = kPageHeaderSize;
}

std::u16string TableRowWalk::TableName() const {
  return table_.m_strDisplayName.empty() ? table_.m_strName : table_.m_strDisplayName;
}

std::u16string TableRowWalk::FileName(uint16_t fileId) const {
  for (const StructNDFFile& file : app_.m_arrNdfFiles)
    if (file.m_nFileId == fileId) return file.m_strFileName.empty() ? file.m_strPath : file.m_strFileName;
  return text::Format("%u", fileId);
}

void TableRowWalk::LogDamage(const std::u16string& line, std::optional<Loss> loss) {
  // A parallel walk keeps every line in its place; the walk that takes them in order
  // applies the limit.
  if (collecting_) {
    WalkStep step;
    step.damageLine = line;
    step.loss = std::move(loss);
    steps_.push_back(std::move(step));
    return;
  }
  if (range_) {
    range_->lines.push_back({line, true, false, std::move(loss)});
    return;
  }
  ++table_.m_nSkippedDamage;
  if (damageLines_++ < kLoggedDamagePerTable) tool_.LogLine(line);
  // Past the limit the ledger counts them as the closing line does.
  if (loss) app_.m_losses.Record(std::move(*loss));
}

Loss TableRowWalk::PagesLoss(uint16_t fileId, int64_t pageNumber, const std::u16string& line) const {
  Loss loss;
  loss.kind = LossKind::kTablePages;
  loss.subject = TableName();
  if (fileId != 0) loss.file = FileName(fileId);
  loss.page = pageNumber;
  loss.line = line;
  return loss;
}

void TableRowWalk::LogUnlistedDamage() {
  if (damageLines_ <= kLoggedDamagePerTable) return;
  tool_.LogLine(u"Table " + TableName() +
                text::Format(": %zu more damaged pages skipped.", damageLines_ - kLoggedDamagePerTable));
  damageLines_ = 0;
}

bool TableRowWalk::AnotherOwnersPage(const Page& page) {
  uint8_t type = static_cast<uint8_t>(page.TypeWord() >> 8);
  if (HoldsNoRows(type)) return true;
  if (type != 1) return false;
  if (IsStructurePlace(page.FileId(), PageNumber(page)) || (format2005_ && IsSystemTablePage(page))) return true;
  std::shared_ptr<const OtherOwners> others = Others();
  return others->objectIds.count(page.ObjectId()) || others->structurePages.count({page.FileId(), page.Offset()});
}

void TableRowWalk::LogDamagedPage(const Page& page, const char* reason, bool rowsLost) {
  std::u16string line = u"Table " + TableName() + u": page " + text::Format("%lld", static_cast<long long>(PageNumber(page))) +
                        u" of file " + FileName(page.FileId()) + u" is damaged (" + text::Utf8ToUtf16(reason) +
                        u"); its rows are skipped.";
  LogDamage(line, rowsLost ? std::optional<Loss>(PagesLoss(page.FileId(), PageNumber(page), line)) : std::nullopt);
}

void TableRowWalk::LogDamagedRecords(const Page& page, const std::vector<size_t>& slots) {
  std::u16string list;
  for (size_t i = 0; i < slots.size() && i < kLoggedSlotsPerLine; ++i)
    list += (i ? u", " : u"") + text::Format("%zu", slots[i]);
  if (slots.size() > kLoggedSlotsPerLine) list += text::Format(" and %zu more", slots.size() - kLoggedSlotsPerLine);
  std::u16string line =
      u"Table " + TableName() + u": " +
      text::Format("%zu damaged record%s skipped on page %lld", slots.size(), slots.size() == 1 ? "" : "s",
                   static_cast<long long>(PageNumber(page))) +
      u" of file " + FileName(page.FileId()) + (slots.size() == 1 ? u", slot " : u", slots ") + list + u".";
  LogDamage(line, PagesLoss(page.FileId(), PageNumber(page), line));
}

WalkRecords PreviewRecords(const StructTableInfo& table) {
  if (table.m_byKind == 1) return WalkRecords::kAll;
  static constexpr std::u16string_view kMark = u"(delete)";
  const std::u16string& name = table.m_strDisplayName;
  bool twin = name.size() >= kMark.size() && name.compare(name.size() - kMark.size(), kMark.size(), kMark) == 0;
  return twin ? WalkRecords::kDeleted : WalkRecords::kListed;
}

void CSqlRecoveryTool::RecoverTableRowsByIam2000(StructTableInfo& table, uint8_t mode, uint8_t deletedRows) {
  TableRowWalk(*this, table, mode, deletedRows ? WalkRecords::kDeleted : WalkRecords::kListed, false).Run();
}

void CSqlRecoveryTool::RecoverTableRowsByIam2005(StructTableInfo& table, uint8_t mode, uint8_t deletedRows) {
  TableRowWalk(*this, table, mode, deletedRows ? WalkRecords::kDeleted : WalkRecords::kListed, true).Run();
}
