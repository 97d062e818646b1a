// A real database file read as a save reads it, with a recording destination opened in
// place of a server.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/recovery_tool.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/recording_connection.h"
#include "support/recording_events.h"

namespace server_test {

inline std::string Utf8(const std::u16string& s) { return text::Utf16ToUtf8(s); }

struct SavedDatabase {
  explicit SavedDatabase(const std::string& fixture) : copy(folder.CopyFixture(fixture)) {
    app.m_pRecoveryTool = &tool;
    tool.m_nOpenRetryPauseMs = 0;
    std::u16string path = text::Utf8ToUtf16(copy.string());
    SelectDatabaseFile(app, path);
    read = tool.ReadServerVersion(path) && tool.OpenDatabaseFile() && tool.ReadDatabaseStructures();
    if (read) tool.CompleteCatalogue();
    tool.m_fnCreateConnection = server.Factory();
    tool.m_pConnection = tool.m_fnCreateConnection();
    tool.m_pConnection->Open({});
    server.events.clear();
    server.opens.clear();
    // What the read sent is not the save's.
    events.calls.clear();
    events.logLines.clear();
    events.steps = 0;
    events.taskFinished = 0;
  }
  StructTableInfo& Table(const std::u16string& displayName) {
    for (StructTableInfo& table : tool.m_pTables)
      if (table.m_strDisplayName == displayName) return table;
    throw std::runtime_error("no table " + Utf8(displayName));
  }
  // Every table (not a deleted-rows twin) in catalogue order, by display name.
  std::vector<std::u16string> TableNames() const {
    std::vector<std::u16string> names;
    for (const StructTableInfo& table : tool.m_pTables)
      if (table.m_byKind == 0) names.push_back(table.m_strDisplayName);
    return names;
  }

  testing_support::ScratchFolder folder;
  std::filesystem::path copy;
  AppState app;
  RecordingEvents events;
  CSqlRecoveryTool tool{app, &events};
  testing_support::RecordingServer server;
  bool read = false;
};

// A column of a synthetic table, next in column-id order, of a built-in type.
inline StructColumnInfo& AddColumn(StructTableInfo& table, const std::u16string& name, uint8_t type,
                                   uint8_t status = 0) {
  uint16_t id = static_cast<uint16_t>(table.m_pColumns.size() + 1);
  StructColumnInfo& column = table.InsertColumn(id);
  column.m_nColumnId = id;
  column.m_strName = name;
  column.m_nTypeId = type;
  column.m_byUserType = type;
  column.m_nUserTypeId = type;
  column.m_byStatus = status;
  return column;
}

// The expected statements of a file under tests/data/server: one statement per line;
// lines starting with "#" and empty lines are left out.
inline std::vector<std::string> ExpectedStatements(const std::string& name) {
  std::ifstream in(std::string(MENDARO_TEST_DATA) + "/server/" + name);
  if (!in) throw std::runtime_error("missing expected data " + name);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    lines.push_back(line);
  }
  return lines;
}

inline std::vector<std::string> Utf8Lines(const std::vector<std::u16string>& statements) {
  std::vector<std::string> lines;
  for (const std::u16string& s : statements) lines.push_back(Utf8(s));
  return lines;
}

}  // namespace server_test
