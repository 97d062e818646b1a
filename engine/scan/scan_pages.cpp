// The page scans of the two layouts and the column allocation-unit lookup.
#include <vector>

#include "engine/recovery_tool.h"
#include "engine/scan/page_scan.h"

namespace {

// Steps come from whole divisions by this number, so a file of 2,500 pages has two steps and a
// file under 1,000 pages has none.
constexpr int64_t kPagesPerProgressStep = 1000;

// The scan's lists are exactly what the scan found: every list and page array is emptied,
// so that a second scan of the same object does not list its pages twice.
void ClearScanLists(CSqlRecoveryTool& tool) {
  // Empties all kPageListCount lists, while MergeScanResult fills only the first
  // kScanPageListCount of them.
  for (int i = 0; i < CSqlRecoveryTool::kPageListCount; ++i) tool.PageList(i).clear();
  tool.m_arrScannedIamPages.clear();
  tool.m_arrDeletedTablePages.clear();
  tool.m_arrAllTablePages.clear();
}

// Appends one file's result behind what earlier files gave, so the order of the calls is the order
// of files in the lists. The IAM pages are not handled here: both scans gather them separately,
// because the mapping of catalogue pages needs those of every file together.
void MergeScanResult(CSqlRecoveryTool& tool, PageScanResult&& found) {
  for (int i = 0; i < kScanPageListCount; ++i) {
    std::vector<StructFilePages>& list = tool.PageList(i);
    list.insert(list.end(), found.lists[i].begin(), found.lists[i].end());
  }
  tool.m_arrDeletedTablePages.insert(tool.m_arrDeletedTablePages.end(), found.deletedTablePages.begin(),
                                     found.deletedTablePages.end());
  tool.m_arrAllTablePages.insert(tool.m_arrAllTablePages.end(), found.allTablePages.begin(), found.allTablePages.end());
  tool.App().m_neededPages.Note(found.farthestLinks, NeededBy::kLink);
}

void LogFileStart(CSqlRecoveryTool& tool, const StructNDFFile& file) {
  tool.LogLine((file.m_nFileId == 1 ? u"Selected MDF file name: " : u"Selected NDF file name: ") + file.m_strPath);
  tool.LogLine(u"Repairing file... ");
}

void LogCompleted(CSqlRecoveryTool& tool) {
  tool.LogLine(u"Completed", true);
  tool.LogLine(u"");
}

// One progress step per thousand pages; the 7.0/2000 scan also shows the page count.
class ScanProgress {
 public:
  // Start must run before the first Update for each file, as it resets the count of steps already
  // sent.
  ScanProgress(CSqlRecoveryTool& tool, bool countPages) : tool_(tool), countPages_(countPages) {}
  void Start(int64_t pages) {
    stepsSent_ = 0;
    tool_.ProgressStart(pages / kPagesPerProgressStep);
    if (countPages_) tool_.App().m_nRecordCount = 0;
  }
  // Takes the running total for the file, not an increment, and sends the steps still owed: going
  // from 900 to 3,100 pages sends three. A total lower than an earlier one sends none.
  void Update(int64_t pagesDone) {
    if (countPages_) tool_.App().m_nRecordCount = pagesDone;
    for (; stepsSent_ < pagesDone / kPagesPerProgressStep; ++stepsSent_) tool_.ProgressStep();
  }

