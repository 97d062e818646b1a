/*
 * Checks how connection settings become an ODBC connection string, how errors are worded and how
 * scripts are cut into batches, then runs the connection against drivers. The text functions are
 * compared with expected strings. The driver tests go from ConnectionTarget through
 * CreateOdbcConnection and Open to Execute and Query, where a refused statement surfaces as a
 * DestinationError. The last test enters one level higher, through PrepareDestination, and reads
 * the outcome from the recorded log and the AppState fields.
 */
#include "platform/odbc/connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "engine/recovery_tool.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/recording_events.h"

using namespace platform::odbc;

namespace {

TEST(Odbc, ConnectionStringsBraceEveryValue) {
  ConnectionTarget target;
  target.server = u"host\\SQLEXPRESS";
  target.database = u"Recovered_pubs";
  target.user = u"sa";
  target.password = u"p;w}d";
  target.extra = u"TDS_Version=7.4";
  // A closing brace inside a value is doubled, so p;w}d becomes {p;w}}d} and neither its semicolon
  // nor its brace ends the value early. The extra options are appended as they stand, without
  // braces.
  EXPECT_EQ(OdbcConnectionString(target),
            u"Driver={FreeTDS};Server={host\\SQLEXPRESS};Database={Recovered_pubs};UID={sa};PWD={p;w}}d};TDS_Version=7.4");
  // The search text stops short of the brace, so it would find the password whether or not the
  // brace had been doubled.
  EXPECT_EQ(ShownConnectionString(target).find(u"p;w"), std::u16string::npos);
  target.user.clear();  // the operating system's login
  // With no user, both UID and PWD give way to Trusted_Connection, although the password is still
  // set in the target.
  EXPECT_EQ(OdbcConnectionString(target),
            u"Driver={FreeTDS};Server={host\\SQLEXPRESS};Database={Recovered_pubs};Trusted_Connection=yes;TDS_Version=7.4");
}

TEST(Odbc, FormatComErrorWritesFourLines) {
  // 2714 is 0xa9a, padded to eight hex digits; the empty source is written as null.
  DestinationError error{u"SQLSTATE 42S01", 2714, u"", u"There is already an object named 'T' in the database."};
  EXPECT_EQ(FormatComError(error),
            u"Message : SQLSTATE 42S01\nCode : 0x00000a9a\nSource : null\n"
            u"Description : There is already an object named 'T' in the database.\n");
  std::u16string withoutText = FormatComError({u"m", 1, u"s", u""});
  EXPECT_EQ(withoutText.substr(withoutText.size() - 19), u"Description : null\n");
  // For this description the four lines are replaced as a whole by one fixed sentence.
  EXPECT_EQ(FormatComError({u"m", 1, u"s", u"Login failed: not a valid password"}), u"File is password protected");
}

TEST(Odbc, ScriptsAreCutAtTheirBatchSeparators) {
  // A separator is a line holding only GO, in either case and with blanks around it. The line end
  // before it stays with the batch, and the blank stretch between the second and third separators
  // yields no batch.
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
  // Before Open, a statement must raise the same error type as a refused one.
  EXPECT_THROW(connection->Execute(u"select 1"), DestinationError);
  connection->Open(target);
  ASSERT_EQ(connection->State(), 1);
  connection->Execute(u"create table t (id int, name text)");
  // Debian's SQLite driver is narrow (the driver manager cuts characters to one byte):
  // the text here stays ASCII; FreeTDS takes the wide calls.
  connection->Execute(u"insert into t values (1, 'Zurich it''s')");
  // Values come back as text whatever the column type: the integer is the string 1, and NULL is an
  // empty string, which a Row cannot tell from empty text.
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


// A refusal of a later statement of a batch is reported: every result is read. The
// recording driver reports it with the batch's next result, as a server does.
TEST(Odbc, ARefusalLaterInABatchIsNotMissed) {
  testing_support::ScratchFolder folder;
  ConnectionTarget target;
  target.driver = text::Utf8ToUtf16(MENDARO_RECORDING_ODBC);
  target.server = u"local";
  target.user = u"u";
  target.extra = u"Output={" + text::Utf8ToUtf16(folder.Path().string()) + u"};RefuseLater=NOCHECK CONSTRAINT;"
                 u"RefuseMessage={The ALTER TABLE statement conflicted with the FOREIGN KEY constraint}";
  std::unique_ptr<Connection> connection = CreateOdbcConnection();
  connection->Open(target);
  // The first statement is accepted on its own, so the error below must belong to the second one.
  connection->Execute(u"ALTER TABLE [t] ADD CONSTRAINT [f] FOREIGN KEY ([a]) REFERENCES [u]([b])");
  try {
    connection->Execute(u"ALTER TABLE [t] ADD CONSTRAINT [f] FOREIGN KEY ([a]) REFERENCES [u]([b])\r\n\r\n "
                        u"ALTER TABLE [t] NOCHECK CONSTRAINT [f] ");
    FAIL() << "the refusal of the second statement must raise";
  } catch (const DestinationError& error) {
    EXPECT_NE(error.description.find(u"conflicted with the FOREIGN KEY"), std::u16string::npos);
  }
  EXPECT_TRUE(connection->Query(u"select 1").empty());
}

// A server that takes the connection but never answers the login: the attempt ends with
// the driver's error once the login timeout has passed, not never.
class SilentServer {
 public:
  // The port is left at zero, so bind takes a free one and getsockname reads back which. Nothing
  // calls accept: the kernel completes the handshake from the listen queue, and the client then
  // waits for a reply. On failure port_ stays 0, which the test asserts against.
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(Odbc, AServerThatDoesNotAnswerEndsTheLoginInTime) {
  SilentServer silent;
  ASSERT_NE(silent.Port(), 0);
  AppState app;
  RecordingEvents events;
  CSqlRecoveryTool tool(app, &events);
  app.m_strServer = u"127.0.0.1";
  app.m_strUserId = u"sa";
  app.m_strPassword = u"secret";
  app.m_strOdbcOptions = u"TDS_Version=7.4;Port=" + text::Utf8ToUtf16(std::to_string(silent.Port()));
  app.m_nLoginTimeoutSeconds = 2;
  app.m_nSavingOption = 1;
  tool.m_strNewDatabaseBase = u"Recovered_x";
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(tool.PrepareDestination(), 0);
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  // Eight seconds of slack over the two-second timeout keep a slow machine from failing the test.
  EXPECT_LE(seconds, 10);
  // The driver's message reaches the log and the error box; the password reaches neither.
  ASSERT_GE(events.logLines.size(), 2u);
  std::u16string logged;
  for (const std::u16string& line : events.logLines) logged += line + u"\n";
  EXPECT_NE(logged.find(u"Description : "), std::u16string::npos) << text::Utf16ToUtf8(logged);
  // The label with its line end is 15 characters, so more than 75 must be logged; a bare label is
  // not enough.
  EXPECT_GT(logged.size(), std::u16string(u"Description : \n").size() + 60);
  EXPECT_EQ(logged.find(u"secret"), std::u16string::npos);
  EXPECT_NE(app.m_strMessageText.find(u"Unable to establish the connection."), std::u16string::npos);
}

}  // namespace
