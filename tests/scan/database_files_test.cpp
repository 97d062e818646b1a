#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/recovery_tool.h"
#include "engine/scan/boot_page.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/recording_events.h"

namespace fs = std::filesystem;
using testing_support::ScratchFolder;

namespace {

struct TornCase {
  uint8_t torn[4];
  uint8_t value;
  int64_t position;
  uint8_t expected;
};

TEST(TornPages, RestoreTornByteTakesTheSectorsTwoBitCode) {
  const TornCase cases[] = {
      {{0, 0, 0, 0}, 0xFF, 1535, 0xFF},              // no torn bits: unchanged
      {{0xE4, 0, 0, 0}, 0xFF, 1024, 0xFE},           // sector 2 of 0xE4 is code 2
      {{0xE4, 0, 0, 0}, 0xFF, 1535, 0xFE},
      {{0xE4, 0, 0, 0}, 0xFF, 600, 0xFD},            // sector 1: code 1
      {{0xE4, 0, 0, 0}, 0xFF, 512, 0xFF},            // sector 0 and its boundary never change
      {{0xE4, 0, 0, 0}, 0xFF, 100, 0xFF},
      {{0xE4, 0, 0, 0}, 0x00, 1600, 0x03},           // sector 3: code 3 into the low bits
      {{0, 0x1B, 0, 0}, 0xAC, 4 * 512 + 511, 0xAF},  // byte 1 holds sectors 4 to 7
      {{0, 0, 0, 0xC0}, 0x10, 8191, 0x13},           // byte 3 bits 6-7: sector 15
      {{0xE4, 0, 0, 0}, 0xFF, 8192 * 5 + 1024, 0xFE},  // positions count inside their own page
  };
  for (const TornCase& c : cases) {
    EXPECT_EQ(RestoreTornByte(c.value, c.position, c.torn), c.expected) << "position " << c.position;
  }
}

// A page whose every sector ends in 0xFD (low bits 01, the flip-flop pattern) and whose
// torn bits say each sector's original code.
std::vector<uint8_t> TornPage(uint16_t flags) {
  std::vector<uint8_t> bytes(kPageSize, 0x5A);
  bytes[0] = 1;
  bytes[1] = 1;
  bytes[4] = flags & 0xFF;
  bytes[5] = flags >> 8;
  const uint8_t torn[4] = {0xE4, 0x1B, 0xFF, 0x00};
  std::memcpy(bytes.data() + kHeaderTornBits, torn, 4);
  for (size_t s = 0; s < 16; ++s) bytes[s * 512 + 511] = 0xFD;
  return bytes;
}

TEST(TornPages, APageIsRepairedExactlyWhenItsOwnFlagsSayTornBits) {
  struct Case {
    uint16_t flags;
    bool repaired;
  } cases[] = {{0x0100, true}, {0x0000, false}, {0x0200, false}, {0x0300, false}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = TornPage(c.flags);
    Page page;
    page.Assign(bytes.data(), 0);
    // Every sector end a read covers is restored, not only the first one.
    const uint8_t codes[16] = {0, 1, 2, 3, 3, 2, 1, 0, 3, 3, 3, 3, 0, 0, 0, 0};
    EXPECT_EQ(page.U8(511), 0xFD) << "sector 0 never changes";
    for (size_t s = 1; s < 16; ++s) {
      uint8_t expected = c.repaired ? static_cast<uint8_t>(0xFC | codes[s]) : 0xFD;
      EXPECT_EQ(page.U8(s * 512 + 511), expected) << "flags " << c.flags << " sector " << s;
    }
    EXPECT_EQ(page.U8(1022), 0x5A);  // only the last byte of a sector is touched
  }
}

TEST(TornPages, RealTornPagesGetTheirSlotArraysBack) {
  // The last byte of a page is the high byte of slot 0; on a torn-page database the
  // flip-flop pattern moves that record offset by 256 or 512 until it is repaired.
  platform::ReadOnlyFile file(text::Utf8ToUtf16(testing_support::Fixture("v539-pubs.mdf").string()));
  ASSERT_TRUE(file.IsOpen());
  int tornDataPages = 0;
  int wrongBeforeRepair = 0;
  for (int64_t n = 0; n < file.Size() / 8192; ++n) {
    Page page;
    ASSERT_TRUE(page.Load(file, n * 8192));
    if (page.TypeWord() != kDataPageWord || !page.HasTornBits() || page.SlotCount() == 0) continue;
    ++tornDataPages;
    uint8_t raw[2];
    file.ReadAt(n * 8192 + 8190, raw, 2);
    if ((raw[0] | (raw[1] << 8)) != page.U16(8190)) ++wrongBeforeRepair;
    for (uint16_t offset : page.SlotOffsets()) {
      EXPECT_GE(offset, 96) << "page " << n;
      EXPECT_LT(offset, 8192 - 2 * page.SlotCount()) << "page " << n;
    }
  }
  EXPECT_GT(tornDataPages, 20);
  EXPECT_GT(wrongBeforeRepair, tornDataPages / 2);  // a few pages keep the pattern by chance
}

// ---- database files ------------------------------------------------------------------

struct DatabaseFolder {
  ScratchFolder scratch;
  AppState app;
  RecordingEvents events;
  CSqlRecoveryTool tool{app, &events};

