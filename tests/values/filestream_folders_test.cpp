#include "engine/values/filestream_folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/recovery_tool.h"
#include "platform/text.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchFolder;
using testing_support::WriteFile;

std::u16string U16(const fs::path& p) { return text::Utf8ToUtf16(p.string()); }

class FileStreamFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    root = scratch.Path() / "FS";
    fs::create_directories(root / "A" / "X");
    fs::create_directories(root / "B" / "X" / "X");
    fs::create_directories(root / "C");
    WriteFile(root / "C" / "X", "a file, never a match");
    WriteFile(root / "X.txt", "");
  }
  ScratchFolder scratch;
  fs::path root;
};

TEST_F(FileStreamFolders, FindsTheLastFolderOfTheName) {
  struct Case {
    std::u16string pattern, name;
    fs::path expected;
  } cases[] = {
      {U16(root), u"X", root / "B" / "X"},  // A/X, then B/X (whose own X is never searched)
      {U16(root), u"x", root / "B" / "X"},  // names compare without regard to case
      {U16(root), u"fs", root},             // the chosen folder's own name comes first
      {U16(root / "A") + u"/*.*", u"X", root / "A" / "X"},
      {U16(root), u"C", root / "C"},
      {U16(root), u"missing", {}},
      {U16(root / "nowhere"), u"X", {}},
      {U16(root / "X.txt"), u"X.txt", {}},  // a file is never a folder
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindFolderInTree(c.pattern, c.name), c.expected.empty() ? u"" : U16(c.expected))
        << text::Utf16ToUtf8(c.pattern) << " " << text::Utf16ToUtf8(c.name);
}

TEST_F(FileStreamFolders, LinksBackIntoTheTreeDoNotLoop) {
  fs::create_directory_symlink(root, root / "A" / "up");        // to an ancestor
  fs::create_directory_symlink(root / "B", root / "C" / "toB");  // to a sibling
  fs::create_directory_symlink(root / "C", root / "B" / "X" / "toC");
  fs::create_directory_symlink(root / "B" / "X", root / "C" / "Y");
  EXPECT_EQ(FindFolderInTree(U16(root), u"missing"), u"");
  // Links are followed: B/X matched without being entered, so C/Y (a link to it) is listed
  // and its X is the last match.
  EXPECT_EQ(FindFolderInTree(U16(root), u"X"), U16(root / "C" / "Y" / "X"));
  // C is first reached through B/X/toC; the later entry C itself is not entered again.
  EXPECT_EQ(FindFolderInTree(U16(root), u"Y"), U16(root / "B" / "X" / "toC" / "Y"));
}

TEST_F(FileStreamFolders, ToolKeepsThePathOfTheLastMatch) {
  AppState app;
  CSqlRecoveryTool tool(app);
  tool.FindFileInTree(U16(root), u"x");
  EXPECT_EQ(tool.m_strFileStreamPath, U16(root / "B" / "X"));
  tool.FindFileInTree(U16(root), u"missing");  // no match leaves the previous path
  EXPECT_EQ(tool.m_strFileStreamPath, U16(root / "B" / "X"));
  tool.FindFileInTree(U16(root), u"a");
  EXPECT_EQ(tool.m_strFileStreamPath, U16(root / "A"));
}

}  // namespace
