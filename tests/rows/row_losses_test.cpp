// Losses met while a table's rows are read, on damaged copies of real files: each is in the
// ledger once, with the table's name and the file and page, whether the rows are counted,
// shown or saved, on one thread or several; the rows the damage did not touch are all read,
// and whole files record no loss at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/recovery_tool.h"
#include "engine/rows/table_row_walk.h"
#include "platform/text.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr size_t kPage = 8192;

class QuietEvents : public EngineEvents {
 public:
  void LogLine(const std::u16string& text, bool) override { log.push_back(text::Utf16ToUtf8(text)); }
  std::vector<std::string> log;
};

// Rows of a save, as an output that takes rows made on other threads does (the parallel
// walk runs only for such an output) or as one that writes them one by one.
class CountedRows : public RowOutput {
 public:
  explicit CountedRows(bool encoded) : encoded_(encoded) {}
  bool WriteRow(const RecordPlan&, const std::vector<ColumnValue>&) override { return true; }
  bool TakesEncodedRows() const override { return encoded_; }
  void EncodeRow(const RecordPlan&, const std::vector<ColumnValue>&, std::string& out) const override { out += 'r'; }
  bool WriteEncodedRow(std::string_view) override { return true; }

 private:
  bool encoded_;
};

// How a reading takes the rows: the repair's count, the probe's preview, the grid's
// indexed preview, a save; one thread or four; Standard (1) or Advanced (2) Scan.
struct Reading {
  const char* name;
  uint8_t mode;
  size_t threads;
  bool indexed = false;
  uint8_t scanMode = 1;
};
const Reading kReadings[] = {
    {"count", ROW_MODE_COUNT, 1},
    {"count, Advanced Scan", ROW_MODE_COUNT, 1, false, 2},
    {"preview", ROW_MODE_PREVIEW, 1},
    {"grid preview, four threads", ROW_MODE_PREVIEW, 4, true},
    {"save", ROW_MODE_SAVE, 1},
    {"save, four threads", ROW_MODE_SAVE, 4},
};

// A copy of a fixture read as a repair reads it: the catalogue, then each table's rows.
struct Database {
  explicit Database(const fs::path& path, uint8_t scanMode = 1) {
    app.m_pRecoveryTool = &tool;
    app.m_nScanMode = scanMode;
    tool.m_nOpenRetryPauseMs = 0;
    std::u16string path16 = text::Utf8ToUtf16(path.string());
    SelectDatabaseFile(app, path16);
    read = tool.ReadServerVersion(path16) && tool.OpenDatabaseFile() && tool.ReadDatabaseStructures();
    if (read) tool.CompleteCatalogue();
  }
  StructTableInfo* Table(const std::string& name) {
    for (StructTableInfo& table : tool.m_pTables)
      if (table.m_strDisplayName == text::Utf8ToUtf16(name)) return &table;
    return nullptr;
  }
  // The rows the reading took.
  int64_t Read(StructTableInfo& table, const Reading& reading) {
    tool.m_nRowThreads = static_cast<int>(reading.threads);
    CountedRows output(reading.threads > 1);
    GridRowIndex index;
    tool.m_pRowOutput = reading.mode == ROW_MODE_SAVE ? &output : nullptr;
    tool.m_pGridIndex = reading.indexed ? &index : nullptr;
    tool.RunRowDriver(table, reading.mode);
    tool.m_pRowOutput = nullptr;
    tool.m_pGridIndex = nullptr;
    return app.m_nRecordCount.load();
  }
  std::vector<Loss> Losses(LossKind kind) const {
    std::vector<Loss> found;
    for (const Loss& loss : app.m_losses.All())
      if (loss.kind == kind) found.push_back(loss);
    return found;
  }

  AppState app;
  QuietEvents events;
  CSqlRecoveryTool tool{app, &events};
  bool read = false;
};

std::string Utf8(const std::u16string& s) { return text::Utf16ToUtf8(s); }

uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}

