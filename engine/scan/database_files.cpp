// Finding and opening the data files of a database, reading pages, the file list, and the
// walk over the rows of a catalogue page list.
#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/recovery_tool.h"
#include "engine/scan/catalogue_losses.h"
#include "engine/scan/data_file_check.h"
#include "platform/text.h"

namespace {

// File-list rows (object id 8): the fixed part of one row.
constexpr size_t kFileListStatus = 4;
constexpr size_t kFileListFileId = 8;
constexpr size_t kFileListLogicalName = 10;
constexpr size_t kFileListLogicalNameBytes = 256;
constexpr size_t kFileListPhysicalName = 266;
constexpr size_t kFileListPhysicalNameBytes = 520;
constexpr uint32_t kFileListLogFile = 0x40;

// The 20 bytes at the start of the variable-length data of a file header record: the
// identifier common to all files of one database, the file id and the file group id.
struct FileHeaderIds {
  uint8_t identifier[16] = {};
  uint16_t fileId = 0;
  uint16_t fileGroupId = 0;
};

FileHeaderIds ReadFileHeaderIds(const CatalogueRow& row) {
  FileHeaderIds ids;
  size_t at = row.VariableDataStart();
  row.Copy(at, 16, ids.identifier);
  ids.fileId = row.U16(at + 16);
  ids.fileGroupId = row.U16(at + 18);
  return ids;
}

}  // namespace

int CSqlRecoveryTool::OpenDatabaseFile() {
  // A file another program holds for a moment is tried again, six tries in all; what is
  // not a regular file never becomes one.
  for (int attempt = 0; attempt < 6; ++attempt) {
    if (platform::FileSize(m_app.m_strDatabasePath) >= 0 && !platform::IsRegularFile(m_app.m_strDatabasePath)) break;
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_nOpenRetryPauseMs));
    if (m_hFile.Open(m_app.m_strDatabasePath)) {
      m_bFileOpen = 1;
      return 1;
    }
  }
  return 0;
}

int CSqlRecoveryTool::CheckSelectedDataFile() {
  m_app.m_dataFileCheck = CheckDataFile(m_app.m_strDatabasePath);
  if (m_app.m_dataFileCheck.IsDataFile()) return 1;
  LogLine(m_app.m_dataFileCheck.message);
  return 0;
}

uint8_t CSqlRecoveryTool::RestoreTornByte(uint8_t value, int64_t filePosition) const {
  return ::RestoreTornByte(value, filePosition, m_app.m_byTornBits);
}

std::u16string CSqlRecoveryTool::PathOfFileId(uint16_t fileId) const {
  for (const StructNDFFile& file : m_app.m_arrNdfFiles)
    if (file.m_nFileId == fileId) return file.m_strPath;
  return {};
}

bool CSqlRecoveryTool::ReadPage(uint16_t fileId, int64_t pageOffset, Page& page) {
  std::u16string path = PathOfFileId(fileId);
  if (path.empty()) return false;
  OpenDataFile& entry = m_openFiles[fileId];
  if (entry.path != path || !entry.file.IsOpen()) {
    entry.path = path;
    if (!entry.file.Open(path)) return false;
    entry.size = entry.file.Size();
  }
  if (!page.Load(entry.file, pageOffset, fileId)) {
    // Past the end the file had when it was opened (not a file that shrank while read).
    if (m_nReadingGuesses == 0 && entry.size >= 0 && pageOffset + static_cast<int64_t>(kPageSize) > entry.size)
      m_app.m_neededPages.Note(fileId, pageOffset / static_cast<int64_t>(kPageSize), NeededBy::kLink);
    return false;
  }
  std::memcpy(m_app.m_byTornBits, page.TornBits(), 4);
  return true;
}

void CSqlRecoveryTool::FindSecondaryFiles() {
  // What an earlier try of another layout needed is no evidence for this read.
  m_app.m_neededPages.Clear();
  StructNDFFile primary;
  primary.m_nFileGroupId = 1;
  primary.m_strFileName = m_app.m_strDatabaseFileName;
  primary.m_strPath = m_app.m_strDatabasePath;
  primary.m_nFileId = 1;

  platform::ReadOnlyFile ownHandle;
  const platform::ReadOnlyFile* file = &m_hFile;
  if (!m_hFile.IsOpen()) {
    ownHandle.Open(m_app.m_strDatabasePath);
    file = &ownHandle;
  }
  primary.m_nFileSize = file->Size();

  uint8_t identifier[16] = {};
  Page page;
  page.Load(*file, 0, 1);
  if (page.ObjectId() == kFileHeaderObjectId) {
    std::memcpy(m_app.m_byTornBits, page.TornBits(), 4);
    for (uint16_t offset : page.SlotOffsets()) {
      CatalogueRow row(page, offset);
      if (row.IsGhost()) continue;
      FileHeaderIds ids = ReadFileHeaderIds(row);
      std::memcpy(identifier, ids.identifier, 16);
      break;
    }
  }
  // The primary file is listed whatever its page 0 says, so that its pages can be read.
  m_app.m_arrNdfFiles.push_back(primary);

  for (const platform::FolderEntry& entry : platform::ListFolder(m_app.m_strDatabaseFolder)) {
    // Only regular files can be data files; a named pipe would also block the open.
    if (!entry.isRegular) continue;
    if (text::EndsWithNoCase(entry.name, u".ldf")) continue;
    ReadFileHeaderId(platform::JoinPath(m_app.m_strDatabaseFolder, entry.name), entry.name, identifier);
  }
}

