// The page scan: which page goes to which list, the same lists whatever the number of
// threads, the column catalogue's pages under their allocation unit's id, and a stop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "engine/recovery_tool.h"
#include "engine/scan/page_scan.h"
#include "engine/values/collations.h"
#include "platform/text.h"
#include "scan/scan_support.h"
#include "support/fixtures.h"

namespace fs = std::filesystem;
using namespace scan_tests;
using testing_support::ScratchFolder;

namespace {

// A copy of what a scan leaves behind. The defaulted comparison goes element by element, so two
// scans are equal only if they list the same pages in the same order.
struct ScannedLists {
  std::vector<std::vector<StructFilePages>> lists;
  std::vector<StructDeletedTablePage> deleted;
  std::vector<StructALLTablePage> all;
  uint32_t columnAllocUnitId = 0;
  bool operator==(const ScannedLists&) const = default;
};

ScannedLists ListsOf(const CSqlRecoveryTool& tool) {
  ScannedLists out;
  for (int i = 0; i < CSqlRecoveryTool::kPageListCount; ++i) out.lists.push_back(tool.PageList(i));
  out.deleted = tool.m_arrDeletedTablePages;
  out.all = tool.m_arrAllTablePages;
  out.columnAllocUnitId = tool.App().m_nColumnAllocUnitId;
  return out;
}

// File id 0 selects the pages of every file. Offsets become page numbers, so 40960 reads as page
// 5.
std::vector<int64_t> PageNumbers(const std::vector<StructFilePages>& list, uint16_t fileId = 0) {
  std::vector<int64_t> pages;
  for (const StructFilePages& p : list)
    if (fileId == 0 || p.m_nFileId == fileId) pages.push_back(p.m_nPageOffset / 8192);
  return pages;
}

// Describes a file without reading its header, so a test can give any file the id and file group
// it needs.
StructNDFFile DataFile(const fs::path& path, uint16_t fileId, uint16_t fileGroupId) {
  StructNDFFile file;
  file.m_nFileId = fileId;
  file.m_nFileGroupId = fileGroupId;
  file.m_strPath = text::Utf8ToUtf16(path.string());
  file.m_strFileName = text::Utf8ToUtf16(path.filename().string());
  // The file must already be written, since fs::file_size throws for a missing one and the size is
  // taken only once.
  file.m_nFileSize = static_cast<int64_t>(fs::file_size(path));
  return file;
}

// ---- which page goes where -----------------------------------------------------------

struct FilingCase {
  const char* what;
  bool layout2005;
  bool primaryGroup;
  // The page header's type word. 0x0101 is a data page in both layouts, 0x4101 only in the 2005
  // layout.
  uint16_t word;
  uint32_t objectId;
  // A second object id whose pages belong in list 4 besides 41, or 0 while no such id is known.
  uint32_t columnAllocUnitId;
  std::set<int> lists;  // page lists that get the page
  bool inPageArrays;    // the deleted-table and all-page arrays get it
};

// Under the 2005 layout a data page reaches the page arrays whatever its id and file group, and
// the lists only from the primary group. Under the 2000 layout the catalogue ids tested reach a
// list but not the arrays, and the user table's id does the reverse.
TEST(PageFiling, EachObjectIdGoesToItsLists) {
  const FilingCase cases[] = {
      {"2005 properties", true, true, 0x0101, 49, 0, {0}, true},
      {"2005 principals go to two lists", true, true, 0x0101, 27, 0, {1, 16}, true},
      {"2005 objects", true, true, 0x0101, 34, 0, {2}, true},
      {"2005 types", true, true, 0x0101, 50, 0, {3}, true},
      {"2005 columns", true, true, 0x0101, 41, 0, {4}, true},
      {"2005 columns when the unit id is 41 itself: once", true, true, 0x0101, 41, 41, {4}, true},
      {"2005 pages under the column unit's id", true, true, 0x0101, 0x10203, 0x10203, {4}, true},
      {"2005 index columns", true, true, 0x0101, 55, 0, {5}, true},
      {"2005 object values", true, true, 0x0101, 60, 0, {7}, true},
      {"2005 rowset columns (2008: id 3)", true, true, 0x0101, 3, 0, {8}, true},
      {"2005 rowsets", true, true, 0x0101, 5, 0, {9}, true},
      {"2005 allocation units", true, true, 0x0101, 7, 0, {10}, true},
      {"2005 hobt columns", true, true, 0x0101, 13, 0, {11}, true},
      {"2005 indexes", true, true, 0x0101, 54, 0, {12}, true},
      {"2005 file list", true, true, 0x0101, 8, 0, {14}, true},
      {"2005 schemas", true, true, 0x0101, 64, 0, {15}, true},
      {"2005 object references", true, true, 0x0101, 74, 0, {17}, true},
      {"2005 user table page", true, true, 0x0101, 245575913, 0, {}, true},
      {"2005 header word 0x4101 is a data page", true, true, 0x4101, 34, 0, {2}, true},
      {"2005 other file group: page arrays only", true, false, 0x0101, 34, 0, {}, true},
      {"2005 not a data page", true, true, 0x0A01, 34, 0, {}, false},
      {"2000 objects", false, true, 0x0101, 1, 0, {2}, false},
      {"2000 index rows", false, true, 0x0101, 2, 0, {5}, false},
      {"2000 columns", false, true, 0x0101, 3, 0, {4}, false},
      {"2000 types", false, true, 0x0101, 4, 0, {3}, false},
      {"2000 foreign keys", false, true, 0x0101, 14, 0, {6}, false},
      {"2000 object values", false, true, 0x0101, 6, 0, {7}, false},
      {"2000 file list", false, true, 0x0101, 8, 0, {14}, false},
      {"2000 object id 10", false, true, 0x0101, 10, 0, {13}, false},
      {"2000 user table page", false, true, 0x0101, 1977058079, 0, {}, true},
      {"2000 ignores header word 0x4101", false, true, 0x4101, 1, 0, {}, false},
  };
  for (const FilingCase& c : cases) {
    SCOPED_TRACE(c.what);
    PageScanRules rules;
    rules.layout2005 = c.layout2005;
    rules.primaryFileGroup = c.primaryGroup;
    rules.rowsetColumnObjectId = 3;
    rules.columnAllocUnitId = c.columnAllocUnitId;
    rules.includeDeleted = true;
    rules.allPages = true;
    PageScanResult result;
    TestPage page = TestPage::Data(c.objectId, c.word);
    // Offset 40960 and file id 3 both differ from zero, so an entry that lost either value would
    // not compare equal below.
    FilePage(page.Bytes().data(), 5 * 8192, 3, rules, result);
    // All lists are checked, not only the expected ones, so a page filed in a wrong extra list
    // fails too. For id 27 that means one entry each in lists 1 and 16 and none elsewhere.
    for (int list = 0; list < kScanPageListCount; ++list) {
      size_t expected = c.lists.count(list) ? 1 : 0;
      ASSERT_EQ(result.lists[list].size(), expected) << "page list " << list;
      if (expected) {
        EXPECT_EQ(result.lists[list][0], (StructFilePages{5 * 8192, 3}));
      }
    }
    ASSERT_EQ(result.deletedTablePages.size(), c.inPageArrays ? 1u : 0u);
    ASSERT_EQ(result.allTablePages.size(), c.inPageArrays ? 1u : 0u);
    if (c.inPageArrays) {
      // Entries in this array carry the object id as well, because pages of all objects share it.
      EXPECT_EQ(result.allTablePages[0], (StructALLTablePage{5 * 8192, c.objectId, 3}));
    }

    // The same page is filed again with both switches off, into a fresh result because FilePage
    // adds to what it is given.
    PageScanRules plain = rules;
    plain.includeDeleted = false;
    plain.allPages = false;
    PageScanResult withoutArrays;
    FilePage(page.Bytes().data(), 5 * 8192, 3, plain, withoutArrays);
    EXPECT_TRUE(withoutArrays.deletedTablePages.empty());
    EXPECT_TRUE(withoutArrays.allTablePages.empty());
  }
}

TEST(PageFiling, RowsetColumnIdFollowsThe2008Flag) {
  PageScanRules rules;
  rules.rowsetColumnObjectId = 4;
  PageScanResult result;
  // The temporary page lives until the end of this statement, which is enough because the result
  // keeps offsets and not the bytes.
  FilePage(TestPage::Data(4).Bytes().data(), 0, 1, rules, result);
  FilePage(TestPage::Data(3).Bytes().data(), 8192, 1, rules, result);
  // With the id set to 4, the page at offset 0 is filed and the one at 8192, carrying id 3, is
  // not.
  EXPECT_EQ(PageNumbers(result.lists[8]), (std::vector<int64_t>{0}));
}

// ---- the fixtures --------------------------------------------------------------------

std::string ExpectedScan(const std::string& fixture) {
  // The expected text is named after the fixture without its extension: v655-pubs.mdf is compared
  // with scan/v655-pubs.txt.
  fs::path expected = fs::path(MENDARO_TEST_DATA) / "scan" / (fs::path(fixture).stem().string() + ".txt");
  return testing_support::ReadFile(expected);
}

TEST(ProbeScan, EveryFixtureGivesTheOutcomeOfItsVersion) {
  for (const std::string& fixture : testing_support::FixtureNames()) {
    SCOPED_TRACE(fixture);
    int exitCode = -1;
    std::string output = testing_support::RunProbe({"scan", testing_support::Fixture(fixture).string()}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    // The collation name comes from the collation tables; the rest is compared as text.
    std::istringstream lines(output);
    std::string line, rest, collationLine;
    while (std::getline(lines, line)) {
      // The collation line is taken out wherever it stands, so the expected texts hold no such
      // line. The other lines get their newline back, since getline drops it.
      if (line.rfind("collation ", 0) == 0) collationLine = line;
      else rest += line + "\n";
    }
    EXPECT_EQ(rest, ExpectedScan(fixture));
    unsigned collationId = 0;
    // Only the id is read here, to look up its name. The whole line is then rebuilt and compared,
    // which checks its format too. Without a collation line the string is empty, sscanf does not
    // return 1, and the test ends.
    ASSERT_EQ(std::sscanf(collationLine.c_str(), "collation id %u", &collationId), 1);
    EXPECT_EQ(collationLine, "collation id " + std::to_string(collationId) + " name " +
                                 text::Utf16ToUtf8(CollationName(collationId)));
  }
}

// Scans a fixture as its version says, with the page arrays on.
ScannedLists ScanFixture(const std::string& fixture, int threads, size_t chunkBytes) {
  // The steps depend on their order: the file is selected and opened, its version is settled,
  // which decides the scan to run, and the data files are collected before the scan walks them.
  AppState app;
  CSqlRecoveryTool tool(app);
  app.m_pRecoveryTool = &tool;
  SelectDatabaseFile(app, text::Utf8ToUtf16(testing_support::Fixture(fixture).string()));
  EXPECT_EQ(tool.OpenDatabaseFile(), 1);
  char outcome = 0;
  EXPECT_TRUE(tool.SettleDatabaseVersion(outcome));
  EXPECT_NE(outcome, 0);
  app.m_bIncludeDeleted = 1;
  app.m_nScanMode = 2;
  tool.m_nScanThreads = threads;
  tool.m_nScanChunkBytes = chunkBytes;
  tool.FindSecondaryFiles();
  // Catalogue format 2 is read by the parallel scan and any other by the 2000 scan, which reports
  // success as 1.
  if (app.m_nCatalogFormat == 2) EXPECT_TRUE(tool.ScanPagesParallel());
  else EXPECT_EQ(tool.ScanPages2000(), 1);
  // The lists are copied out because the tool ends with this function.
  return ListsOf(tool);
}

TEST(PageScan, FixtureListsDoNotDependOnThreadsOrChunks) {
  for (const std::string& fixture : testing_support::FixtureNames()) {
    SCOPED_TRACE(fixture);
    // One thread with 4 MiB chunks gives the lists that the other runs must repeat.
    ScannedLists one = ScanFixture(fixture, 1, 4 << 20);
    // These checks keep the comparison from passing on empty lists. Every fixture must yield at
    // least one file-list page and one data page.
    EXPECT_FALSE(one.lists[14].empty());
    EXPECT_FALSE(one.all.empty());
    EXPECT_EQ(one.deleted.size(), one.all.size());
    // Chunks of three pages, and then of a single page, put range borders in many more places, so
    // a page lost, doubled or put out of order at a border shows up.
    EXPECT_EQ(ScanFixture(fixture, 5, 3 * 8192), one);
    EXPECT_EQ(ScanFixture(fixture, 16, 8192), one);
  }
}

// ---- the column catalogue under its allocation unit's id ------------------------------

constexpr uint32_t kColumnUnit = 0x00250007;

// Column pages carrying the unit's id lie before and after the allocation-unit page that
// names the unit, in other threads' ranges; a ghost row naming another id comes first.
std::vector<TestPage> ColumnUnitPages() {
  std::vector<TestPage> pages(9);
  pages.push_back(TestPage::Boot(655, 655));
  // Only pages 10 to 63 are filled here, with an id that belongs to no catalogue list. Pages 0 to
  // 8 stay default pages and page 9 is the boot page.
  pages.resize(64, TestPage::Data(300));
  pages[10] = TestPage::Data(kColumnUnit);
  pages[11] = TestPage::Data(kColumnUnit);
  pages[12] = TestPage::Data(41);
  // This row names a unit for object 5, not 41, so it must not be taken for the column unit.
  pages[30] = TestPage::Data(7).AddRow(AllocUnitRow(0x00990001, 5, 1));
  pages[40] = TestPage::Data(kColumnUnit, 0x4101);
  // Only the last of the three rows counts: the first is a ghost, and the second has 2 where 1 is
  // needed. Taking either would give the wrong id and lose pages 10, 11, 40 and 63.
  pages[50] = TestPage::Data(7)
                  .AddRow(AllocUnitRow(0x00880001, 41, 1, /*ghost=*/true))
                  .AddRow(AllocUnitRow(0x00770001, 41, 2))
                  .AddRow(AllocUnitRow(kColumnUnit, 41, 1));
  pages[63] = TestPage::Data(kColumnUnit);
  return pages;
}

TEST(PageScan, ColumnPagesUnderTheUnitIdAreNeverLost) {
  ScratchFolder scratch;
  fs::path path = scratch.Path() / "units.mdf";
  WritePages(path, ColumnUnitPages());
  for (int threads : {1, 2, 3, 8, 64}) {
    // The last size covers 512 pages, more than the 64 of the file, so a single chunk could hold
    // it all. The first makes every page a chunk of its own.
    for (size_t chunk : {size_t{8192}, size_t{2 * 8192}, size_t{4 << 20}}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, chunk " << chunk);
      AppState app;
      app.m_bVersion2008 = 1;
      CSqlRecoveryTool tool(app);
      app.m_arrNdfFiles.push_back(DataFile(path, 1, 1));
      tool.m_nScanThreads = threads;
      tool.m_nScanChunkBytes = chunk;
      ASSERT_TRUE(tool.ScanPagesParallel());
      EXPECT_EQ(app.m_nColumnAllocUnitId, kColumnUnit);
      // Page 12 is listed for its id 41, the other four for the unit's id. Pages 10, 11 and 40 lie
      // before page 50, which names the unit, yet they appear in page order and once each.
      EXPECT_EQ(PageNumbers(tool.m_arrColumnPages), (std::vector<int64_t>{10, 11, 12, 40, 63}));
      // Each allocation-unit page is listed once.
      EXPECT_EQ(PageNumbers(tool.m_arrAllocUnitPages), (std::vector<int64_t>{30, 50}));
    }
  }
}

TEST(PageScan, UnitIdNamedInALaterFileReachesTheEarlierFiles) {
  ScratchFolder scratch;
  std::vector<TestPage> first(9);
  first.push_back(TestPage::Boot(655, 655));
  first.resize(20, TestPage::Data(300));
  first[12] = TestPage::Data(kColumnUnit);
  // The first file has an allocation-unit page too, but it names no column unit, so the search has
  // to go on to the later files.
  first[15] = TestPage::Data(7).AddRow(AllocUnitRow(0x00990001, 5, 1));
  std::vector<TestPage> second(8, TestPage::Data(300));
  second[2] = TestPage::Data(7).AddRow(AllocUnitRow(kColumnUnit, 41, 1));
  second[5] = TestPage::Data(kColumnUnit);
  // These pages carry the right id in the wrong file group, so none of them may appear among the
  // column pages.
  std::vector<TestPage> otherGroup(4, TestPage::Data(kColumnUnit));
  WritePages(scratch.Path() / "a.mdf", first);
  WritePages(scratch.Path() / "b.ndf", second);
  WritePages(scratch.Path() / "c.ndf", otherGroup);

  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    AppState app;
    app.m_bVersion2008 = 1;
    app.m_nScanMode = 2;
    CSqlRecoveryTool tool(app);
    // The other group's file stands between the two primary-group files, which lets the checks
    // below tell whether the all-page array keeps the order of this list.
    app.m_arrNdfFiles = {DataFile(scratch.Path() / "a.mdf", 1, 1), DataFile(scratch.Path() / "c.ndf", 4, 2),
                         DataFile(scratch.Path() / "b.ndf", 3, 1)};
    tool.m_nScanThreads = threads;
    tool.m_nScanChunkBytes = 8192;
    ASSERT_TRUE(tool.ScanPagesParallel());
    EXPECT_EQ(app.m_nColumnAllocUnitId, kColumnUnit);
    // Page 12 of the first file is found although the id is named only in the last file.
    EXPECT_EQ(tool.m_arrColumnPages, (std::vector<StructFilePages>{{12 * 8192, 1}, {5 * 8192, 3}}));
    EXPECT_EQ(tool.m_arrAllocUnitPages, (std::vector<StructFilePages>{{15 * 8192, 1}, {2 * 8192, 3}}));
    // The file of another file group reaches the all-page array only, in file order.
    size_t ofOtherGroup = 0;
    for (const StructALLTablePage& p : tool.m_arrAllTablePages) ofOtherGroup += p.m_nFileId == 4;
    EXPECT_EQ(ofOtherGroup, 4u);
    EXPECT_EQ(tool.m_arrAllTablePages.size(), 10u + 4u + 8u);  // pages 0 to 9 are no data pages
    // The first file contributes ten data pages, pages 10 to 19, at indexes 0 to 9, so index 10 is
    // the first entry of the next file.
    EXPECT_EQ(tool.m_arrAllTablePages[10].m_nFileId, 4);
  }
}

// A scan has to empty the lists of the one before it. If it appended instead, the second snapshot
// would hold every page twice.
TEST(PageScan, RepeatedScanListsEachPageOnce) {
  AppState app;
  CSqlRecoveryTool tool(app);
  SelectDatabaseFile(app, text::Utf8ToUtf16(testing_support::Fixture("v655-pubs.mdf").string()));
  app.m_bVersion2008 = 1;
  tool.FindSecondaryFiles();
  ASSERT_TRUE(tool.ScanPagesParallel());
  ScannedLists first = ListsOf(tool);
  ASSERT_TRUE(tool.ScanPagesParallel());
  EXPECT_EQ(ListsOf(tool), first);
}

TEST(PageScan, FilesOfOtherGroupsAreSkippedByThe2000Scan) {
  ScratchFolder scratch;
  fs::path primary = scratch.CopyFixture("v539-pubs.mdf");
  AppState app;
  RecordingEvents events;
  CSqlRecoveryTool tool(app, &events);
  // The same file is entered twice, the second time as file 3 of group 2. Its pages would be filed
  // if they were scanned, so an entry with file id 3 would show that the group was not respected.
  app.m_arrNdfFiles = {DataFile(primary, 1, 1), DataFile(primary, 3, 2)};
  ASSERT_EQ(tool.ScanPages2000(), 1);
  for (int i = 0; i < CSqlRecoveryTool::kPageListCount; ++i)
    for (const StructFilePages& p : tool.PageList(i)) EXPECT_EQ(p.m_nFileId, 1);
  std::u16string path = text::Utf8ToUtf16(primary.string());
  // The skipped file is still announced and reported as completed, in the same four lines as the
  // scanned one.
  EXPECT_EQ(events.log, (std::vector<std::u16string>{u"Selected MDF file name: " + path, u"Repairing file... ",
                                                     u"Completed", u"", u"Selected NDF file name: " + path,
                                                     u"Repairing file... ", u"Completed", u""}));
}

TEST(PageScan, NoDataFileNoScan) {
  AppState app;
  CSqlRecoveryTool tool(app);
  // An entry left from an earlier scan. Even with no data file to read it must be gone afterwards,
  // or later steps would read pages of another database.
  tool.m_arrObjectPages.push_back({8192, 1});
  EXPECT_FALSE(tool.ScanPagesParallel());
  EXPECT_EQ(tool.ScanPages2000(), 0);
  EXPECT_TRUE(tool.m_arrObjectPages.empty());
}

// ---- the lookup of the column unit over page list 10 ----------------------------------

TEST(ColumnAllocUnitLookup, WalksPageList10AsItIs) {
  ScratchFolder scratch;
  fs::path path = scratch.Path() / "units.mdf";
  // Page 0 names another object and page 1 holds a ghost. Page 2 has a row for 41 with 0 in its
  // last field, which does not count, and then the one wanted. Page 3 also has a valid row, so the
  // result shows that the first match wins.
  std::vector<TestPage> pages(4);
  pages[0] = TestPage::Data(7).AddRow(AllocUnitRow(0x100, 5, 1));
  pages[1] = TestPage::Data(7).AddRow(AllocUnitRow(0x200, 41, 1, /*ghost=*/true));
  pages[2] = TestPage::Data(7).AddRow(AllocUnitRow(0x300, 41, 0)).AddRow(AllocUnitRow(kColumnUnit, 41, 1));
  pages[3] = TestPage::Data(7).AddRow(AllocUnitRow(0x400, 41, 1));
  WritePages(path, pages);

  AppState app;
  RecordingEvents events;
  CSqlRecoveryTool tool(app, &events);
  app.m_arrNdfFiles.push_back(DataFile(path, 1, 1));
  // With an empty list the lookup returns 0. It still announces a start with a length of 0, but no
  // step or end follows.
  EXPECT_EQ(tool.FindColumnAllocUnitId(), 0u);
  EXPECT_EQ(events.starts, (std::vector<int64_t>{0}));
  EXPECT_EQ(events.steps + events.ends, 0);

  tool.m_arrAllocUnitPages = {{0, 1}, {8192, 1}, {2 * 8192, 1}, {3 * 8192, 1}};
  EXPECT_EQ(tool.FindColumnAllocUnitId(), kColumnUnit);
  // The recorder keeps the events of both calls, so the 0 of the first stands before the 4 of the
  // second.
  EXPECT_EQ(events.starts, (std::vector<int64_t>{0, 4}));
  EXPECT_EQ(events.steps, 2);  // after the first two pages; the third ends the walk
  EXPECT_EQ(events.ends, 0);

  // Only the pages with the foreign and the ghost row are left, so the id found a moment ago must
  // not be returned again.
  tool.m_arrAllocUnitPages.resize(2);
  EXPECT_EQ(tool.FindColumnAllocUnitId(), 0u);
}

// ---- stop ----------------------------------------------------------------------------

// A large file of empty pages after a real primary file's pages, without taking space.
fs::path SparseCopy(ScratchFolder& scratch, const std::string& fixture, int64_t bytes) {
  fs::path path = scratch.CopyFixture(fixture);
  // Growing a file with truncate leaves a hole that reads as zeros. It changes the file in place,
  // so it is done on a scratch copy and never on the fixture.
  EXPECT_EQ(::truncate(path.c_str(), bytes), 0);
  return path;
}

TEST(PageScanStop, StopMidScanEndsEveryThread) {
  ScratchFolder scratch;
  const int64_t bytes = int64_t{16} << 30;
  fs::path path = SparseCopy(scratch, "v655-pubs.mdf", bytes);
  for (int threads : {1, 6}) {
    SCOPED_TRACE(threads);
    AppState app;
    RecordingEvents events;
    // The stop is raised from the first progress step, so it arrives while the scan is running and
    // not before it.
    events.onStep = [&](int64_t) { app.m_bAbortTask = 1; };
    CSqlRecoveryTool tool(app, &events);
    SelectDatabaseFile(app, text::Utf8ToUtf16(path.string()));
    tool.FindSecondaryFiles();
    tool.m_nScanThreads = threads;
    tool.m_nScanChunkBytes = 64 * 8192;
    EXPECT_FALSE(tool.ScanPagesParallel());
    EXPECT_GE(events.finished, 1);
    // 16 GiB are 2097152 pages, which makes the limit 1048 steps. A scan that ignored the stop and
    // ran through the file would report more.
    EXPECT_LT(events.steps, bytes / 8192 / 1000 / 2);
    // A stopped scan leaves no partial list that could be taken for a complete one.
    EXPECT_TRUE(tool.m_arrObjectPages.empty());
  }
}

TEST(PageScanStop, StopWhileSearchingForTheColumnUnit) {
  // No allocation-unit page: the search reads the whole file, and is stopped on its way.
  ScratchFolder scratch;
  fs::path path = scratch.Path() / "empty.mdf";
  WritePages(path, {TestPage::Data(34)});
  // The file grows from one page to 131072 pages, the added ones all zero, so no page can name the
  // unit and end the search early.
  ASSERT_EQ(::truncate(path.c_str(), int64_t{1} << 30), 0);
  AppState app;
  RecordingEvents events;
  events.onStep = [&](int64_t) { app.m_bAbortTask = 1; };
  CSqlRecoveryTool tool(app, &events);
  app.m_arrNdfFiles.push_back(DataFile(path, 1, 1));
  tool.m_nScanThreads = 4;
  tool.m_nScanChunkBytes = 64 * 8192;
  EXPECT_FALSE(tool.ScanPagesParallel());
  // The first step raises the stop, and no other step may follow it, even with four threads at
  // work.
  EXPECT_EQ(events.steps, 1);
  EXPECT_GE(events.finished, 1);
}

TEST(PageScanStop, StopBeforeTheScan) {
  AppState app;
  RecordingEvents events;
  CSqlRecoveryTool tool(app, &events);
  SelectDatabaseFile(app, text::Utf8ToUtf16(testing_support::Fixture("v539-pubs.mdf").string()));
  tool.FindSecondaryFiles();
  // The flag is set after the data files are collected. Otherwise both scans could fail merely
  // because they have no file, which is a different case.
  app.m_bAbortTask = 1;
  EXPECT_EQ(tool.ScanPages2000(), 0);
  EXPECT_FALSE(tool.ScanPagesParallel());
  // The recorder counts over both calls, so together the two refused scans must report the end of
  // the task at least twice.
  EXPECT_GE(events.finished, 2);
}

}  // namespace
