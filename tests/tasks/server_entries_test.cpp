// The save wizard's server page: the server name as the driver gets it and the order of
// the entry checks.
#include <gtest/gtest.h>

#include "desktop/tasks/server_entries.h"
#include "platform/text.h"

namespace {

TEST(ServerEntries, LocalNamesBecomeLocalhostForTheDriver) {
  struct Case {
    const char16_t* typed;
    const char16_t* driver;
  } cases[] = {
      {u"(local)", u"localhost"},
      {u"(LOCAL)\\SQLEXPRESS", u"localhost\\SQLEXPRESS"},
      {u".", u"localhost"},
      {u" .\\Inst\t", u"localhost\\Inst"},
      {u"LocalHost", u"localhost"},
      {u"db01\\Inst", u"db01\\Inst"},
      {u"..", u".."},
      {u"(local)x", u"(local)x"},
      // A capital dotted I is no ASCII letter: the name is not a local one.
      {u"LOCALHOST\u0130", u"LOCALHOST\u0130"},
      {u"  ", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::Utf16ToUtf8(DriverServerName(c.typed)), text::Utf16ToUtf8(c.driver)) << text::Utf16ToUtf8(c.typed);
}

TEST(ServerEntries, TheFirstFailedCheckIsReported) {
  ServerEntries entries;
  entries.server = u" \t";
  EXPECT_EQ(ValidateServerEntries(entries), u"\r\nEnter MS SQL Server name\\Instance name.");
  entries.server = u"db01";
  entries.liveDatabase = true;
  entries.databaseName = u"\t ";
  EXPECT_EQ(ValidateServerEntries(entries), u"\r\nEnter the live database name.");
  entries.databaseName = u"Sales";
  entries.sqlAuthentication = true;
  EXPECT_EQ(ValidateServerEntries(entries), u"\r\nEnter the MS SQL server username.");
  entries.user = u"sa";
  EXPECT_EQ(ValidateServerEntries(entries), u"\r\nEnter the user password.");
  entries.password = u"pw";
  EXPECT_EQ(ValidateServerEntries(entries), u"");
  entries.liveDatabase = false;
  entries.defaultLocation = false;
  EXPECT_EQ(ValidateServerEntries(entries), u"\r\nSelect the new database location path.");
  entries.path = u"/var/opt/mssql/data/";
  EXPECT_EQ(ValidateServerEntries(entries), u"");
}

}  // namespace