  explicit DatabaseFolder(const std::string& fixture) {
    fs::path primary = scratch.CopyFixture(fixture, "pubs.mdf");
    SelectDatabaseFile(app, text::Utf8ToUtf16(primary.string()));
    app.m_pRecoveryTool = &tool;
    tool.m_nOpenRetryPauseMs = 0;
  }
  fs::path Path(const std::string& name) const { return scratch.Path() / name; }
};

// Rewrites the 16-bit value at a byte offset of a file.
void PatchU16(const fs::path& path, int64_t offset, uint16_t value) {
  std::string bytes = testing_support::ReadFile(path);
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
  testing_support::WriteFile(path, bytes);
}

// Page 0's file header record of v655-pubs.mdf starts its variable data at 2338: 16 bytes
// of database identifier, then the file id and the file group id.
constexpr int64_t kPubsHeaderFileId = 2338 + 16;

TEST(DatabaseFiles, OpenIsReadOnlyAndFailsCleanlyForAMissingFile) {
  DatabaseFolder db("v655-pubs.mdf");
  fs::permissions(db.Path("pubs.mdf"), fs::perms::owner_read);
  EXPECT_EQ(db.tool.OpenDatabaseFile(), 1);
  EXPECT_EQ(db.tool.m_bFileOpen, 1u);
  EXPECT_EQ(testing_support::ReadFile(db.Path("pubs.mdf")), testing_support::ReadFile(testing_support::Fixture("v655-pubs.mdf")));

  AppState app;
  CSqlRecoveryTool tool(app);
  tool.m_nOpenRetryPauseMs = 0;
  SelectDatabaseFile(app, text::Utf8ToUtf16((db.scratch.Path() / "absent.mdf").string()));
  EXPECT_EQ(tool.OpenDatabaseFile(), 0);
  EXPECT_EQ(tool.m_bFileOpen, 0u);
}

TEST(DatabaseFiles, FindsTheSecondaryFileOnceAndNothingElse) {
  DatabaseFolder db("v655-pubs.mdf");
  // A secondary file of the same database: a copy whose file header says file id 3.
  fs::copy_file(db.Path("pubs.mdf"), db.Path("pubs_2.ndf"));
  PatchU16(db.Path("pubs_2.ndf"), kPubsHeaderFileId, 3);
  // The same file again under another letter case, a log file, and another database.
  fs::copy_file(db.Path("pubs_2.ndf"), db.Path("PUBS_2.NDF"));
  fs::copy_file(db.Path("pubs_2.ndf"), db.Path("PUBS_LOG.LDF"));
  db.scratch.CopyFixture("v706-movies.mdf");
  fs::create_directory(db.Path("folder.ndf"));

  ASSERT_EQ(db.tool.OpenDatabaseFile(), 1);
  db.tool.FindSecondaryFiles();
  ASSERT_EQ(db.app.m_arrNdfFiles.size(), 2u);
  const StructNDFFile& primary = db.app.m_arrNdfFiles[0];
  EXPECT_EQ(primary.m_nFileId, 1);
  EXPECT_EQ(primary.m_nFileGroupId, 1);
  EXPECT_EQ(primary.m_strFileName, u"pubs.mdf");
  EXPECT_EQ(primary.m_nFileSize, 2359296);
  const StructNDFFile& secondary = db.app.m_arrNdfFiles[1];
  EXPECT_EQ(secondary.m_nFileId, 3);
  EXPECT_EQ(secondary.m_nFileGroupId, 1);
  EXPECT_TRUE(text::EqualsNoCase(secondary.m_strFileName, u"pubs_2.ndf"));
  EXPECT_EQ(db.tool.PathOfFileId(3), secondary.m_strPath);
  EXPECT_EQ(db.tool.PathOfFileId(2), u"");
}

TEST(DatabaseFiles, APrimaryWithoutFileHeaderStillListsItself) {
  DatabaseFolder db("v655-pubs.mdf");
  PatchU16(db.Path("pubs.mdf"), kHeaderObjectId, 1234);  // page 0 no longer a file header
  fs::copy_file(testing_support::Fixture("v655-pubs.mdf"), db.Path("other.ndf"));
  PatchU16(db.Path("other.ndf"), kPubsHeaderFileId, 3);  // its identifier is not all zero
  db.tool.FindSecondaryFiles();
  ASSERT_EQ(db.app.m_arrNdfFiles.size(), 1u);
  EXPECT_EQ(db.app.m_arrNdfFiles[0].m_nFileId, 1);
}

// The file-list page of v655-pubs.mdf is page 32; its second row (offset 888) is the log.
constexpr int64_t kPubsFileListLogRow = 32 * 8192 + 888;

void FileListPages(CSqlRecoveryTool& tool) { tool.m_arrFileListPages = {{32 * 8192, 1}}; }

TEST(DatabaseFiles, FileListReadsDataFilesAndLogsOnlyTheMissingOnes) {
  {
    DatabaseFolder db("v655-pubs.mdf");
    db.tool.FindSecondaryFiles();
    FileListPages(db.tool);
    db.tool.ReadFileList();
    ASSERT_EQ(db.tool.m_arrNdfFileInfo.size(), 1u);  // the log row is left out
    EXPECT_EQ(db.tool.m_arrNdfFileInfo[0].m_nFileId, 1);
    EXPECT_EQ(db.tool.m_arrNdfFileInfo[0].m_strLogicalName, u"pubs.mdf");
    EXPECT_EQ(db.tool.m_arrNdfFileInfo[0].m_strPhysicalName, u"C:\\dbs\\pubs.mdf");
    EXPECT_TRUE(db.events.logLines.empty());
  }
  {
    // Turn the log row into a data file with id 3 that is not in the folder.
    DatabaseFolder db("v655-pubs.mdf");
    PatchU16(db.Path("pubs.mdf"), kPubsFileListLogRow + 4, 0x0002);
    PatchU16(db.Path("pubs.mdf"), kPubsFileListLogRow + 8, 3);
    db.tool.FindSecondaryFiles();
    FileListPages(db.tool);
    db.tool.ReadFileList();
    ASSERT_EQ(db.tool.m_arrNdfFileInfo.size(), 2u);
    ASSERT_EQ(db.events.logLines.size(), 1u);
    EXPECT_EQ(db.events.logLines[0], u"Some missing files of corresponding selected database are as follows: pubs_log.ldf");
  }
}

TEST(DatabaseFiles, CataloguePageWalkVisitsLiveRowsAndStopsOnRequest) {
  DatabaseFolder db("v655-pubs.mdf");
  db.tool.FindSecondaryFiles();
  std::vector<StructFilePages> pages = {{32 * 8192, 1}, {32 * 8192, 7}, {32 * 8192, 1}};  // file 7 is unknown
  int rows = 0;
  EXPECT_EQ(db.tool.WalkCataloguePages(pages, [&](const Page&, const CatalogueRow& row) {
    EXPECT_FALSE(row.IsGhost());
    ++rows;
    return true;
  }), 1);
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(db.app.m_nRecordCount, 4);
  EXPECT_EQ(db.events.steps, 3);

  db.app.m_bAbortTask = 1;
  rows = 0;
  EXPECT_EQ(db.tool.WalkCataloguePages(pages, [&](const Page&, const CatalogueRow&) { ++rows; return true; }), 0);
  EXPECT_EQ(rows, 2);  // the first page's rows are kept, then the walk ends
  EXPECT_EQ(db.events.taskFinished, 1);
}

TEST(DatabaseFiles, BootPageOfEveryFixtureGivesItsVersionsAndCollation) {
  struct Expected {
    const char* file;
    uint16_t current, created;
    uint32_t collation;
  } cases[] = {
      {"v539-model.mdf", 539, 539, 53284},       {"v539-pubs.mdf", 539, 539, 53284},
      {"v611-pubs-from539.mdf", 611, 539, 872468488}, {"v611-renthouse.mdf", 611, 611, 53251},
      {"v611-school.mdf", 611, 611, 872468488},  {"v655-pubs.mdf", 655, 655, 53256},
      {"v655-qlsinhvien.mdf", 655, 655, 872468488}, {"v655-uploadedimage.mdf", 655, 655, 872468488},
      {"v661-bookshop.mdf", 661, 661, 53256},    {"v661-dnn-from611.mdf", 661, 611, 872468488},
      {"v706-movies.mdf", 706, 706, 872468488},  {"v706-musicstore.mdf", 706, 706, 872468488},
      {"v782-model.mdf", 782, 782, 872468488},   {"v852-school-from706.mdf", 852, 706, 872468488},
      {"v869-dnn-from611.mdf", 869, 611, 872468488},
  };
  for (const Expected& e : cases) {
    std::string out = testing_support::RunProbe({"files", testing_support::Fixture(e.file).string()});
    EXPECT_NE(out.find("version current " + std::to_string(e.current) + " created " + std::to_string(e.created) + "\n"),
              std::string::npos) << e.file << "\n" << out;
    EXPECT_NE(out.find("collation id " + std::to_string(e.collation) + " "), std::string::npos) << e.file;
    EXPECT_NE(out.find("data file id 1 group 1 size "), std::string::npos) << e.file;
    EXPECT_NE(out.find("file list id 1 name "), std::string::npos) << e.file;
  }
}

}  // namespace