// The data pages with rows whose header names one of the table's units (old copies of
// pages the table no longer uses among them).
std::vector<int64_t> DataPagesOf(const std::string& file, const StructTableInfo& table, bool format2005) {
  std::vector<int64_t> pages;
  for (size_t page = 1; (page + 1) * kPage <= file.size(); ++page) {
    size_t at = page * kPage;
    bool data = file[at] == 1 && file[at + 1] == 1;
    uint16_t slots = static_cast<uint16_t>(static_cast<uint8_t>(file[at + 22]) | (static_cast<uint8_t>(file[at + 23]) << 8));
    if (data && slots > 0 && OwnsPages(table, U32(file, at + 24), format2005)) pages.push_back(static_cast<int64_t>(page));
  }
  return pages;
}

std::string Zeroed(std::string bytes, int64_t page) {
  bytes.replace(static_cast<size_t>(page) * kPage, kPage, kPage, '\0');
  return bytes;
}

// ---- a zeroed data page -------------------------------------------------------------------

TEST(RowLosses, AZeroedDataPageIsRecordedOnceWithItsTableAndPage) {
  struct Case {
    const char* fixture;
    const char* table;
  };
  const Case cases[] = {{"v539-pubs.mdf", "titles"}, {"v655-pubs.mdf", "dbo.titles"}};
  for (const Case& c : cases) {
    testing_support::ScratchFolder folder;
    fs::path whole = folder.CopyFixture(c.fixture);
    std::string bytes = ReadFile(whole);
    fs::path damaged = folder.Path() / ("damaged-" + std::string(c.fixture));
    // The table's page its rows are read from: zeroed, it takes them with it.
    int64_t victim = -1;
    {
      Database db(whole);
      StructTableInfo* table = db.Table(c.table);
      ASSERT_TRUE(table) << c.fixture;
      int64_t all = db.Read(*table, kReadings[0]);
      for (int64_t page : DataPagesOf(bytes, *table, db.app.m_nCatalogFormat == 2)) {
        WriteFile(damaged, Zeroed(bytes, page));
        Database copy(damaged);
        if (copy.read && copy.Table(c.table) && copy.Read(*copy.Table(c.table), kReadings[0]) < all) {
          victim = page;
          break;
        }
      }
    }
    ASSERT_GT(victim, 0) << c.fixture;
    WriteFile(damaged, Zeroed(bytes, victim));
    std::string damagedName = damaged.filename().string();

    for (const Reading& reading : kReadings) {
      SCOPED_TRACE(std::string(c.fixture) + ", " + reading.name);
      std::map<std::string, int64_t> wholeCounts;
      {
        Database db(whole, reading.scanMode);
        ASSERT_TRUE(db.read);
        for (StructTableInfo& table : db.tool.m_pTables) wholeCounts[Utf8(table.m_strDisplayName)] = db.Read(table, reading);
        EXPECT_TRUE(db.app.m_losses.Empty());
      }
      Database db(damaged, reading.scanMode);
      ASSERT_TRUE(db.read);
      for (StructTableInfo& table : db.tool.m_pTables) {
        std::string name = Utf8(table.m_strDisplayName);
        int64_t rows = db.Read(table, reading);
        // Each of the other tables keeps every row (titles has one page: it keeps none).
        if (name != c.table) EXPECT_EQ(rows, wholeCounts[name]) << name;
        else EXPECT_LT(rows, wholeCounts[name]);
      }
      std::vector<Loss> losses = db.Losses(LossKind::kTablePages);
      ASSERT_EQ(losses.size(), 1u) << ::testing::PrintToString(db.events.log);
      EXPECT_EQ(Utf8(losses[0].subject), c.table);
      EXPECT_EQ(Utf8(losses[0].file), damagedName);
      EXPECT_EQ(losses[0].page, victim);
      // The ledger keeps the line the log said.
      EXPECT_NE(std::find(db.events.log.begin(), db.events.log.end(), Utf8(losses[0].line)), db.events.log.end());
      EXPECT_TRUE(db.Losses(LossKind::kLargeValue).empty());
    }
  }
}

