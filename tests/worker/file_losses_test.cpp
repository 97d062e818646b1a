// What a data file lost is recorded in the ledger where it is met, with the file's own
// name: a cut (also one whose maps lie: an IAM page in use maps past the end, whatever the
// free-space page says), a secondary file the database lists that is absent, empty or
// shorter than its header page, and each table whose pages lie in it. Whole files, with or
// without their header and maps, leave no file loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "desktop/tasks/recover_thread.h"
#include "engine/loss_verdicts.h"
#include "engine/scan/database_file_ends.h"
#include "engine/scan/iam_page.h"
#include "platform/text.h"
#include "support/desktop_repair.h"
#include "support/fixtures.h"
#include "support/task_log_events.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunProbe;
using testing_support::ScratchFolder;
using testing_support::WriteFile;

constexpr size_t kPage = 8192;

// A repair run in this process as the window runs it, with its ledger.
struct Repaired {
  AppState app;
  testing_support::TaskLogEvents events;
  Prompts prompts;
  TaskState state;
  CSqlRecoveryTool tool{app, &events, &prompts};

  explicit Repaired(const fs::path& path) {
    testing_support::RepairAsSelected(tool, app, events, prompts, state, text::Utf8ToUtf16(path.string()));
  }
  std::vector<Loss> Of(LossKind kind) const {
    std::vector<Loss> found;
    for (const Loss& loss : app.m_losses.All())
      if (loss.kind == kind) found.push_back(loss);
    return found;
  }
  bool Names(LossKind kind, const std::u16string& subject, const std::u16string& file) const {
    for (const Loss& loss : Of(kind))
      if (loss.subject == subject && loss.file == file) return true;
    return false;
  }
  // The losses of files and of tables' pages in files: none for a whole file.
  std::vector<std::string> FileLosses() const {
    std::vector<std::string> found;
    for (const Loss& loss : app.m_losses.All())
      if (OfAFile(loss.kind) || loss.kind == LossKind::kTablePagesCut || loss.kind == LossKind::kTableInFile)
        found.push_back(text::Utf16ToUtf8(loss.line));
    return found;
  }
};

// The "== TABLE name (n rows)" lines of `probe rows`.
std::vector<std::string> CountLines(const std::string& out) {
  std::vector<std::string> lines;
  for (size_t at = out.find("== TABLE "); at != std::string::npos; at = out.find("== TABLE ", at + 1))
    lines.push_back(out.substr(at, out.find('\n', at) - at));
  return lines;
}

fs::path WriteIn(const ScratchFolder& folder, const std::string& sub, const std::string& bytes) {
  fs::path dir = folder.Path() / sub;
  fs::create_directories(dir);
  WriteFile(dir / "db.mdf", bytes);
  return dir / "db.mdf";
}

// ---- maps that lie ---------------------------------------------------------------------

struct LyingMaps {
  const char* fixture;
  size_t keptPages;
  bool bodyZeroed;  // the free-space page's body zeroed; else its bytes of the pages cut cleared
};

// The free-space page made to mark no page past the cut used, then the file cut there.
std::string LyingCopy(const LyingMaps& c) {
  std::string bytes = ReadFile(testing_support::Fixture(c.fixture));
  if (c.bodyZeroed)
    std::fill(bytes.begin() + kPage + kPageHeaderSize, bytes.begin() + 2 * kPage, '\0');
  else
    for (size_t page = c.keptPages; page < bytes.size() / kPage; ++page) bytes[kPage + kFreeSpaceBytes + page] = 0;
  bytes.resize(c.keptPages * kPage);
  return bytes;
}

