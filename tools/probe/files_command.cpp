// probe files: boot-page versions and collation id, the data files found, the file list.
#include <cstdio>

#include "engine/recovery_tool.h"
#include "engine/scan/boot_page.h"
#include "platform/text.h"
#include "tools/probe/commands.h"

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
  BootPageInfo boot;
  if (!ReadBootPage(tool.m_hFile, boot)) {
    std::fprintf(stderr, "no boot page in %s\n", argv[0]);
    return 1;
  }
  std::printf("version current %u created %u\n", boot.currentVersion, boot.createdVersion);
  std::printf("collation id %u (0x%X)\n", boot.collationId, boot.collationId);

  tool.FindSecondaryFiles();
  for (const StructNDFFile& file : app.m_arrNdfFiles)
    PrintLine(text::Format("data file id %u group %u size %lld path ", file.m_nFileId, file.m_nFileGroupId,
                           static_cast<long long>(file.m_nFileSize)) + file.m_strPath);

  FillFileListPages(tool);
  tool.ReadFileList();
  for (const StructNDFFileInfo& info : tool.m_arrNdfFileInfo)
    PrintLine(text::Format("file list id %u name ", info.m_nFileId) + info.m_strLogicalName + u" path " +
              info.m_strPhysicalName);
  return 0;
}

void FillFileListPages(CSqlRecoveryTool& tool) {
  tool.m_arrFileListPages.clear();
  for (const StructNDFFile& file : tool.App().m_arrNdfFiles) {
    platform::ReadOnlyFile handle(file.m_strPath);
    int64_t pages = handle.Size() / static_cast<int64_t>(kPageSize);
    Page page;
    for (int64_t n = 0; n < pages; ++n) {
      if (page.Load(handle, n * kPageSize, file.m_nFileId) && page.TypeWord() == kDataPageWord && page.ObjectId() == 8)
        tool.m_arrFileListPages.push_back({n * static_cast<int64_t>(kPageSize), file.m_nFileId});
    }
  }
}
