// A real database file read as the repair reads it, with a recording destination open
// and the files of refused statements in a scratch folder; and the statements of the
// script that created pubs.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// The text of a file as sqlcmd and go-sqlcmd read it: after the byte-order mark FF FE, its
// UTF-16LE; without one, its bytes one by one (as single bytes, which UTF-8 agrees with
// wherever a line break or a command's characters stand). A file of refused statements
// read so holds the statements as they were written only when it has its mark.
inline std::u16string ReadAsBatchToolsRead(const std::string& bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
    return text::FromUtf16Le(reinterpret_cast<const uint8_t*>(bytes.data()) + 2, bytes.size() - 2);
  std::u16string single;
  for (char byte : bytes) single.push_back(static_cast<unsigned char>(byte));
  return single;
}
inline std::u16string ReadUtf16File(const std::filesystem::path& path) {
  return ReadAsBatchToolsRead(testing_support::ReadFile(path));
}

// Copies of fixtures with definitions rewritten in place.
inline constexpr size_t kPage = 8192;
inline constexpr size_t kSector = 512;
inline constexpr size_t kTornBitsAt = 60;

// Whether the page at `page` was written with torn bits (its header's flags say so).
inline bool WithTornBits(const std::string& bytes, size_t page) {
  unsigned flags = static_cast<uint8_t>(bytes[page + 4]) | static_cast<uint8_t>(bytes[page + 5]) << 8;
  return (flags & 0x0300) == 0x0100;
}

// The file's bytes as a reader sees them: each sector's last byte with its two low bits
// taken back from the page's torn bits.
inline std::string Restored(const std::string& bytes) {
  std::string out = bytes;
  for (size_t page = 0; page + kPage <= out.size(); page += kPage) {
    if (!WithTornBits(bytes, page)) continue;
    for (size_t sector = 1; sector < kPage / kSector; ++sector) {
      uint8_t torn = static_cast<uint8_t>(bytes[page + kTornBitsAt + sector / 4]);
      char& last = out[page + sector * kSector + kSector - 1];
      last = static_cast<char>((static_cast<uint8_t>(last) & 0xFC) | ((torn >> (2 * (sector % 4))) & 3));
    }
  }
  return out;
}

// Writes `text` over `at` and after; where a byte is the last of a sector of a page with
// torn bits, the page's torn bits get its two low bits, so that a reader reads `text`.
inline void Overwrite(std::string& bytes, size_t at, const std::string& text) {
  for (size_t k = 0; k < text.size(); ++k) {
    size_t p = at + k;
    bytes[p] = text[k];
    size_t inPage = p % kPage;
    size_t page = p - inPage;
    if (inPage % kSector != kSector - 1 || inPage < kSector || !WithTornBits(bytes, page)) continue;
    size_t sector = inPage / kSector;
    uint8_t& torn = reinterpret_cast<uint8_t&>(bytes[page + kTornBitsAt + sector / 4]);
    unsigned shift = 2 * (sector % 4);
    torn = static_cast<uint8_t>((torn & ~(3u << shift)) | ((static_cast<uint8_t>(text[k]) & 3u) << shift));
  }
}

// Every stored copy of `original` (UTF-16LE, else single-byte) becomes `crafted`, padded
// with blanks to the same length so that every record keeps its length; how many there were.
inline size_t Craft(std::string& bytes, const std::u16string& original, std::u16string crafted) {
  EXPECT_LE(crafted.size(), original.size());
  crafted.resize(original.size(), u' ');
  const std::string restored = Restored(bytes);
  for (bool wide : {true, false}) {
    std::string from, to;
    for (size_t i = 0; i < original.size(); ++i) {
      from.push_back(static_cast<char>(original[i] & 0xFF));
      to.push_back(static_cast<char>(crafted[i] & 0xFF));
      if (wide) {
        from.push_back(static_cast<char>(original[i] >> 8));
        to.push_back(static_cast<char>(crafted[i] >> 8));
      }
    }
    size_t found = 0;
    for (size_t at = restored.find(from); at != std::string::npos; at = restored.find(from, at + to.size())) {
      Overwrite(bytes, at, to);
      ++found;
    }
    if (found) return found;
  }
  return 0;
}

struct ScriptDatabase {
  // Reads `fixture` (a fixture's name, or the path of a file made from one, then copied
  // `as`) as the repair does: the catalogue, its keys, the module texts.
  explicit ScriptDatabase(const std::string& fixture, const std::string& as = "")
      : copy(folder.CopyFixture(fixture, as)) {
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
