/*
 * Connects to a database through the ODBC driver manager, sends statements as text and turns
 * driver failures into thrown DestinationErrors. Open builds a connection string from the target
 * and logs in; Execute and Query then share one routine that runs a batch, reads it to its end and
 * keeps rows only for Query. Each statement gets its own handle, freed on success and on failure
 * alike, while the connection handle lives until Close, a failed login or the destructor. Around
 * this stand helpers that format an error for the log and cut a script into the batches to send.
 */
#include "platform/odbc/connection.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdio>

#include "platform/text.h"

namespace platform::odbc {

namespace {

// Doubling the closing brace keeps the value from ending early: "a}b;c" becomes "{a}}b;c}", where
// the semicolon is plain text.
std::u16string Braced(const std::u16string& value) {
  std::u16string out = u"{";
  for (char16_t c : value) {
    out.push_back(c);
    if (c == u'}') out.push_back(u'}');
  }
  return out + u"}";
}

std::u16string BuildString(const ConnectionTarget& t, bool showPassword) {
  std::u16string s = u"Driver=" + Braced(t.driver) + u";Server=" + Braced(t.server);
  if (!t.database.empty()) s += u";Database=" + Braced(t.database);
  if (t.user.empty()) {
    s += u";Trusted_Connection=yes";
  } else {
    s += u";UID=" + Braced(t.user) + u";PWD=" + (showPassword ? Braced(t.password) : u"{****}");
  }
  // Appended without braces, because it holds whole keyword=value pairs rather than one value.
  if (!t.extra.empty()) s += u";" + t.extra;
  return s;
}

// A 1024-character line, as the log has always had them.
std::u16string Line(const char* label, const std::u16string& value) {
  std::u16string line = text::Utf8ToUtf16(label) + value;
  // The label counts towards the 1022 units, and the line feed is added after the cut so that a
  // long value still ends its line.
  if (line.size() > 1022) line.resize(1022);
  return line + u"\n";
}

// Relies on SQLWCHAR being 16 bits wide. The pointer is good only while `s` lives and is
// unchanged.
const SQLWCHAR* W(const std::u16string& s) { return reinterpret_cast<const SQLWCHAR*>(s.c_str()); }

// The diagnostic records of a failed call: the first record's state and native code,
// every record's text.
DestinationError Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, const char* what) {
  DestinationError error;
  error.source = u"ODBC";
  SQLWCHAR state[6];
  SQLINTEGER native = 0;
  SQLWCHAR message[2048];
  SQLSMALLINT length = 0;
  // Diagnostic records are numbered from 1; the call stops succeeding once the number passes the
  // last one.
  for (SQLSMALLINT i = 1;; ++i) {
    SQLRETURN r = SQLGetDiagRecW(handleType, handle, i, state, &native, message, 2048, &length);
    if (!SQL_SUCCEEDED(r)) break;
    // `length` is that of the full text, which can exceed the buffer, so it is held to the 2047
    // units that fit before the terminator.
    std::u16string text(reinterpret_cast<const char16_t*>(message), std::min<SQLSMALLINT>(length, 2047));
    if (i == 1) {
      error.code = static_cast<uint32_t>(native);
      error.message = std::u16string(reinterpret_cast<const char16_t*>(state), 5);
    }
    if (!error.description.empty()) error.description += u" ";
    error.description += text;
  }
  // A handle without records still gives a usable error: the name of the failed step and the
  // general state HY000.
  if (error.description.empty()) error.description = text::Utf8ToUtf16(what) + u" failed";
  if (error.message.empty()) error.message = u"HY000";
  error.message = u"SQLSTATE " + error.message;
  return error;
}

class OdbcConnection : public Connection {
 public:
  OdbcConnection() {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    // The ODBC version has to be set before a connection handle can be allocated from this
    // environment.
    if (env_) SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  }
  ~OdbcConnection() override {
    Close();
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  void Open(const ConnectionTarget& target) override {
    // Opening again replaces the earlier connection, whose handle would otherwise be lost.
    Close();
    if (!env_) throw DestinationError{u"SQLSTATE HY001", 0, u"ODBC", u"The ODBC driver manager is not available"};
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    // A server that does not answer must not hold the task: the login gives up in time.
    SQLSetConnectAttrW(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN{target.loginTimeoutSeconds}),
                       0);
    SQLSetConnectAttrW(dbc_, SQL_ATTR_CONNECTION_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(SQLULEN{target.queryTimeoutSeconds}), 0);
    queryTimeout_ = target.queryTimeoutSeconds;
    std::u16string connection = OdbcConnectionString(target);
    SQLRETURN r = SQLDriverConnectW(dbc_, nullptr, const_cast<SQLWCHAR*>(W(connection)), SQL_NTS, nullptr, 0, nullptr,
                                    SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(r)) {
      // The diagnostics belong to the handle, so they are copied out before it is freed. Clearing
      // `dbc_` then keeps Close from freeing it a second time.
      DestinationError error = Diagnostics(SQL_HANDLE_DBC, dbc_, "Connect");
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
      dbc_ = nullptr;
      throw error;
    }
    open_ = true;
  }

  void Execute(const std::u16string& statement) override { Run(statement, nullptr); }

  std::vector<Row> Query(const std::u16string& statement) override {
    std::vector<Row> rows;
    Run(statement, &rows);
    return rows;
  }

  int State() const override { return open_ ? 1 : 0; }

