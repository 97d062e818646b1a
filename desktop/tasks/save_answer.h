// What the save wizard answers: everything a save needs, into files or into a server, so
// that either save path starts from this one struct.
#pragma once

#include <cstdint>
#include <string>

struct AppState;

enum class SaveOutput : uint8_t { kNone, kNewDatabase, kLiveDatabase, kCsv, kHtml, kXls };
enum class SaveAuthentication : uint8_t { kWindows, kSqlServer };
enum class SaveSpeed : uint8_t { kFast = 1, kStandard = 2 };

struct SaveAnswer {
  bool confirmed = false;  // the last page's Save was pressed
  SaveOutput output = SaveOutput::kNone;

  // Into a server.
  std::u16string server;  // as the driver names it ("(local)" becomes "localhost")
  SaveAuthentication authentication = SaveAuthentication::kWindows;
  std::u16string user;      // empty with Windows Authentication
  std::u16string password;  // empty with Windows Authentication; never logged or shown
  std::u16string liveDatabase;
  bool defaultDataLocation = true;    // a new database goes where the server keeps its data
  std::u16string databaseFolder;      // else its files go here (one trailing separator)
  SaveSpeed speed = SaveSpeed::kStandard;

  // Into files.
  std::u16string exportFolder;  // the new time-stamped folder, created, one trailing separator
  bool openFolderAfterSave = true;

  bool IntoServer() const { return output == SaveOutput::kNewDatabase || output == SaveOutput::kLiveDatabase; }
};

// 1 server, 2 CSV, 3 HTML, 4 XLS; 0 none.
uint8_t SaveFormatOf(SaveOutput output);
// 1 New Database, 2 Live Database, 0 files.
uint8_t SavingOptionOf(SaveOutput output);

// Writes a confirmed answer into the application state the save tasks read
// (m_nSaveFormat, m_nSavingOption, m_strServer, m_strUserId, m_strPassword,
// m_strLiveDatabase, m_bDefaultDataLocation, m_strDestinationFolder, m_nSaveSpeed,
// m_strExportFolder). A cancelled answer changes nothing.
void ApplySaveAnswer(AppState& app, const SaveAnswer& answer);
