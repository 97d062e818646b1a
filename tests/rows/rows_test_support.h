// What the row tests share: an events receiver that records what the drivers send, and a
// recovery tool set up on one data file.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/recovery_tool.h"
#include "platform/text.h"

namespace rows_test {

class RecordingEvents : public EngineEvents {
 public:
  void ProgressStart(int64_t total) override { ++progressStarts; }
  void ProgressStep() override {
    ++progressSteps;
    if (onStep) onStep();
  }
  void ProgressEnd() override { ++progressEnds; }
  void LogLine(const std::u16string& text, bool continueLine) override { log.push_back(text::Utf16ToUtf8(text)); }
  void TaskFinished() override { ++taskFinished; }
  void GridRow(const std::vector<std::u16string>& values, bool restartNumbering) override {
    ++gridMessages;
    if (restartNumbering) ++restarts;
    if (gridMessages == 1) firstMessageRestarts = restartNumbering;
    if (!values.empty()) rows.push_back(values);
    if (onRow) onRow();
  }

  std::vector<std::vector<std::u16string>> rows;
  std::vector<std::string> log;
  int gridMessages = 0, restarts = 0, progressStarts = 0, progressSteps = 0, progressEnds = 0, taskFinished = 0;
  bool firstMessageRestarts = false;
  std::function<void()> onRow, onStep;
};

// A recovery tool reading one data file as file id 1.
struct ToolOnFile {
  explicit ToolOnFile(const std::filesystem::path& path) : tool(app, &events) {
    app.m_pRecoveryTool = &tool;
    SelectDatabaseFile(app, text::Utf8ToUtf16(path.string()));
    StructNDFFile primary;
    primary.m_nFileGroupId = 1;
    primary.m_nFileId = 1;
    primary.m_strPath = app.m_strDatabasePath;
    primary.m_strFileName = app.m_strDatabaseFileName;
    app.m_arrNdfFiles.push_back(primary);
    app.m_bVersion2005 = 1;
  }
  AppState app;
  RecordingEvents events;
  CSqlRecoveryTool tool;
};

inline std::string Utf8(const std::u16string& s) { return text::Utf16ToUtf8(s); }

// A column named "c<id>" with column id and partition column id `id`; `offset` is its
// catalogue place (0: not stored).
inline StructColumnInfo& AddColumn(StructTableInfo& table, uint16_t id, uint8_t type, uint16_t length,
                                   uint16_t offset) {
  StructColumnInfo& column = table.InsertColumn(id);
  column.m_strName = text::Format("c%u", id);
  column.m_nColumnId = id;
  column.m_nLeafColumnId = id;
  column.m_nTypeId = type;
  column.m_nLength = length;
  column.m_nOffset = offset;
  return column;
}

}  // namespace rows_test
