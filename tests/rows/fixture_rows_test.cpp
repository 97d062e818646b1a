// Rows of the real database files: values against the scripts and seed data that filled
// them, row counts against the partition rows the files record themselves, non-Latin
// text, and pages damaged in a copy of a real file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "catalog/catalog_support.h"
#include "rows/rows_test_support.h"
#include "support/fixtures.h"
#include "support/probe_rows.h"

namespace {

using namespace testing_support;
using rows_test::Utf8;

// The values are checked from the script side: its parsed INSERTs are grouped by table, matched
// against the probe's rows of that table, and the matches are added up over all tables.
TEST(FixtureRows, PubsValuesAreThoseOfTheScriptInserts) {
  std::map<std::string, ProbeTable> tables = ProbeRows("v655-pubs.mdf");
  std::vector<Insert> inserts = ScriptInserts(ReadFile(FixturesFolder() / "expected" / "pubs-instpubs.sql"));
  // The exact totals matter because a parser that returned no statements would leave nothing to
  // compare, and the final count would still agree as 0 == 0.
  ASSERT_EQ(inserts.size(), 255u);

  // The map holds pointers into inserts, so that vector must not grow or move while byTable is in
  // use. The "dbo." prefix makes the keys equal the names the probe prints.
  std::map<std::string, std::vector<const Insert*>> byTable;
  for (const Insert& insert : inserts) byTable["dbo." + insert.table].push_back(&insert);
  ASSERT_EQ(byTable.size(), 11u);
  size_t compared = 0;
  for (const auto& [name, expected] : byTable) {
    ASSERT_TRUE(tables.count(name)) << name;
    const ProbeTable& table = tables[name];
    EXPECT_EQ(table.count, static_cast<long long>(expected.size())) << name;
    compared += MatchInsertsToRows(
        // Large values are compared with their own change; everything else of the script is here.
        table, expected, IsPubsLargeValueColumn,
        [](const std::string& column, const std::string& literal, bool isString, const std::string& actual) {
          // Both sides go through a conversion before the comparison. A NULL literal is not quoted
          // in the script, yet its actual text is converted as a string's is.
          return PubsExpectedText(column, literal, isString) ==
                 PubsActualText(column, actual, isString || literal == "NULL");
        });
  }
  // Row counts alone would accept wrong values; this sum requires a match for each INSERT of the
  // script.
  EXPECT_EQ(compared, inserts.size());
}

// The probe's output contract: a table line, the column names, a line per row, fields
// separated by TAB, a backslash inside a field written as two.
TEST(FixtureRows, ProbeRowsOutputFormat) {
  std::string out = RunProbe({"rows", Fixture("v611-school.mdf").string(), "dbo.FormX"});
  std::istringstream lines(out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "== TABLE dbo.FormX (4 rows)");
  std::getline(lines, line);
  EXPECT_EQ(line, "FormID\tFormName\tCodes");
  std::vector<std::string> rows;
  while (std::getline(lines, line)) rows.push_back(line);
  ASSERT_EQ(rows.size(), 4u);
  // The 26 characters are 5 + TAB + 8 + TAB for the first two fields, then 11 of the third, in
  // which the single backslash of the value appears as two.
  EXPECT_EQ(rows[2].substr(0, 26), "Login\tFrmLogin\t39`_^]\\\\[ZY");
  // Splitting undoes the doubling: the 9 characters compared hold one backslash where the raw line
  // has two.
  EXPECT_EQ(SplitFields(rows[2]).at(2).substr(0, 9), "39`_^]\\[Z");
  // A table asked for by its bare name, and one that does not exist.
  EXPECT_EQ(RunProbe({"rows", Fixture("v611-school.mdf").string(), "formx"}), out);
  // Starts at 0 so that the 1 expected below can only have been set by the probe.
  int exitCode = 0;
  EXPECT_EQ(RunProbe({"rows", Fixture("v611-school.mdf").string(), "NoSuchTable"}, &exitCode), "");
  EXPECT_EQ(exitCode, 1);
}

TEST(FixtureRows, PublisherCityKeepsItsCodePage850Byte) {
  std::map<std::string, ProbeTable> tables = ProbeRows("v655-pubs.mdf");
  const ProbeTable& publishers = tables["dbo.publishers"];
  std::set<std::string> cities;
  for (const auto& row : publishers.rows) cities.insert(row.at(2));
  // 0x81 has no character in code page 1252: it is U+0081, as Windows maps it.
  EXPECT_TRUE(cities.count("M\u0081nchen")) << ::testing::PrintToString(cities);
}

TEST(FixtureRows, MusicStoreTitlesAreThoseOfTheSeed) {
  std::map<std::string, ProbeTable> tables = ProbeRows("v706-musicstore.mdf");
  // Multisets keep repeats, so a title or genre stored twice, or lost once, makes the comparison
  // fail.
  std::multiset<std::string> genres, artists, albums;
  std::istringstream seed(ReadFile(FixturesFolder() / "expected" / "musicstore-seed.tsv"));
  std::string line;
  // The first line is read and dropped: it is the header, not seed data.
  std::getline(seed, line);
  while (std::getline(seed, line)) {
    // getline cuts at the line feed only; with CRLF line ends the carriage return would stay in
    // the last field and spoil its comparison.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f = SplitFields(line);
    if (f[0] == "genre") genres.insert(f[1]);
    if (f[0] == "album") {
      albums.insert(f[1]);
      artists.insert(f[4]);
    }
  }
  auto column = [&](const std::string& table, const std::string& name) {
    const ProbeTable& t = tables[table];
    // A column that is not found gives c == columns.size(). Rows of the usual width then yield "?"
    // for each value, so the test fails on a mismatch instead of reading past the row.
    size_t c = std::find(t.columns.begin(), t.columns.end(), name) - t.columns.begin();
    std::multiset<std::string> values;
    for (const auto& row : t.rows) values.insert(c < row.size() ? row[c] : "?");
    return values;
  };
  EXPECT_EQ(column("dbo.Genres", "Name"), genres);
  EXPECT_EQ(column("dbo.Albums", "Title"), albums);
  // The seed names an album's artist on every album; the table holds each artist once.
  std::set<std::string> distinctArtists(artists.begin(), artists.end());
  std::multiset<std::string> artistRows = column("dbo.Artists", "Name");
  EXPECT_EQ(std::set<std::string>(artistRows.begin(), artistRows.end()), distinctArtists);
  // Comparing sets hides repeats; the size check catches an artist stored in two rows.
  EXPECT_EQ(artistRows.size(), distinctArtists.size());
}

TEST(FixtureRows, MusicStoreAlbumPricesAreThoseOfTheSeed) {
  std::map<std::string, ProbeTable> tables = ProbeRows("v706-musicstore.mdf");
  // Title and price are kept as a pair, so prices swapped between two albums are noticed even
  // though the set of prices is unchanged.
  std::multiset<std::pair<std::string, std::string>> seeded, stored;
  std::istringstream seed(ReadFile(FixturesFolder() / "expected" / "musicstore-seed.tsv"));
  std::string line;
  std::getline(seed, line);
  while (std::getline(seed, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f = SplitFields(line);
    if (f[0] == "album") seeded.emplace(f[1], NumberValue(f[3]));
  }
  const ProbeTable& albums = tables["dbo.Albums"];
  size_t title = std::find(albums.columns.begin(), albums.columns.end(), "Title") - albums.columns.begin();
  size_t price = std::find(albums.columns.begin(), albums.columns.end(), "Price") - albums.columns.begin();
  // find gives the end position for a missing column, which would equal columns.size() here. A
  // missing title column is caught by row.at, which throws.
  ASSERT_LT(price, albums.columns.size());
  for (const auto& row : albums.rows) stored.emplace(row.at(title), NumberValue(row.at(price)));
  EXPECT_EQ(stored, seeded);
  // Rules out agreement between two empty sets, and pins how many album lines the seed was read as
  // having.
  EXPECT_EQ(seeded.size(), 246u);
}

TEST(FixtureRows, VietnameseAndChineseTextIsReadable) {
  std::map<std::string, ProbeTable> vietnamese = ProbeRows("v655-qlsinhvien.mdf");
  std::map<std::string, ProbeTable> chinese = ProbeRows("v611-renthouse.mdf");
  auto contains = [](const ProbeTable& table, const std::string& text) {
    for (const auto& row : table.rows)
      for (const std::string& field : row)
        if (field.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(contains(vietnamese["dbo.Lop"], "Nguyễn Anh Tuấn"));
  EXPECT_TRUE(contains(vietnamese["dbo.MonHoc"], "Cơ sở dữ liệu"));
  EXPECT_TRUE(contains(chinese["dbo.Renter"], "小明"));
  EXPECT_TRUE(contains(chinese["dbo.Renter"], "小華"));
  for (auto* tables : {&vietnamese, &chinese})
    for (const auto& [name, table] : *tables) {
      // U+FFFD and "?" are the usual substitutes for characters a conversion could not represent,
      // so neither may appear in any field of these two files.
      EXPECT_FALSE(contains(table, "\uFFFD")) << name;
      EXPECT_FALSE(contains(table, "?")) << name;
    }
}

// ---- counts against the partition rows --------------------------------------------------

// A fixture read with the engine's own catalogue, on a copy of the file.
struct FixtureDatabase {
  // Opens a private copy and runs the reading steps in order. The && chain stops at the first step
  // that fails, and read stays false; tests must check it before they use the tables.
  explicit FixtureDatabase(const std::string& fixture) : copy(folder.CopyFixture(fixture)) {
    app.m_pRecoveryTool = &tool;
    tool.m_nOpenRetryPauseMs = 0;
    std::u16string path = text::Utf8ToUtf16(copy.string());
    SelectDatabaseFile(app, path);
    read = tool.ReadServerVersion(path) && tool.OpenDatabaseFile() && tool.ReadDatabaseStructures();
    if (read) tool.ComputeColumnLayout();
  }
  // The pointer refers to the tool's own table, so it is valid only while this object lives;
  // nullptr means no table has that display name.
  StructTableInfo* Table(const std::u16string& displayName) {
    for (StructTableInfo& table : tool.m_pTables)
      if (table.m_strDisplayName == displayName) return &table;
    return nullptr;
  }
  // Clears the log first, so afterwards it holds only the lines of this read. The result comes
  // back through the application's record counter. Recorded rows are not cleared here; AlbumTitles
  // does that itself.
  int64_t Count(StructTableInfo& table, uint8_t mode = ROW_MODE_COUNT) {
    events.log.clear();
    tool.m_pCurrentTable = &table;
    tool.RecoverTableRowsByIam2005(table, mode, 0);
    return app.m_nRecordCount.load();
  }

  // Members are built in this order and destroyed in reverse: copy needs folder, and tool is given
  // app and events, so those must be declared before it.
  ScratchFolder folder;
  std::filesystem::path copy;
  AppState app;
  rows_test::RecordingEvents events;
  CSqlRecoveryTool tool{app, &events};
  bool read = false;
};

// Reads little-endian. The cast to uint8_t comes first because char may be signed: a byte 0x9C
// would otherwise widen to a negative number and set all the higher bits. The caller must keep at
// + 1 inside the string.
uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
uint64_t U64(const std::string& b, size_t at) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}

// The rows the file's own rowset catalogue (object 5) records per table object id: the
// row count of each heap or clustered-index rowset, summed over its partitions.
std::map<uint32_t, int64_t> PartitionRows(const std::string& file) {
  std::map<uint32_t, int64_t> rows;
  // Only whole pages are visited; a shorter remainder at the end of the file is ignored.
  for (size_t page = 0; (page + 1) * 8192 <= file.size(); ++page) {
    std::string p = file.substr(page * 8192, 8192);
    // Keeps pages whose first word is 0x0101 and whose low 32 bits at offset 24 are 5; the upper
    // half of the 8 bytes read is discarded.
    if (U16(p, 0) != 0x0101 || U64(p, 24) % (1ULL << 32) != 5) continue;
    for (size_t slot = 0; slot < U16(p, 22); ++slot) {
      // The slot array grows down from the page's end: slot 0 is at 8190, slot 1 at 8188.
      size_t r = U16(p, 8190 - 2 * slot);
      // An offset below 96 lies in the page header. The furthest read below ends at r + 38, so r +
      // 40 <= 8192 keeps it on the page; 8152 is the last offset accepted.
      if (r < 96 || r + 40 > 8192) continue;
      uint8_t status = static_cast<uint8_t>(p[r]);
      uint8_t fixedEnd = static_cast<uint8_t>(p[r + 2]);
      // Ghost records carry old counts and are passed over, as are records with another fixed
      // length. At 39 the row count, 8 bytes from offset 31, is the last fixed field.
      if (status == 0x1C || status == 0x3C || (fixedEnd != 39 && fixedEnd != 57)) continue;
      uint32_t objectId = static_cast<uint32_t>(U64(p, r + 13));
      uint32_t indexId = static_cast<uint32_t>(U64(p, r + 17));
      // Index id 0 is a heap and 1 a clustered index. Higher ids are nonclustered indexes, which
      // would count the same rows again. Partitions add up: 10 and 5 rows give 15.
      if (indexId <= 1) rows[objectId] += static_cast<int64_t>(U64(p, r + 31));
    }
  }
  return rows;
}

TEST(FixtureRows, CountsAreThePartitionRowsOfEveryLaterFixture) {
  size_t tables = 0;
  for (const std::string& name : FixtureNames()) {
    // A prefix test: rfind from position 0 can match only at the start. These files have the 2000
    // layout, which has no such rowset catalogue to compare with.
    if (name.rfind("v539", 0) == 0) continue;
    FixtureDatabase db(name);
    ASSERT_TRUE(db.read) << name;
    std::map<uint32_t, int64_t> expected = PartitionRows(ReadFile(db.copy));
    for (StructTableInfo& table : db.tool.m_pTables) {
      if (table.m_byKind != 0 || !expected.count(table.m_nObjectId)) continue;
      EXPECT_EQ(db.Count(table), expected[table.m_nObjectId]) << name << " " << Utf8(table.m_strDisplayName);
      // A right count is not enough: reading an undamaged table must not log anything either.
      EXPECT_TRUE(db.events.log.empty()) << name << ": " << ::testing::PrintToString(db.events.log);
      ++tables;
    }
  }
  // Tables without an expected count are skipped above, so this lower limit keeps the test from
  // passing after comparing few or none.
  EXPECT_GE(tables, 40u);
}

// ---- damaged pages in a copy of a real file ---------------------------------------------

// The data pages of a table in a file, with the live rows each holds.
std::vector<std::pair<int64_t, int>> DataPagesOf(const std::string& file, uint32_t unitId) {
  // Slot offsets are followed without a range check, so the input must be an undamaged file.
  std::vector<std::pair<int64_t, int>> pages;
  for (size_t page = 0; (page + 1) * 8192 <= file.size(); ++page) {
    std::string p = file.substr(page * 8192, 8192);
    if (U16(p, 0) != 0x0101 || static_cast<uint32_t>(U64(p, 24)) != unitId || p[6] == 1) continue;
    int rows = 0;
    for (size_t slot = 0; slot < U16(p, 22); ++slot) {
      uint8_t status = static_cast<uint8_t>(p[U16(p, 8190 - 2 * slot)]);
      // Only the two live statuses add 1; a ghost such as 0x3C adds nothing, which keeps the sum
      // comparable with the engine's count.
      rows += status == 0x10 || status == 0x30;
    }
    pages.emplace_back(static_cast<int64_t>(page), rows);
  }
  return pages;
}

void Overwrite(const std::filesystem::path& path, int64_t offset, const std::vector<uint8_t>& bytes) {
  // Opening for both input and output keeps the existing content; output alone would truncate the
  // file. The file must already exist, as this mode does not create it.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads in preview mode, which delivers the rows to the recorder, and takes the title from the
// fourth field. The earlier rows are cleared so that a second call does not add to the first.
std::multiset<std::string> AlbumTitles(FixtureDatabase& db, StructTableInfo& albums) {
  db.events.rows.clear();
  db.Count(albums, ROW_MODE_PREVIEW);
  std::multiset<std::string> titles;
  for (const auto& row : db.events.rows) titles.insert(Utf8(row.at(3)));
  return titles;
}

// The intact copy supplies the total, the titles and the victim page's live rows. Each kind of
// damage must then cost exactly those rows and name that page in the log.
TEST(FixtureRows, DamagedPageLosesOnlyItsOwnRows) {
  FixtureDatabase intact("v706-musicstore.mdf");
  ASSERT_TRUE(intact.read);
  StructTableInfo* albums = intact.Table(u"dbo.Albums");
  ASSERT_TRUE(albums);
  int64_t all = intact.Count(*albums);
  std::multiset<std::string> allTitles = AlbumTitles(intact, *albums);
  std::vector<std::pair<int64_t, int>> pages =
      DataPagesOf(ReadFile(intact.copy), albums->m_pRowsetIds.Head()->m_nRowsetId);
  // With a single data page nothing would be left to show that the other pages survive.
  ASSERT_GE(pages.size(), 2u);
  auto [victim, victimRows] = pages[1];
  // A victim without live rows would let the test pass although nothing was lost.
  ASSERT_GT(victimRows, 0);
  std::string pageText = "page " + std::to_string(victim) + " of file v706-musicstore.mdf";

  // The fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<uint8_t> noise(8192);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> noisyBody(noise.begin() + 96, noise.end());
  const struct {
    const char* what;
    int64_t at;
    std::vector<uint8_t> bytes;
  } damages[] = {
      {"zeroed", victim * 8192, std::vector<uint8_t>(8192, 0)},
      {"random bytes", victim * 8192, noise},
      {"random bytes under an intact header", victim * 8192 + 96, noisyBody},
  };
  for (const auto& damage : damages) {
    // A fresh copy for each case keeps one damage from adding to the next.
    FixtureDatabase db("v706-musicstore.mdf");
    Overwrite(db.copy, damage.at, damage.bytes);
    // The catalogue was read before the damage; the damaged page holds none of it.
    StructTableInfo* table = db.Table(u"dbo.Albums");
    ASSERT_TRUE(table);
    int64_t count = db.Count(*table);
    EXPECT_EQ(count, all - victimRows) << damage.what;
    std::string log = ::testing::PrintToString(db.events.log);
    EXPECT_NE(log.find(pageText), std::string::npos) << damage.what << ": " << log;
    std::multiset<std::string> titles = AlbumTitles(db, *table);
    // Added on the left rather than subtracted on the right, since an unsigned difference could
    // wrap.
    EXPECT_EQ(titles.size() + static_cast<size_t>(victimRows), allTitles.size()) << damage.what;
    // Both multisets are sorted, as includes requires. A garbled title, or one returned more often
    // than in the intact table, fails here even when the count is right.
    EXPECT_TRUE(std::includes(allTitles.begin(), allTitles.end(), titles.begin(), titles.end())) << damage.what;
  }
}

// A table that happens to be named "data" is read like any other: its own pages, its own
// rows.
TEST(FixtureRows, ATableNamedDataShowsItsOwnRows) {
  // Points the tool at a local recorder for one read and returns its rows. EXPECT_TRUE with an if
  // is used because ASSERT_TRUE cannot return from a function that yields a value.
  auto rowsOf = [](catalog_test::CatalogDatabase& db, std::u16string_view name) {
    rows_test::RecordingEvents events;
    db.tool.m_hWndNotify = &events;
    StructTableInfo* table = const_cast<StructTableInfo*>(db.Table(name));
    EXPECT_TRUE(table);
    if (table) {
      db.tool.m_pCurrentTable = table;
      db.tool.RecoverTableRowsByIam2005(*table, ROW_MODE_PREVIEW, 0);
    }
    // Must be put back before the local recorder goes out of scope, or the tool would keep a
    // dangling pointer.
    db.tool.m_hWndNotify = &db.events;
    return events.rows;
  };
  catalog_test::CatalogDatabase plain("v655-pubs.mdf");
  plain.Prepare();
  plain.ReadCatalogue();
  catalog_test::CatalogDatabase renamed("v655-pubs.mdf");
  renamed.Prepare();
  // The name is patched before the catalogue is read, so the tool sees only the new one. "jobs"
  // and "data" both take 8 bytes in UTF-16, so no length or offset in the record changes.
  catalog_test::PatchFile(renamed.Path(), catalog_test::ObjectNameOffset(renamed.tool, u"jobs"),
                          catalog_test::Utf16Bytes(u"data"));
  renamed.ReadCatalogue();
  std::vector<std::vector<std::u16string>> jobs = rowsOf(plain, u"dbo.jobs");
  // Fixes the size of the reference, as two empty results would also compare equal.
  EXPECT_EQ(jobs.size(), 14u);
  EXPECT_EQ(rowsOf(renamed, u"dbo.data"), jobs);
}

}  // namespace
