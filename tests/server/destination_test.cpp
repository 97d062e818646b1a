// The destination connection: the new database and its name, the live database, the
// login forms, the failure texts, closing and reconnecting.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/recovery_tool.h"
#include "platform/file.h"
#include "platform/ipc/private_folder.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/recording_connection.h"
#include "support/recording_events.h"

namespace {

using testing_support::RecordingServer;
using testing_support::ScratchFolder;

// Drives a CSqlRecoveryTool against a recording server that logs each open, statement and close in
// order, so the tests compare whole sequences as well as end states. Settings go in through
// AppState and the tool's base name. PrepareDestination reads them, opens the connection, and
// leaves the names and folders in AppState and the tool, or a message text on failure. Refusals
// must be registered on the server before the call they are meant to fail. Closing, sending and
// reconnecting then work on the connection that PrepareDestination left behind.
std::string Utf8(const std::u16string& s) { return text::Utf16ToUtf8(s); }

// The tool is built from app and events, so both must be declared before it: members are
// constructed in declaration order. The constructor body runs after all of them exist, which is
// why it can take the factory from server, declared last.
struct Destination {
  Destination() {
    app.m_strDatabaseFolder = text::Utf8ToUtf16(folder.Path().string());
    app.m_strServer = u"db-host\\SQLEXPRESS";
    app.m_strUserId = u"sa";
    // The semicolon would end a value in a connection string, so the tests can tell that the
    // password reaches the server target whole.
    app.m_strPassword = u"s3cret;pw";
    app.m_strCollationName = u"Latin1_General_CI_AS";
    tool.m_strNewDatabaseBase = u"Recovered_pubs";
    tool.m_fnCreateConnection = server.Factory();
  }
  ScratchFolder folder;
  AppState app;
  RecordingEvents events;
  CSqlRecoveryTool tool{app, &events};
  RecordingServer server;
};

TEST(PrepareDestination, CreatesTheNewDatabaseAndConnectsToIt) {
  Destination d;
  ASSERT_EQ(d.tool.PrepareDestination(), 1);
  // A database cannot be opened before it exists, so the first connection goes to master for the
  // create statement and is closed before the second opens the new name.
  EXPECT_EQ(d.server.events, (std::vector<std::u16string>{u"open master",
                                                          u"create database [Recovered_pubs] Collate Latin1_General_CI_AS",
                                                          u"close", u"open Recovered_pubs"}));
  EXPECT_EQ(d.app.m_strNewDatabaseName, u"Recovered_pubs");
  EXPECT_EQ(d.tool.m_strDestDatabase, u"Recovered_pubs");
  ASSERT_EQ(d.server.opens.size(), 2u);
  for (const auto& target : d.server.opens) {
    EXPECT_EQ(target.server, u"db-host\\SQLEXPRESS");
    EXPECT_EQ(target.user, u"sa");
    EXPECT_EQ(target.password, u"s3cret;pw");
    // The fixture sets neither the driver nor the extra options, so these are the values used
    // without any setting.
    EXPECT_EQ(target.driver, u"FreeTDS");
    EXPECT_EQ(target.extra, u"TDS_Version=7.4;ClientCharset=UTF-8");
  }
  EXPECT_TRUE(std::filesystem::is_directory(d.folder.Path() / "Recovered_pubs"));
  EXPECT_EQ(d.tool.m_strOutputFolder, text::Utf8ToUtf16((d.folder.Path() / "Recovered_pubs").string()));
  // The large values go into a folder of this user alone, of their own.
  EXPECT_EQ(platform::FileNameOf(d.tool.m_strLobTempFile), u"im.txt");
  EXPECT_TRUE(platform::ipc::IsPrivateFolder(text::Utf16ToUtf8(platform::FolderOf(d.tool.m_strLobTempFile))));
  EXPECT_EQ(d.events.logLines, (std::vector<std::u16string>{u"Establishing connection...", u"Completed"}));
  EXPECT_EQ(d.events.calls, (std::vector<std::string>{"counter reset", "progress start 20", "progress end"}));
  EXPECT_EQ(d.tool.CloseDestination(), 1);
  // The result tells whether there was a connection to close: 1 for the first call, 0 once it is
  // gone.
  EXPECT_EQ(d.tool.CloseDestination(), 0);
}

TEST(PrepareDestination, ATakenNameIsFollowedByTheNumberOfFailedAttempts) {
  Destination d;
  // The closing bracket keeps this pattern from matching the numbered names, so each attempt meets
  // its own refusal.
  d.server.Refuse(u"[Recovered_pubs] ", u"Database 'Recovered_pubs' already exists. Choose a different database name.");
  d.server.Refuse(u"[Recovered_pubs1] ", u"Database 'Recovered_pubs1' already exists.");
  ASSERT_EQ(d.tool.PrepareDestination(), 1);
  EXPECT_EQ(d.server.StatementsWith(u"create database").size(), 3u);
  // The number is appended to the base name, not to the previous try: two failures give
  // Recovered_pubs2, not Recovered_pubs12.
  EXPECT_EQ(d.server.statements.back(), u"create database [Recovered_pubs2] Collate Latin1_General_CI_AS");
  EXPECT_EQ(d.app.m_strNewDatabaseName, u"Recovered_pubs2");
  EXPECT_EQ(d.server.opens.back().database, u"Recovered_pubs2");
  // Progress advances once per refused attempt. Three statements were sent, but the successful one
  // adds no step.
  EXPECT_EQ(d.events.steps, 2);
  EXPECT_TRUE(std::filesystem::is_directory(d.folder.Path() / "Recovered_pubs2"));
}

TEST(PrepareDestination, ThirtyRefusedAttemptsEndWithTheLastRefusal) {
  Destination d;
  // The first 29 refusals share one text and the last has another, so the message shows which
  // refusal was kept. Permission errors are retried under new names just like taken names.
  d.server.Refuse(u"create database", u"CREATE DATABASE permission denied in database 'master'.", 29);
  d.server.Refuse(u"create database", u"The thirtieth refusal.");
  EXPECT_EQ(d.tool.PrepareDestination(), 0);
  std::vector<std::u16string> attempts = d.server.StatementsWith(u"create database");
  ASSERT_EQ(attempts.size(), 30u);
  EXPECT_EQ(attempts[0], u"create database [Recovered_pubs] Collate Latin1_General_CI_AS");
  EXPECT_EQ(attempts[1], u"create database [Recovered_pubs1] Collate Latin1_General_CI_AS");
  // The first attempt has no number, so the thirtieth ends in 29.
  EXPECT_EQ(attempts[29], u"create database [Recovered_pubs29] Collate Latin1_General_CI_AS");
  EXPECT_EQ(d.events.steps, 30);
  // The message box text keeps its line breaks, while the log entry below carries the same words
  // on a single line.
  EXPECT_EQ(d.app.m_strMessageText, u"Unable to establish the connection.\n\nDescription : The thirtieth refusal.\n");
  EXPECT_EQ(d.events.logLines,
            (std::vector<std::u16string>{u"Establishing connection...", u"Failed",
                                         u"Unable to establish the connection. Description : The thirtieth refusal."}));
  EXPECT_TRUE(d.app.m_strNewDatabaseName.empty());
  // Each refused attempt closed its connection to master.
  EXPECT_EQ(std::count(d.server.events.begin(), d.server.events.end(), u"close"), 30);
}

TEST(PrepareDestination, TheFileFormQuotesNameAndFolder) {
  Destination d;
  d.app.m_bDefaultDataLocation = 0;
  d.app.m_strDestinationFolder = u"D:\\it's\\";
  d.tool.m_strNewDatabaseBase = u"Recovered_a]b";
  // Each quoting form escapes only its own delimiter. Inside brackets a]b becomes a]]b; inside the
  // N'' literal the bracket stays single and it's becomes it''s.
  EXPECT_EQ(d.tool.CreateDatabaseStatement(u"Recovered_a]b"),
            u"create database [Recovered_a]]b] on primary (NAME =[Recovered_a]]b_data], filename = "
            u"N'D:\\it''s\\Recovered_a]b.mdf',size = 30mb)log on (name=[Recovered_a]]b_log],filename = "
            u"N'D:\\it''s\\Recovered_a]b.ldf',size = 20mb) Collate Latin1_General_CI_AS");
  // The output folder is named after the database inside the database's folder.
  ASSERT_EQ(d.tool.PrepareDestination(), 1);
  EXPECT_TRUE(std::filesystem::is_directory(d.folder.Path() / "Recovered_a]b"));
}

TEST(PrepareDestination, NoCollateClauseForA70DatabaseOrWithoutAName) {
  Destination d;
  d.app.m_bVersion70 = 1;
  EXPECT_EQ(d.tool.CreateDatabaseStatement(u"R"), u"create database [R]");
  // Cleared again so that the empty collation name alone accounts for the missing clause.
  d.app.m_bVersion70 = 0;
  d.app.m_strCollationName.clear();
  EXPECT_EQ(d.tool.CreateDatabaseStatement(u"R"), u"create database [R]");
  // Only a name of the collation tables' form stands unquoted after Collate.
  d.app.m_strCollationName = u"Latin1_General_CI_AS; drop table x";
  // The clause is dropped as a whole, not trimmed to its valid start, and the server's default
  // collation applies.
  EXPECT_EQ(d.tool.CreateDatabaseStatement(u"R"), u"create database [R]");
}

TEST(PrepareDestination, ALiveDatabaseIsOpenedAsItIs) {
  Destination d;
  d.app.m_nSavingOption = 2;
  d.app.m_strLiveDatabase = u"Sales";
  d.app.m_strUserId.clear();  // the operating system's login: no password travels
  ASSERT_EQ(d.tool.PrepareDestination(), 1);
  EXPECT_TRUE(d.server.statements.empty());
  ASSERT_EQ(d.server.opens.size(), 1u);
  EXPECT_EQ(d.server.opens[0].database, u"Sales");
  EXPECT_TRUE(d.server.opens[0].user.empty());
  // The fixture's password is still set in app, so an empty one here means it was withheld because
  // the user name is empty.
  EXPECT_TRUE(d.server.opens[0].password.empty());
  EXPECT_EQ(d.tool.m_strDestDatabase, u"Sales");
  // Filled only when a database is created; m_strDestDatabase names the destination in both modes.
  EXPECT_TRUE(d.app.m_strNewDatabaseName.empty());
}

TEST(PrepareDestination, RefusedConnectionsGiveTheServersText) {
  {
    Destination d;
    d.app.m_nSavingOption = 2;
    d.app.m_strLiveDatabase = u"Missing";
    d.server.RefuseOpen(u"Missing", u"Cannot open database \"Missing\" requested by the login.");
    EXPECT_EQ(d.tool.PrepareDestination(), 0);
    EXPECT_EQ(d.app.m_strMessageText,
              u"Unable to establish the connection.\n\nDescription : Cannot open database \"Missing\" requested by the "
              u"login.\n");
  }
  {
    Destination d;
    d.server.RefuseOpen(u"master", u"Login failed for user 'sa'.");
    EXPECT_EQ(d.tool.PrepareDestination(), 0);
    EXPECT_EQ(d.app.m_strMessageText, u"Unable to establish the connection.\n\nDescription : Login failed for user 'sa'.\n");
    // Without master there is nowhere to send the create statement, so none is recorded.
    EXPECT_TRUE(d.server.statements.empty());
    // The password is in no log line and no message.
    for (const std::u16string& line : d.events.logLines) EXPECT_EQ(line.find(u"s3cret"), std::u16string::npos);
    EXPECT_EQ(d.app.m_strMessageText.find(u"s3cret"), std::u16string::npos);
  }
}

TEST(PrepareDestination, AStopBeforeAnAttemptEndsWithoutAMessage) {
  Destination d;
  d.app.m_bAbortTask = 1;
  EXPECT_EQ(d.tool.PrepareDestination(), 0);
  EXPECT_TRUE(d.server.events.empty());
  // A stop returns 0 just as a failure does; the empty message is what tells them apart.
  EXPECT_TRUE(d.app.m_strMessageText.empty());
  EXPECT_EQ(d.events.taskFinished, 1);
  EXPECT_EQ(d.events.logLines, (std::vector<std::u16string>{u"Establishing connection..."}));
}

TEST(PrepareDestination, ADatabaseNameCannotPlaceTheOutputFolderElsewhere) {
  for (const char16_t* name : {u"../escape", u"..", u"a/b"}) {
    Destination d;
    d.app.m_nSavingOption = 2;
    d.app.m_strLiveDatabase = name;
    ASSERT_EQ(d.tool.PrepareDestination(), 1);
    std::filesystem::path out(Utf8(d.tool.m_strOutputFolder));
    // The name must end up as one path component. Taken literally, a/b would give a parent of a
    // inside the base folder.
    EXPECT_EQ(out.parent_path(), d.folder.Path()) << Utf8(name);
    // A literal .. would pass the parent check, since its parent path is the base folder, so the
    // last component is checked separately.
    EXPECT_NE(out.filename(), "..");
  }
}

TEST(DestinationConnection, CloseAndReconnect) {
  Destination d;
  EXPECT_EQ(d.tool.CloseDestination(), 0);  // nothing prepared
  std::u16string error;
  EXPECT_FALSE(d.tool.SendStatement(u"select 1", &error));
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(error.rfind(u"Message : ", 0), 0u);
  EXPECT_TRUE(d.tool.SendStatement(u""));  // nothing to send

  ASSERT_EQ(d.tool.PrepareDestination(), 1);
  d.server.events.clear();
  d.tool.ReconnectDestination();
  // Reconnecting goes straight to the database already created: no visit to master and no second
  // create statement.
  EXPECT_EQ(d.server.events, (std::vector<std::u16string>{u"close", u"open Recovered_pubs"}));
  EXPECT_EQ(d.server.opens.back().user, u"sa");
  // A server that stays away leaves the connection closed and the statements refused.
  d.server.RefuseOpen(u"Recovered_pubs", u"Connection failure");
  d.tool.ReconnectDestination();
  // The old connection is closed before the new open is tried, so a failed open leaves a
  // connection object in the closed state, not the earlier session.
  EXPECT_EQ(d.tool.m_pConnection->State(), 0);
  EXPECT_FALSE(d.tool.SendStatement(u"select 1"));
  EXPECT_EQ(d.tool.CloseDestination(), 0);
}

}  // namespace
