/*
 * Translates a confirmed wizard answer into the codes and strings of the application state.
 * ApplySaveAnswer takes both codes from the two mapping functions, then fills either the server
 * fields or the export folder, as IntoServer decides.
 */
#include "desktop/tasks/save_answer.h"

#include "engine/app_state.h"

uint8_t SaveFormatOf(SaveOutput output) {
  switch (output) {
    case SaveOutput::kNewDatabase:
    case SaveOutput::kLiveDatabase: return 1;
    case SaveOutput::kCsv: return 2;
    case SaveOutput::kHtml: return 3;
    case SaveOutput::kXls: return 4;
    case SaveOutput::kNone: break;
  }
  return 0;
}

uint8_t SavingOptionOf(SaveOutput output) {
  if (output == SaveOutput::kNewDatabase) return 1;
  if (output == SaveOutput::kLiveDatabase) return 2;
  return 0;
}

void ApplySaveAnswer(AppState& app, const SaveAnswer& answer) {
  if (!answer.confirmed) return;
  app.m_nSaveFormat = SaveFormatOf(answer.output);
  app.m_nSavingOption = SavingOptionOf(answer.output);
  if (answer.IntoServer()) {
    app.m_strServer = answer.server;
    // With Windows Authentication both login fields are overwritten with empty text, so a login
    // from an earlier save does not stay in the state.
    app.m_strUserId = answer.authentication == SaveAuthentication::kSqlServer ? answer.user : u"";
    app.m_strPassword = answer.authentication == SaveAuthentication::kSqlServer ? answer.password : u"";
    app.m_strLiveDatabase = answer.output == SaveOutput::kLiveDatabase ? answer.liveDatabase : u"";
    app.m_bDefaultDataLocation = answer.defaultDataLocation ? 1 : 0;
    app.m_strDestinationFolder = answer.databaseFolder;
    app.m_nSaveSpeed = static_cast<uint8_t>(answer.speed);
    // Drops the folder of an earlier file save, so a server answer does not carry one along.
    app.m_strExportFolder.clear();
  } else {
    app.m_strExportFolder = answer.exportFolder;
  }
}
