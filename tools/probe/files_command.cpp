// probe files: boot-page versions and collation id, the data files found, the file list.
#include <cstdio>

#include "engine/recovery_tool.h"
#include "engine/scan/boot_page.h"
#include "engine/scan/data_file_check.h"
#include "platform/text.h"
#include "tools/probe/commands.h"

// argc goes unread: main has already refused a command line without a file, so argv[0] exists.
int RunFilesCommand(int argc, char** argv) {
  AppState app;
  ProbeEvents events;
  CSqlRecoveryTool tool(app, &events);
  app.m_pRecoveryTool = &tool;
  SelectDatabaseFile(app, text::Utf8ToUtf16(argv[0]));
  tool.m_nOpenRetryPauseMs = 0;
  if (!tool.OpenDatabaseFile()) {
    std::fprintf(stderr, "cannot open %s\n", argv[0]);
    return 1;
  }
  // A lost boot page reads as zeros: versions and collation unknown.
  BootPageInfo boot;
  // A failed read ends the command unless the check says the boot page is lost; then the listing
  // goes on with what boot holds.
  if (!ReadBootPage(tool.m_hFile, boot) && CheckDataFile(app.m_strDatabasePath).kind != DataFileKind::kBootPageLost) {
    std::fprintf(stderr, "no boot page in %s\n", argv[0]);
    return 1;
  }
  std::printf("version current %u created %u\n", boot.currentVersion, boot.createdVersion);
  std::printf("collation id %u (0x%X)\n", boot.collationId, boot.collationId);

  char outcome = 0;
  if (!tool.SettleDatabaseVersion(outcome)) return 1;
  // Must come before the scan, which runs the layout settled by now. The result is ignored because
  // false also covers a layout that needed no answer.
  ApplyProbeVersionChoice(app);
  ScanSettledLayout(tool);
  for (const StructNDFFile& file : app.m_arrNdfFiles)
    PrintLine(text::Format("data file id %u group %u size %lld path ", file.m_nFileId, file.m_nFileGroupId,
                           static_cast<long long>(file.m_nFileSize)) + file.m_strPath);

  // Fills the list printed next, which is separate from the data files printed above, so the two
  // can be compared.
  tool.ReadFileList();
  for (const StructNDFFileInfo& info : tool.m_arrNdfFileInfo)
    PrintLine(text::Format("file list id %u name ", info.m_nFileId) + info.m_strLogicalName + u" path " +
              info.m_strPhysicalName);
  return 0;
}
