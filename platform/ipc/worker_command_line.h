// The worker's command line: one small XML document, the TABLE element with the children
// Event, Sqlite, SQL and Credentials, whose attributes carry the settings of one table's
// save. The desktop builds it, the worker reads it; the password never travels in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::ipc {

struct WorkerCommandLine {
  // Event
  std::u16string eventName;  // Name: the worker's stop event; empty: none
  // ReportFolder: the folder of this save's report sockets; empty: this user's pipe folder
  std::u16string reportFolder;
  // Sqlite
  std::u16string savedScanPath;     // DBPath
  std::u16string tableName;         // TableName
  std::u16string fileStreamFolder;  // FileStreamFolder
  std::u16string logDbPath;         // LogDBpath: always empty, read and not used
  // SQL
  int32_t scanMode = 0;      // Scanmode
  int32_t savingOption = 0;  // Savingoption
  int32_t saveSpeed = 0;     // SaveSpeedOP
  int32_t gridIndex = 0;     // GridIndex
  // Credentials
  std::u16string userId;    // Id
  std::u16string password;  // Password: written empty; the password comes on standard input
  std::u16string server;    // Server
  std::u16string destDatabase;  // DestDB
  // The ODBC driver and its options, which the desktop chose for the destination
  // (Driver and DriverOptions of Credentials); empty: the worker's defaults.
  std::u16string odbcDriver;
  std::u16string odbcOptions;
};

// A value as an attribute may hold it: & < > " ' and ^ written as references, the
// ampersand first, and so are control characters (NUL and line ends among them) and
// surrogates that are not half of a pair, as hexadecimal character references that the
// reader turns back into the very same code unit. The result never holds a double quote,
// a caret or a line end.
std::u16string EscapeAttributeValue(std::u16string_view value);

// The document as the desktop writes it: values escaped, every attribute value between
// carets, `tabs` TAB characters in the two runs of the layout (4 for the first launches,
// 15 for those after a final report), ending with "</TABLE> ". The password attribute is
// written empty whatever `settings` holds.
std::u16string BuildWorkerDocument(const WorkerCommandLine& settings, int tabs = 4);

// Reads the settings from the command-line argument: every caret becomes a double quote,
// then the document is parsed. Without a TABLE element at the top level nothing is read.
// Inside it, Event, Sqlite, SQL and Credentials are searched for in this order, each
// search starting behind the element found before (or at the first child when that one
// was missing); an element that is missing or out of order is not read, and a missing
// attribute leaves its field empty or 0. Numbers are read as the C library reads a decimal
// integer (blanks, a sign, digits up to the first other character; none gives 0), held to
// the 32-bit range. The reader never fails: a document broken part way keeps what was read
// before the break.
WorkerCommandLine ParseWorkerCommandLine(std::u16string_view argument);

// The decimal reading of a number attribute.
int32_t ReadDecimalAttribute(std::u16string_view value);

}  // namespace platform::ipc
