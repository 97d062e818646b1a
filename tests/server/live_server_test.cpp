// A whole save into a real SQL Server, run only when the environment names one:
// MENDARO_TEST_SERVER (host or host\instance), MENDARO_TEST_USER and MENDARO_TEST_PASSWORD
// (no user: the operating system's login), MENDARO_TEST_ODBC_DRIVER (default FreeTDS).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/server/insert_rows.h"
#include "engine/values/quoting.h"
#include "server/server_support.h"

namespace {

using server_test::SavedDatabase;
using server_test::Utf8;

std::u16string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? text::Utf8ToUtf16(value) : std::u16string();
}

TEST(LiveServer, PubsIsSavedIntoANewDatabase) {
  std::u16string server = Environment("MENDARO_TEST_SERVER");
  if (server.empty()) GTEST_SKIP() << "no server named in MENDARO_TEST_SERVER";
  SavedDatabase db("v655-pubs.mdf");
  ASSERT_TRUE(db.read);
  db.tool.m_fnCreateConnection = platform::odbc::CreateOdbcConnection;
  db.tool.m_pConnection.reset();
  db.app.m_strServer = server;
  db.app.m_strUserId = Environment("MENDARO_TEST_USER");
  db.app.m_strPassword = Environment("MENDARO_TEST_PASSWORD");
  if (std::u16string driver = Environment("MENDARO_TEST_ODBC_DRIVER"); !driver.empty()) db.app.m_strOdbcDriver = driver;
  db.app.m_strCollationName = u"Latin1_General_CI_AS";
  db.tool.m_strNewDatabaseBase = u"MendaroTest_" + text::Format("%d", static_cast<int>(getpid()));
  ASSERT_EQ(db.tool.PrepareDestination(), 1) << Utf8(db.app.m_strMessageText);

  db.app.m_arrSaveTables = db.TableNames();
  db.tool.CreateTables();
  for (const std::u16string& name : db.app.m_arrSaveTables) {
    StructTableInfo& table = db.Table(name);
    CServerRowOutput output(db.tool, table);
    db.tool.m_pCurrentTable = &table;
    db.tool.m_pRowOutput = &output;
    db.app.m_nRecordCount = 0;
    db.tool.RecoverTableRowsByIam2005(table, ROW_MODE_SAVE, 0);
    output.Finish();
    EXPECT_EQ(output.RefusedRows(), 0) << Utf8(name);
    std::vector<platform::odbc::Row> count = db.tool.m_pConnection->Query(u"select count(*) from " + table.m_strName);
    ASSERT_EQ(count.size(), 1u);
    EXPECT_EQ(Utf8(count[0][0]), std::to_string(db.app.m_nRecordCount.load())) << Utf8(name);
  }
  std::vector<platform::odbc::Row> row =
      db.tool.m_pConnection->Query(u"select title, price, pubdate from [dbo].[titles] where title_id = 'BU1032'");
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(Utf8(row[0][0]), "The Busy Executive's Database Guide");

  db.tool.CloseDestination();
  std::unique_ptr<platform::odbc::Connection> master = platform::odbc::CreateOdbcConnection();
  master->Open(db.tool.DestinationTarget(u"master"));
  master->Execute(u"drop database " + QuoteName(db.app.m_strNewDatabaseName));
}

}  // namespace
