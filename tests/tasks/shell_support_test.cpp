// The plain parts of the main window: the search test of a tree node and the database's
// log file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desktop/tasks/database_log_file.h"
#include "desktop/tasks/tree_search.h"
#include "platform/text.h"
#include "support/fixtures.h"

namespace {

TEST(TreeSearch, MatchCaseAndWholeWord) {
  struct Case {
    const char16_t* text;
    const char16_t* pattern;
    bool matchCase, wholeWord, matches;
  } cases[] = {
      {u"dbo.Orders", u"Orders", false, false, true},
      {u"dbo.OrderLines", u"Orders", false, false, false},
      {u"dbo.orders", u"ORDERS", false, false, true},
      {u"dbo.orders", u"ORDERS", true, false, false},
      {u"OrderLines", u"Order", false, true, false},
      {u"Order_2", u"Order", false, true, false},
      {u"Order Details", u"Order", false, true, true},
      {u"dbo.Order", u"Order", false, true, true},
      // The first occurrence fails on the letter after it; the second starts the rest.
      {u"orderorder", u"order", false, true, true},
      {u"xorder", u"order", false, true, false},
      {u"anything", u"", false, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SearchTextMatches(c.text, c.pattern, c.matchCase, c.wholeWord), c.matches)
        << text::Utf16ToUtf8(c.text) << " / " << text::Utf16ToUtf8(c.pattern);
}

TEST(DatabaseLogFile, ANewFileBeginsWithTheByteOrderMarkAndAnEarlierOneIsOnlyAppendedTo) {
  testing_support::ScratchFolder folder;
  DatabaseLogFile log;
  log.Open(text::Utf8ToUtf16((folder.Path() / "New.mdf").string()));
  EXPECT_TRUE(log.Append(u"A", false));
  EXPECT_TRUE(log.Append(u"B", false));
  EXPECT_EQ(testing_support::ReadFile(folder.Path() / "New.mdf.log"), std::string("\xFF\xFE\r\0\n\0A\0\r\0\n\0B\0", 14));
  // A log of an earlier run without the mark: no mark in the middle of it.
  {
    std::ofstream earlier(folder.Path() / "Old.mdf.log", std::ios::binary);
    earlier.write("\r\0\n\0A\0", 6);
  }
  log.Open(text::Utf8ToUtf16((folder.Path() / "Old.mdf").string()));
  EXPECT_TRUE(log.Append(u"B", false));
  EXPECT_EQ(testing_support::ReadFile(folder.Path() / "Old.mdf.log"), std::string("\r\0\n\0A\0\r\0\n\0B\0", 12));
}

TEST(DatabaseLogFile, LinesAreUtf16WithALineEndBeforeEachAndContinuationsJoin) {
  testing_support::ScratchFolder folder;
  std::u16string database = text::Utf8ToUtf16((folder.Path() / "Sales.mdf").string());
  DatabaseLogFile log;
  log.Open(database);
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Sales.mdf.log"));  // nothing before a line
  EXPECT_TRUE(log.Append(u"A", false));
  EXPECT_TRUE(log.Append(u"B", true));
  EXPECT_TRUE(log.Append(u"\u00e9", false));
  std::string bytes = testing_support::ReadFile(folder.Path() / "Sales.mdf.log");
  EXPECT_EQ(bytes, std::string("\xFF\xFE\r\0\n\0A\0B\0\r\0\n\0\xe9\0", 16));
}

TEST(DatabaseLogFile, AFileThatCannotBeWrittenIsReported) {
  testing_support::ScratchFolder folder;
  // A folder where the log file would be: nothing can be written to it.
  std::filesystem::create_directory(folder.Path() / "Sales.mdf.log");
  DatabaseLogFile log;
  log.Open(text::Utf8ToUtf16((folder.Path() / "Sales.mdf").string()));
  std::u16string reason;
  EXPECT_FALSE(log.Append(u"A", false, &reason));
  EXPECT_FALSE(reason.empty());
}

// The database's folder may be one others write to: a link or a second name planted where
// the log goes is refused, and what it points at keeps its bytes.
TEST(DatabaseLogFile, ALinkPlantedAsTheLogIsNotFollowed) {
  for (bool hardLink : {false, true}) {
    SCOPED_TRACE(hardLink);
    testing_support::ScratchFolder folder;
    std::filesystem::path victim = folder.Path() / "victim";
    testing_support::WriteFile(victim, "keep");
    if (hardLink)
      std::filesystem::create_hard_link(victim, folder.Path() / "Sales.mdf.log");
    else
      std::filesystem::create_symlink(victim, folder.Path() / "Sales.mdf.log");
    DatabaseLogFile log;
    log.Open(text::Utf8ToUtf16((folder.Path() / "Sales.mdf").string()));
    std::u16string reason;
    EXPECT_FALSE(log.Append(u"A", false, &reason));
    EXPECT_EQ(reason, hardLink ? u"it has other names" : u"it is a symbolic link");
    EXPECT_EQ(testing_support::ReadFile(victim), "keep");
  }
}

}  // namespace
