// A database repaired in this process as the window repairs it: the file is selected, the
// selection reads its server version, then the repair task runs.
#pragma once

#include <string>

#include "desktop/tasks/recover_thread.h"
#include "engine/recovery_tool.h"

namespace testing_support {

// Returns what reading the server version gave (1: read); the repair task runs either way.
inline int RepairAsSelected(CSqlRecoveryTool& tool, AppState& app, DesktopEvents& events, Prompts& prompts,
                            TaskState& state, const std::u16string& file) {
  app.m_pRecoveryTool = &tool;
  tool.m_nOpenRetryPauseMs = 0;
  SelectDatabaseFile(app, file);
  int version = tool.ReadServerVersion(app.m_strDatabasePath);
  CRecoverThread(tool, events, prompts, state).Run(TASK_REPAIR);
  return version;
}

}  // namespace testing_support