// ---- large values cut or damaged ------------------------------------------------------------

// A copy cut inside a table's large-value pages, or with one of them zeroed: the values with
// a part there lose it. Each reading says so of that table and column, with the lost part's
// page; a count, which reads no value whole, finds them too.
TEST(RowLosses, LostPartsOfLargeValuesAreRecordedWithTheirTableAndColumn) {
  struct Case {
    const char* fixture;
    bool cut;      // cut before `page`, else `page` zeroed
    int64_t page;
    const char* table;
    std::vector<std::string> columns;  // the lost values' columns (the ledger keeps one loss a page)
    // Only binary values: a save reads their bytes where its output takes them (a server's
    // rows do, part files hold none), so only the count and the preview are asked here.
    bool binaryOnly = false;
  };
  const Case cases[] = {
      // The 7.0/2000 layout: every value's root lies on page 92, before its data page.
      {"v539-pubs.mdf", false, 92, "pub_info", {"logo", "pr_info"}},
      // The later layout: the roots on pages before the cut, their parts behind it.
      {"v655-pubs.mdf", true, 144, "dbo.pub_info", {"pr_info"}},
      // The roots themselves cut off.
      {"v655-pubs.mdf", true, 122, "dbo.pub_info", {"logo", "pr_info"}},
      {"v655-uploadedimage.mdf", true, 180, "dbo.image", {"image"}, true},
  };
  for (const Case& c : cases) {
    testing_support::ScratchFolder folder;
    std::string bytes = ReadFile(testing_support::Fixture(c.fixture));
    if (c.cut)
      bytes.resize(static_cast<size_t>(c.page) * kPage);
    else
      bytes = Zeroed(std::move(bytes), c.page);
    fs::path damaged = folder.Path() / ("damaged-" + std::string(c.fixture));
    WriteFile(damaged, bytes);
    for (const Reading& reading : kReadings) {
      if (reading.scanMode != 1 || (c.binaryOnly && reading.mode == ROW_MODE_SAVE)) continue;
      SCOPED_TRACE(std::string(c.fixture) + (c.cut ? " cut at " : " zeroed at ") + std::to_string(c.page) + ", " +
                   reading.name);
      Database db(damaged);
      ASSERT_TRUE(db.read);
      StructTableInfo* table = db.Table(c.table);
      ASSERT_TRUE(table);
      db.Read(*table, reading);
      std::vector<Loss> losses = db.Losses(LossKind::kLargeValue);
      ASSERT_FALSE(losses.empty()) << ::testing::PrintToString(db.events.log);
      for (const Loss& loss : losses) {
        EXPECT_EQ(Utf8(loss.subject), c.table);
        EXPECT_EQ(Utf8(loss.file), damaged.filename().string());
        if (c.cut)
          EXPECT_GE(loss.page, c.page);
        else
          EXPECT_EQ(loss.page, c.page);
        std::string line = Utf8(loss.line);
        EXPECT_TRUE(std::any_of(c.columns.begin(), c.columns.end(), [&](const std::string& column) {
          return line.find("column " + column + ",") != std::string::npos;
        })) << line;
        EXPECT_NE(std::find(db.events.log.begin(), db.events.log.end(), line), db.events.log.end()) << line;
      }
    }
  }
}

// ---- whole fixtures ------------------------------------------------------------------------

TEST(RowLosses, WholeFixturesRecordNoLossOfRows) {
  for (const std::string& fixture : testing_support::FixtureNames()) {
    SCOPED_TRACE(fixture);
    testing_support::ScratchFolder folder;
    Database db(folder.CopyFixture(fixture));
    ASSERT_TRUE(db.read);
    for (StructTableInfo& table : db.tool.m_pTables) db.Read(table, kReadings[0]);
    EXPECT_TRUE(db.Losses(LossKind::kTablePages).empty()) << ::testing::PrintToString(db.events.log);
    EXPECT_TRUE(db.Losses(LossKind::kLargeValue).empty()) << ::testing::PrintToString(db.events.log);
  }
}

}  // namespace
