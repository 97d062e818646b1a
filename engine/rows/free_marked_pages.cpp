// Pages a row walk reads or passes over for what the file says of itself rather than what
// the table holds: pages whose allocation bit was cleared though they hold the table's rows,
// database files that changed while they were read, and pages named beyond a file's end.
#include "engine/rows/table_row_walk.h"
#include "engine/scan/database_file_ends.h"
#include "engine/scan/iam_page.h"
#include "platform/text.h"

namespace {

// The free-space page's byte of a page in a mixed extent, whose pages belong to several
// objects: no table's IAM maps such an extent in its bitmap.
constexpr uint8_t kMixedExtentBit = 0x20;

int64_t PageNumber(const Page& page) { return page.Offset() / static_cast<int64_t>(kPageSize); }

}  // namespace

size_t TableRowWalk::FreeMarkedRows(const Page& page, bool single) {
  // An extent of the IAM's bitmap is the table's alone: a page of a mixed extent, or of an
  // extent the allocation map gives to no one, is not the table's, whatever a damaged
  // bitmap says (old copies of the table's pages lie in such extents too).
  if (!single) {
    int freeSpace = pages_.FreeSpaceByte(page.FileId(), PageNumber(page));
    if (freeSpace < 0 || (freeSpace & kMixedExtentBit)) return 0;
    if (pages_.ExtentAllocated(page.FileId(), PageNumber(page)) == 0) return 0;
  }
  return TableRowsOnPage(page);
}

size_t TableRowWalk::ListedFreeMarkedRows(const Page& page, uint32_t objectId) {
  if (page.ObjectId() != objectId || (format2005_ && IsSystemTablePage(page))) return 0;
  if (page.TypeWord() != kDataPageWord && page.TypeWord() != kDataPageWordAlt) return 0;
  if (!iamSinglePages_) {
    iamSinglePages_ = std::make_unique<VisitedPages>();
    iamExtents_ = std::make_unique<VisitedPages>();
    Page iam;
    for (const TableIAMAddress& address : table_.m_arrIamPages) {
      if (pages_.ReadRun(address.m_nFileId, address.m_nPageOffset, 1) != 1) continue;
      bool torn = false;
      pages_.TakePage(0, iam, torn);
      if (!IamObjectId(iam)) continue;
      ForEachMappedRun(iam, [this](uint16_t fileId, int64_t firstPageOffset, size_t, bool single) {
        int64_t firstPage = firstPageOffset / static_cast<int64_t>(kPageSize);
        if (single)
          iamSinglePages_->FirstVisit(fileId, firstPage);
        else
          iamExtents_->FirstVisit(fileId, firstPage / kPagesPerExtent);
        return true;
      });
    }
  }
  if (iamSinglePages_->Contains(page.FileId(), PageNumber(page))) return FreeMarkedRows(page, true);
  if (iamExtents_->Contains(page.FileId(), PageNumber(page) / kPagesPerExtent)) return FreeMarkedRows(page, false);
  return 0;
}

void TableRowWalk::NoteFreeMarkedPage(size_t rows) {
  if (range_) {
    ++range_->freeMarkedPages;
    range_->freeMarkedRows += static_cast<int64_t>(rows);
    return;
  }
  ++freeMarkedPages_;
  freeMarkedRows_ += static_cast<int64_t>(rows);
}

void TableRowWalk::LogFileCut(uint16_t fileId, int64_t pageNumber, int64_t size, bool readShort) {
  FileEndMet cut{u"Table " + TableName() + text::Format(": page %lld of file ", static_cast<long long>(pageNumber)) +
                     FileName(fileId) +
                     text::Format(": the file ended at %lld bytes while it was read", static_cast<long long>(size)),
                 fileId, pageNumber, readShort};
  // A walk on several threads meets the cut once on each: the walk that takes their
  // ranges in order says it once, where the first of them met it.
  if (range_) {
    if (range_->fileCut.line.empty()) range_->fileCut = cut;
    return;
  }
  SayFileCut(cut);
}

void TableRowWalk::SayFileCut(const FileEndMet& cut) {
  if (cutSaid_) return;
  cutSaid_ = true;
  if (tool_.m_strFileCut.empty()) tool_.m_strFileCut = cut.line;
  if (cut.lost) tool_.m_bFileCutLostRows = true;
  if (!cut.lost) {
    // The file shrank behind the table's pages: it took none of its rows.
    tool_.LogLine(cut.line + u".");
    return;
  }
  // The rows after the place where the file ended are the table's loss.
  std::u16string line = cut.line + u"; the rows of its pages from there on are not read.";
  app_.m_losses.Record({LossKind::kFileChanged, TableName(), FileName(cut.fileId), cut.page, line});
  LogDamage(line);
}

void TableRowWalk::LogPageBeyondEnd(uint16_t fileId, int64_t pageNumber, int64_t size, NeededBy by) {
  // A page the table needs past the end proves a cut by the rule the file-end verdict uses.
  bool cutShort = PagePastEndProvesCut(app_, fileId, pageNumber, by);
  FileEndMet beyond{u"Table " + TableName() + text::Format(": page %lld of file ", static_cast<long long>(pageNumber)) +
                        FileName(fileId) +
                        text::Format(" lies beyond the end of the file (%lld bytes): ", static_cast<long long>(size)) +
                        (cutShort ? u"the file is cut short" : u"the file is cut short, or what named the page is damaged"),
                    fileId, pageNumber, cutShort};
  if (range_) {
    if (range_->beyondEnd.line.empty()) range_->beyondEnd = beyond;
    return;
  }
  SayPageBeyondEnd(beyond);
}

void TableRowWalk::SayPageBeyondEnd(const FileEndMet& beyond) {
  if (beyondEndSaid_) return;
  beyondEndSaid_ = true;
  // Only a file that lost its end fails the task; a damaged map in a whole file is damage
  // like any other.
  std::u16string line = beyond.line + u"; the rows of the table's pages there are not read.";
  if (beyond.lost) {
    if (tool_.m_strPageBeyondEnd.empty()) tool_.m_strPageBeyondEnd = beyond.line;
    app_.m_losses.Record({LossKind::kTablePagesCut, TableName(), FileName(beyond.fileId), beyond.page, line});
    ++table_.m_nPagesPastCut;
  }
  LogDamage(line);
}

void TableRowWalk::LogFreeMarkedPages() {
  if (freeMarkedPages_ == 0) return;
  const bool one = freeMarkedPages_ == 1;
  std::u16string line = u"Table " + TableName() +
                        text::Format(": %zu page%s that its IAM pages map hold%s %lld of its rows, but the page free "
                                     "space page marks %s free; ",
                                     freeMarkedPages_, one ? "" : "s", one ? "s" : "",
                                     static_cast<long long>(freeMarkedRows_), one ? "it" : "them");
  if (standardScan_) {
    // Rows left unread: the closing notice names the table and suggests the Advanced Scan.
    ++table_.m_nSkippedDamage;
    line += one ? u"the Standard Scan did not read it (the Advanced Scan reads it)."
                : u"the Standard Scan did not read them (the Advanced Scan reads them).";
  } else {
    line += one ? u"it is read." : u"they are read.";
  }
  tool_.LogLine(line);
  freeMarkedPages_ = 0;
  freeMarkedRows_ = 0;
}