 private:
  CSqlRecoveryTool& tool_;
  bool countPages_;
  int64_t stepsSent_ = 0;
};

// The scan job points at this handle, so the object must stay alive until ScanFilePages returns.
struct OpenedFile {
  platform::ReadOnlyFile handle;
  int64_t pageCount = 0;
};

bool OpenForScan(const StructNDFFile& file, OpenedFile& opened) {
  if (!opened.handle.Open(file.m_strPath)) return false;
  // The division drops a tail shorter than a page, so a file cut inside its last page is scanned
  // up to the last whole one.
  opened.pageCount = opened.handle.Size() / static_cast<int64_t>(kPageSize);
  return true;
}

// The callback holds `progress` by reference and `stop` points into the application state, so the
// settings must not outlive either. A thread count above 0 set on the tool wins; otherwise the
// count is chosen from the file's path, size and chunk size.
ScanSettings SettingsFor(CSqlRecoveryTool& tool, const StructNDFFile& file, const OpenedFile& opened,
                         ScanProgress& progress) {
  ScanSettings settings;
  settings.chunkBytes = tool.m_nScanChunkBytes;
  settings.threads = tool.m_nScanThreads > 0
                         ? tool.m_nScanThreads
                         : ScanThreadsForFile(file.m_strPath, opened.handle.Size(), settings.chunkBytes);
  settings.stop = &tool.App().m_bAbortTask;
  settings.progress = [&progress](int64_t pagesDone) { progress.Update(pagesDone); };
  return settings;
}

// The rules for the 2005-and-later layout. `columnAllocUnitId` is 0 while the id is still unknown,
// and the caller sets the search flag itself.
PageScanRules Rules2005(const AppState& app, const StructNDFFile& file, uint32_t columnAllocUnitId) {
  PageScanRules rules;
  rules.layout2005 = true;
  rules.primaryFileGroup = file.m_nFileGroupId == 1;
  rules.rowsetColumnObjectId = app.m_bVersion2008 ? 3 : 4;
  rules.columnAllocUnitId = columnAllocUnitId;
  rules.includeDeleted = app.m_bIncludeDeleted != 0;
  rules.allPages = app.m_nScanMode == 2;
  return rules;
}

}  // namespace

// Returns 1 when at least one scanned file held a valid page, and 0 for an empty file list, no
// valid page or a stop. After a stop, the lists keep the pages of the files finished before it,
// but m_arrScannedIamPages stays empty.
int CSqlRecoveryTool::ScanPages2000() {
  ClearScanLists(*this);
  if (App().m_arrNdfFiles.empty()) return 0;
  bool metValidPage = false;
  std::vector<ScannedIamPage> iamPages;
  ScanProgress progress(*this, true);
  for (const StructNDFFile& file : App().m_arrNdfFiles) {
    // Files outside file group 1 are never opened here; the log still shows them as started and
    // completed.
    if (file.m_nFileGroupId != 1) {
      LogLine(u"Selected NDF file name: " + file.m_strPath);
      LogLine(u"Repairing file... ");
      LogCompleted(*this);
      continue;
    }
    OpenedFile opened;
    if (!OpenForScan(file, opened)) continue;
    LogFileStart(*this, file);
    progress.Start(opened.pageCount);

    FileScanJob job;
    job.file = &opened.handle;
    job.fileId = file.m_nFileId;
    job.pageCount = opened.pageCount;
    job.rules.layout2005 = false;
    job.rules.includeDeleted = App().m_bIncludeDeleted != 0;
    job.rules.allPages = App().m_nScanMode == 2;
    PageScanResult found;
    if (!ScanFilePages(job, SettingsFor(*this, file, opened, progress), found)) {
      StopRequested();
      return 0;
    }
    metValidPage = metValidPage || found.validPages > 0;
    // The IAM pages are copied out before `found` is handed over to the merge.
    iamPages.insert(iamPages.end(), found.iamPages.begin(), found.iamPages.end());
    MergeScanResult(*this, std::move(found));
    ProgressEnd();
    LogCompleted(*this);
  }
  PageScanRules rules;
  rules.layout2005 = false;
  // Runs after the loop, when the IAM pages of all files are known, and before the list is moved
  // into the member on the next line.
  AddMappedCataloguePages(iamPages, rules);
  m_arrScannedIamPages = std::move(iamPages);
  return metValidPage ? 1 : 0;
}

