// A whole save into a real SQL Server, run only when the environment names one:
// MENDARO_TEST_SERVER (host or host\instance), MENDARO_TEST_USER and MENDARO_TEST_PASSWORD
// (no user: the operating system's login), MENDARO_TEST_ODBC_DRIVER (default FreeTDS).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/server/insert_rows.h"
#include "engine/values/quoting.h"
#include "server/server_support.h"
#include "support/fixtures.h"

namespace {

using server_test::SavedDatabase;
using server_test::Utf8;

// A variable that is unset gives an empty string, the same as one set to nothing, so callers need
// only test for empty.
std::u16string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? text::Utf8ToUtf16(value) : std::u16string();
}

TEST(LiveServer, PubsIsSavedIntoANewDatabase) {
  std::u16string server = Environment("MENDARO_TEST_SERVER");
  // The macro returns from the test, so without a server no file is read and no connection is
  // tried.
  if (server.empty()) GTEST_SKIP() << "no server named in MENDARO_TEST_SERVER";
  SavedDatabase db("v655-pubs.mdf");
  ASSERT_TRUE(db.read);
  // The factory is replaced and the connection already held is dropped, so that the save does not
  // go on using the one the fixture came with.
  db.tool.m_fnCreateConnection = platform::odbc::CreateOdbcConnection;
  db.tool.m_pConnection.reset();
  db.app.m_strServer = server;
  db.app.m_strUserId = Environment("MENDARO_TEST_USER");
  db.app.m_strPassword = Environment("MENDARO_TEST_PASSWORD");
  if (std::u16string driver = Environment("MENDARO_TEST_ODBC_DRIVER"); !driver.empty()) db.app.m_strOdbcDriver = driver;
  db.app.m_strCollationName = u"Latin1_General_CI_AS";
  // The process number in the name keeps test runs on the same server apart.
  db.tool.m_strNewDatabaseBase = u"MendaroTest_" + text::Format("%d", static_cast<int>(getpid()));
  ASSERT_EQ(db.tool.PrepareDestination(), 1) << Utf8(db.app.m_strMessageText);

  // CreateTables takes no argument, so the list of tables to save is filled in before it is
  // called.
  db.app.m_arrSaveTables = db.TableNames();
  db.tool.CreateTables();
  for (const std::u16string& name : db.app.m_arrSaveTables) {
    StructTableInfo& table = db.Table(name);
    CServerRowOutput output(db.tool, table);
    db.tool.m_pCurrentTable = &table;
    db.tool.m_pRowOutput = &output;
    // Set back for each table, since it is compared with that table's row count alone.
    db.app.m_nRecordCount = 0;
    db.tool.RecoverTableRowsByIam2005(table, ROW_MODE_SAVE, 0);
    output.Finish();
    EXPECT_EQ(output.RefusedRows(), 0) << Utf8(name);
    // The server counts the rows itself, which shows that they were stored and not merely sent.
    // The name is already quoted and goes in as it is.
    std::vector<platform::odbc::Row> count = db.tool.m_pConnection->Query(u"select count(*) from " + table.m_strName);
    ASSERT_EQ(count.size(), 1u);
    EXPECT_EQ(Utf8(count[0][0]), std::to_string(db.app.m_nRecordCount.load())) << Utf8(name);
  }
  std::vector<platform::odbc::Row> row =
      db.tool.m_pConnection->Query(u"select title, price, pubdate from [dbo].[titles] where title_id = 'BU1032'");
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(Utf8(row[0][0]), "The Busy Executive's Database Guide");

  // SQL Server does not drop a database that is in use, so the save's connection is closed first
  // and the drop is sent from master.
  db.tool.CloseDestination();
  std::unique_ptr<platform::odbc::Connection> master = platform::odbc::CreateOdbcConnection();
  master->Open(db.tool.DestinationTarget(u"master"));
  master->Execute(u"drop database " + QuoteName(db.app.m_strNewDatabaseName));
}

// The same save through the parallel save: pagesift workers, each with its own connection
// and the login of the environment, into a live database made for the test.
TEST(LiveServer, PubsIsSavedThroughTheWorkers) {
  std::u16string server = Environment("MENDARO_TEST_SERVER");
  if (server.empty()) GTEST_SKIP() << "no server named in MENDARO_TEST_SERVER";
  std::u16string driver = Environment("MENDARO_TEST_ODBC_DRIVER");
  platform::odbc::ConnectionTarget target;
  target.server = server;
  target.user = Environment("MENDARO_TEST_USER");
  target.password = Environment("MENDARO_TEST_PASSWORD");
  // With no driver in the environment the target keeps its own default.
  if (!driver.empty()) target.driver = driver;
  target.extra = u"TDS_Version=7.4;ClientCharset=UTF-8";
  // The new database does not exist yet, so it is created through master; the same target is
  // pointed at it later for the counting.
  target.database = u"master";
  const std::u16string database = u"MendaroWorkers_" + text::Format("%d", static_cast<int>(getpid()));
  std::unique_ptr<platform::odbc::Connection> master = platform::odbc::CreateOdbcConnection();
  master->Open(target);
  master->Execute(u"create database " + QuoteName(database));

  testing_support::ScratchFolder folder;
  std::filesystem::path copy = folder.CopyFixture("v655-pubs.mdf");
  // Without a user neither UID nor PWD is written, which leaves the login to the operating system.
  // Braces around the password keep a semicolon in it from ending the value.
  std::string connection = "Driver=" + Utf8(target.driver) + ";Server=" + Utf8(server) +
                           (target.user.empty() ? "" : ";UID=" + Utf8(target.user) + ";PWD={" + Utf8(target.password) + "}") +
                           ";TDS_Version=7.4;ClientCharset=UTF-8";
  // Paths and the connection text stand in single quotes because popen hands the line to a shell,
  // which would otherwise split at blanks and semicolons. Error output is discarded, leaving the
  // result lines to be searched.
  std::string command = std::string("'") + MENDARO_PROBE + "' save '" + copy.string() + "' --server '" + connection +
                        "' --live '" + Utf8(database) + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  // Reads until fread returns 0 and appends only the n bytes received, as the last block is
  // usually not full.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // pclose waits for the process and returns its wait status, from which WEXITSTATUS takes the
  // exit code.
  int status = pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_NE(out.find("dbo.titles saved 18 refused 0"), std::string::npos) << out;

  // A connection of its own, opened after the workers have ended, sees only what they stored.
  target.database = database;
  std::unique_ptr<platform::odbc::Connection> saved = platform::odbc::CreateOdbcConnection();
  saved->Open(target);
  std::vector<platform::odbc::Row> rows = saved->Query(u"select count(*) from [dbo].[roysched]");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Utf8(rows[0][0]), "86");
  // Closed before the drop, because an open session would keep the database in use.
  saved->Close();
  master->Execute(u"drop database " + QuoteName(database));
}

}  // namespace
