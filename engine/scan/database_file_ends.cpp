#include "engine/scan/database_file_ends.h"

#include <algorithm>

#include "engine/recovery_tool.h"
#include "engine/scan/iam_page.h"
#include "engine/scan/page.h"
#include "platform/text.h"

namespace {

constexpr int64_t kPage = static_cast<int64_t>(kPageSize);
constexpr uint8_t kIamPageType = 10;

// The file's header records a size the file holds whole, and the maps do not show that
// size too small (pages past it in use, or no map to say).
bool HeaderHoldsWhole(const FileEnd& end) {
  return end.missingBytes == 0 && end.recordedPages && *end.recordedPages * kPage <= end.size && !end.extraUsed &&
         !end.extraUnjudged;
}

// The maps were read over every page the header counts past the end and mark none of them
// used: a link to one of them comes from a page that was freed with it (the scan reads free
// pages too), so what it names is no page the database still holds.
bool MapsMarkFree(const FileEnd& end, int64_t page) { return end.headerDisagrees && page < *end.recordedPages; }

// Whether needing `page` shows that `end` lacks used pages.
bool ProvesCut(const FileEnd& end, int64_t page, NeededBy by) {
  if ((page + 1) * kPage <= end.size || HeaderHoldsWhole(end)) return false;
  return by == NeededBy::kMap || !MapsMarkFree(end, page);
}

std::u16string PathOf(const AppState& app, uint16_t fileId) {
  std::u16string path = fileId == 1 ? app.m_strDatabasePath : std::u16string();
  for (const StructNDFFile& file : app.m_arrNdfFiles)
    if (file.m_nFileId == fileId) path = file.m_strPath;
  return path;
}

std::optional<FileEnd> JudgedEnd(const AppState& app, const std::u16string& path, uint16_t fileId) {
  platform::ReadOnlyFile opened(path);
  if (!opened.IsOpen()) return std::nullopt;
  return WithNeededPages(ExamineFileEnd(opened), app.m_neededPages.Farthest(fileId, NeededBy::kMap),
                         app.m_neededPages.Farthest(fileId, NeededBy::kLink));
}

FileEndNote NoteOf(const FileEnd& end, uint16_t fileId, const std::u16string& fileName, bool secondary) {
  return {FileEndLine(end, secondary ? fileName : std::u16string()), end.missingBytes > 0, fileId, fileName,
          end.size / kPage};
}

// The name a file list's physical name gives the file: its last part.
std::u16string OwnName(const StructNDFFileInfo& info) {
  const std::u16string& path = info.m_strPhysicalName;
  size_t slash = path.find_last_of(u"\\/");
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  return name.empty() ? info.m_strLogicalName : name;
}

// What a file of `size` bytes (-1: none) is, when it holds no page the reading can read.
std::optional<LostFile> LostFileOf(uint16_t fileId, const std::u16string& name, int64_t size, bool found) {
  const std::u16string subject = u"The secondary data file " + name;
  const std::u16string rows = u": the rows of the tables whose pages lie in it are missing.";
  if (size < 0) return LostFile{LossKind::kFileAbsent, fileId, name, subject + u" that the database lists is absent" + rows, u"absent"};
  if (size == 0) return LostFile{LossKind::kFileEmpty, fileId, name, subject + u" is empty" + rows, u"empty"};
  if (size < kPage)
    return LostFile{LossKind::kFileShort, fileId, name,
                    subject + text::Format(" holds %lld bytes, less than its header page", static_cast<long long>(size)) + rows,
                    u"shorter than its header page"};
  if (!found)
    return LostFile{LossKind::kFileAbsent, fileId, name,
                    subject + u" that the database lists is not one of its files: its header page does not name it a "
                              u"file of this database" + rows,
                    u"not one of its files"};
  return std::nullopt;
}

// Records `loss` unless the ledger holds it already; true when it is new.
bool RecordOnce(LossLedger& ledger, const Loss& loss) {
  for (const Loss& held : ledger.All())
    if (held.SameAs(loss)) return false;
  ledger.Record(loss);
  return true;
}

// The first page of a table that lies in one of the files `lost` names: its IAM pages, then
// the pages they map.
std::optional<std::pair<const LostFile*, int64_t>> PageInLostFile(CSqlRecoveryTool& tool, const StructTableInfo& table,
                                                                   const std::vector<LostFile>& lost) {
  auto lostFile = [&lost](uint16_t fileId) -> const LostFile* {
    for (const LostFile& file : lost)
      if (file.fileId == fileId) return &file;
    return nullptr;
  };
  for (const TableIAMAddress& address : table.m_arrIamPages)
    if (const LostFile* file = lostFile(address.m_nFileId)) return std::make_pair(file, address.m_nPageOffset / kPage);
  std::optional<std::pair<const LostFile*, int64_t>> found;
  Page iam;
  for (const TableIAMAddress& address : table.m_arrIamPages) {
    if (!tool.ReadPage(address.m_nFileId, address.m_nPageOffset, iam) || (iam.TypeWord() >> 8) != kIamPageType) continue;
    ForEachMappedRun(iam, [&](uint16_t fileId, int64_t firstPageOffset, size_t, bool) {
      if (const LostFile* file = lostFile(fileId)) found = std::make_pair(file, firstPageOffset / kPage);
      return !found;
    });
    if (found) break;
  }
  return found;
}

}  // namespace

