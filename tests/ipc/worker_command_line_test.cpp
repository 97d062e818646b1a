#include "platform/ipc/worker_command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/worker_protocol.h"
#include "platform/text.h"

using platform::ipc::BuildWorkerDocument;
using platform::ipc::EscapeAttributeValue;
using platform::ipc::ParseWorkerCommandLine;
using platform::ipc::ReadDecimalAttribute;
using platform::ipc::WorkerCommandLine;

namespace {

WorkerCommandLine Sample() {
  WorkerCommandLine s;
  s.eventName = u"pagesift_3_7_2024_14_5_9";
  s.savedScanPath = u"/data/pubs.mdf_MSSQL1_1";
  s.tableName = u"[dbo].[authors]";
  s.fileStreamFolder = u"/data/fs";
  s.scanMode = 1;
  s.savingOption = 2;
  s.saveSpeed = 2;
  s.gridIndex = 12;
  s.userId = u"sa";
  s.server = u"db.example,1433";
  s.destDatabase = u"Recovered_pubs";
  return s;
}

void ExpectSame(const WorkerCommandLine& a, const WorkerCommandLine& b) {
  EXPECT_EQ(a.eventName, b.eventName);
  EXPECT_EQ(a.savedScanPath, b.savedScanPath);
  EXPECT_EQ(a.tableName, b.tableName);
  EXPECT_EQ(a.fileStreamFolder, b.fileStreamFolder);
  EXPECT_EQ(a.logDbPath, b.logDbPath);
  EXPECT_EQ(a.scanMode, b.scanMode);
  EXPECT_EQ(a.savingOption, b.savingOption);
  EXPECT_EQ(a.saveSpeed, b.saveSpeed);
  EXPECT_EQ(a.gridIndex, b.gridIndex);
  EXPECT_EQ(a.userId, b.userId);
  EXPECT_EQ(a.server, b.server);
  EXPECT_EQ(a.destDatabase, b.destDatabase);
  EXPECT_EQ(a.odbcDriver, b.odbcDriver);
  EXPECT_EQ(a.odbcOptions, b.odbcOptions);
}

}  // namespace

TEST(WorkerCommandLine, TheDesktopsLayoutIsReadBackInBothTabRuns) {
  WorkerCommandLine s = Sample();
  std::u16string four = BuildWorkerDocument(s, 4);
  EXPECT_EQ(text::Utf16ToUtf8(four),
            "<TABLE> <Event Name= ^pagesift_3_7_2024_14_5_9^/> <Sqlite DBPath = ^/data/pubs.mdf_MSSQL1_1^ "
            "TableName = ^[dbo].[authors]^ FileStreamFolder = ^/data/fs^ LogDBpath = ^^/> <SQL Scanmode = ^1^"
            "\t\t\t\tSavingoption = ^2^ SaveSpeedOP = ^2^ GridIndex = ^12^/> <Credentials Id = ^sa^ Password = ^^ "
            "\t\t\t\tServer = ^db.example,1433^ DestDB = ^Recovered_pubs^/>  </TABLE> ");
  ExpectSame(ParseWorkerCommandLine(four), s);
  ExpectSame(ParseWorkerCommandLine(BuildWorkerDocument(s, 15)), s);
  s.odbcDriver = u"ODBC Driver 18 for SQL Server";
  s.odbcOptions = u"Encrypt=yes;TrustServerCertificate=yes";
  ExpectSame(ParseWorkerCommandLine(BuildWorkerDocument(s)), s);
}

TEST(WorkerCommandLine, ThePasswordIsNeverWrittenIntoTheDocument) {
  WorkerCommandLine s = Sample();
  s.password = u"s3cret\"^&";
  std::u16string doc = BuildWorkerDocument(s);
  EXPECT_EQ(doc.find(u"s3cret"), std::u16string::npos);
  EXPECT_TRUE(ParseWorkerCommandLine(doc).password.empty());
}

TEST(WorkerCommandLine, EveryValueComesBackWhateverItHolds) {
  // Values that could end the argument, turn into quotes, open markup or name entities.
  const std::u16string values[] = {
      u"a&b",         u"<TABLE>",      u"x\"y",       u"it's",          u"^caret^",    u"&amp;",
      u"&#94;",       u"]]>",          u"<!--",       u"tab\there",     u"line\r\nend", u"",
      u" lead trail ", u"Ünïcødé 表",   u"\U0001F600", u"back\\slash\\", u"/>",        u"=^^=",
  };
  for (const std::u16string& value : values) {
    WorkerCommandLine s = Sample();
    s.tableName = value;
    s.server = value;
    s.eventName = value;
    s.savedScanPath = value;
    std::u16string doc = BuildWorkerDocument(s);
    EXPECT_EQ(doc.find(u'"'), std::u16string::npos);
    EXPECT_EQ(EscapeAttributeValue(value).find(u'^'), std::u16string::npos);
    WorkerCommandLine read = ParseWorkerCommandLine(doc);
    EXPECT_EQ(read.tableName, value) << text::Utf16ToUtf8(value);
    EXPECT_EQ(read.server, value);
    EXPECT_EQ(read.eventName, value);
    EXPECT_EQ(read.savedScanPath, value);
    EXPECT_EQ(read.gridIndex, 12);
  }
}

