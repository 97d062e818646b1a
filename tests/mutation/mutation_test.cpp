// Mutated copies of real files: one byte changed in a page header, in a slot array or in a
// catalogue record, with fixed seeds so that a failure repeats. Every copy goes through
// the whole read (file check, catalogue, every table counted and shown, with deleted
// records and in both scan modes) and must end: no crash, no sanitizer report (the
// sanitizer build stops at the first), and no copy that takes more than a few seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/recovery_tool.h"
#include "engine/scan/data_file_check.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/recording_events.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kPage = 8192;
constexpr size_t kHeader = 96;

enum class Spot { kPageHeader, kSlotArray, kCatalogueRecord };

// The bytes of one catalogue page list (by its number): pages of the file that the scan of
// the undamaged file filed there.
struct Target {
  int list;
  std::vector<int64_t> pages;
};

class QuietEvents : public EngineEvents {
 public:
  void LogLine(const std::u16string&, bool) override {}
};

// Selects the copy and reads its catalogue as a repair does; false when it cannot be read.
bool ReadCatalogue(CSqlRecoveryTool& tool, AppState& app, const fs::path& path) {
  app.m_pRecoveryTool = &tool;
  tool.m_nOpenRetryPauseMs = 0;
  std::u16string path16 = text::Utf8ToUtf16(path.string());
  SelectDatabaseFile(app, path16);
  return tool.ReadServerVersion(path16) && tool.OpenDatabaseFile() && tool.ReadDatabaseStructures();
}

// Reads the copy as the repair and the row views do; returns the tables read.
size_t ReadEverything(const fs::path& path, uint8_t scanMode, bool deleted) {
  AppState app;
  QuietEvents events;
  CSqlRecoveryTool tool(app, &events);
  app.m_nScanMode = scanMode;
  app.m_bIncludeDeleted = deleted ? 1 : 0;
  if (!CheckDataFile(text::Utf8ToUtf16(path.string())).IsDataFile() || !ReadCatalogue(tool, app, path)) return 0;
  tool.CompleteCatalogue();
  std::vector<StructTableInfo*> tables;
  for (StructTableInfo& table : tool.m_pTables) tables.push_back(&table);
  for (StructTableInfo* table : tables) {
    tool.m_pCurrentTable = table;
    tool.RunRowDriver(*table, ROW_MODE_COUNT);
    tool.RunRowDriver(*table, ROW_MODE_PREVIEW);
  }
  return tables.size();
}

// The catalogue pages of the undamaged file, by page list.
std::vector<Target> CataloguePages(const fs::path& path) {
  AppState app;
  QuietEvents events;
  CSqlRecoveryTool tool(app, &events);
  std::vector<Target> targets;
  if (!ReadCatalogue(tool, app, path)) return targets;
  for (int list = 0; list < CSqlRecoveryTool::kPageListCount; ++list) {
    Target target{list, {}};
    for (const StructFilePages& page : tool.PageList(list))
      if (page.m_nFileId == 1) target.pages.push_back(page.m_nPageOffset / static_cast<int64_t>(kPage));
    if (!target.pages.empty()) targets.push_back(std::move(target));
  }
  return targets;
}

uint16_t U16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// The offset of the byte to change: header byte `headerByte`, a byte of the slot array, or
// a byte of a record that the slot array lists. `pick` chooses among the candidates.
size_t ByteToChange(const std::string& bytes, int64_t page, Spot spot, size_t headerByte, std::mt19937& pick) {
  size_t base = static_cast<size_t>(page) * kPage;
  size_t slots = std::min<size_t>(U16(bytes, base + 22), (kPage - kHeader) / 2);
  auto below = [&pick](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(pick); };
  if (spot == Spot::kPageHeader || slots == 0) return base + headerByte % kHeader;
  if (spot == Spot::kSlotArray) return base + kPage - 2 * slots + below(2 * slots);
  size_t slot = below(slots);
  size_t record = U16(bytes, base + kPage - 2 - 2 * slot);
  if (record < kHeader || record >= kPage - 2 * slots) return base + kPage - 2 - 2 * slot;
  // Within the record's first 64 bytes: status, fixed part, column count, null bitmap
  // and the variable-column offsets, where a wrong byte misleads most.
  return base + record + below(std::min<size_t>(64, kPage - 2 * slots - record));
}