// Rows lost to a cut are a cut, whatever the free-space page says of the pages cut: the IAM
// pages in use that map them prove it. Said, failed and recorded under the file's name.
TEST(FileLosses, ACutIsProvedByThePagesInUseIamPagesMapWhateverTheFreeSpacePageSays) {
  std::vector<LyingMaps> cases = {{"v655-pubs.mdf", 200, true}, {"v539-pubs.mdf", 200, true}};
  for (const char* fixture : {"v655-pubs.mdf", "v539-pubs.mdf"})
    for (size_t kept : {48, 96, 128, 144, 160, 176, 192, 200, 208})
      cases.push_back({fixture, kept, false});
  ScratchFolder folder;
  int lossy = 0;
  for (const LyingMaps& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fixture << " cut at " << c.keptPages
                                    << (c.bodyZeroed ? ", free-space page's body zeroed" : ", its bits cleared"));
    int exitCode = -1;
    std::string whole = RunProbe({"rows", testing_support::Fixture(c.fixture).string()}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    fs::path path = WriteIn(folder, std::string(c.fixture) + std::to_string(c.keptPages) + (c.bodyZeroed ? "z" : "c"),
                            LyingCopy(c));
    std::string log;
    std::string out = RunProbe({"rows", path.string()}, &exitCode, &log);
    if (CountLines(out) == CountLines(whole)) continue;  // nothing lost: nothing to prove
    ++lossy;
    EXPECT_EQ(exitCode, 1) << log;
    EXPECT_NE(log.find("cut short"), std::string::npos) << log;
    EXPECT_EQ(log.find("no used page is missing"), std::string::npos) << log;
    Repaired repaired(path);
    EXPECT_TRUE(repaired.Names(LossKind::kFileCut, u"", u"db.mdf")) << testing::PrintToString(repaired.FileLosses());
    EXPECT_TRUE(OutputLostSomething(repaired.app.m_losses, LossScope::kTableRows));
  }
  EXPECT_GE(lossy, 10);
}

// The pubs file of the 2008 layout cut at 200 pages with its free-space page's body zeroed:
// employee's pages lay past the cut, and its loss names it.
TEST(FileLosses, TheTableWhosePagesLayPastTheCutIsNamed) {
  ScratchFolder folder;
  fs::path path = WriteIn(folder, "pubs200", LyingCopy({"v655-pubs.mdf", 200, true}));
  Repaired repaired(path);
  EXPECT_TRUE(repaired.Names(LossKind::kTablePagesCut, u"dbo.employee", u"db.mdf"))
      << testing::PrintToString(repaired.FileLosses());
  EXPECT_TRUE(OutputLostSomething(repaired.app.m_losses, LossScope::kTableRows, {u"dbo.employee"}));
}

// Only a link is excused by maps that mark its page free: the free pages the scan reads keep
// links to pages freed with them. A page an IAM page in use maps is not.
TEST(FileLosses, APagePastTheEndIsExcusedByFreeMapsOnlyWhenALinkNamedIt) {
  struct Case {
    const char* name;
    size_t keptPages;
    bool headerLost;
    int64_t page;
    NeededBy by;
    bool provesCut;
  } cases[] = {
      // Pubs of the 2008 layout records 288 pages and uses 0 to 237: a cut at 240 leaves the
      // maps marking every page it lacks free.
      {"unused pages cut, a link", 240, false, 250, NeededBy::kLink, false},
      {"unused pages cut, a mapped page", 240, false, 250, NeededBy::kMap, true},
      {"unused pages cut, a link past the recorded size", 240, false, 300, NeededBy::kLink, true},
      {"whole, a mapped page past the end", 288, false, 300, NeededBy::kMap, false},
      {"whole, a link past the end", 288, false, 300, NeededBy::kLink, false},
      {"header lost, unused pages cut, a link", 240, true, 250, NeededBy::kLink, true},
      {"used pages cut, a link", 200, false, 210, NeededBy::kLink, true},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = ReadFile(testing_support::Fixture("v655-pubs.mdf"));
    if (c.headerLost) std::fill(bytes.begin(), bytes.begin() + kPage, '\0');
    bytes.resize(c.keptPages * kPage);
    fs::path path = WriteIn(folder, c.name, bytes);
    AppState app;
    SelectDatabaseFile(app, text::Utf8ToUtf16(path.string()));
    EXPECT_EQ(PagePastEndProvesCut(app, 1, c.page, c.by), c.provesCut);
    // The file-end verdict judges by the same rule.
    FileEnd end = ExamineFileEnd(platform::ReadOnlyFile(app.m_strDatabasePath));
    std::optional<int64_t> page = c.page;
    FileEnd judged = c.by == NeededBy::kMap ? WithNeededPages(end, page) : WithNeededPages(end, std::nullopt, page);
    EXPECT_EQ(judged.missingBytes > 0, c.provesCut);
  }
}