TEST(WorkerCommandLine, NamesWithNulLoneSurrogatesAndLineEndsComeBackWholeFromStandardInput) {
  using namespace std::string_literals;
  const std::u16string names[] = {
      u"nul\0inside"s,         u"\0"s,          u"lone\xD800high"s, u"lone\xDC00low"s,
      u"\xDC00\xD800reversed"s, u"end\xD83D"s,   u"pair\U0001F600ok"s, u"line\nfeed\r\nand\ttab"s,
      u"\x01\x1F controls"s,    u"]]>&#0;^\0"s,
  };
  for (const std::u16string& name : names) {
    WorkerCommandLine s = Sample();
    s.tableName = name;
    s.savedScanPath = name;
    std::u16string doc = BuildWorkerDocument(s);
    // One line of plain text: no line end, no NUL, no unpaired surrogate of its own.
    for (size_t i = 0; i < doc.size(); ++i) {
      EXPECT_TRUE(doc[i] >= u' ' || doc[i] == u'\t') << i;  // the layout's own runs of TABs
      bool high = doc[i] >= 0xD800 && doc[i] <= 0xDBFF, low = doc[i] >= 0xDC00 && doc[i] <= 0xDFFF;
      if (high) {
        EXPECT_TRUE(i + 1 < doc.size() && doc[i + 1] >= 0xDC00 && doc[i + 1] <= 0xDFFF) << i;
      }
      if (low) {
        EXPECT_TRUE(i > 0 && doc[i - 1] >= 0xD800 && doc[i - 1] <= 0xDBFF) << i;
      }
    }
    // Through a pipe as the worker reads its standard input: the settings line, then the
    // password line.
    std::vector<uint8_t> input = platform::ipc::EncodeWorkerInput(doc, u"pw;d");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(fds[1]);
    WorkerCommandLine read = ParseWorkerCommandLine(platform::ipc::ReadSettingsLine(fds[0]));
    std::u16string password = platform::ipc::ReadPasswordLine(fds[0]);
    close(fds[0]);
    EXPECT_EQ(read.tableName, name) << text::Utf16ToUtf8(name);
    EXPECT_EQ(read.savedScanPath, name);
    EXPECT_EQ(read.gridIndex, 12);
    EXPECT_EQ(password, u"pw;d");
  }
}

TEST(WorkerCommandLine, ASettingsLineLongerThanItsLimitStillLeavesThePasswordLine) {
  std::u16string longLine(platform::ipc::kLongestSettings + 100, u'x');
  std::vector<uint8_t> input = platform::ipc::EncodeWorkerInput(longLine, u"secret");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(fds[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fds[1]);
  });
  EXPECT_EQ(platform::ipc::ReadSettingsLine(fds[0]).size(), platform::ipc::kLongestSettings);
  EXPECT_EQ(platform::ipc::ReadPasswordLine(fds[0]), u"secret");
  writer.join();
  close(fds[0]);
}

TEST(WorkerCommandLine, ReferencesAreDecodedAfterTheCaretStep) {
  WorkerCommandLine s = ParseWorkerCommandLine(
      u"<TABLE><Sqlite TableName=^a&#94;b&#x5E;c&#X5E;&amp;&lt;&gt;&quot;&apos;&#128512;^ DBPath=^&bogus;&#0;&#xD800;&;&amp^/></TABLE>");
  EXPECT_EQ(s.tableName, u"a^b^c&#X5E;&<>\"'\U0001F600");
  // Unknown entities and broken references stay as written; a reference to NUL or to a
  // surrogate gives that very code unit (a table's name may hold it).
  EXPECT_EQ(s.savedScanPath, std::u16string(u"&bogus;") + u'\0' + u'\xD800' + u"&;&amp");
  // Single quotes delimit values too; a caret written as such becomes a quote delimiter.
  s = ParseWorkerCommandLine(u"<TABLE><Sqlite TableName='x^y'/></TABLE>");
  EXPECT_EQ(s.tableName, u"x\"y");
}

