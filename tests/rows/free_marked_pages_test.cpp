// Pages of a table whose allocation bit in the page free space page was cleared: the
// pages, their headers, the IAM chain and the catalogue are intact, only the bit lies. The
// Standard Scan may pass over them but says so and names the table for the closing
// notice; the Advanced Scan reads every row. Intact files keep their rows in both modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/tasks/repair_notice.h"
#include "desktop/tasks/recover_thread.h"
#include "platform/text.h"
#include "support/damage_tool.h"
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

uint16_t U16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}
uint32_t U32(const std::string& bytes, size_t at) { return U16(bytes, at) | (static_cast<uint32_t>(U16(bytes, at + 2)) << 16); }

// The pages an IAM page maps: the single pages its header record names, then the eight
// pages of each extent its bitmap record marks.
struct MappedPage {
  size_t number;
  bool single;
};
std::vector<MappedPage> MappedPages(const std::string& bytes, size_t iamPage) {
  std::vector<MappedPage> pages;
  size_t iam = iamPage * kPage;
  size_t intervalPage = 0;
  for (uint16_t slot = 0; slot < U16(bytes, iam + 22); ++slot) {
    size_t offset = U16(bytes, iam + kPage - 2 - 2 * slot);
    // Slot 0's entry ends the page: under torn-page protection its high byte is the
    // sector's torn bits, and the header record lies at 96.
    if (slot == 0 && (offset & 0xFF) == 0x60) offset = 96;
    size_t record = iam + offset;
    if (U16(bytes, record + 2) == 94) {  // the header record
      intervalPage = (U32(bytes, record + 40) >> 8) << 8;
      for (size_t k = 0; k < 8; ++k)
        if (uint32_t number = U32(bytes, record + 46 + 6 * k)) pages.push_back({number, true});
      continue;
    }
    for (size_t j = 0; j < 7988 && record + 4 + j < iam + kPage; ++j)
      for (unsigned i = 0; i < 8; ++i)
        if ((static_cast<uint8_t>(bytes[record + 4 + j]) >> i) & 1)
          for (size_t k = 0; k < 8; ++k) pages.push_back({intervalPage + (8 * j + i) * 8 + k, false});
  }
  return pages;
}

// Clears the allocation bit (0x40 of its byte in page 1, from offset 100) of every data
// page the IAM page maps whose header names the IAM page's allocation unit; the number of
// pages changed.
size_t ClearAllocationBits(const fs::path& file, size_t iamPage) {
  std::string bytes = ReadFile(file);
  size_t iam = iamPage * kPage;
  size_t cleared = 0;
  for (const MappedPage& mapped : MappedPages(bytes, iamPage)) {
    size_t page = mapped.number * kPage;
    if (page + kPage > bytes.size() || mapped.number >= 8088) continue;
    // The 7.0/2000 layout names the table alone; the later one its allocation unit (index id 256).
    uint16_t indexId = U16(bytes, iam + 6);
    if (U16(bytes, page) != 0x0101 || U32(bytes, page + 24) != U32(bytes, iam + 24) ||
        (indexId >= 256 && U16(bytes, page + 6) != indexId))
      continue;
    bytes[kPage + 100 + mapped.number] = static_cast<char>(bytes[kPage + 100 + mapped.number] & ~0x40);
    ++cleared;
  }
  WriteFile(file, bytes);
  return cleared;
}

// The grown copy's tool marks its new extents in the IAM page and the free-space page; a
// server that grew the table would have given them to it in the global allocation map
// (page 2) too: its bitmap record clears an extent's bit when the extent is allocated.
void AllocateMappedExtents(const fs::path& file, size_t iamPage) {
  std::string bytes = ReadFile(file);
  size_t gam = 2 * kPage;
  size_t bitmap = 0;
  for (uint16_t slot = 0; slot < U16(bytes, gam + 22); ++slot) {
    size_t record = gam + U16(bytes, gam + kPage - 2 - 2 * slot);
    if (U16(bytes, record + 2) == 7992) bitmap = record + 4;
  }
  ASSERT_NE(bitmap, 0u);
  for (const MappedPage& mapped : MappedPages(bytes, iamPage)) {
    if (mapped.single) continue;
    size_t extent = mapped.number / 8;
    bytes[bitmap + extent / 8] = static_cast<char>(bytes[bitmap + extent / 8] & ~(1 << (extent % 8)));
  }
  WriteFile(file, bytes);
}

struct Case {
  const char* fixture;
  size_t iamPage;  // the table's first IAM page (probe catalog: "iam 1:N")
  const char* table;
  int grownMegabytes;  // 0: the fixture as it is; else a grown copy, whose extents the IAM bitmap maps
  const char* line;    // what the Standard Scan says
};

const Case kCases[] = {
    // One bit empties a one-page table.
    {"v655-pubs.mdf", 93, "dbo.authors", 0,
     "Table dbo.authors: 1 page that its IAM pages map holds 23 of its rows, but the page free space page marks it "
     "free; the Standard Scan did not read it (the Advanced Scan reads it)."},
    {"v706-musicstore.mdf", 270, "dbo.Albums", 0,
     "Table dbo.Albums: 5 pages that its IAM pages map hold 246 of its rows, but the page free space page marks them "
     "free; the Standard Scan did not read them (the Advanced Scan reads them)."},
    {"v539-pubs.mdf", 172, "titleauthor", 0, nullptr},
    {"v706-musicstore.mdf", 270, "dbo.Albums", 4, nullptr},
};

