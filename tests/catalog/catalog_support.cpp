/*
 * Support for the catalogue tests: it opens a scratch copy of a fixture, drives the recovery tool
 * through its page scan and catalogue readers, and compares the columns found with an
 * expected-text file. The steps share state through `app` and `tool`, so a test constructs the
 * database, then calls Prepare, then ReadCatalogue, and only then looks at tables. The helpers at
 * the end locate and overwrite bytes in a copy and build UTF-16 names for hand-made rows.
 */
#include "catalog/catalog_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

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
  // Runs after FindSecondaryFiles and before the scan; the division counts whole pages, so a file
  // of 20000 bytes adds 2.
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

namespace {

struct ExpectedColumn {
  std::u16string table, column, typeText;
};

std::vector<ExpectedColumn> ReadExpectedColumns(const std::string& name, bool stripSchema) {
  std::ifstream in(std::string(MENDARO_TEST_DATA) + "/catalog/" + name);
  // Not fatal, because ASSERT cannot be used in a function that returns a value; a missing file
  // yields an empty list, which the caller rejects.
  EXPECT_TRUE(in) << name;
  std::vector<ExpectedColumn> columns;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::u16string text16 = text::Utf8ToUtf16(line);
    // Only the first space splits, so the type text keeps its own: "dbo.t.c int NOT NULL" gives
    // table "dbo.t", column "c" and text "int NOT NULL".
    size_t space = text16.find(u' ');
    std::u16string qualified = text16.substr(0, space);
    size_t dot = qualified.rfind(u'.');
    std::u16string table = qualified.substr(0, dot);
    // A name without a dot stays whole, since npos + 1 wraps to 0.
    if (stripSchema) table = table.substr(table.find(u'.') + 1);
    columns.push_back({table, qualified.substr(dot + 1), text16.substr(space + 1)});
  }
  return columns;
}

}  // namespace

void ExpectColumnsAsScripted(const CatalogDatabase& db, const std::string& expectedFile, bool stripSchema) {
  std::vector<ExpectedColumn> expected = ReadExpectedColumns(expectedFile, stripSchema);
  ASSERT_FALSE(expected.empty());
  std::map<std::u16string, std::vector<const ExpectedColumn*>> byTable;
  // The map points into `expected`, which must not change from here on; the file's order is kept
  // within each table.
  for (const ExpectedColumn& e : expected) byTable[e.table].push_back(&e);
  for (const auto& [tableName, columns] : byTable) {
    const StructTableInfo* table = db.Table(tableName);
    ASSERT_NE(table, nullptr) << text::Utf16ToUtf8(tableName);
    // Fatal, because the loop below advances `it` once per expected column without an end check.
    ASSERT_EQ(table->m_pColumns.size(), columns.size()) << text::Utf16ToUtf8(tableName);
    EXPECT_EQ(table->m_nColumnCount, columns.size());
    auto it = table->m_pColumns.begin();
    for (const ExpectedColumn* e : columns) {
      EXPECT_TRUE(text::EqualsNoCase(it->m_strName, e->column))
          << text::Utf16ToUtf8(tableName) << " " << text::Utf16ToUtf8(it->m_strName);
      EXPECT_EQ(text::Utf16ToUtf8(it->m_strTypeText), text::Utf16ToUtf8(e->typeText))
          << text::Utf16ToUtf8(tableName + u"." + e->column);
      ++it;
    }
  }
}

const StructTableInfo* CatalogDatabase::Table(std::u16string_view displayName) const {
  // The match is exact, case included; the pointer refers to the tool's own list entry.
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
  // Stays -1 when no row bears the name; otherwise the first match counts.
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
    // Low byte first: u'A' (0x0041) becomes 41 00.
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

}  // namespace catalog_test