void CSqlRecoveryTool::ReadFileHeaderId(const std::u16string& path, const std::u16string& fileName,
                                        const uint8_t identifier[16]) {
  platform::ReadOnlyFile file;
  if (!file.Open(path)) return;
  int64_t size = file.Size();
  Page page;
  if (!page.Load(file, 0) || page.ObjectId() != kFileHeaderObjectId) return;
  std::memcpy(m_app.m_byTornBits, page.TornBits(), 4);
  std::vector<uint16_t> slots = page.SlotOffsets();
  if (slots.empty()) return;
  CatalogueRow row(page, slots.front());
  if (row.IsGhost()) return;
  FileHeaderIds ids = ReadFileHeaderIds(row);
  if (std::memcmp(ids.identifier, identifier, 16) != 0) return;

  // File ids 1 and 2 are the primary file and the log.
  if (ids.fileId < 3) return;
  for (const StructNDFFile& known : m_app.m_arrNdfFiles) {
    if (known.m_nFileId == ids.fileId || text::EqualsNoCase(known.m_strPath, path)) return;
  }
  StructNDFFile secondary;
  secondary.m_nFileGroupId = ids.fileGroupId;
  secondary.m_strFileName = fileName;
  secondary.m_strPath = path;
  secondary.m_nFileId = ids.fileId;
  secondary.m_nFileSize = size;
  m_app.m_arrNdfFiles.push_back(secondary);
}

void CSqlRecoveryTool::ReadFileList() {
  m_arrNdfFileInfo.clear();
  m_app.m_nRecordCount = 0;
  for (const StructFilePages& entry : m_arrFileListPages) {
    Page page;
    if (ReadPage(entry.m_nFileId, entry.m_nPageOffset, page)) {
      for (uint16_t offset : page.SlotOffsets()) {
        CatalogueRow row(page, offset);
        if (row.IsGhost()) continue;
        // A row too short to hold both names is damage, not a file.
        if (row.FixedEnd() < kFileListPhysicalName + kFileListPhysicalNameBytes) continue;
        if (row.U32(kFileListStatus) & kFileListLogFile) continue;
        uint8_t logical[kFileListLogicalNameBytes];
        uint8_t physical[kFileListPhysicalNameBytes];
        row.Copy(kFileListLogicalName, sizeof logical, logical);
        row.Copy(kFileListPhysicalName, sizeof physical, physical);
        StructNDFFileInfo info;
        info.m_nFileId = row.U16(kFileListFileId);
        std::u16string logicalName = text::TrimRight(text::FromUtf16LeUntilZero(logical, sizeof logical));
        info.m_strPhysicalName = text::TrimRight(text::FromUtf16LeUntilZero(physical, sizeof physical));
        size_t tail = info.m_strPhysicalName.size() >= 4 ? info.m_strPhysicalName.size() - 4 : 0;
        info.m_strLogicalName = logicalName + info.m_strPhysicalName.substr(tail);
        m_arrNdfFileInfo.push_back(info);
        ++m_app.m_nRecordCount;
      }
    }
    if (StopRequested()) return;
  }

  if (m_app.m_arrNdfFiles.size() == m_arrNdfFileInfo.size()) return;
  std::u16string missing;
  for (const StructNDFFileInfo& info : m_arrNdfFileInfo) {
    if (PathOfFileId(info.m_nFileId).empty()) missing += info.m_strLogicalName + u", ";
  }
  // Only a file that really is missing is worth a line.
  if (missing.empty()) return;
  LogLine(text::TrimRight(u"Some missing files of corresponding selected database are as follows: " + missing, u", "));
}