  void Close() override {
    if (dbc_) {
      // Only a connection that logged in is disconnected, and this has to come before its handle
      // is freed.
      if (open_) SQLDisconnect(dbc_);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
    dbc_ = nullptr;
    open_ = false;
  }

 private:
  // Execute passes null for `rows` and Query passes its own vector; both get the same error
  // handling.
  void Run(const std::u16string& statement, std::vector<Row>* rows) {
    if (!open_) throw DestinationError{u"SQLSTATE 08003", 0, u"ODBC", u"Connection failure: the connection is not open"};
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
    // A server that stops answering ends the statement with the driver's timeout error.
    SQLSetStmtAttrW(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN{queryTimeout_}), 0);
    auto fail = [&](const char* what) {
      DestinationError error = Diagnostics(SQL_HANDLE_STMT, stmt, what);
      SQLFreeHandle(SQL_HANDLE_STMT, stmt);
      throw error;
    };
    // Sent with its length: a name read from a damaged file may hold NUL, and the statement
    // must reach the server whole, not cut there.
    SQLRETURN r = SQLExecDirectW(stmt, const_cast<SQLWCHAR*>(W(statement)), static_cast<SQLINTEGER>(statement.size()));
    // SQL_NO_DATA is no failure here: an UPDATE or DELETE that touches no row returns it.
    if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) fail("Execute");
    // Every result of the batch is read: the server reports a refused later statement
    // only when its result is reached. The first result set gives the rows.
    bool first = true;
    for (;;) {
      SQLSMALLINT columns = 0;
      SQLNumResultCols(stmt, &columns);
      // A statement that yields no result set, such as an INSERT, reports 0 columns and has
      // nothing to fetch.
      if (columns > 0) {
        SQLRETURN f;
        while (SQL_SUCCEEDED(f = SQLFetch(stmt))) {
          // Unwanted rows are still fetched, so that an error raised partway through a result is
          // seen.
          if (!rows || !first) continue;
          Row row;
          for (SQLSMALLINT c = 1; c <= columns; ++c) row.push_back(ColumnText(stmt, c));
          rows->push_back(std::move(row));
        }
        if (f == SQL_ERROR) fail("Fetch");
        first = false;
      }
      r = SQLMoreResults(stmt);
      if (r == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(r)) fail("Execute");
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }

  // Reads one column of the current row in pieces, so its length is not bound by the buffer. NULL
  // comes back as empty text. Run asks for the columns in ascending order, which many drivers
  // require of SQLGetData.
  static std::u16string ColumnText(SQLHSTMT stmt, SQLSMALLINT column) {
    std::u16string value;
    SQLWCHAR buffer[1024];
    for (;;) {
      SQLLEN indicator = 0;
      SQLRETURN r = SQLGetData(stmt, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
      if (!SQL_SUCCEEDED(r) || indicator == SQL_NULL_DATA) break;
      // The indicator is the number of bytes that were left before this call. With two-byte units
      // a piece holds 1023 and a terminator, so 3000 units arrive as 1023, 1023 and 954.
      size_t units = (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer))
                         ? sizeof buffer / sizeof(SQLWCHAR) - 1
                         : static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
      value.append(reinterpret_cast<const char16_t*>(buffer), units);
      // SQL_SUCCESS_WITH_INFO signals a cut value with more to read; plain success marks the last
      // piece.
      if (r != SQL_SUCCESS_WITH_INFO) break;
    }
    return value;
  }

  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
  bool open_ = false;
  unsigned queryTimeout_ = 0;
};

}  // namespace

std::u16string FormatComError(const DestinationError& error) {
  auto orNull = [](const std::u16string& s) { return s.empty() ? std::u16string(u"null") : s; };
  std::u16string out = Line("Message : ", error.message) + Line("Code : ", text::Format("0x%08x", error.code)) +
                       Line("Source : ", orNull(error.source)) + Line("Description : ", orNull(error.description));
  // Searches all four finished lines, and a match replaces the whole text with this one sentence.
  if (out.find(u"not a valid password") != std::u16string::npos) return u"File is password protected";
  return out;
}

std::u16string OdbcConnectionString(const ConnectionTarget& target) { return BuildString(target, true); }
std::u16string ShownConnectionString(const ConnectionTarget& target) { return BuildString(target, false); }

std::unique_ptr<Connection> CreateOdbcConnection() { return std::make_unique<OdbcConnection>(); }

std::vector<std::u16string> SplitBatches(const std::u16string& script) {
  std::vector<std::u16string> batches;
  std::u16string current;
  size_t start = 0;
  // Lines keep their line feeds, so "A\ngo\nB" gives "A\n" and "B". `start` may equal the size
  // after a final line feed, which gives one empty last line and ends the loop.
  while (start <= script.size()) {
    size_t end = script.find(u'\n', start);
    std::u16string line = script.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start + 1);
    if (text::EqualsNoCase(text::Trim(line, u" \t\r\n"), u"go")) {
      // Batches of blanks alone are dropped, so two separators in a row do not send an empty
      // statement.
      if (!text::Trim(current, u" \t\r\n").empty()) batches.push_back(current);
      current.clear();
    } else {
      current += line;
    }
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  // The last batch needs no separator after it.
  if (!text::Trim(current, u" \t\r\n").empty()) batches.push_back(current);
  return batches;
}

}  // namespace platform::odbc
