// A save into files decodes a table's pages on several threads; what it writes must not
// depend on how many: the same part files byte for byte, the same log lines, the same
// row count.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "engine/recovery_tool.h"
#include "engine/rows/export_parts.h"
#include "engine/rows/page_ranges.h"
#include "platform/text.h"
#include "rows/rows_test_support.h"
#include "support/fixtures.h"
#include "support/page_builder.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Every file of a folder with its bytes.
std::map<std::string, std::string> FolderContents(const fs::path& folder) {
  // Keyed by file name, so two folders compare equal whatever order the directory iterator walks
  // them in.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename().string()] = ReadFile(entry.path());
  return files;
}

// The parameter is a fixture's file name; each one is exported whole through the probe.
class ParallelSaveOfFixture : public testing::TestWithParam<std::string> {};

// The run with one thread has to come first: it fills the baseline that the runs with 3 and 8
// threads are compared with.
TEST_P(ParallelSaveOfFixture, ThreadsWriteTheSameParts) {
  ScratchFolder scratch;
  fs::path database = Fixture(GetParam());
  for (const char* format : {"csv", "html", "xls"}) {
    SCOPED_TRACE(format);
    std::map<std::string, std::string> oneThread;
    std::string oneThreadTables;
    for (const char* threads : {"1", "3", "8"}) {
      SCOPED_TRACE(threads);
      fs::path out = scratch.Path() / (std::string(format) + "-" + threads);
      std::string tables = RunProbe({"export", database.string(), out.string(), "--format", format, "--threads", threads});
      // Iterating a folder that does not exist throws, so an export that left no folder is
      // compared as an empty set of parts.
      if (!fs::exists(out)) fs::create_directories(out);
      std::map<std::string, std::string> parts = FolderContents(out);
      if (std::string(threads) == "1") {
        oneThread = parts;
        oneThreadTables = tables;
        continue;
      }
      EXPECT_EQ(tables, oneThreadTables);
      ASSERT_EQ(parts.size(), oneThread.size());
      // The comparison sits inside EXPECT_TRUE so that a mismatch prints the part's name and not
      // the bytes of two whole files.
      for (const auto& [name, bytes] : oneThread) EXPECT_TRUE(parts[name] == bytes) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ParallelSaveOfFixture, testing::ValuesIn(FixtureNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           // Test names may hold only letters, digits and underscores, and must be
                           // unique: "v655-pubs.mdf" is cut at the dot and becomes "v655_pubs".
                           std::string name = info.param.substr(0, info.param.find('.'));
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

class LogLines : public EngineEvents {
 public:
  void LogLine(const std::u16string& text, bool) override { lines.push_back(text::Utf16ToUtf8(text)); }
  void ProgressStep() override { ++steps; }
  std::vector<std::string> lines;
  int steps = 0;
};

// A table of many extents whose rows fill several parts, with a damaged record on every
// page: part ends, damage lines and their limit fall inside the threads' ranges.
struct ManyPages {
  // The IAM page, every data page and the table's rowset must carry this same number for the pages
  // to be found as the table's own.
  static constexpr uint32_t kUnit = 1000;
  // Has to be a multiple of 8, since the extents are numbered by kFirstPage / 8: page 16 starts
  // extent 2, and the nine extents run from 2 to 10.
  static constexpr uint32_t kFirstPage = 16;
  static constexpr size_t kExtents = 9;

  ManyPages() {
    FileImage image(kFirstPage + kExtents * 8);
    std::vector<uint32_t> extents;
    for (uint32_t e = 0; e < kExtents; ++e) extents.push_back(kFirstPage / 8 + e);
    image.SetPage(10, BuildIamPage(kUnit, 10, {}, extents));
    uint32_t n = 0;
    for (size_t p = 0; p < kExtents * 8; ++p) {
      PageBuilder page(0x0101, kUnit, static_cast<uint32_t>(kFirstPage + p));
      size_t slots = 0;
      // Fills the page until the next record no longer fits. That record is not counted, so its
      // number opens the following page and the ids run on without a gap.
      for (;;) {
        PlainRecordSpec spec;
        spec.fixed = LE(n, 4);
        spec.columnCount = 2;
        // The quotes and angle brackets are characters that CSV and HTML treat specially, so
        // escaping is part of the bytes compared.
        spec.variable = {Ascii("name \"" + std::to_string(n) + "\" <b>")};
        std::vector<uint8_t> record = BuildPlainRecord(spec);
        if (page.FreeSpace() < record.size() + 4) break;
        page.AddRecord(record);
        ++slots;
        ++n;
      }
      // The slot is one past the last good record, so it costs no row: n counts good records only,
      // and each of the 72 pages adds exactly one damaged one.
      page.SetSlot(slots, 95);  // inside the page header: a damaged record
      image.SetPage(kFirstPage + p, page);
    }
    rows = n;
    path = scratch.Path() / "many.mdf";
    image.Write(path);
  }

  struct Result {
    std::map<std::string, std::string> parts;
    std::vector<std::string> log;
    int64_t rows = 0;
    int steps = 0;
  };

  // Saves the table once with its own state, tool and output folder, so neither counts nor files
  // from another run can mix into the result.
  Result Save(uint8_t format, int threads) {
    AppState app;
    LogLines events;
    CSqlRecoveryTool tool(app, &events);
    SelectDatabaseFile(app, text::Utf8ToUtf16(path.string()));
    app.m_arrNdfFiles.push_back({1, app.m_strDatabaseFileName, app.m_strDatabasePath, 1, 0});
    app.m_bVersion2005 = app.m_bVersion2008 = 1;
    app.m_nSaveFormat = format;
    fs::path out = scratch.Path() / ("out-" + std::to_string(format) + "-" + std::to_string(threads));
    fs::create_directories(out);
    app.m_strExportFolder = text::Utf8ToUtf16(out.string() + "/");

    StructTableInfo table;
    table.m_strDisplayName = table.m_strName = u"dbo.Many";
    table.m_nObjectId = 99;
    table.m_nPageCount = kExtents * 8;
    table.AddRowsetId().m_nRowsetId = kUnit;
    // The IAM page is given by its byte offset in the file: page 10 starts at 10 * 8192 = 81920.
    table.m_arrIamPages.push_back({10 * 8192, 1});
    // The columns must mirror the records built above: a 4-byte integer in the fixed part, then
    // one variable-length string.
    rows_test::AddColumn(table, 1, sqltype::kInt, 4, 4).m_strName = u"Id";
    StructColumnInfo& name = rows_test::AddColumn(table, 2, sqltype::kVarChar, 40, 0xFFFF);
    name.m_strName = u"Name";
    name.m_nCollationId = 872468488;

    tool.m_nRowThreads = threads;
    tool.m_pCurrentTable = &table;
    // The first part must be open before the row driver gets this output, because rows go to it
    // from the start of the run.
    CExportParts parts(tool, table);
    EXPECT_EQ(parts.OpenFirstPart(), 1);
    tool.m_pRowOutput = &parts;
    tool.RecoverTableRowsByIam2005(table, ROW_MODE_SAVE, 0);
    // The output is a local that is destroyed before the tool, so the tool must not keep pointing
    // at it.
    tool.m_pRowOutput = nullptr;
    parts.CloseLastPart();
    // Read only after the last part is closed, when its bytes are complete on disk.
    return {FolderContents(out), events.lines, app.m_nRecordCount.load(), events.steps};
  }

  ScratchFolder scratch;
  fs::path path;
  uint32_t rows = 0;
};

TEST(ParallelSave, ManyExtentsGiveTheSamePartsLogAndCount) {
  ManyPages table;
  // More than two full parts means at least three files, so there are part ends in the middle of
  // the table to get wrong.
  ASSERT_GT(table.rows, 2 * EXPORT_ROWS_PER_PART);
  for (uint8_t format : {SAVE_FORMAT_CSV, SAVE_FORMAT_HTML, SAVE_FORMAT_XLS}) {
    SCOPED_TRACE(format);
    ManyPages::Result one = table.Save(format, 1);
    EXPECT_EQ(one.rows, table.rows);
    // Rounded up: a single row beyond two full parts makes a third.
    EXPECT_EQ(one.parts.size(), static_cast<size_t>((table.rows + EXPORT_ROWS_PER_PART - 1) / EXPORT_ROWS_PER_PART));
    // One line per damaged page up to the limit, then one line with the rest.
    ASSERT_EQ(one.log.size(), 51u);
    // 72 pages with one damaged record each give 50 lines of their own and leave 22 for the
    // closing line.
    EXPECT_NE(one.log.back().find("22 more damaged pages skipped"), std::string::npos);
    for (int threads : {2, 3, 8}) {
      SCOPED_TRACE(threads);
      ManyPages::Result many = table.Save(format, threads);
      EXPECT_EQ(many.rows, one.rows);
      EXPECT_EQ(many.log, one.log);
      EXPECT_EQ(many.steps, one.steps);
      ASSERT_EQ(many.parts.size(), one.parts.size());
      for (const auto& [name, bytes] : one.parts) EXPECT_TRUE(many.parts[name] == bytes) << name;
    }
  }
}

TEST(PageRanges, CutKeepsStepsWholeAndInOrder) {
  // The pages field holds the page count of each step; ranges are half-open pairs of step indexes.
  struct Case {
    std::vector<size_t> pages;
    size_t perRange;
    std::vector<std::pair<size_t, size_t>> ranges;
  };
  const Case cases[] = {
      {{}, 8, {}},
      {{8, 8, 8}, 8, {{0, 1}, {1, 2}, {2, 3}}},
      {{1, 1, 8, 0, 1}, 8, {{0, 3}, {3, 5}}},  // a line step (0 pages) stays with its neighbours
      {{8, 8, 8}, 20, {{0, 3}}},
      {{0, 0}, 1, {{0, 2}}},
  };
  // A range closes once its pages reach perRange, and the remainder forms the last one. For {1, 1,
  // 8, 0, 1} with 8, the sum is 10 after the third step, giving {0, 3}; the last two steps add up
  // to 1 and become {3, 5}.
  for (const Case& c : cases) EXPECT_EQ(CutIntoRanges(c.pages, c.perRange), c.ranges);
}

TEST(PageRanges, ResultsAreTakenInOrderAndAStopEndsTheRun) {
  // Writes the indexes it was given, so the joined text shows at once a range that is lost,
  // repeated or out of order.
  class Echo : public RangeDecoder {
   public:
    void Decode(size_t first, size_t last, RangeResult& result) override {
      for (size_t i = first; i < last; ++i) result.rows += std::to_string(i) + ",";
    }
  };
  std::vector<std::pair<size_t, size_t>> ranges;
  // 200 ranges of one step each, far more than the threads, so every thread count has to hand out
  // work many times over.
  for (size_t i = 0; i < 200; ++i) ranges.emplace_back(i, i + 1);
  for (size_t threads : {1, 2, 7}) {
    std::string seen;
    // The callback appends to a plain string without a lock, so results must reach it one at a
    // time as well as in order.
    EXPECT_TRUE(DecodeRangesInOrder(ranges, threads, [] { return std::make_unique<Echo>(); },
                                    [&](RangeResult& r) { seen += r.rows; return true; }));
    std::string expected;
    for (size_t i = 0; i < 200; ++i) expected += std::to_string(i) + ",";
    EXPECT_EQ(seen, expected);

    size_t taken = 0;
    // The fifth call returns false, which must end the run and make it return false.
    EXPECT_FALSE(DecodeRangesInOrder(ranges, threads, [] { return std::make_unique<Echo>(); },
                                     [&](RangeResult&) { return ++taken < 5; }));
    // Exactly 5 shows that no result is handed over after the stop, even if other threads had
    // already decoded later ranges.
    EXPECT_EQ(taken, 5u);
  }
}

}  // namespace