namespace {

constexpr uint16_t kMostCatalogueColumns = 1024;

// Why a record the slot array of a catalogue page lists cannot be a row of it: a data page
// holds data records (primary, forwarded, forwarding stubs, ghosts); a primary record
// must hold its fixed part, column count, null bitmap and variable-column offsets inside
// the page. nullptr for a record that can be read.
const char* UnreadableRecord(const Page& page, uint16_t offset) {
  if (offset < kPageHeaderSize || offset + 4u > kPageSize) return "it lies outside the page";
  CatalogueRow row(page, offset);
  unsigned kind = (row.StatusA() >> 1) & 7;
  if (kind != 0 && kind != 1 && kind != 2 && kind != 6) return "its status is not that of a data record";
  if (kind != 0) return nullptr;
  size_t room = kPageSize - offset;
  if (row.FixedEnd() < 4 || row.FixedEnd() + 2u > room) return "its fixed part runs off the page";
  if (row.ColumnCount() == 0 || row.ColumnCount() > kMostCatalogueColumns) return "its column count is impossible";
  size_t end = row.FixedEnd() + 2u + (row.HasNullBitmap() ? row.NullBitmapSize() : 0);
  if (row.HasVariableColumns()) {
    size_t count = row.U16(end);
    end += 2 + 2 * count;
    // A column whose end offset is wrong is read as empty by the readers, as the record's
    // other columns are still good.
    if (end > room) return "its variable-column offsets run off the page";
  } else if (end > room) {
    return "its null bitmap runs off the page";
  }
  return nullptr;
}

// The slot that lists a record.
size_t SlotOf(const Page& page, uint16_t offset) {
  size_t count = std::min<size_t>(page.SlotCount(), (kPageSize - kPageHeaderSize) / 2);
  for (size_t slot = 0; slot < count; ++slot)
    if (page.U16(kPageSize - 2 - 2 * slot) == offset) return slot;
  return count;
}

}  // namespace

void CSqlRecoveryTool::LogUnreadableRecord(const Page& page, uint16_t offset, const char* reason) {
  // Several readers walk the same pages: a record is said once.
  size_t slot = SlotOf(page, offset);
  if (!m_setUnreadableRecords.insert({page.FileId(), page.Offset(), slot}).second) return;
  std::u16string path = PathOfFileId(page.FileId());
  int64_t number = page.Offset() / static_cast<int64_t>(kPageSize);
  std::u16string line = text::Format("Catalogue record in slot %zu of page %lld of file ", slot, static_cast<long long>(number)) +
                        (path.empty() ? text::Format("%u", page.FileId()) : platform::FileNameOf(path)) + u" cannot be read (" +
                        text::Utf8ToUtf16(reason) + u"); it is skipped.";
  LogLine(line);
  // The page's first such line stands for the rows it lost.
  RecordCatalogueLoss(*this, LossKind::kCatalogueRows, u"", page.FileId(), number, line);
}

int CSqlRecoveryTool::WalkCataloguePages(const std::vector<StructFilePages>& pages, const RowVisitor& visit) {
  return WalkCataloguePages(pages, visit, WalkOptions{});
}

int CSqlRecoveryTool::WalkCataloguePages(const std::vector<StructFilePages>& pages, const RowVisitor& visit,
                                         const WalkOptions& options) {
  if (options.resetRecordCount) m_app.m_nRecordCount = 0;
  // Another catalogue table's records must not stand for this one's on a page without slots.
  if (options.sendProgress) m_app.m_dwRecordHeaderTemplate = 0;
  if (options.sendProgress) ProgressStart(static_cast<int64_t>(pages.size()));
  Page page;
  bool more = true;
  CatalogueLinks links;
  for (const StructFilePages& entry : pages) {
    if (more && !ReadPage(entry.m_nFileId, entry.m_nPageOffset, page)) {
      int64_t number = entry.m_nPageOffset / static_cast<int64_t>(kPageSize);
      std::u16string path = PathOfFileId(entry.m_nFileId);
      SayCataloguePageLost(*this, entry.m_nFileId, number,
                           text::Format("Page %lld of file ", static_cast<long long>(number)) +
                               (path.empty() ? text::Format("%u", entry.m_nFileId) : platform::FileNameOf(path)) +
                               u" of the catalogue cannot be read; the catalogue rows it held are lost.",
                           false);
    } else if (more) {
      links.Note(page);
      std::vector<uint16_t> slots = page.SlotOffsets();
      for (uint16_t offset : slots) {
        CatalogueRow row(page, offset);
        if (options.skipGhosts && row.IsGhost()) continue;
        if (const char* reason = UnreadableRecord(page, offset)) {
          LogUnreadableRecord(page, offset, reason);
          continue;
        }
        if (options.countRows) ++m_app.m_nRecordCount;
        if (!visit(page, row)) { more = false; break; }
      }
      if (more && m_app.m_bIncludeDeleted && options.readDeletedRows) {
        m_arrDeletedRecordOffsets.clear();
        FindRecordsOutsideSlots(page, slots);
        const RowVisitor& visitDeleted = options.deletedRows ? options.deletedRows : visit;
        for (uint16_t offset : m_arrDeletedRecordOffsets) {
          if (options.countRows) ++m_app.m_nRecordCount;
          if (!visitDeleted(page, CatalogueRow(page, offset))) { more = false; break; }
        }
      }
    }
    if (options.countPages) ++m_app.m_nRecordCount;
    if (options.sendProgress) ProgressStep();
    if (StopRequested()) return 0;
    if (!more) break;
  }
  if (more) links.SayLostPages(*this, pages);
  if (options.sendProgress) ProgressEnd();
  return 1;
}
