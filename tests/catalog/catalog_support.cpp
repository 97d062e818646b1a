#include "catalog/catalog_support.h"

#include <fstream>

#include "platform/text.h"

namespace catalog_test {

CatalogDatabase::CatalogDatabase(const std::string& fixture) {
  std::filesystem::path copy = folder.CopyFixture(fixture);
  SelectDatabaseFile(app, text::Utf8ToUtf16(copy.string()));
  app.m_pRecoveryTool = &tool;
  tool.m_nOpenRetryPauseMs = 0;
}

void CatalogDatabase::Prepare() {
  tool.OpenDatabaseFile();
  char outcome = 0;
  tool.SettleDatabaseVersion(outcome);
  tool.FindSecondaryFiles();
  for (const StructNDFFile& file : app.m_arrNdfFiles) tool.m_nTotalPages += file.m_nFileSize / 8192;
  tool.ScanPagesParallel();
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
