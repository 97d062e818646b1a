// What the tables of a save into a server need before them.
#include "engine/recovery_tool.h"

void CSqlRecoveryTool::SendTableDependencies() {
  m_app.m_bScriptPreview = 0;
  m_app.m_strScriptObject.clear();
  if (m_app.m_bVersion2005) {
    WriteSchemaScripts();
    WriteRoleScripts();
    WriteTypeScripts2005(SCRIPT_MODE_SAVE);
  } else {
    WriteTypeScripts2000(SCRIPT_MODE_SAVE);
  }
  WriteFunctionScripts(SCRIPT_MODE_SAVE);
}
