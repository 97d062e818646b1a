#include "platform/odbc/connection.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

using namespace platform::odbc;

namespace {

TEST(Odbc, ConnectionStringsBraceEveryValue) {
  ConnectionTarget target;
  target.server = u"host\\SQLEXPRESS";
  target.database = u"Recovered_pubs";
  target.user = u"sa";
  target.password = u"p;w}d";
  target.extra = u"TDS_Version=7.4";
  EXPECT_EQ(OdbcConnectionString(target),
            u"Driver={FreeTDS};Server={host\\SQLEXPRESS};Database={Recovered_pubs};UID={sa};PWD={p;w}}d};TDS_Version=7.4");
  EXPECT_EQ(ShownConnectionString(target).find(u"p;w"), std::u16string::npos);
  target.user.clear();  // the operating system's login
  EXPECT_EQ(OdbcConnectionString(target),
            u"Driver={FreeTDS};Server={host\\SQLEXPRESS};Database={Recovered_pubs};Trusted_Connection=yes;TDS_Version=7.4");
}

TEST(Odbc, FormatComErrorWritesFourLines) {
  DestinationError error{u"SQLSTATE 42S01", 2714, u"", u"There is already an object named 'T' in the database."};
  EXPECT_EQ(FormatComError(error),
            u"Message : SQLSTATE 42S01\nCode : 0x00000a9a\nSource : null\n"
            u"Description : There is already an object named 'T' in the database.\n");
  std::u16string withoutText = FormatComError({u"m", 1, u"s", u""});
  EXPECT_EQ(withoutText.substr(withoutText.size() - 19), u"Description : null\n");
  EXPECT_EQ(FormatComError({u"m", 1, u"s", u"Login failed: not a valid password"}), u"File is password protected");
}

TEST(Odbc, ScriptsAreCutAtTheirBatchSeparators) {
  EXPECT_EQ(SplitBatches(u"create table a(x int)\r\nGO\r\ninsert a values(1)\r\n  go  \r\n\r\nGO\r\nselect 1"),
            (std::vector<std::u16string>{u"create table a(x int)\r\n", u"insert a values(1)\r\n", u"select 1"}));
  EXPECT_EQ(SplitBatches(u"select 'GO'\ngoto_label:\n"), (std::vector<std::u16string>{u"select 'GO'\ngoto_label:\n"}));
  EXPECT_TRUE(SplitBatches(u"GO\n").empty());
}

// The plumbing against a real ODBC driver: SQLite's.
TEST(Odbc, StatementsAndRefusalsThroughARealDriver) {
  testing_support::ScratchFolder folder;
  ConnectionTarget target;
  target.driver = u"SQLite3";
  target.server = u"local";
  target.user = u"u";
  target.password = u"unused";
  target.extra = u"Database=" + std::u16string((folder.Path() / "d.db").u16string());
  std::unique_ptr<Connection> connection = CreateOdbcConnection();
  EXPECT_EQ(connection->State(), 0);
  EXPECT_THROW(connection->Execute(u"select 1"), DestinationError);
  connection->Open(target);
  ASSERT_EQ(connection->State(), 1);
  connection->Execute(u"create table t (id int, name text)");
  // Debian's SQLite driver is narrow (the driver manager cuts characters to one byte):
  // the text here stays ASCII; FreeTDS takes the wide calls.
  connection->Execute(u"insert into t values (1, 'Zurich it''s')");
  std::vector<Row> rows = connection->Query(u"select id, name, null from t");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (Row{u"1", u"Zurich it's", u""}));
  try {
    connection->Execute(u"create table t (id int)");
    FAIL() << "a refused statement must raise";
  } catch (const DestinationError& error) {
    EXPECT_NE(error.description.find(u"already exists"), std::u16string::npos) << std::string(error.description.begin(), error.description.end());
    EXPECT_EQ(FormatComError(error).rfind(u"Message : ", 0), 0u);
  }
  connection->Close();
  EXPECT_EQ(connection->State(), 0);
}

}  // namespace
