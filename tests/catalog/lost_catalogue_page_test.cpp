// One lost catalogue page costs only what it held: with one page of the objects,
// allocation-unit or rowsets table (2005 and later) or of sysobjects or sysindexes
// (7.0/2000) zeroed, every table whose own pages are intact keeps every row, found again
// from what the other catalogue tables and the pages themselves say, and the log says how.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/probe_rows.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr size_t kPage = 8192;

void ZeroPage(const fs::path& file, size_t page) {
  std::string bytes = ReadFile(file);
  ASSERT_GE(bytes.size(), (page + 1) * kPage);
  std::fill(bytes.begin() + static_cast<long>(page * kPage), bytes.begin() + static_cast<long>((page + 1) * kPage), '\0');
  WriteFile(file, bytes);
}

// A table's rows as the probe prints them, its name aside: a table whose object row was
// lost comes back under another name.
std::vector<std::string> Content(const ProbeTable& table) {
  std::vector<std::string> content = {std::to_string(table.count)};
  std::string columns;
  for (const std::string& column : table.columns) columns += column + "\t";
  content.push_back(columns);
  for (const std::vector<std::string>& row : table.rows) {
    std::string line;
    for (const std::string& field : row) line += field + "\t";
    content.push_back(line);
  }
  return content;
}

// The probe's rows of a fixture, intact and with one page zeroed, with the log of each.
struct RowsBeforeAndAfter {
  std::map<std::string, ProbeTable> intact, damaged;
  std::string intactLog, damagedLog;
  int intactExit = -1, damagedExit = -1;
};

RowsBeforeAndAfter RowsWithPageZeroed(ScratchFolder& folder, const char* fixture, size_t page) {
  fs::path intact = folder.CopyFixture(fixture, "intact.mdf");
  fs::path damaged = folder.CopyFixture(fixture, "damaged.mdf");
  ZeroPage(damaged, page);
  RowsBeforeAndAfter rows;
  rows.intact = ParseProbeRows(RunProbe({"rows", intact.string()}, &rows.intactExit, &rows.intactLog));
  rows.damaged = ParseProbeRows(RunProbe({"rows", damaged.string()}, &rows.damagedExit, &rows.damagedLog));
  return rows;
}