TEST(WorkerCommandLine, MissingAndOutOfOrderElements) {
  struct Case {
    const char16_t* document;
    const char16_t* event;
    const char16_t* table;
    int32_t grid;
    const char16_t* server;
  } cases[] = {
      // No document at all, or no TABLE at the top level.
      {u"", u"", u"", 0, u""},
      {u"<OTHER><Event Name=^e^/></OTHER>", u"", u"", 0, u""},
      {u"<TABLE/>", u"", u"", 0, u""},
      // A TABLE after another top-level element is still found.
      {u"<?xml version=^1.0^?><!-- c --><X a=^>^><TABLE/></X><TABLE><SQL GridIndex=^3^/></TABLE>", u"", u"", 3, u""},
      // Event missing: the others are read.
      {u"<TABLE><Sqlite TableName=^t^/><SQL GridIndex=^4^/><Credentials Server=^s^/></TABLE>", u"", u"t", 4, u"s"},
      // Sqlite before Event: not read; after the miss the search starts again at the first child.
      {u"<TABLE><Sqlite TableName=^t^/><Event Name=^e^/><SQL GridIndex=^5^/><Credentials Server=^s^/></TABLE>",
       u"e", u"", 5, u"s"},
      // Credentials before SQL: SQL is found behind it, then Credentials is not.
      {u"<TABLE><Credentials Server=^s^/><SQL GridIndex=^6^/></TABLE>", u"", u"", 6, u""},
      // Nested content, text and comments between the children are passed over.
      {u"<TABLE> text <Event Name=^e^><Sqlite TableName=^inner^/></Event><!-- <SQL GridIndex=^9^/> -->"
       u"<Sqlite TableName=^outer^/> more </TABLE>",
       u"e", u"outer", 0, u""},
      // Attribute names match with case; the first of two equal names counts.
      {u"<TABLE><Sqlite tablename=^lower^ TableName=^first^ TableName=^second^/></TABLE>", u"", u"first", 0, u""},
      // Element names match with case.
      {u"<table><Event Name=^e^/></table>", u"", u"", 0, u""},
  };
  for (const Case& c : cases) {
    WorkerCommandLine s = ParseWorkerCommandLine(c.document);
    SCOPED_TRACE(text::Utf16ToUtf8(c.document));
    EXPECT_EQ(s.eventName, c.event);
    EXPECT_EQ(s.tableName, c.table);
    EXPECT_EQ(s.gridIndex, c.grid);
    EXPECT_EQ(s.server, c.server);
  }
}

TEST(WorkerCommandLine, BrokenDocumentsKeepWhatCameBeforeTheBreak) {
  const char16_t* documents[] = {
      u"<TABLE><Event Name=^e^/><Sqlite TableName=^t",    // value not closed
      u"<TABLE><Event Name=^e^/><Sqlite TableName ^t^/>",  // no "="
      u"<TABLE><Event Name=^e^/><Sqlite TableName=t/>",    // value not quoted
      u"<TABLE><Event Name=^e^/><Sqlite TableName=^t^",    // tag not closed
      u"<TABLE><Event Name=^e^/><",                        // nothing after "<"
      u"<TABLE><Event Name=^e^/><!-- never closed",
  };
  for (const char16_t* document : documents) {
    WorkerCommandLine s = ParseWorkerCommandLine(document);
    EXPECT_EQ(s.eventName, u"e") << text::Utf16ToUtf8(document);
    EXPECT_EQ(s.tableName, u"");
  }
  // A long run of markup costs one pass and reads nothing it should not.
  std::u16string deep = u"<TABLE>";
  for (int i = 0; i < 100000; ++i) deep += u"<a>";
  WorkerCommandLine s = ParseWorkerCommandLine(deep + u"<Event Name=^e^/>");
  EXPECT_EQ(s.eventName, u"");
}

TEST(WorkerCommandLine, NumbersAreReadAsTheCLibraryReadsThem) {
  struct Case {
    const char16_t* text;
    int32_t value;
  } cases[] = {
      {u"12", 12},         {u"  7", 7},        {u"\t-3", -3},      {u"+8", 8},         {u"12abc", 12},
      {u"abc", 0},         {u"", 0},           {u"- 1", 0},        {u"0x10", 0},       {u"2147483647", 2147483647},
      {u"2147483648", 2147483647},             {u"-2147483648", INT32_MIN},            {u"-99999999999999", INT32_MIN},
      {u"99999999999999999999999", 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadDecimalAttribute(c.text), c.value) << text::Utf16ToUtf8(c.text);
  WorkerCommandLine s = ParseWorkerCommandLine(u"<TABLE><SQL Scanmode=^258^ Savingoption=^x^ GridIndex=^ 12 ^/></TABLE>");
  EXPECT_EQ(s.scanMode, 258);  // the worker keeps it as a byte
  EXPECT_EQ(s.savingOption, 0);
  EXPECT_EQ(s.gridIndex, 12);
}
