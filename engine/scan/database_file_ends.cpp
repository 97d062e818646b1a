#include "engine/scan/database_file_ends.h"

#include <algorithm>

#include "engine/scan/file_header.h"

std::vector<FileEndNote> SecondaryFileEnds(const AppState& app) {
  std::vector<FileEndNote> notes;
  for (const StructNDFFile& file : app.m_arrNdfFiles) {
    if (file.m_nFileId < 3) continue;
    platform::ReadOnlyFile opened(file.m_strPath);
    if (!opened.IsOpen()) continue;
    FileEnd end = ExamineFileEnd(opened);
    std::u16string line = FileEndLine(end, file.m_strFileName);
    if (!line.empty()) notes.push_back({line, end.missingBytes > 0});
  }
  return notes;
}

bool AnyDataFileCutShort(const AppState& app) {
  platform::ReadOnlyFile primary(app.m_strDatabasePath);
  if (primary.IsOpen() && MissingFileBytes(primary) > 0) return true;
  std::vector<FileEndNote> secondaries = SecondaryFileEnds(app);
  return std::any_of(secondaries.begin(), secondaries.end(), [](const FileEndNote& note) { return note.cutShort; });
}
