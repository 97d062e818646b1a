// A real database file read as the repair reads it, with a recording destination open
// and the files of refused statements in a scratch folder; and the statements of the
// script that created pubs.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/recovery_tool.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/recording_connection.h"
#include "support/recording_events.h"

namespace scripts_test {

inline std::string Utf8(const std::u16string& s) { return text::Utf16ToUtf8(s); }

// Text with its line ends as LF and without blanks around it.
inline std::string Normalized(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  size_t b = s.find_first_not_of(" \t\n");
  size_t e = s.find_last_not_of(" \t\n");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The statement of pubs' creating script that starts with `head`, up to its "GO".
inline std::string PubsStatement(const std::string& head) {
  static const std::string script =
      testing_support::ReadFile(testing_support::FixturesFolder() / "expected" / "pubs-instpubs.sql");
  size_t at = script.find(head);
  if (at == std::string::npos) return "";
  size_t go = script.find("\r\nGO", at);
  return Normalized(script.substr(at, go - at));
}

// The UTF-16LE text of a file of refused statements, as it stands.
inline std::u16string ReadUtf16File(const std::filesystem::path& path) {
  std::string bytes = testing_support::ReadFile(path);
  return text::FromUtf16Le(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

struct ScriptDatabase {
  // Reads `fixture` as the repair does: the catalogue, its keys, the module texts.
  explicit ScriptDatabase(const std::string& fixture) : copy(folder.CopyFixture(fixture)) {
    app.m_pRecoveryTool = &tool;
    tool.m_nOpenRetryPauseMs = 0;
    std::u16string path = text::Utf8ToUtf16(copy.string());
    SelectDatabaseFile(app, path);
    read = tool.ReadServerVersion(path) && tool.OpenDatabaseFile() && tool.ReadDatabaseStructures();
    if (!read) return;
    tool.CompleteCatalogue();
    tool.m_strOutputFolder = text::Utf8ToUtf16(folder.Path().string());
    tool.m_fnCreateConnection = server.Factory();
    tool.m_pConnection = tool.m_fnCreateConnection();
    tool.m_pConnection->Open({});
    server.events.clear();
    server.opens.clear();
    events.calls.clear();
    events.steps = 0;
    events.taskFinished = 0;
  }

  // The script a writer puts into m_strScriptObject for the node text `node`.
  template <class Writer>
  std::u16string Preview(Writer writer, const std::u16string& node) {
    app.m_strScriptObject = node;
    writer();
    std::u16string script = app.m_strScriptObject;
    app.m_strScriptObject.clear();
    return script;
  }

  std::u16string FailedFile(const std::string& name) const { return ReadUtf16File(folder.Path() / name); }
  bool FailedFileExists(const std::string& name) const { return std::filesystem::exists(folder.Path() / name); }

  testing_support::ScratchFolder folder;
  std::filesystem::path copy;
  AppState app;
  RecordingEvents events;
  CSqlRecoveryTool tool{app, &events};
  testing_support::RecordingServer server;
  bool read = false;
};

}  // namespace scripts_test
