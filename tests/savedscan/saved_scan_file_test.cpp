#include "engine/scan/saved_scan_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "catalog/catalog_support.h"
#include "engine/recovery_tool.h"
#include "platform/checksum.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/recording_events.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::FileSizeLimit;
using testing_support::ScratchFolder;
using testing_support::WriteFile;

namespace {

// Everything the saved scan keeps, as text, so that two objects can be compared whole.
std::string Dump(CSqlRecoveryTool& tool) {
  std::ostringstream out;
  auto u8 = [](const std::u16string& s) { return text::Utf16ToUtf8(s); };
  const AppState& app = tool.App();
  out << "versions " << app.m_nCurrentVersion << " " << app.m_nCreatedVersion << " " << app.m_bVersion2005
      << app.m_bVersion2008 << app.m_bVersion2012 << " format " << int(app.m_nCatalogFormat) << " tables "
      << app.m_nTableCount << " collation " << u8(app.m_strCollationName) << " path " << u8(app.m_strDatabasePath) << "\n";
  for (StructTableInfo& t : tool.m_pTables) {
    out << "table " << u8(t.m_strName) << " " << u8(t.m_strDisplayName) << " " << t.m_nObjectId << " kind "
        << int(t.m_byKind) << " rowset " << t.m_nRowsetObjectId << "/" << t.m_nIndexId << " records " << t.m_nRecords
        << " pages " << t.m_nPageCount << " guid " << u8(t.m_strRowsetGuid) << "\n";
    for (const TableIAMAddress& iam : t.m_arrIamPages) out << "  iam " << iam.m_nPageOffset << ":" << iam.m_nFileId << "\n";
    for (StructColumnInfo& c : t.m_pColumns)
      out << "  column " << c.m_nColumnId << " " << u8(c.m_strName) << " type " << int(c.m_nTypeId) << " len "
          << c.m_nLength << " off " << c.m_nOffset << " leaf " << c.m_nLeafColumnId << " null " << c.m_nRowsetColumnId
          << " coll " << c.m_nCollationId << " " << u8(c.m_strTypeText) << " seed " << u8(c.m_strIdentitySeed) << "\n";
    for (StructRowsetId& r : t.m_pRowsetIds) out << "  rowset id " << r.m_nRowsetId << "\n";
    for (auto& index : t.m_listIndexes) out << "  index " << u8(index->m_strName) << " " << index->m_arrColumns.size() << "\n";
  }
  for (int i = 0; i < CSqlRecoveryTool::kPageListCount; ++i) {
    out << "list " << i << ":";
    for (const StructFilePages& p : tool.PageList(i)) out << " " << p.m_nPageOffset / 8192 << "/" << p.m_nFileId;
    out << "\n";
  }
  for (StructIdName& s : tool.m_pSchemas) out << "schema " << s.m_nId << " " << u8(s.m_strName) << "\n";
  for (StructIdName& r : tool.m_pRoles) out << "role " << r.m_nId << " " << u8(r.m_strName) << "\n";
  for (StructNamedObject& p : tool.m_pProcedures) out << "procedure " << p.m_nObjectId << " " << u8(p.m_strName) << "\n";
  for (StructViewInfo& v : tool.m_pViews) out << "view " << v.m_nObjectId << " " << u8(v.m_strName) << "\n";
  for (StructSubObjectName& v : tool.m_pViewColumns) out << "view column " << v.m_nObjectId << " " << v.m_nSubId << "\n";
  for (StructSubObjectName& v : tool.m_pProcParameters) out << "parameter " << v.m_nObjectId << " " << v.m_nSubId << "\n";
  for (StructAllocUnit& a : tool.m_pAllocUnits) out << "unit " << a.m_nObjectId << " " << a.m_arrIamPages.size() << "\n";
  for (StructDefaultInfo& d : tool.m_pDefaults) {
    out << "default " << u8(d.m_strName);
    for (StructDefaultBinding& b : d.m_pBindings) out << " " << u8(b.m_strTable) << "." << u8(b.m_strColumn);
    out << "\n";
  }
  for (const StructNDFFile& f : app.m_arrNdfFiles) out << "file " << f.m_nFileId << " " << u8(f.m_strPath) << "\n";
  return out.str();
}

std::string SavedPath(const AppState& app) {
  return text::Utf16ToUtf8(SavedScanPath(app.m_strDatabasePath, app.m_nScanMode));
}

// What lies beside the saved scan under a name that starts with its own: parts left behind.
std::vector<std::string> PartsBeside(const AppState& app) {
  fs::path saved = SavedPath(app);
  std::vector<std::string> parts;
  for (const auto& entry : fs::directory_iterator(saved.parent_path())) {
    std::string name = entry.path().filename().string();
    if (name != saved.filename().string() && name.rfind(saved.filename().string(), 0) == 0) parts.push_back(name);
  }
  return parts;
}

struct Reloaded {
  AppState app;
  RecordingEvents events;
  CSqlRecoveryTool tool{app, &events};
  Reloaded(const AppState& from) {
    app.m_strDatabasePath = from.m_strDatabasePath;
    app.m_nScanMode = from.m_nScanMode;
  }
};

TEST(SavedScanFile, AReadCatalogueComesBackWhole) {
  for (const char* fixture : {"v655-pubs.mdf", "v706-musicstore.mdf"}) {
    catalog_test::CatalogDatabase db(fixture);
    db.Prepare();
    db.ReadCatalogue();
    ASSERT_GE(db.tool.m_pTables.size(), 4u) << fixture;
    db.tool.m_pTables.Head()->m_nRecords = 1234;  // the counts of a finished count survive
    db.tool.SaveScanInfo();
    ASSERT_TRUE(db.tool.SavedScanExists());

    Reloaded copy(db.app);
    EXPECT_EQ(copy.tool.LoadScanInfo(), 1);
    EXPECT_EQ(Dump(copy.tool), Dump(db.tool)) << fixture;
    // The total at the end of the file is the number of top-level entries.
    std::string bytes = ReadFile(SavedPath(db.app));
    uint32_t total = static_cast<uint8_t>(bytes[bytes.size() - 4]) | static_cast<uint8_t>(bytes[bytes.size() - 3]) << 8;
    EXPECT_EQ(total, db.tool.SavedScanItemTotal());
    EXPECT_EQ(static_cast<uint8_t>(bytes[bytes.size() - 9]), SCAN_TAG_END);
    EXPECT_TRUE(SavedScanChecksumHolds(SavedScanPath(db.app.m_strDatabasePath, db.app.m_nScanMode)));
  }
}

TEST(SavedScanFile, AnEmptyObjectIsTheHeaderAndTheEnd) {
  ScratchFolder folder;
  AppState app;
  app.m_strDatabasePath = text::Utf8ToUtf16((folder.Path() / "empty.mdf").string());
  app.m_nCurrentVersion = 655;
  app.m_strCollationName = u"Latin1_General_CI_AS";
  CSqlRecoveryTool tool(app);
  tool.SaveScanInfo();
  std::string bytes = ReadFile(SavedPath(app));
  // 65 fixed bytes, eight strings, the end tag, the checksum of all before it and a total
  // of 0.
  EXPECT_EQ(static_cast<uint8_t>(bytes[13]) | static_cast<uint8_t>(bytes[14]) << 8, 655);
  size_t strings = 0;
  size_t at = 65;
  for (int i = 0; i < 8; ++i) {
    size_t n = static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
    strings += 2 + n;
    at += 2 + n;
  }
  ASSERT_EQ(bytes.size(), 65 + strings + 1 + 4 + 4);
  EXPECT_EQ(static_cast<uint8_t>(bytes[at]), SCAN_TAG_END);
  uint32_t crc = platform::Crc32(0, bytes.data(), at + 1);
  EXPECT_EQ(bytes.substr(at + 1, 4), std::string({static_cast<char>(crc), static_cast<char>(crc >> 8),
                                                   static_cast<char>(crc >> 16), static_cast<char>(crc >> 24)}));
  EXPECT_EQ(bytes.substr(at + 5), std::string(4, '\0'));
}

TEST(SavedScanFile, EntryLayoutsAndOrdersThatAreEasyToMixUp) {
  ScratchFolder folder;
  AppState app;
  app.m_strDatabasePath = text::Utf8ToUtf16((folder.Path() / "x.mdf").string());
  app.m_nScanMode = 2;
  app.m_bIncludeDeleted = 1;
  CSqlRecoveryTool tool(app);
  StructSubObjectName& viewColumn = tool.AddViewColumn();
  viewColumn.m_nObjectId = 7;
  viewColumn.m_nSubId = 3;
  StructSubObjectName& parameter = tool.AddProcParameter();
  parameter.m_nObjectId = 9;
  parameter.m_nSubId = 2;
  std::u16string longText(40000, u'\u00e9');  // 80,000 UTF-8 bytes: more than a 16-bit count holds
  tool.AddModuleText().m_strText = longText;
  StructTableInfo& table = tool.AddTable();
  table.m_strDisplayName = u"dbo.T";
  table.m_listIndexes.push_back(std::make_shared<structIndex>());  // an index without columns
  for (uint16_t id : {2, 1}) {
    StructColumnInfo& c = table.InsertColumn(id);
    c.m_nColumnId = id;
    c.m_strName = id == 1 ? u"a" : u"b";
  }
  tool.AddIndexRow().m_bHasFilter = 1;  // not saved
  for (int d = 0; d < 2; ++d) {
    StructDefaultInfo& def = tool.AddDefault();
    def.m_strName = d ? u"d2" : u"d1";
    def.AddBinding().m_strColumn = u"c";
  }
  tool.AddRule().AddBinding().m_strTable = u"dbo.T";
  tool.SaveScanInfo();

  AppState other;
  other.m_strDatabasePath = app.m_strDatabasePath;
  other.m_nScanMode = 1;
  EXPECT_FALSE(CSqlRecoveryTool(other).SavedScanExists());  // the other scan mode has its own file
  other.m_nScanMode = 2;
  CSqlRecoveryTool copy(other);
  ASSERT_EQ(copy.LoadScanInfo(), 1);
  EXPECT_EQ(other.m_bIncludeDeleted, 1);
  EXPECT_EQ(copy.m_pViewColumns.Head()->m_nObjectId, 7u);
  EXPECT_EQ(copy.m_pViewColumns.Head()->m_nSubId, 3u);
  EXPECT_EQ(copy.m_pProcParameters.Head()->m_nObjectId, 9u);
  EXPECT_EQ(copy.m_pProcParameters.Head()->m_nSubId, 2u);
  EXPECT_EQ(copy.m_pModuleTexts.Head()->m_strText, longText);
  ASSERT_EQ(copy.m_pTables.size(), 1u);
  EXPECT_EQ(copy.m_pTables.Head()->m_listIndexes.size(), 1u);
  EXPECT_EQ(copy.m_pTables.Head()->m_pColumns.Head()->m_strName, u"a");
  EXPECT_EQ(copy.m_pIndexRows.Head()->m_bHasFilter, 0);
  ASSERT_EQ(copy.m_pDefaults.size(), 2u);
  EXPECT_EQ(copy.m_pDefaults.Tail()->m_pBindings.size(), 1u);
  EXPECT_EQ(copy.m_pRules.Head()->m_pBindings.Head()->m_strTable, u"dbo.T");
}

// `content` with the checksum and a total after it, as a writer would have sealed it: the
// reader's own rules then meet every byte of it.
std::string Sealed(const std::string& content) {
  uint32_t crc = platform::Crc32(0, content.data(), content.size());
  std::string sealed = content;
  for (int i = 0; i < 4; ++i) sealed.push_back(static_cast<char>(crc >> (8 * i)));
  return sealed + std::string(4, '\0');
}

TEST(SavedScanFile, CutOrDamagedFilesLoadWhatTheyHoldAndNeverFail) {
  catalog_test::CatalogDatabase db("v655-pubs.mdf");
  db.Prepare();
  db.ReadCatalogue();
  db.tool.SaveScanInfo();
  std::string whole = ReadFile(SavedPath(db.app));
  std::string content = whole.substr(0, whole.size() - 8);
  std::mt19937 random(7);
  size_t previousTables = 0;
  // Sealed again after the cut or the damage (as a crafted file would be), so that the
  // reading itself meets them.
  for (size_t cut : {size_t{0}, size_t{10}, size_t{70}, content.size() / 4, content.size() / 2, content.size() - 1}) {
    WriteFile(SavedPath(db.app), Sealed(content.substr(0, cut)));
    Reloaded copy(db.app);
    EXPECT_EQ(copy.tool.LoadScanInfo(), 1);
    // Never more than the whole file holds, and never an entry twice.
    EXPECT_LE(copy.tool.m_pTables.size(), db.tool.m_pTables.size());
    EXPECT_GE(copy.tool.m_pTables.size(), previousTables);
    previousTables = copy.tool.m_pTables.size();
  }
  EXPECT_EQ(previousTables, db.tool.m_pTables.size());
  for (int round = 0; round < 200; ++round) {
    std::string damaged = content;
    for (int k = 0; k < 8; ++k) damaged[random() % damaged.size()] = static_cast<char>(random());
    WriteFile(SavedPath(db.app), Sealed(damaged));
    Reloaded copy(db.app);
    EXPECT_EQ(copy.tool.LoadScanInfo(), 1);
  }
}

// One changed byte anywhere (bit rot, an edit): the file is not loaded, neither by a
// resumed repair nor by a worker, and the repair task reads the database again.
TEST(SavedScanFile, AFileWithAChangedByteIsNotLoaded) {
  catalog_test::CatalogDatabase db("v655-pubs.mdf");
  db.Prepare();
  db.ReadCatalogue();
  ASSERT_EQ(db.tool.SaveScanInfo(), 1);
  std::string whole = ReadFile(SavedPath(db.app));
  std::u16string path = SavedScanPath(db.app.m_strDatabasePath, db.app.m_nScanMode);
  // A name (the first table's strings), a page list entry near the end, the end tag, the
  // checksum itself, a header flag.
  size_t name = whole.find("authors");
  ASSERT_NE(name, std::string::npos);
  for (size_t at : {name, whole.size() - 40, whole.size() - 9, whole.size() - 6, size_t{8}}) {
    SCOPED_TRACE(at);
    std::string flipped = whole;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x04);
    WriteFile(SavedPath(db.app), flipped);
    EXPECT_FALSE(SavedScanChecksumHolds(path));
    Reloaded copy(db.app);
    EXPECT_EQ(copy.tool.LoadScanInfo(), 0);
    EXPECT_TRUE(copy.tool.m_pTables.empty());
    AppState workerApp;
    workerApp.m_strSavedScanPath = path;
    CSqlRecoveryTool worker(workerApp);
    EXPECT_EQ(worker.LoadScanInfoForTable(u"dbo.authors"), 0);
    EXPECT_TRUE(worker.m_pTables.empty());
  }
  WriteFile(SavedPath(db.app), whole);
  EXPECT_TRUE(SavedScanChecksumHolds(path));
}

