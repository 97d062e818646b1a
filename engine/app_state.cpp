#include "engine/app_state.h"

#include "platform/file.h"

void SelectDatabaseFile(AppState& app, const std::u16string& path) {
  app.m_strDatabasePath = path;
  app.m_strDatabaseFileName = platform::FileNameOf(path);
  app.m_strSelectedFileName = app.m_strDatabaseFileName;
  app.m_strDatabaseFolder = platform::FolderOf(path);
  app.m_arrNdfFiles.clear();
  app.m_bUnknownCollation = 0;
  app.m_nPageLayoutMode = 0;
}
