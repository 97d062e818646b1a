// The destination connection: a SQL Server instance reached through ODBC (FreeTDS by
// default). Statements go as text; a refusal, a lost connection or a driver fault arrives
// as a DestinationError, caught where the statement was sent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::odbc {

// What a failure carries: the driver's message for its code, the code, where it came
// from and the server's own text.
struct DestinationError {
  std::u16string message;
  uint32_t code = 0;
  std::u16string source;
  std::u16string description;
};

// The four-line text of a failure, as the engine logs and tests it.
std::u16string FormatComError(const DestinationError& error);

// Where to connect. An empty user means the operating system's own login (integrated
// security); the password is never logged or shown.
struct ConnectionTarget {
  std::u16string server;
  std::u16string database;
  std::u16string user;
  std::u16string password;
  std::u16string driver = u"FreeTDS";  // an ODBC driver name, a setting
  // Anything else the driver needs ("TDS_Version=7.4;ClientCharset=UTF-8" for FreeTDS).
  std::u16string extra;
  // Seconds an unreachable server may take to refuse the login, and a statement to run,
  // before the call gives up with the driver's timeout error; 0 waits for ever.
  unsigned loginTimeoutSeconds = 30;
  unsigned queryTimeoutSeconds = 600;
};

// The ODBC connection string of a target: every value in braces with "}" doubled, so
// that a password holding ";" or "}" cannot add keywords.
std::u16string OdbcConnectionString(const ConnectionTarget& target);
// The same with the password replaced, for messages.
std::u16string ShownConnectionString(const ConnectionTarget& target);

using Row = std::vector<std::u16string>;

class Connection {
 public:
  virtual ~Connection() = default;
  // Throws DestinationError when the connection cannot be opened.
  virtual void Open(const ConnectionTarget& target) = 0;
  // Runs one statement (no "GO" inside); throws DestinationError when it is refused. A
  // batch of several statements is read to its end, so a refusal of a later one throws too.
  virtual void Execute(const std::u16string& statement) = 0;
  // Runs a query and returns its rows as text (NULL as empty text).
  virtual std::vector<Row> Query(const std::u16string& statement) = 0;
  // 1 open, 0 closed.
  virtual int State() const = 0;
  virtual void Close() = 0;
};

// The real connection, through the system's ODBC driver manager.
std::unique_ptr<Connection> CreateOdbcConnection();

// A script cut at its batch separators: lines holding only "GO" (any case, blanks
// around) end a batch; ODBC does not know the separator.
std::vector<std::u16string> SplitBatches(const std::u16string& script);

}  // namespace platform::odbc
