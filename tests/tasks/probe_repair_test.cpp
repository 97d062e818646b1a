// probe repair: the window's repair task, headless. Its closing notice on standard output
// as the window shows it, its log on standard error, and exit 1 exactly when the notice
// names a loss or the repair failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fixtures.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

constexpr size_t kPage = 8192;

const char kSuccess[] =
    "Repair Complete\nSelected MS SQL database repaired successfully.\n\nClick 'Save' button to save repaired "
    "database.\n\n";

std::string Garbled(std::string bytes, size_t page) {
  for (size_t i = 0; i < 96; ++i) bytes[page * kPage + i] = static_cast<char>(0xA5 ^ (i * 37));
  return bytes;
}

}  // namespace

// Whole fixtures stay quiet: the success, exit 0, fresh and resumed.
TEST(ProbeRepair, AWholeFileIsASuccess) {
  ScratchFolder scratch;
  for (const char* name : {"v539-pubs.mdf", "v655-pubs.mdf", "v706-musicstore.mdf"}) {
    SCOPED_TRACE(name);
    fs::path file = scratch.Path() / name;
    fs::copy_file(Fixture(name), file);
    int exitCode = -1;
    std::string log;
    EXPECT_EQ(RunProbe({"repair", file.string()}, &exitCode, &log), kSuccess);
    EXPECT_EQ(exitCode, 0) << log;
    EXPECT_NE(log.find("Repairing process started on "), std::string::npos);
    EXPECT_NE(log.find("Total Tables present  :"), std::string::npos);
    EXPECT_EQ(log.find("Restore Saved Informations"), std::string::npos);
    EXPECT_EQ(RunProbe({"repair", file.string(), "--resume"}, &exitCode, &log), kSuccess);
    EXPECT_EQ(exitCode, 0) << log;
    EXPECT_NE(log.find("Restore Saved Informations... Completed"), std::string::npos) << log;
  }
}

// A damaged or cut copy: exit 1, the notice names the table and gives its advice, and says
// no success; the resumed repair prints the same notice.
TEST(ProbeRepair, ALossIsNamedAndFails) {
  const std::string pubs = ReadFile(Fixture("v655-pubs.mdf"));
  struct Case {
    const char* name;
    std::string bytes;
    const char* names;
    const char* advice;
  } cases[] = {
      {"albums.mdf", Garbled(ReadFile(Fixture("v706-musicstore.mdf")), 277), "\ndbo.Albums\n",
       "choose the Advanced Scan"},
      {"cut.mdf", pubs.substr(0, 180 * kPage), "\ndbo.sales\n", "copy the whole database file again"},
  };
  ScratchFolder scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = scratch.Path() / c.name;
    WriteFile(file, c.bytes);
    int exitCode = -1;
    std::string log;
    std::string fresh = RunProbe({"repair", file.string()}, &exitCode, &log);
    EXPECT_EQ(exitCode, 1) << log;
    EXPECT_TRUE(fresh.starts_with("Repair Complete\n")) << fresh;
    EXPECT_NE(fresh.find(c.names), std::string::npos) << fresh;
    EXPECT_NE(fresh.find(c.advice), std::string::npos) << fresh;
    EXPECT_EQ(fresh.find("repaired successfully"), std::string::npos) << fresh;
    std::string resumed = RunProbe({"repair", file.string(), "--resume"}, &exitCode, &log);
    EXPECT_EQ(exitCode, 1);
    EXPECT_NE(log.find("Restore Saved Informations... Completed"), std::string::npos) << log;
    EXPECT_EQ(resumed, fresh);
  }
}

// A failure is the message box the window shows, and exit 1.
TEST(ProbeRepair, AFailureIsItsMessageBox) {
  ScratchFolder scratch;
  fs::path text = scratch.Path() / "notes.mdf";
  WriteFile(text, std::string(3 * kPage, 'x'));
  int exitCode = -1;
  std::string printed = RunProbe({"repair", text.string()}, &exitCode);
  EXPECT_EQ(exitCode, 1);
  EXPECT_TRUE(printed.starts_with("Invalid File\n")) << printed;
  EXPECT_EQ(printed.find("Repair Complete"), std::string::npos) << printed;

  printed = RunProbe({"repair", (scratch.Path() / "absent.mdf").string()}, &exitCode);
  EXPECT_EQ(exitCode, 1);
  EXPECT_NE(printed.find("does not exist"), std::string::npos) << printed;
  RunProbe({"repair", text.string(), "--bogus"}, &exitCode);
  EXPECT_EQ(exitCode, 2);
}