FileEnd WithNeededPages(FileEnd end, std::optional<int64_t> farthestMapped, std::optional<int64_t> farthestLinked) {
  if (end.size < 0) return end;
  std::optional<int64_t> proving;
  if (farthestMapped && ProvesCut(end, *farthestMapped, NeededBy::kMap)) proving = farthestMapped;
  if (farthestLinked && ProvesCut(end, *farthestLinked, NeededBy::kLink))
    proving = std::max(proving.value_or(*farthestLinked), *farthestLinked);
  if (!proving) return end;
  // As far as it is known: up to the farthest page needed, or further when the header
  // records more or the maps mark more used.
  int64_t upTo = std::max((*proving + 1) * kPage, end.size + end.missingBytes);
  if (end.recordedPages) upTo = std::max(upTo, *end.recordedPages * kPage);
  end.missingBytes = upTo - end.size;
  end.extraBytes = 0;
  end.extraUsed = end.extraUnjudged = false;
  end.headerDisagrees = false;
  return end;
}

bool PagePastEndProvesCut(const AppState& app, uint16_t fileId, int64_t pageNumber, NeededBy by) {
  platform::ReadOnlyFile opened(PathOf(app, fileId));
  if (!opened.IsOpen()) return true;
  FileEnd end = ExamineFileEnd(opened);
  return end.missingBytes > 0 || ProvesCut(end, pageNumber, by);
}

std::vector<FileEndNote> DataFileEnds(const AppState& app) {
  std::vector<FileEndNote> notes;
  if (std::optional<FileEnd> end = JudgedEnd(app, app.m_strDatabasePath, 1)) {
    FileEndNote note = NoteOf(*end, 1, app.m_strDatabaseFileName, false);
    if (!note.line.empty()) notes.push_back(note);
  }
  for (const StructNDFFile& file : app.m_arrNdfFiles) {
    if (file.m_nFileId < 3) continue;
    std::optional<FileEnd> end = JudgedEnd(app, file.m_strPath, file.m_nFileId);
    if (!end || end->size < kPage) continue;
    FileEndNote note = NoteOf(*end, file.m_nFileId, file.m_strFileName, true);
    if (!note.line.empty()) notes.push_back(note);
  }
  return notes;
}

std::vector<LostFile> LostSecondaryFiles(const CSqlRecoveryTool& tool) {
  const AppState& app = tool.App();
  std::vector<LostFile> lost;
  for (const StructNDFFile& file : app.m_arrNdfFiles) {
    if (file.m_nFileId < 3) continue;
    if (std::optional<LostFile> one = LostFileOf(file.m_nFileId, file.m_strFileName, platform::FileSize(file.m_strPath), true))
      lost.push_back(*one);
  }
  std::vector<platform::FolderEntry> folder;
  bool listed = false;
  for (const StructNDFFileInfo& info : tool.m_arrNdfFileInfo) {
    if (info.m_nFileId < 3 || !tool.PathOfFileId(info.m_nFileId).empty()) continue;
    if (std::any_of(lost.begin(), lost.end(), [&](const LostFile& f) { return f.fileId == info.m_nFileId; })) continue;
    if (!listed) folder = platform::ListFolder(app.m_strDatabaseFolder);
    listed = true;
    // Found by its own name beside the selected file, but not taken as the database's.
    std::u16string name = OwnName(info);
    int64_t size = -1;
    for (const platform::FolderEntry& entry : folder)
      if (entry.isRegular && text::EqualsNoCase(entry.name, name)) {
        name = entry.name;
        size = platform::FileSize(platform::JoinPath(app.m_strDatabaseFolder, entry.name));
        break;
      }
    if (std::optional<LostFile> one = LostFileOf(info.m_nFileId, name, size, false)) lost.push_back(*one);
  }
  return lost;
}

void RecordDataFileEnds(CSqlRecoveryTool& tool) {
  AppState& app = tool.App();
  for (const FileEndNote& note : DataFileEnds(app)) {
    if (!note.cutShort) continue;
    RecordOnce(app.m_losses, {LossKind::kFileCut, u"", note.fileName, note.firstMissingPage, note.line});
    if (!tool.m_setFileEndsSaid.insert(note.fileId).second) continue;
    tool.LogLine(note.line);
    tool.m_strFileCutLines += (tool.m_strFileCutLines.empty() ? u"" : u"\n\n") + note.line;
  }
  std::vector<LostFile> lost = LostSecondaryFiles(tool);
  for (const LostFile& file : lost)
    if (RecordOnce(app.m_losses, {file.kind, u"", file.name, -1, file.line})) tool.LogLine(file.line);
  if (lost.empty()) return;
  for (const StructTableInfo& table : tool.m_pTables) {
    if (table.m_byKind != 0) continue;
    auto found = PageInLostFile(tool, table, lost);
    if (!found) continue;
    const LostFile& file = *found->first;
    std::u16string line = u"Table " + table.m_strDisplayName + u": its pages lie in the secondary data file " +
                          file.name + u", which is " + file.what + u"; its rows there are missing.";
    if (RecordOnce(app.m_losses, {LossKind::kTableInFile, table.m_strDisplayName, file.name, found->second, line}))
      tool.LogLine(line);
  }
}