TEST(LostCataloguePage, EveryTableWhosePagesAreIntactKeepsEveryRow) {
  struct Case {
    const char* fixture;
    size_t page;
    const char* table;  // the catalogue table the page belongs to
    const char* said;   // what the log says of the tables it held
  };
  const Case cases[] = {
      {"v706-musicstore.mdf", 161, "objects", "so it is listed under this made-up name."},
      {"v706-musicstore.mdf", 143, "allocation units", "no allocation-unit row was found for its rowset"},
      {"v706-musicstore.mdf", 227, "rowsets", "its rowset was taken from its index row"},
      {"v655-pubs.mdf", 77, "objects", "so it is listed under this made-up name."},
      {"v655-pubs.mdf", 130, "allocation units", "no allocation-unit row was found for its rowset"},
      {"v655-pubs.mdf", 18, "rowsets", "its rowset was taken from its index row"},
      {"v852-school-from706.mdf", 143, "allocation units", "no allocation-unit row was found for its rowset"},
      {"v611-renthouse.mdf", 20, "allocation units", "no allocation-unit row was found for its rowset"},
      {"v611-pubs-from539.mdf", 20, "allocation units, tables made on 2000", "no allocation-unit row was found"},
      {"v539-pubs.mdf", 8, "sysobjects (its only page)", "so it is listed under this made-up name."},
      {"v539-pubs.mdf", 85, "sysindexes", "no index row names its first IAM page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fixture << " page " << c.page << " (" << c.table << ")");
    ScratchFolder folder;
    RowsBeforeAndAfter rows = RowsWithPageZeroed(folder, c.fixture, c.page);
    ASSERT_EQ(rows.intactExit, 0);
    // The intact file has nothing to find again.
    EXPECT_EQ(rows.intactLog.find("cannot be read"), std::string::npos) << rows.intactLog;
    EXPECT_EQ(rows.intactLog.find("made-up"), std::string::npos) << rows.intactLog;
    const std::map<std::string, ProbeTable>& expected = rows.intact;
    const std::map<std::string, ProbeTable>& found = rows.damaged;
    const std::string& log = rows.damagedLog;
    EXPECT_EQ(rows.damagedExit, 1) << log;  // the rows of the lost page of the catalogue are lost
    std::vector<std::vector<std::string>> contents;
    for (const auto& [name, table] : found) contents.push_back(Content(table));
    for (const auto& [name, table] : expected)
      EXPECT_NE(std::find(contents.begin(), contents.end(), Content(table)), contents.end()) << name << "\n" << log;
    EXPECT_NE(log.find(c.said), std::string::npos) << log;
  }
}

// The rows of a table whose column rows were lost come back under the names column_<id>:
// its rows and column count as the probe prints them, with the names left out.
std::vector<std::string> ContentWithoutNames(const ProbeTable& table) {
  ProbeTable unnamed = table;
  for (std::string& column : unnamed.columns) column.clear();
  return Content(unnamed);
}

// With one page of the column table zeroed, every table whose column rows were on it gets
// its columns back from the rowset columns: every row, every value, only the names lost.
// A table whose rows straddle two pages gets back the columns of the lost one.
TEST(LostCataloguePage, TablesWhoseColumnRowsWereOnAColumnTablePageKeepEveryRow) {
  struct Case {
    const char* fixture;
    size_t page;
    std::vector<std::string> whole;    // tables all of whose column rows were on the page
    std::vector<std::string> partial;  // tables some of whose column rows were on it
  };
  const Case cases[] = {
      {"v706-musicstore.mdf", 57, {"dbo.Albums", "dbo.Genres", "dbo.Artists", "dbo.__MigrationHistory"}, {}},
      {"v655-pubs.mdf", 41, {"dbo.publishers", "dbo.titles", "dbo.titleauthor"}, {"dbo.stores"}},
      {"v655-pubs.mdf", 42,
       {"dbo.sales", "dbo.roysched", "dbo.discounts", "dbo.jobs", "dbo.pub_info", "dbo.employee"}, {"dbo.stores"}},
      {"v655-pubs.mdf", 85, {"dbo.authors"}, {}},
      {"v655-qlsinhvien.mdf", 85, {"dbo.Lop", "dbo.SinhVien"}, {}},
      {"v655-uploadedimage.mdf", 85, {"dbo.image"}, {}},
      {"v661-bookshop.mdf", 41, {"dbo.Book"}, {}},
      // Dropped columns and a column altered in place keep rows of their own.
      {"v706-movies.mdf", 57, {"dbo.Movies", "dbo.__MigrationHistory"}, {}},
      {"v852-school-from706.mdf", 57, {"dbo.Students", "dbo.Courses", "dbo.Instructors", "dbo.Classes"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fixture << " page " << c.page);
    ScratchFolder folder;
    RowsBeforeAndAfter rows = RowsWithPageZeroed(folder, c.fixture, c.page);
    ASSERT_EQ(rows.intactExit, 0);
    EXPECT_EQ(rows.intactLog.find("rebuilt"), std::string::npos) << rows.intactLog;
    const std::map<std::string, ProbeTable>& expected = rows.intact;
    const std::map<std::string, ProbeTable>& found = rows.damaged;
    const std::string& log = rows.damagedLog;
    EXPECT_EQ(rows.damagedExit, 1) << log;  // the rows of the lost page of the catalogue are lost
    EXPECT_EQ(log.find("its rows cannot be read"), std::string::npos) << log;
    ASSERT_EQ(found.size(), expected.size()) << log;
    const std::string where = " of file damaged.mdf of the column table";
    for (const auto& [name, table] : expected) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(found.count(name)) << log;
      const ProbeTable& rebuilt = found.at(name);
      EXPECT_EQ(ContentWithoutNames(rebuilt), ContentWithoutNames(table));
      bool whole = std::find(c.whole.begin(), c.whole.end(), name) != c.whole.end();
      bool partial = std::find(c.partial.begin(), c.partial.end(), name) != c.partial.end();
      // One line for the table.
      size_t start = log.find("Table " + name + " (object id ");
      std::string line = start == std::string::npos ? "" : log.substr(start, log.find('\n', start) - start);
      const std::string lost = " are lost with page " + std::to_string(c.page) + where;
      if (whole) {
        for (const std::string& column : rebuilt.columns) EXPECT_EQ(column.rfind("column_", 0), 0u) << column;
        EXPECT_NE(line.find("): its column rows" + lost +
                            "; its columns are rebuilt from the rowset columns; their names are lost."),
                  std::string::npos)
            << log;
      } else if (partial) {
        EXPECT_NE(line.find(lost + "; those columns are rebuilt from the rowset columns; their names are lost."),
                  std::string::npos)
            << log;
      } else {
        EXPECT_EQ(rebuilt.columns, table.columns);
        EXPECT_EQ(line, "");
      }
    }
  }
}

// Rebuilt columns are saved and exported as any: the table is created with them, its key
// on them, and the exported rows are the intact file's under the new names.
TEST(LostCataloguePage, RebuiltColumnsAreSavedAndExported) {
  ScratchFolder folder;
  fs::path intact = folder.CopyFixture("v706-musicstore.mdf", "intact.mdf");
  fs::path damaged = folder.CopyFixture("v706-musicstore.mdf", "damaged.mdf");
  ZeroPage(damaged, 57);
  std::string script = RunProbe({"tsql", damaged.string()});
  EXPECT_NE(script.find("create table [dbo].[Albums] ([column_1] int NOT NULL,[column_2] int NOT NULL,[column_3] int "
                        "NOT NULL,[column_4] nvarchar(160) collate SQL_Latin1_General_CP1_CI_AS NOT NULL,[column_5] "
                        "decimal(18,2) NOT NULL,[column_6] nvarchar(1024) collate SQL_Latin1_General_CP1_CI_AS "
                        "NULL,CONSTRAINT [PK_dbo.Albums] PRIMARY KEY CLUSTERED ( [column_1] ))"),
            std::string::npos)
      << script;
  EXPECT_NE(script.find("insert into [dbo].[Albums] ([column_1],[column_2],[column_3],[column_4],[column_5],[column_6]) "
                        "values (1,1,1,N'A Copland Celebration, Vol. I',8.99,N'/Content/Images/placeholder.gif');"),
            std::string::npos);
  for (const fs::path& file : {intact, damaged}) {
    int exitCode = -1;
    RunProbe({"export", file.string(), (folder.Path() / file.stem()).string(), "--format", "csv", "dbo.Albums"}, &exitCode);
    EXPECT_EQ(exitCode, file == damaged ? 1 : 0);  // the names are lost
  }
  std::string before = ReadFile(folder.Path() / "intact" / "dbo.Albums_0.csv");
  std::string after = ReadFile(folder.Path() / "damaged" / "dbo.Albums_0.csv");
  ASSERT_NE(before.find('\n'), std::string::npos);
  EXPECT_EQ(after.substr(0, after.find('\n')), "\xEF\xBB\xBF\"column_1\",\"column_2\",\"column_3\",\"column_4\",\"column_5\",\"column_6\",\r");
  EXPECT_EQ(after.substr(after.find('\n')), before.substr(before.find('\n')));
}

// The 2005 layout keeps no column types in its rowset columns: a table whose column rows
// are lost is said, with the page, and its rows stay unread.
TEST(LostCataloguePage, TheColumnsOfA2005LayoutFileAreNotRebuilt) {
  ScratchFolder folder;
  fs::path damaged = folder.CopyFixture("v611-renthouse.mdf", "damaged.mdf");
  ZeroPage(damaged, 40);
  int exitCode = -1;
  std::string log;
  std::map<std::string, ProbeTable> found = ParseProbeRows(RunProbe({"rows", damaged.string()}, &exitCode, &log));
  EXPECT_EQ(exitCode, 1) << log;
  for (const char* table : {"dbo.Renter (object id 181575685)", "dbo.RentRecord (object id 213575799)"}) {
    EXPECT_NE(log.find(std::string("Table ") + table +
                       ": its column rows are lost with page 40 of file damaged.mdf of the column table; the rowset "
                       "columns of the 2005 layout keep no column types, so its columns cannot be rebuilt."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(std::string("Table ") + table + ": no column definitions were found for it"), std::string::npos);
  }
  EXPECT_EQ(log.find("rebuilt from the rowset columns"), std::string::npos) << log;
}

// A record of the objects table overwritten is said with its file, page and slot; the
// other records of the page are read.
TEST(LostCataloguePage, AnUnreadableObjectRecordIsLoggedWithFilePageAndSlot) {
  ScratchFolder folder;
  fs::path damaged = folder.CopyFixture("v611-renthouse.mdf", "damaged.mdf");
  std::string bytes = ReadFile(damaged);
  // Page 116 holds the tables' object rows; 64 bytes over the record of slot 3.
  size_t page = 116 * kPage;
  size_t slot = 3;
  size_t record = static_cast<uint8_t>(bytes[page + kPage - 2 - 2 * slot]) |
                  (static_cast<uint8_t>(bytes[page + kPage - 1 - 2 * slot]) << 8);
  ASSERT_GE(record, 96u);
  for (size_t i = 0; i < 64; ++i) bytes[page + record + i] = static_cast<char>(0xFF);
  WriteFile(damaged, bytes);
  int exitCode = -1;
  std::string log;
  RunProbe({"catalog", damaged.string()}, &exitCode, &log);
  EXPECT_EQ(exitCode, 0);
  EXPECT_NE(log.find("Catalogue record in slot 3 of page 116 of file damaged.mdf cannot be read (its status is not "
                     "that of a data record); it is skipped."),
            std::string::npos)
      << log;
}

}  // namespace
