// A fixture database read with the catalogue readers of the 2005-and-later layout.
#pragma once

#include <string>

#include "engine/recovery_tool.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/recording_events.h"

namespace catalog_test {

struct CatalogDatabase {
  explicit CatalogDatabase(const std::string& fixture);

  // Version flags of the fixture's boot page, its files and the page scan.
  void Prepare();
  // Roles, schemas, object rows and columns (with rowsets and stored layouts), then the
  // layout derived from the types.
  void ReadCatalogue();

  const StructTableInfo* Table(std::u16string_view displayName) const;
  // The path of the database copy.
  std::string Path() const { return text::Utf16ToUtf8(app.m_strDatabasePath); }

  testing_support::ScratchFolder folder;
  AppState app;
  RecordingEvents events;
  CSqlRecoveryTool tool{app, &events};
};

// The catalogue of a tool as text, one item per line, as the probe prints it.
std::string CatalogueText(CSqlRecoveryTool& tool);

// Every table named in the expected-text file tests/data/catalog/`expectedFile` (lines
// "schema.table.column definition", # starts a comment) has exactly those columns, in
// order, with those definition texts. `stripSchema`: the catalogue names its tables
// without a schema (the 7.0/2000 layout), so "schema." is dropped from the file's names.
void ExpectColumnsAsScripted(const CatalogDatabase& db, const std::string& expectedFile, bool stripSchema = false);


// Requests a stop when the log shows a line that starts with a given text.
class StopOnLogLine : public RecordingEvents {
 public:
  StopOnLogLine(AppState& app, std::u16string line) : app_(app), line_(std::move(line)) {}
  void LogLine(const std::u16string& text, bool continueLine) override {
    RecordingEvents::LogLine(text, continueLine);
    if (text.rfind(line_, 0) == 0) app_.m_bAbortTask = 1;
  }

 private:
  AppState& app_;
  std::u16string line_;
};

// Overwrites bytes of a database copy in place.
void PatchFile(const std::string& path, int64_t offset, const std::vector<uint8_t>& bytes);
// The file offset of the name of the object row named `name` on the object pages.
int64_t ObjectNameOffset(CSqlRecoveryTool& tool, std::u16string_view name);
// The UTF-16LE bytes of a name.
std::vector<uint8_t> Utf16Bytes(std::u16string_view name);

// An 8 KB page holding one catalogue row at offset 96: the fixed part, `columns` columns
// with no nulls and the given variable columns.
struct RowPage {
  RowPage(const std::vector<uint8_t>& fixed, uint16_t columns, const std::vector<std::vector<uint8_t>>& variable) {
    std::vector<uint8_t> row = {static_cast<uint8_t>(variable.empty() ? 0x10 : 0x30), 0};
    uint16_t fixedEnd = static_cast<uint16_t>(4 + fixed.size());
    auto put16 = [&](uint16_t v) { row.push_back(static_cast<uint8_t>(v)); row.push_back(static_cast<uint8_t>(v >> 8)); };
    put16(fixedEnd);
    row.insert(row.end(), fixed.begin(), fixed.end());
    put16(columns);
    row.insert(row.end(), (columns + 7) / 8, 0);
    if (!variable.empty()) {
      put16(static_cast<uint16_t>(variable.size()));
      size_t end = row.size() + 2 * variable.size();
      for (const auto& v : variable) put16(static_cast<uint16_t>(end += v.size()));
      for (const auto& v : variable) row.insert(row.end(), v.begin(), v.end());
    }
    std::vector<uint8_t> bytes(kPageSize, 0);
    bytes[0] = 1;
    bytes[1] = 1;
    bytes[22] = 1;
    std::copy(row.begin(), row.end(), bytes.begin() + 96);
    bytes[kPageSize - 2] = 96;
    page.Assign(bytes.data(), 0, 1);
  }
  CatalogueRow Row() const { return CatalogueRow(page, 96); }
  Page page;
};

// One field of a row's fixed part: `width` bytes little-endian at row offset `at`.
struct Field {
  size_t at;
  uint64_t value;
  size_t width;
};
// The fixed part of a row whose fixed part ends at `fixedEnd`: the fields, zeros elsewhere.
inline std::vector<uint8_t> FixedPart(size_t fixedEnd, std::initializer_list<Field> fields) {
  std::vector<uint8_t> fixed(fixedEnd - 4, 0);
  for (const Field& f : fields)
    for (size_t i = 0; i < f.width; ++i) fixed.at(f.at - 4 + i) = static_cast<uint8_t>(f.value >> (8 * i));
  return fixed;
}

}  // namespace catalog_test