TEST(Mutations, EveryMutatedCopyIsReadToTheEnd) {
  const char* fixtures[] = {"v539-pubs.mdf", "v611-renthouse.mdf", "v661-bookshop.mdf", "v706-musicstore.mdf"};
  constexpr int kCopiesPerFixture = 75;
  constexpr auto kMostPerCopy = std::chrono::seconds(20);
  const Spot spots[] = {Spot::kPageHeader, Spot::kSlotArray, Spot::kCatalogueRecord};
  testing_support::ScratchFolder folder;
  size_t copies = 0;
  size_t withTables = 0;  // copies whose catalogue still gave tables
  for (size_t f = 0; f < std::size(fixtures); ++f) {
    fs::path source = testing_support::Fixture(fixtures[f]);
    std::string original = testing_support::ReadFile(source);
    std::vector<Target> targets = CataloguePages(source);
    ASSERT_FALSE(targets.empty()) << fixtures[f];
    std::mt19937 pick(static_cast<uint32_t>(1000 + f));
    for (int copy = 0; copy < kCopiesPerFixture; ++copy) {
      // Every kind of spot on every catalogue list in turn, the page and byte at random.
      Spot spot = spots[copy % std::size(spots)];
      const Target& target = targets[(copy / std::size(spots)) % targets.size()];
      int64_t page = target.pages[std::uniform_int_distribution<size_t>(0, target.pages.size() - 1)(pick)];
      // Over all copies, every byte of the header is changed at least once.
      size_t at = ByteToChange(original, page, spot, copies / std::size(spots), pick);
      uint8_t value = static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(pick));
      if (value == static_cast<uint8_t>(original[at])) value ^= 0xFF;
      std::string damaged = original;
      damaged[at] = static_cast<char>(value);
      fs::path path = folder.Path() / fixtures[f];
      testing_support::WriteFile(path, damaged);

      SCOPED_TRACE(testing::Message() << fixtures[f] << " copy " << copy << ": list " << target.list << " page " << page
                                      << " byte " << at % kPage << " set to " << int(value));
      auto start = std::chrono::steady_clock::now();
      // Standard and Advanced Scan, the second with deleted records.
      if (ReadEverything(path, 1, false) > 0) ++withTables;
      ReadEverything(path, 2, true);
      EXPECT_LT(std::chrono::steady_clock::now() - start, kMostPerCopy);
      ++copies;
    }
  }
  EXPECT_EQ(copies, std::size(fixtures) * kCopiesPerFixture);
  // One byte costs at most a page: most copies still read tables and rows.
  EXPECT_GT(withTables, copies * 3 / 4) << withTables << " of " << copies;
}

// A record's pointer to its large value, damaged: the address it gives names no real place,
// so the damage line also names the record (table, page, file and slot) the value belongs to.
TEST(Mutations, ADamagedLargeValuePointerIsReportedWithItsRecord) {
  struct Case {
    const char* fixture;
    int64_t page;
    size_t byte;  // of the page: the file id of the text pointer of pr_info in slot 0
    const char* table;
    const char* expected;
  };
  const Case cases[] = {
      {"v655-pubs.mdf", 118, 141, "dbo.pub_info",
       "Large value at page 110, slot 3 of file 7 (table dbo.pub_info, column pr_info, page 118 of file v655-pubs.mdf, slot 0): "
       "the link to page 110, slot 3 of file 7 lies outside the database files; that part is left out."},
      {"v539-pubs.mdf", 188, 141, "pub_info",
       "Large value at page 92, slot 1 of file 7 (table pub_info, column pr_info, page 188 of file v539-pubs.mdf, slot 0): "
       "the link to page 92, slot 1 of file 7 lies outside the database files; that part is left out."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    testing_support::ScratchFolder folder;
    std::string bytes = testing_support::ReadFile(testing_support::Fixture(c.fixture));
    size_t at = static_cast<size_t>(c.page) * kPage + c.byte;
    bytes[at] = 7;
    bytes[at + 1] = 0;
    fs::path path = folder.Path() / c.fixture;
    testing_support::WriteFile(path, bytes);

    AppState app;
    RecordingEvents events;
    CSqlRecoveryTool tool(app, &events);
    ASSERT_TRUE(ReadCatalogue(tool, app, path));
    tool.CompleteCatalogue();
    auto table = std::find_if(tool.m_pTables.begin(), tool.m_pTables.end(), [&](const StructTableInfo& t) {
      return t.m_strDisplayName == text::Utf8ToUtf16(c.table);
    });
    ASSERT_NE(table, tool.m_pTables.end());
    events.logLines.clear();
    tool.m_pCurrentTable = &*table;
    tool.RunRowDriver(*table, ROW_MODE_PREVIEW);
    std::vector<std::string> lines;
    for (const std::u16string& line : events.logLines)
      if (line.rfind(u"Large value at ", 0) == 0) lines.push_back(text::Utf16ToUtf8(line));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.expected);
  }
}

}  // namespace