// ---- whole files ------------------------------------------------------------------------

TEST(FileLosses, NoWholeFileRecordsAFileLoss) {
  ScratchFolder folder;
  for (const std::string& fixture : testing_support::FixtureNames()) {
    std::string bytes = ReadFile(testing_support::Fixture(fixture));
    std::string lost = bytes;
    std::fill(lost.begin(), lost.begin() + 3 * kPage, '\0');
    for (bool headerAndMapsLost : {false, true}) {
      SCOPED_TRACE(fixture + (headerAndMapsLost ? ", pages 0 to 2 zeroed" : ""));
      fs::path path = WriteIn(folder, fixture + (headerAndMapsLost ? "-lost" : ""), headerAndMapsLost ? lost : bytes);
      Repaired repaired(path);
      ASSERT_EQ(repaired.state.m_bRepairCompleted, 1u);
      EXPECT_EQ(repaired.FileLosses(), std::vector<std::string>{});
    }
  }
}

// ---- secondary files --------------------------------------------------------------------

void PutU16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}
uint16_t GetU16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}
void PutUtf16(std::string& bytes, size_t at, size_t room, const std::u16string& value) {
  std::fill(bytes.begin() + at, bytes.begin() + at + room, '\0');
  for (size_t i = 0; i < value.size() && 2 * i + 1 < room; ++i) PutU16(bytes, at + 2 * i, value[i]);
}

// The file-list page of v655-pubs.mdf is page 32; its second row (offset 888) is the log's.
constexpr size_t kFileListLogRow = 32 * kPage + 888;
constexpr size_t kHeaderRecordFileId = 2338 + 16;  // in page 0: the file id of the header record

// The pages the IAM page at `iamPage` of `bytes` maps, one by one.
std::vector<int64_t> MappedPages(const std::string& bytes, int64_t iamPage) {
  Page iam;
  iam.Assign(reinterpret_cast<const uint8_t*>(bytes.data()) + iamPage * kPage, iamPage * kPage);
  std::vector<int64_t> pages;
  ForEachMappedRun(iam, [&](uint16_t, int64_t firstPageOffset, size_t count, bool) {
    for (size_t i = 0; i < count; ++i) pages.push_back(firstPageOffset / static_cast<int64_t>(kPage) + i);
    return true;
  });
  return pages;
}

// Pubs of the 2008 layout as two files: its file list names a second data file, pubs_2.ndf
// (file id 3), which holds the pages of employee, moved there from the primary file; the IAM
// page that stays in the primary maps them in file 3.
struct TwoFileSet {
  std::string primary;
  std::string secondary;
};

TwoFileSet MakeTwoFileSet() {
  ScratchFolder folder;
  fs::path copy = folder.CopyFixture("v655-pubs.mdf");
  Repaired read(copy);
  int64_t iamPage = -1;
  for (const StructTableInfo& table : read.tool.m_pTables)
    if (table.m_strDisplayName == u"dbo.employee" && !table.m_arrIamPages.empty())
      iamPage = table.m_arrIamPages.front().m_nPageOffset / static_cast<int64_t>(kPage);
  EXPECT_GT(iamPage, 0);
  TwoFileSet set;
  set.primary = ReadFile(copy);
  std::vector<int64_t> pages = MappedPages(set.primary, iamPage);
  EXPECT_FALSE(pages.empty());
  set.secondary = set.primary.substr(0, 9 * kPage);  // header, allocation pages, boot page
  set.secondary.resize(set.primary.size(), '\0');
  set.secondary[kHeaderPageFileId] = 3;
  PutU16(set.secondary, kHeaderRecordFileId, 3);
  for (int64_t page : pages) {
    size_t at = static_cast<size_t>(page) * kPage;
    std::copy(set.primary.begin() + at, set.primary.begin() + at + kPage, set.secondary.begin() + at);
    PutU16(set.secondary, at + kHeaderPageFileId, 3);
    for (size_t link : {kHeaderPrevFileId, kHeaderNextFileId})
      if (GetU16(set.secondary, at + link) == 1) PutU16(set.secondary, at + link, 3);
    std::fill(set.primary.begin() + at, set.primary.begin() + at + kPage, '\0');
  }
  // The IAM page maps file 3: its interval and its single pages.
  size_t iam = static_cast<size_t>(iamPage) * kPage;
  size_t record = iam + GetU16(set.primary, iam + kPage - 2);
  PutU16(set.primary, record + kIamIntervalFile, 3);
  for (size_t k = 0; k < kIamSinglePageCount; ++k) {
    size_t at = record + kIamSinglePages + k * kIamSinglePageSize;
    if (GetU16(set.primary, at + 4) != 0) PutU16(set.primary, at + 4, 3);
  }
  // The file list names it: the log's row made a data file's.
  PutU16(set.primary, kFileListLogRow + 4, 0x0002);
  PutU16(set.primary, kFileListLogRow + 8, 3);
  PutUtf16(set.primary, kFileListLogRow + 10, 256, u"pubs_2");
  PutUtf16(set.primary, kFileListLogRow + 266, 520, u"C:\\dbs\\pubs_2.ndf");
  return set;
}

