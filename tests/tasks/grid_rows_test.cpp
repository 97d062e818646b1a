// The records grid's rows, decoded page by page from the index the load task builds, are
// exactly those a preview sends row by row (the order of a walk on one thread, the same
// texts, records that give no values left out): every table of every fixture in both scan
// modes, with and without deleted records, and copies damaged by the shared tool.
#include <gtest/gtest.h>

#include <fstream>

#include "desktop/tasks/recover_thread.h"
#include "platform/text.h"
#include "support/damage_tool.h"
#include "support/desktop_repair.h"
#include "support/fixtures.h"
#include "support/task_log_events.h"

namespace {

using Rows = std::vector<std::vector<std::u16string>>;

class PreviewEvents : public testing_support::TaskLogEvents {
 public:
  void GridRow(const std::vector<std::u16string>& values, bool) override {
    if (!values.empty()) rows.push_back(values);
  }
  Rows rows;
};

class NoPrompts : public Prompts {
 public:
  bool AskResumeRepair() override { return false; }
};

// A repaired copy of a fixture, as the window holds it.
struct RepairedCopy {
  RepairedCopy(const std::filesystem::path& file, uint8_t scanMode, uint8_t includeDeleted) {
    app.m_bIncludeDeleted = includeDeleted;
    app.m_nScanMode = scanMode;
    testing_support::RepairAsSelected(tool, app, events, prompts, state, text::Utf8ToUtf16(file.string()));
  }

  // The rows of table `index` as a preview sends them.
  Rows PreviewRows(int index) {
    PreviewEvents preview;
    tool.m_hWndNotify = &preview;
    CRecoverThread(tool, preview, prompts, state).Run(TASK_LOAD_ROWS, TaskRequest{index, 0, {}, {}});
    tool.m_hWndNotify = &events;
    return preview.rows;
  }

  // The rows of table `index` as the grid shows them: the load task indexes the pages on
  // `threads` threads, the grid decodes each indexed page.
  Rows GridRows(int index, int threads, std::shared_ptr<GridRowIndex>* kept = nullptr) {
    auto gridIndex = std::make_shared<GridRowIndex>();
    StructTableInfo* table = TableAtIndex(tool, index);
    if (!table) return {};
    GridRowDecoder decoder(tool, *table);
    PreviewEvents load;
    tool.m_nRowThreads = threads;
    CRecoverThread(tool, load, prompts, state).Run(TASK_LOAD_ROWS, TaskRequest{index, 0, {}, gridIndex});
    tool.m_nRowThreads = 0;
    EXPECT_TRUE(load.rows.empty()) << "an indexed load sends no row";
    EXPECT_EQ(load.finished, 1);
    Rows rows;
    Rows pageRows;
    for (int64_t row = 0; row < gridIndex->RowCount();) {
      GridPage page;
      if (!gridIndex->PageOfRow(row, page)) {
        ADD_FAILURE() << "row " << row << " has no page";
        break;
      }
      EXPECT_EQ(page.firstRow, row);
      decoder.DecodePage(page, pageRows);
      rows.insert(rows.end(), pageRows.begin(), pageRows.end());
      row += page.rows;
    }
    if (kept) *kept = gridIndex;
    return rows;
  }

