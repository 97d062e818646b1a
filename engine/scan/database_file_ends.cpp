#include "engine/scan/database_file_ends.h"

#include <algorithm>

#include "engine/scan/page.h"

namespace {

constexpr int64_t kPage = static_cast<int64_t>(kPageSize);

// The file's header records a size that the file holds whole.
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

std::optional<FileEnd> JudgedEnd(const AppState& app, const std::u16string& path, uint16_t fileId) {
  platform::ReadOnlyFile opened(path);
  if (!opened.IsOpen()) return std::nullopt;
  return WithNeededPages(ExamineFileEnd(opened), app.m_neededPages.Farthest(fileId));
}

FileEndNote NoteOf(const FileEnd& end, uint16_t fileId, const std::u16string& secondaryName) {
  return {FileEndLine(end, secondaryName), end.missingBytes > 0, fileId};
}

}  // namespace

FileEnd WithNeededPages(FileEnd end, std::optional<int64_t> farthestNeededPage) {
  if (!farthestNeededPage || end.size < 0) return end;
  int64_t neededEnd = (*farthestNeededPage + 1) * kPage;
  if (neededEnd <= end.size || HeaderHoldsWhole(end) || MapsMarkFree(end, *farthestNeededPage)) return end;
  // As far as it is known: up to the farthest page needed, or further when the header
  // records more or the maps mark more used.
  int64_t upTo = std::max(neededEnd, end.size + end.missingBytes);
  if (end.recordedPages) upTo = std::max(upTo, *end.recordedPages * kPage);
  end.missingBytes = upTo - end.size;
  end.extraBytes = 0;
  end.extraUsed = end.extraUnjudged = false;
  end.headerDisagrees = false;
  return end;
}

bool PagePastEndProvesCut(const AppState& app, uint16_t fileId, int64_t pageNumber) {
  std::u16string path = fileId == 1 ? app.m_strDatabasePath : std::u16string();
  for (const StructNDFFile& file : app.m_arrNdfFiles)
    if (file.m_nFileId == fileId) path = file.m_strPath;
  platform::ReadOnlyFile opened(path);
  return !opened.IsOpen() || WithNeededPages(ExamineFileEnd(opened), pageNumber).missingBytes > 0;
}

FileEndNote SelectedFileEndBeforeCatalogue(const AppState& app) {
  platform::ReadOnlyFile opened(app.m_strDatabasePath);
  if (!opened.IsOpen()) return {};
  return NoteOf(ExamineFileEnd(opened), 1, {});
}

std::vector<FileEndNote> DataFileEnds(const AppState& app) {
  std::vector<FileEndNote> notes;
  if (std::optional<FileEnd> end = JudgedEnd(app, app.m_strDatabasePath, 1)) {
    FileEndNote note = NoteOf(*end, 1, {});
    if (!note.line.empty()) notes.push_back(note);
  }
  for (const StructNDFFile& file : app.m_arrNdfFiles) {
    if (file.m_nFileId < 3) continue;
    std::optional<FileEnd> end = JudgedEnd(app, file.m_strPath, file.m_nFileId);
    if (!end) continue;
    FileEndNote note = NoteOf(*end, file.m_nFileId, file.m_strFileName);
    if (!note.line.empty()) notes.push_back(note);
  }
  return notes;
}

std::vector<FileEndNote> SecondaryFileEnds(const AppState& app) {
  std::vector<FileEndNote> notes = DataFileEnds(app);
  std::erase_if(notes, [](const FileEndNote& note) { return note.fileId == 1; });
  return notes;
}

bool AnyDataFileCutShort(const AppState& app) {
  std::vector<FileEndNote> notes = DataFileEnds(app);
  return std::any_of(notes.begin(), notes.end(), [](const FileEndNote& note) { return note.cutShort; });
}