TEST(FileLosses, ASecondaryFileThatCannotBeReadIsNamedWithTheTablesInIt) {
  struct Case {
    const char* name;
    long long bytes;  // of the secondary file; -1: absent
    LossKind kind;
    const char* says;
  } cases[] = {
      {"whole", 288 * kPage, LossKind::kFileCut, nullptr},
      {"absent", -1, LossKind::kFileAbsent,
       "The secondary data file pubs_2.ndf that the database lists is absent: the rows of the tables whose pages lie "
       "in it are missing."},
      {"empty", 0, LossKind::kFileEmpty,
       "The secondary data file pubs_2.ndf is empty: the rows of the tables whose pages lie in it are missing."},
      {"half a page", 4096, LossKind::kFileShort,
       "The secondary data file pubs_2.ndf holds 4096 bytes, less than its header page: the rows of the tables whose "
       "pages lie in it are missing."},
  };
  TwoFileSet set = MakeTwoFileSet();
  ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = folder.Path() / c.name;
    fs::create_directories(dir);
    WriteFile(dir / "pubs.mdf", set.primary);
    if (c.bytes >= 0) WriteFile(dir / "pubs_2.ndf", set.secondary.substr(0, static_cast<size_t>(c.bytes)));
    int exitCode = -1;
    std::string log;
    std::string out = RunProbe({"rows", (dir / "pubs.mdf").string()}, &exitCode, &log);
    Repaired repaired(dir / "pubs.mdf");
    ASSERT_EQ(repaired.state.m_bRepairCompleted, 1u);
    if (!c.says) {
      // Every row is read from where the file list says it lies.
      EXPECT_NE(out.find("== TABLE dbo.employee (43 rows)"), std::string::npos) << out;
      EXPECT_EQ(exitCode, 0) << log;
      EXPECT_EQ(repaired.FileLosses(), std::vector<std::string>{});
      continue;
    }
    EXPECT_NE(out.find("== TABLE dbo.employee (0 rows)"), std::string::npos) << out;
    const std::string table =
        std::string("Table dbo.employee: its pages lie in the secondary data file pubs_2.ndf, which is ");
    for (const std::string& said : {log, testing::PrintToString(repaired.events.log)}) {
      EXPECT_NE(said.find(c.says), std::string::npos) << said;
      EXPECT_NE(said.find(table), std::string::npos) << said;
    }
    EXPECT_TRUE(repaired.Names(c.kind, u"", u"pubs_2.ndf")) << testing::PrintToString(repaired.FileLosses());
    EXPECT_TRUE(repaired.Names(LossKind::kTableInFile, u"dbo.employee", u"pubs_2.ndf"))
        << testing::PrintToString(repaired.FileLosses());
    // Only employee lies there.
    EXPECT_EQ(repaired.Of(LossKind::kTableInFile).size(), 1u);
    EXPECT_TRUE(OutputLostSomething(repaired.app.m_losses, LossScope::kTableRows, {u"dbo.employee"}));
  }
}

}  // namespace
