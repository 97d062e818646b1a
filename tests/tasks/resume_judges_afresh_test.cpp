// A repair resumed from its saved scan holds again what the reading of the catalogue lost
// (kept beside the scan), and judges the files' ends and reads the tables afresh: resumed
// and fresh repairs of the same file give the same notice, and a file that changed between
// them is judged as it is now. A findings file of the earlier form is not offered.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>

#include "desktop/tasks/recover_thread.h"
#include "desktop/tasks/repair_notice.h"
#include "engine/scan/saved_scan_file.h"
#include "engine/scan/scan_findings.h"
#include "platform/checksum.h"
#include "platform/text.h"
#include "support/desktop_repair.h"
#include "support/fixtures.h"
#include "support/task_log_events.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kPage = 8192;

class ScriptedResume : public Prompts {
 public:
  explicit ScriptedResume(bool yes) : yes_(yes) {}
  bool AskResumeRepair() override {
    ++asked;
    return yes_;
  }
  int asked = 0;

 private:
  bool yes_;
};

struct Repaired {
  bool resumed = false;
  bool asked = false;
  std::u16string notice;
  std::set<std::tuple<LossKind, std::u16string, std::u16string, int64_t>> losses;
  std::vector<std::string> log;

  bool Logged(const std::string& part) const {
    return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.find(part) != line.npos; });
  }
};

Repaired Repair(const fs::path& file, bool resume, uint8_t scanMode = 1) {
  AppState app;
  app.m_nScanMode = scanMode;
  testing_support::TaskLogEvents events;
  ScriptedResume prompts(resume);
  TaskState state;
  CSqlRecoveryTool tool(app, &events, &prompts);
  testing_support::RepairAsSelected(tool, app, events, prompts, state, text::Utf8ToUtf16(file.string()));
  Repaired repaired;
  EXPECT_EQ(state.m_bRepairCompleted, 1u);
  repaired.resumed = state.m_bScanLoaded != 0;
  repaired.asked = prompts.asked > 0;
  repaired.notice = RepairCompleteNotice(RepairOutcomeOf(app, state));
  for (const Loss& loss : app.m_losses.All()) repaired.losses.emplace(loss.kind, loss.subject, loss.file, loss.page);
  repaired.log = std::move(events.log);
  return repaired;
}

std::string Garbled(std::string bytes, size_t page) {
  for (size_t i = 0; i < 96; ++i) bytes[page * kPage + i] = static_cast<char>(0xA5 ^ (i * 37));
  return bytes;
}

const char kSuccess[] = "repaired successfully";

bool Says(const std::u16string& notice, const std::string& part) {
  return text::Utf16ToUtf8(notice).find(part) != std::string::npos;
}

// A two-file set: pubs (2008) as the primary, and a secondary file id 3 whose free-space
// page marks pages 10 to 237 used, `secondaryBytes` long.
fs::path WriteSet(const fs::path& dir, size_t secondaryBytes) {
  fs::create_directories(dir);
  std::string pubs = testing_support::ReadFile(testing_support::Fixture("v655-pubs.mdf"));
  testing_support::WriteFile(dir / "pubs.mdf", pubs);
  std::string secondary = pubs.substr(0, 9 * kPage);
  secondary.resize(pubs.size(), '\0');
  secondary[36] = 3;         // page 0's own id names file 3
  secondary[2338 + 16] = 3;  // and so does its file header record
  secondary.resize(secondaryBytes, '\0');
  testing_support::WriteFile(dir / "pubs_2.ndf", secondary);
  return dir / "pubs.mdf";
}

}  // namespace

TEST(ResumedRepair, SaysWhatTheFreshRepairSaid) {
  const std::string pubs = testing_support::ReadFile(testing_support::Fixture("v655-pubs.mdf"));
  const std::string music = testing_support::ReadFile(testing_support::Fixture("v706-musicstore.mdf"));
  struct Case {
    const char* name;
    std::string bytes;
    uint8_t scanMode;
    const char* names;  // what the notice names; null: a success
  } cases[] = {
      {"whole.mdf", pubs, 1, nullptr},
      {"whole-advanced.mdf", pubs, 2, nullptr},
      // One of the five data pages of Albums.
      {"albums.mdf", Garbled(music, 277), 1, "dbo.Albums"},
      // The pages of sales lay past the end.
      {"cut.mdf", pubs.substr(0, 180 * kPage), 1, "dbo.sales"},
  };
  testing_support::ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = folder.Path() / c.name;
    testing_support::WriteFile(file, c.bytes);
    Repaired fresh = Repair(file, true, c.scanMode);
    Repaired resumed = Repair(file, true, c.scanMode);
    ASSERT_FALSE(fresh.resumed);
    ASSERT_TRUE(resumed.resumed);
    EXPECT_EQ(text::Utf16ToUtf8(resumed.notice), text::Utf16ToUtf8(fresh.notice));
    EXPECT_TRUE(resumed.losses == fresh.losses);
    if (c.names) {
      EXPECT_TRUE(Says(fresh.notice, c.names)) << text::Utf16ToUtf8(fresh.notice);
      EXPECT_FALSE(Says(fresh.notice, kSuccess));
    } else {
      EXPECT_TRUE(Says(fresh.notice, kSuccess)) << text::Utf16ToUtf8(fresh.notice);
      EXPECT_TRUE(fresh.losses.empty());
    }
  }
}