  AppState app;
  testing_support::TaskLogEvents events;
  NoPrompts prompts;
  CSqlRecoveryTool tool{app, &events, &prompts};
  TaskState state;
};

std::string Describe(const Rows& rows, size_t at) {
  if (at >= rows.size()) return "(no row)";
  std::string text;
  for (const std::u16string& value : rows[at]) text += text::Utf16ToUtf8(value) + "|";
  return text;
}

// Every table of the copy: the grid's rows equal the preview's, indexed on one thread and
// on several.
void ExpectGridEqualsPreview(RepairedCopy& copy, const std::string& what) {
  int tables = static_cast<int>(copy.tool.m_pTables.size());
  for (int index = 0; index < tables; ++index) {
    std::string name = what + " " + text::Utf16ToUtf8(TableAtIndex(copy.tool, index)->m_strDisplayName);
    Rows preview = copy.PreviewRows(index);
    for (int threads : {1, 3}) {
      Rows grid = copy.GridRows(index, threads);
      ASSERT_EQ(grid.size(), preview.size()) << name << " on " << threads << " threads";
      for (size_t row = 0; row < grid.size(); ++row)
        ASSERT_EQ(grid[row], preview[row]) << name << " row " << row << ": " << Describe(grid, row) << " against "
                                           << Describe(preview, row);
    }
  }
}

TEST(GridRows, EveryFixtureTableShowsThePreviewRows) {
  for (const std::string& fixture : testing_support::FixtureNames()) {
    for (uint8_t scanMode : {1, 2}) {
      for (uint8_t deleted : {0, 1}) {
        testing_support::ScratchFolder folder;
        RepairedCopy copy(folder.CopyFixture(fixture), scanMode, deleted);
        ExpectGridEqualsPreview(copy, fixture + (scanMode == 2 ? " advanced" : " standard") +
                                          (deleted ? " with deleted" : ""));
      }
    }
  }
}

// The page and byte of a record on a page of roysched in v655-pubs.mdf: the page that
// holds the grid's row `row`, and the offset of its slot 1 record.
struct RecordPlace {
  int64_t page = 0;
  int64_t slotOneRecord = 0;
};

RecordPlace PlaceOfRow(int64_t row) {
  testing_support::ScratchFolder folder;
  RepairedCopy copy(folder.CopyFixture("v655-pubs.mdf"), 1, 0);
  int roysched = -1;
  int index = 0;
  for (const StructTableInfo& table : copy.tool.m_pTables) {
    if (table.m_strDisplayName == u"dbo.roysched") roysched = index;
    ++index;
  }
  std::shared_ptr<GridRowIndex> kept;
  copy.GridRows(roysched, 1, &kept);
  RecordPlace place;
  GridPage page;
  if (!kept || !kept->PageOfRow(row, page)) return place;
  place.page = page.pageOffset / 8192;
  std::ifstream file(testing_support::Fixture("v655-pubs.mdf"), std::ios::binary);
  file.seekg(page.pageOffset + 8192 - 4);
  unsigned char slot[2] = {};
  file.read(reinterpret_cast<char*>(slot), 2);
  place.slotOneRecord = slot[0] | (slot[1] << 8);
  return place;
}

TEST(GridRows, DamagedCopiesShowThePreviewRows) {
  if (!testing_support::HaveDamageTool()) GTEST_SKIP() << "python3 or the damage tool is missing";
  const std::string pubs = testing_support::Fixture("v655-pubs.mdf").string();
  RecordPlace first = PlaceOfRow(0);
  ASSERT_GT(first.page, 0);
  ASSERT_GT(first.slotOneRecord, 95);
  std::string page = std::to_string(first.page);
  struct Case {
    const char* what;
    const char* command;
    std::vector<std::string> arguments;  // after IN and OUT
    uint8_t scanMode;
    uint8_t deleted;
  } cases[] = {
      {"deleted rows", "delete", {"195", "40", "7"}, 1, 1},
      {"deleted rows, advanced", "delete", {"195", "40", "7"}, 2, 1},
      {"IAM page zeroed, advanced", "zero-iam", {"195"}, 2, 0},
      {"IAM page zeroed", "zero-iam", {"195"}, 1, 0},
      {"page type damaged", "set-byte", {page, "1", "7"}, 1, 0},
      {"page type damaged, advanced", "set-byte", {page, "1", "7"}, 2, 0},
      {"record status wiped", "set-byte", {page, std::to_string(first.slotOneRecord), "0"}, 1, 0},
      {"record status wiped, with deleted", "set-byte", {page, std::to_string(first.slotOneRecord), "0"}, 1, 1},
  };
  for (const Case& c : cases) {
    testing_support::ScratchFolder folder;
    std::filesystem::path copy = folder.Path() / "damaged.mdf";
    std::vector<std::string> arguments = {pubs, copy.string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    ASSERT_TRUE(testing_support::RunDamageTool(c.command, arguments)) << c.what;
    RepairedCopy repaired(copy, c.scanMode, c.deleted);
    ExpectGridEqualsPreview(repaired, c.what);
  }
}

TEST(GridRows, TheIndexTakesAFewBytesPerPage) {
  testing_support::ScratchFolder folder;
  RepairedCopy copy(folder.CopyFixture("v655-pubs.mdf"), 1, 0);
  int index = 0;
  for (const StructTableInfo& table : copy.tool.m_pTables) {
    std::shared_ptr<GridRowIndex> kept;
    Rows rows = copy.GridRows(index++, 1, &kept);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->RowCount(), static_cast<int64_t>(rows.size()));
    EXPECT_LE(kept->MemoryBytes(), sizeof(GridRowIndex) + 64 * kept->PageCount())
        << text::Utf16ToUtf8(table.m_strDisplayName);
  }
}

}  // namespace