TEST(FreeMarkedPages, TheStandardScanSaysWhatItPassedOverAndTheAdvancedScanReadsIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.fixture << " " << c.table << " grown " << c.grownMegabytes);
    if (c.grownMegabytes && !testing_support::HaveGrowTool()) GTEST_SKIP() << "python3 or the grow tool is missing";
    ScratchFolder folder;
    fs::path intact = folder.CopyFixture(c.fixture, "intact.mdf");
    if (c.grownMegabytes) {
      fs::path grown = folder.Path() / "grown.mdf";
      ASSERT_TRUE(testing_support::RunGrowTool(intact, grown, c.iamPage, c.grownMegabytes));
      AllocateMappedExtents(grown, c.iamPage);
      fs::copy_file(grown, intact, fs::copy_options::overwrite_existing);
      fs::remove(grown);
    }
    fs::path freed = folder.Path() / "freed.mdf";
    fs::copy_file(intact, freed);
    size_t cleared = ClearAllocationBits(freed, c.iamPage);
    ASSERT_GT(cleared, 0u);

    int exitCode = -1;
    std::string expected = RunProbe({"rows", intact.string(), c.table}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    std::string rowsLine = expected.substr(0, expected.find('\n'));
    ASSERT_EQ(rowsLine.find("(0 rows)"), std::string::npos) << rowsLine;

    // The Standard Scan reads none of those pages, and says so with the table.
    std::string log;
    std::string standard = RunProbe({"rows", freed.string(), c.table}, &exitCode, &log);
    EXPECT_EQ(standard.substr(0, standard.find('\n')), "== TABLE " + std::string(c.table) + " (0 rows)");
    if (c.line) {
      EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
    std::string start = "Table " + std::string(c.table) + ": " + std::to_string(cleared) + " page";
    EXPECT_NE(log.find(start), std::string::npos) << log;
    EXPECT_NE(log.find("the Standard Scan did not read"), std::string::npos) << log;
    // The table is counted and then shown: the line is said once.
    EXPECT_EQ(Occurrences(log, start), 1u) << log;

    // The Advanced Scan reads every row, as of the intact file, and says what it read.
    std::string advanced = RunProbe({"rows", freed.string(), c.table, "--advanced"}, &exitCode, &log);
    EXPECT_EQ(advanced, expected);
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(log.find(start), std::string::npos) << log;
    EXPECT_NE(log.find("they are read.") + log.find("it is read."), 2 * std::string::npos) << log;
  }
}

// The repair's count: the table is named for the closing notice, which then suggests the
// Advanced Scan; after an Advanced Scan repair nothing is missing.
TEST(FreeMarkedPages, TheStandardScanRepairNamesTheTableForItsClosingNotice) {
  for (uint8_t scanMode : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "scan mode " << int{scanMode});
    ScratchFolder folder;
    fs::path freed = folder.CopyFixture("v706-musicstore.mdf");
    ASSERT_EQ(ClearAllocationBits(freed, 270), 5u);
    AppState app;
    app.m_nScanMode = scanMode;
    testing_support::TaskLogEvents events;
    Prompts prompts;
    TaskState state;
    CSqlRecoveryTool tool(app, &events, &prompts);
    testing_support::RepairAsSelected(tool, app, events, prompts, state, text::Utf8ToUtf16(freed.string()));
    ASSERT_EQ(state.m_bRepairCompleted, 1u);
    auto logged = [&events](const std::string& line) {
      return std::find(events.log.begin(), events.log.end(), line) != events.log.end();
    };
    if (scanMode == 1) {
      EXPECT_EQ(SubjectsWithLoss(app.m_losses, {LossKind::kTablePages}), std::vector<std::u16string>{u"dbo.Albums"});
      EXPECT_TRUE(logged("dbo.Albums  :  0 Records"));
    } else {
      EXPECT_TRUE(SubjectsWithLoss(app.m_losses, {LossKind::kTablePages}).empty());
      EXPECT_TRUE(logged("dbo.Albums  :  246 Records"));
    }
  }
}

// Every real file keeps its rows: the two scan modes give the same rows, with and without
// deleted records, and no page of an intact file is said to be marked free.
TEST(FreeMarkedPages, IntactFilesGiveTheSameRowsInBothScanModes) {
  for (const std::string& fixture : testing_support::FixtureNames()) {
    ScratchFolder folder;
    fs::path copy = folder.CopyFixture(fixture);
    for (const char* deleted : {"", "--deleted"}) {
      SCOPED_TRACE(testing::Message() << fixture << " " << deleted);
      std::vector<std::string> args = {"rows", copy.string()};
      if (*deleted) args.push_back(deleted);
      int exitCode = -1;
      std::string log;
      std::string standard = RunProbe(args, &exitCode, &log);
      EXPECT_EQ(exitCode, 0);
      EXPECT_EQ(log.find("page free space page"), std::string::npos) << log;
      args.push_back("--advanced");
      EXPECT_EQ(RunProbe(args, &exitCode, &log), standard);
      EXPECT_EQ(exitCode, 0);
      EXPECT_EQ(log.find("page free space page"), std::string::npos) << log;
    }
  }
}

}  // namespace