// What the files' ends show is never replayed from the fresh repair: each reading judges
// the files as they are.
TEST(ResumedRepair, JudgesAFileThatChangedAsItIsNow) {
  testing_support::ScratchFolder folder;
  const std::string cutLine = "The secondary data file pubs_2.ndf is cut short";
  {
    SCOPED_TRACE("a secondary file cut, then put back whole");
    fs::path primary = WriteSet(folder.Path() / "secondary", 100 * kPage);
    Repaired fresh = Repair(primary, true);
    EXPECT_TRUE(fresh.Logged(cutLine));
    EXPECT_FALSE(Says(fresh.notice, kSuccess));
    WriteSet(folder.Path() / "secondary", 288 * kPage);
    Repaired resumed = Repair(primary, true);
    ASSERT_TRUE(resumed.resumed);
    EXPECT_FALSE(resumed.Logged("cut short"));
    EXPECT_TRUE(Says(resumed.notice, kSuccess)) << text::Utf16ToUtf8(resumed.notice);
    EXPECT_TRUE(resumed.losses.empty());
  }
  {
    SCOPED_TRACE("a whole file, then cut");
    const std::string pubs = testing_support::ReadFile(testing_support::Fixture("v655-pubs.mdf"));
    fs::path file = folder.Path() / "pubs.mdf";
    testing_support::WriteFile(file, pubs);
    Repaired fresh = Repair(file, true);
    EXPECT_TRUE(Says(fresh.notice, kSuccess));
    testing_support::WriteFile(file, pubs.substr(0, 180 * kPage));
    Repaired resumed = Repair(file, true);
    ASSERT_TRUE(resumed.resumed);
    EXPECT_TRUE(resumed.Logged("The file is cut short: ")) << testing::PrintToString(resumed.log);
    EXPECT_FALSE(Says(resumed.notice, kSuccess)) << text::Utf16ToUtf8(resumed.notice);
    EXPECT_TRUE(Says(resumed.notice, "dbo.sales")) << text::Utf16ToUtf8(resumed.notice);
    EXPECT_TRUE(Says(resumed.notice, "copy the whole database file again"));
  }
}

// A findings file of the earlier form (log lines) is not read: the scan is not offered, the
// log says why, and the database is repaired again.
TEST(ResumedRepair, AFindingsFileOfTheEarlierFormIsNotOffered) {
  testing_support::ScratchFolder folder;
  fs::path file = folder.Path() / "pubs.mdf";
  fs::copy_file(testing_support::Fixture("v655-pubs.mdf"), file);
  Repaired fresh = Repair(file, true);
  ASSERT_FALSE(fresh.resumed);
  const std::u16string scan = SavedScanPath(text::Utf8ToUtf16(file.string()), 1);
  uint32_t checksum = 0;
  ASSERT_TRUE(SavedScanStoredChecksum(scan, checksum));
  std::string earlier("MFND", 4);
  for (uint32_t value : {checksum, 1u, 4u})
    for (int i = 0; i < 4; ++i) earlier.push_back(static_cast<char>(value >> (8 * i)));
  earlier += "Page";
  const uint32_t crc = platform::Crc32(0, earlier.data(), earlier.size());
  for (int i = 0; i < 4; ++i) earlier.push_back(static_cast<char>(crc >> (8 * i)));
  testing_support::WriteFile(text::Utf16ToUtf8(ScanFindingsPath(scan)), earlier);

  Repaired again = Repair(file, true);
  EXPECT_FALSE(again.asked);
  EXPECT_FALSE(again.resumed);
  EXPECT_TRUE(again.Logged("keep what the scan found in an earlier form; the database is repaired again."));
  EXPECT_TRUE(Says(again.notice, kSuccess));
  // The repair wrote the findings anew: the next one is offered.
  Repaired next = Repair(file, true);
  EXPECT_TRUE(next.resumed);
}