// The column catalogue's pages may carry the id of their allocation unit, which only the
// allocation-unit rows tell. The id is found before any page is filed, so that no column
// page is lost: the primary file group's files are first read in order only as far as the
// allocation-unit page that names it (near the start of the primary file). A file read to
// its end without finding it is already filed; a file before the one that names it is
// filed again with the id.
bool CSqlRecoveryTool::ScanPagesParallel() {
  ClearScanLists(*this);
  m_arrLobPageOffsets.clear();
  m_arrLobSlots.clear();
  m_arrLobFileIds.clear();
  // An id left from an earlier scan would otherwise be given to the first pass of this one.
  App().m_nColumnAllocUnitId = 0;
  const std::vector<StructNDFFile>& files = App().m_arrNdfFiles;
  if (files.empty()) return false;
  if (StopRequested()) return false;

  auto stopped = [this] {
    StopRequested();
    return false;
  };
  // Results wait here, one per file, until every file is read. That lets a second pass replace an
  // earlier file's result, and a stop leaves the page lists empty rather than half filled.
  std::vector<PageScanResult> found(files.size());
  bool searching = true;
  ScanProgress progress(*this, false);
  // Reads the allocation-unit id from the application state at each call, so passes made after the
  // id is stored there file pages with it.
  auto scan = [&](size_t index, OpenedFile& opened, bool search, PageScanResult& out) {
    FileScanJob job;
    job.file = &opened.handle;
    job.fileId = files[index].m_nFileId;
    job.pageCount = opened.pageCount;
    job.rules = Rules2005(App(), files[index], App().m_nColumnAllocUnitId);
    job.rules.searchColumnAllocUnit = search;
    return ScanFilePages(job, SettingsFor(*this, files[index], opened, progress), out);
  };

  for (size_t index = 0; index < files.size(); ++index) {
    const StructNDFFile& file = files[index];
    LogFileStart(*this, file);
    OpenedFile opened;
    if (!OpenForScan(file, opened)) continue;
    progress.Start(opened.pageCount);
    PageScanResult result;
    bool search = searching && file.m_nFileGroupId == 1;
    if (!scan(index, opened, search, result)) return stopped();
    // The search pass ended early at the page that named the id, so its result is thrown away.
    // With primary files 0 and 1 and the id named in file 1, file 0 is read whole without the id,
    // file 1 up to that page, then file 0 and file 1 again from their starts.
    if (search && result.columnAllocUnitId != 0) {
      searching = false;
      App().m_nColumnAllocUnitId = result.columnAllocUnitId;
      for (size_t earlier = 0; earlier < index; ++earlier) {
        if (files[earlier].m_nFileGroupId != 1) continue;
        OpenedFile again;
        // A file that cannot be opened a second time keeps the result of its first pass, since
        // that is emptied only after the open succeeds.
        if (!OpenForScan(files[earlier], again)) continue;
        found[earlier] = PageScanResult();
        if (!scan(earlier, again, false, found[earlier])) return stopped();
      }
      // The steps already sent belong to the passes before; without a new start, this file's first
      // pages would send none.
      progress.Start(opened.pageCount);
      result = PageScanResult();
      if (!scan(index, opened, false, result)) return stopped();
    }
    found[index] = std::move(result);
    ProgressEnd();
  }

  std::vector<ScannedIamPage> iamPages;
  // Merging in index order keeps the lists in file order, whichever files were read twice.
  for (PageScanResult& result : found) {
    iamPages.insert(iamPages.end(), result.iamPages.begin(), result.iamPages.end());
    MergeScanResult(*this, std::move(result));
  }
  LogCompleted(*this);
  AddMappedCataloguePages(iamPages, Rules2005(App(), files.front(), App().m_nColumnAllocUnitId));
  m_arrScannedIamPages = std::move(iamPages);
  return true;
}

// Returns the first id other than 0 found on the listed allocation-unit pages, skipping pages that
// cannot be read. A result of 0 means either that no page named an id or that the user stopped.
uint32_t CSqlRecoveryTool::FindColumnAllocUnitId() {
  App().m_nRecordCount = 0;
  ProgressStart(static_cast<int64_t>(m_arrAllocUnitPages.size()));
  Page page;
  for (const StructFilePages& entry : m_arrAllocUnitPages) {
    if (ReadPage(entry.m_nFileId, entry.m_nPageOffset, page)) {
      if (uint32_t id = ColumnAllocUnitIdOnPage(page)) return id;
    }
    if (StopRequested()) return 0;
    ProgressStep();
  }
  return 0;
}