// The database's folder may be one others write to. A link or a file with another name
// planted where the saved scan or a temporary part is written is never written through:
// what it points at keeps its bytes.
TEST(SavedScanFile, ALinkPlantedBesideTheDatabaseIsNotFollowed) {
  struct Case {
    const char* what;
    const char* planted;  // after the saved scan's path
    bool hardLink;
    bool saved;  // the rename replaces a planted final name; a part's name is new each time
  } cases[] = {
      {"link as the part", ".part", false, true},
      {"link as the saved scan", "", false, true},
      {"second name as the part", ".part", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    AppState app;
    app.m_strDatabasePath = text::Utf8ToUtf16((folder.Path() / "x.mdf").string());
    RecordingEvents events;
    CSqlRecoveryTool tool(app, &events);
    fs::path victim = folder.Path() / "victim";
    WriteFile(victim, "another user's file");
    fs::path planted = SavedPath(app) + c.planted;
    if (c.hardLink)
      fs::create_hard_link(victim, planted);
    else
      fs::create_symlink(victim, planted);
    EXPECT_EQ(tool.SaveScanInfo(), c.saved ? 1 : 0);
    EXPECT_EQ(ReadFile(victim), "another user's file");
    EXPECT_EQ(tool.SavedScanExists(), c.saved);
    if (c.saved) {
      EXPECT_FALSE(fs::is_symlink(SavedPath(app)));
    }
  }
  // A link in place of a saved scan is not read as one.
  ScratchFolder folder;
  AppState app;
  app.m_strDatabasePath = text::Utf8ToUtf16((folder.Path() / "y.mdf").string());
  CSqlRecoveryTool tool(app);
  ASSERT_EQ(tool.SaveScanInfo(), 1);
  fs::rename(SavedPath(app), folder.Path() / "elsewhere");
  fs::create_symlink(folder.Path() / "elsewhere", SavedPath(app));
  EXPECT_FALSE(tool.SavedScanExists());
  EXPECT_EQ(tool.LoadScanInfo(), 0);
}

TEST(SavedScanFile, AStoppedSaveKeepsTheEarlierFileAndAFileCutShortIsNotComplete) {
  catalog_test::CatalogDatabase db("v655-pubs.mdf");
  db.Prepare();
  db.ReadCatalogue();
  ASSERT_EQ(db.tool.SaveScanInfo(), 1);
  std::string whole = ReadFile(SavedPath(db.app));
  EXPECT_TRUE(db.tool.SavedScanComplete());

  // Stopped while it writes: nothing is put in place, the complete file stays.
  db.app.m_bAbortTask = 1;
  EXPECT_EQ(db.tool.SaveScanInfo(), 0);
  db.app.m_bAbortTask = 0;
  EXPECT_EQ(ReadFile(SavedPath(db.app)), whole);
  EXPECT_EQ(PartsBeside(db.app), std::vector<std::string>{});
  EXPECT_TRUE(db.tool.SavedScanComplete());

  // Cut anywhere, or with an end mark that counts more than the file holds (what a stopped
  // save used to leave), or with bytes after the end mark: not complete.
  std::string moreCounted = whole;
  moreCounted[moreCounted.size() - 4] = static_cast<char>(moreCounted[moreCounted.size() - 4] + 1);
  for (const std::string& bytes : {whole.substr(0, 0), whole.substr(0, 70), whole.substr(0, whole.size() / 2),
                                   whole.substr(0, whole.size() - 5), whole.substr(0, whole.size() - 1), moreCounted,
                                   whole + "x"}) {
    WriteFile(SavedPath(db.app), bytes);
    EXPECT_FALSE(db.tool.SavedScanComplete()) << bytes.size();
  }
  WriteFile(SavedPath(db.app), whole);
  EXPECT_TRUE(db.tool.SavedScanComplete());
}

// A new saved scan that cannot be written whole (the disk fills up while it is written)
// is never put in place: the earlier complete one stays, byte for byte, and is still
// offered; nothing of the new one is left. Its bytes reach the disk before its name does,
// so a failed flush is a failed save.
TEST(SavedScanFile, ASavedScanThatCannotBeWrittenKeepsTheEarlierOne) {
  catalog_test::CatalogDatabase db("v655-pubs.mdf");
  db.Prepare();
  db.ReadCatalogue();
  ASSERT_EQ(db.tool.SaveScanInfo(), 1);
  const std::string whole = ReadFile(SavedPath(db.app));
  for (unsigned long long limit : {0ull, 0ull + whole.size() / 2, 0ull + whole.size() - 1}) {
    SCOPED_TRACE(limit);
    int saved = -1;
    {
      FileSizeLimit full(limit);
      saved = db.tool.SaveScanInfo();
    }
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(ReadFile(SavedPath(db.app)), whole);
    EXPECT_EQ(PartsBeside(db.app), std::vector<std::string>{});
    EXPECT_TRUE(db.tool.SavedScanComplete());
    EXPECT_TRUE(SavedScanChecksumHolds(SavedScanPath(db.app.m_strDatabasePath, db.app.m_nScanMode)));
  }
  EXPECT_EQ(db.tool.SaveScanInfo(), 1);
  EXPECT_EQ(ReadFile(SavedPath(db.app)), whole);
}

// Two saves of one database at once (two windows, two scripted saves) each write a part of
// their own: the saved scan in place is always a complete one, whichever was renamed last,
// and neither save fails for the other.
TEST(SavedScanFile, TwoSavesOfOneDatabaseAtOnceBothLeaveACompleteFile) {
  catalog_test::CatalogDatabase first("v655-pubs.mdf"), second("v655-pubs.mdf");
  for (catalog_test::CatalogDatabase* db : {&first, &second}) {
    db->Prepare();
    db->ReadCatalogue();
  }
  second.app.m_strDatabasePath = first.app.m_strDatabasePath;
  ASSERT_EQ(first.tool.SaveScanInfo(), 1);
  std::atomic<bool> stop{false};
  std::atomic<int> incomplete{0};
  // A reader that looks all the while: the file is there and complete each time.
  std::thread reader([&] {
    while (!stop.load())
      if (!SavedScanChecksumHolds(SavedScanPath(first.app.m_strDatabasePath, first.app.m_nScanMode))) ++incomplete;
  });
  for (int round = 0; round < 20; ++round) {
    int a = -1, b = -1;
    std::thread one([&] { a = first.tool.SaveScanInfo(); });
    std::thread two([&] { b = second.tool.SaveScanInfo(); });
    one.join();
    two.join();
    EXPECT_EQ(a, 1) << round;
    EXPECT_EQ(b, 1) << round;
  }
  stop = true;
  reader.join();
  EXPECT_EQ(incomplete.load(), 0);
  EXPECT_TRUE(first.tool.SavedScanComplete());
  EXPECT_EQ(PartsBeside(first.app), std::vector<std::string>{});
}

TEST(SavedScanFile, TheWorkerReadsOnlyItsTable) {
  catalog_test::CatalogDatabase db("v655-pubs.mdf");
  db.Prepare();
  db.ReadCatalogue();
  db.tool.SaveScanInfo();
  AppState app;
  app.m_strSavedScanPath = SavedScanPath(db.app.m_strDatabasePath, db.app.m_nScanMode);
  app.m_strFileStreamFolder = u"/own/folder";
  CSqlRecoveryTool worker(app);
  ASSERT_EQ(worker.LoadScanInfoForTable(u"DBO.TITLES"), 1);
  ASSERT_EQ(worker.m_pTables.size(), 1u);
  EXPECT_EQ(worker.m_pTables.Head()->m_strDisplayName, u"dbo.titles");
  EXPECT_FALSE(worker.m_pTables.Head()->m_pColumns.empty());
  EXPECT_EQ(app.m_strFileStreamFolder, u"/own/folder");
  EXPECT_FALSE(worker.m_pSchemas.empty());
  EXPECT_TRUE(worker.m_pProcedures.empty());  // nothing after the page arrays
  EXPECT_EQ(worker.m_arrAllTablePages, db.tool.m_arrAllTablePages);
}

TEST(SavedScanFile, AFileThatCannotBeWrittenIsNotLeftHalfWritten) {
  ScratchFolder folder;
  AppState app;
  app.m_strDatabasePath = text::Utf8ToUtf16((folder.Path() / "missing-folder" / "x.mdf").string());
  RecordingEvents events;
  CSqlRecoveryTool tool(app, &events);
  tool.SaveScanInfo();
  EXPECT_FALSE(tool.SavedScanExists());
  EXPECT_EQ(tool.LoadScanInfo(), 0);
}

}  // namespace
