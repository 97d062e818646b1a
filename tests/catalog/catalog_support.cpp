#include "catalog/catalog_support.h"

#include <fstream>

#include "engine/scan/boot_page.h"
#include "platform/text.h"

namespace catalog_test {

namespace {

// Files every page of the database by the object id in its header, as the page scan of
// the 2005-and-later layout does.
void FilePages(CSqlRecoveryTool& tool) {
  const AppState& app = tool.App();
  const uint32_t rowsetColumnId = app.m_bVersion2008 ? 3 : 4;
  for (const StructNDFFile& file : app.m_arrNdfFiles) {
    platform::ReadOnlyFile handle(file.m_strPath);
    int64_t pages = handle.Size() / static_cast<int64_t>(kPageSize);
    Page page;
    for (int64_t n = 0; n < pages; ++n) {
      if (!page.Load(handle, n * static_cast<int64_t>(kPageSize), file.m_nFileId)) continue;
      if (page.TypeWord() != kDataPageWord && page.TypeWord() != kDataPageWordAlt) continue;
      StructFilePages entry{n * static_cast<int64_t>(kPageSize), file.m_nFileId};
      uint32_t id = page.ObjectId();
      if (id == rowsetColumnId) { tool.m_arrRowsetColumnPages.push_back(entry); continue; }
      switch (id) {
        case 49: tool.m_arrPropertyPages.push_back(entry); break;
        case 27: tool.m_arrPropertyPagesAlt.push_back(entry); tool.m_arrPrincipalPages.push_back(entry); break;
        case 34: tool.m_arrObjectPages.push_back(entry); break;
        case 50: tool.m_arrTypePages.push_back(entry); break;
        case 41: tool.m_arrColumnPages.push_back(entry); break;
        case 55: tool.m_arrIndexColumnPages.push_back(entry); break;
        case 60: tool.m_arrObjectValuePages.push_back(entry); break;
        case 5: tool.m_arrRowsetPages.push_back(entry); break;
        case 7: tool.m_arrAllocUnitPages.push_back(entry); break;
        case 13: tool.m_arrHobtColumnPages.push_back(entry); break;
        case 54: tool.m_arrIndexPages.push_back(entry); break;
        case 8: tool.m_arrFileListPages.push_back(entry); break;
        case 64: tool.m_arrSchemaPages.push_back(entry); break;
        case 74: tool.m_arrObjectRefPages.push_back(entry); break;
        default: break;
      }
    }
  }
}

}  // namespace

CatalogDatabase::CatalogDatabase(const std::string& fixture) {
  std::filesystem::path copy = folder.CopyFixture(fixture);
  SelectDatabaseFile(app, text::Utf8ToUtf16(copy.string()));
  app.m_pRecoveryTool = &tool;
  tool.m_nOpenRetryPauseMs = 0;
}

void CatalogDatabase::Prepare() {
  tool.OpenDatabaseFile();
  BootPageInfo boot;
  ReadBootPage(tool.m_hFile, boot);
  app.m_nCurrentVersion = boot.currentVersion;
  app.m_nCreatedVersion = boot.createdVersion;
  app.m_nCatalogFormat = 2;
  app.m_bVersion2005 = 1;
  app.m_bVersion2008 = boot.currentVersion >= 643 ? 1 : 0;
  app.m_bVersion2012 = boot.currentVersion >= 700 ? 1 : 0;
  app.m_bCreatedOn2000 = boot.createdVersion == 515 || boot.createdVersion == 539 ? 1 : 0;
  app.m_bTornPageDetection = app.m_bCreatedOn2000;
  tool.FindSecondaryFiles();
  for (const StructNDFFile& file : app.m_arrNdfFiles) tool.m_nTotalPages += file.m_nFileSize / 8192;
  FilePages(tool);
}

void CatalogDatabase::ReadCatalogue() {
  tool.WriteRoleScripts();
  tool.WriteSchemaScripts();
  tool.ReadObjectRows2005();
  tool.ReadColumns2005();
  tool.ComputeColumnLayout();
}

const StructTableInfo* CatalogDatabase::Table(std::u16string_view displayName) const {
  for (const StructTableInfo& table : tool.m_pTables)
    if (table.m_strDisplayName == displayName) return &table;
  return nullptr;
}

}  // namespace catalog_test

namespace catalog_test {

void PatchFile(const std::string& path, int64_t offset, const std::vector<uint8_t>& bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int64_t ObjectNameOffset(CSqlRecoveryTool& tool, std::u16string_view name) {
  int64_t found = -1;
  tool.WalkCataloguePages(tool.m_arrObjectPages, [&](const Page& page, const CatalogueRow& row) {
    if (row.VariableUtf16(0) != name) return true;
    found = page.Offset() + static_cast<int64_t>(row.Offset() + row.VariableStart(0));
    return false;
  });
  return found;
}

std::vector<uint8_t> Utf16Bytes(std::u16string_view name) {
  std::vector<uint8_t> bytes;
  for (char16_t c : name) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

}  // namespace catalog_test
