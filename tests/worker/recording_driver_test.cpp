// The recording ODBC driver through the real driver manager: one file per connection with
// every statement and "GO", refusals by pattern with the server's text, no rows for any
// query.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/odbc/connection.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "worker/save_run.h"

namespace {

TEST(RecordingDriver, WritesEachConnectionsStatementsAndRefusesWhatItIsTold) {
  testing_support::ScratchFolder folder;
  platform::odbc::ConnectionTarget target;
  target.driver = text::Utf8ToUtf16(MENDARO_RECORDING_ODBC);
  target.server = u"anywhere";
  target.database = u"Recovered_pubs";
  target.user = u"saver";
  target.password = u"p;w}d";
  target.extra = u"Output={" + text::Utf8ToUtf16(folder.Path().string()) + u"};Refuse={^drop .*\\];}";
  for (int connection = 0; connection < 2; ++connection) {
    std::unique_ptr<platform::odbc::Connection> c = platform::odbc::CreateOdbcConnection();
    c->Open(target);
    EXPECT_EQ(c->State(), 1);
    c->Execute(u"create table [t] ([a] int)");
    try {
      c->Execute(u"drop table [t];");
      ADD_FAILURE() << "the refusal did not arrive";
    } catch (const platform::odbc::DestinationError& error) {
      EXPECT_NE(text::Utf16ToUtf8(platform::odbc::FormatComError(error)).find("The statement was refused"),
                std::string::npos);
    }
    EXPECT_TRUE(c->Query(u"select name from sys.tables").empty());
    c->Close();
  }
  std::vector<worker_test::RecordedConnection> files = worker_test::ReadRecordedConnections(folder.Path());
  ASSERT_EQ(files.size(), 2u);
  for (const worker_test::RecordedConnection& file : files) {
    EXPECT_EQ(file.pid, getpid());
    EXPECT_EQ(file.login, "saver");
    EXPECT_EQ(file.database, "Recovered_pubs");
    EXPECT_EQ(file.statements,
              (std::vector<std::string>{"create table [t] ([a] int)", "drop table [t];", "select name from sys.tables"}));
    EXPECT_EQ(file.refused, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(testing_support::ReadFile(file.file).find("p;w}d"), std::string::npos);
  }
  EXPECT_NE(files[0].file, files[1].file);

  // Without an output folder there is nothing to record into: the connection is refused.
  target.extra.clear();
  std::unique_ptr<platform::odbc::Connection> c = platform::odbc::CreateOdbcConnection();
  EXPECT_THROW(c->Open(target), platform::odbc::DestinationError);
}

}  // namespace
