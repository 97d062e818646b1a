// A recording ODBC driver. unixODBC loads it from a connection string such as
// "Driver=/path/libmendaro_recording_odbc.so;Output=/folder". Each connection writes every
// statement it is given, followed by a line "GO", into /folder/conn-<pid>-<n>.sql (n counts
// the connections of the process). Queries return no rows, as on an empty server. The
// attribute Refuse=<regular expression> makes it refuse the statements that match, with
// the text of RefuseMessage (or a default) as the server's description; a refused
// statement is recorded too, after a line "-- refused". RefuseLater=<regular expression>
// takes a matching statement and reports its refusal with the batch's next result
// (SQLMoreResults), as a server does for a later statement of a batch. The file's first line says which
// database and login the connection asked for: "-- connected to DB as UID". A file that a
// statement reads with OPENROWSET(BULK 'path',SINGLE_BLOB) is read as the server would read
// it, at once: a line "-- bulk SIZE FNV1A64" before the statement says what it held, and a
// file that cannot be read makes the statement refused, as on a server. Delay=<ms> makes
// every statement take that long, as a busy server would; a closed connection ends its file
// with the line "-- disconnected".
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <string>

// Gives each entry point an unmangled C name and default visibility, so the driver manager can
// look it up by name in the loaded library even when other symbols are hidden.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Shared by all connections of the process and atomic, so connections opened on different threads
// still get different file names. Connect takes a number before it opens the file, so a failed
// open or a bad pattern uses one up.
std::atomic<int> g_connections{0};

// `length` counts UTF-16 units, or is SQL_NTS for text that ends at a zero unit. With an explicit
// length, zero units inside the text are kept. A null pointer gives an empty string.
std::string Utf8(const SQLWCHAR* text, SQLINTEGER length) {
  std::u16string units;
  if (text) {
    if (length == SQL_NTS)
      for (const SQLWCHAR* p = text; *p; ++p) units.push_back(static_cast<char16_t>(*p));
    else
      units.assign(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(length));
  }
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t c = units[i];
    // A surrogate pair becomes one code point, and ++i consumes its second half: D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner fails this test
    // and is written as three bytes further down, so no input is rejected.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // The shift binds tighter than the "|": U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | c >> 12));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | c >> 18));
      out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The value of `key` (any case) in a connection string; braced values keep their ";" and
// a doubled "}" stands for one.
std::string Attribute(const std::string& connection, const std::string& key) {
  // Walks the string pair by pair and returns at the first name that matches, so the first of two
  // equal keywords wins. "Refuse={a;b}}c};Output=/t" gives "a;b}c" for Refuse. A missing keyword
  // and an empty value both come back as an empty string, and callers treat them alike.
  size_t at = 0;
  while (at < connection.size()) {
    size_t eq = connection.find('=', at);
    if (eq == std::string::npos) break;
    std::string name = connection.substr(at, eq - at);
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::string value;
    size_t p = eq + 1;
    if (p < connection.size() && connection[p] == '{') {
      for (++p; p < connection.size(); ++p) {
        if (connection[p] == '}') {
          if (p + 1 < connection.size() && connection[p + 1] == '}') {
            value.push_back('}');
            ++p;
            continue;
          }
          ++p;
          break;
        }
        value.push_back(connection[p]);
      }
      // Whatever stands between the closing brace and the next ";" is skipped. An unclosed brace
      // takes the rest of the string as the value, and the search then ends the walk.
      p = connection.find(';', p);
    } else {
      size_t end = connection.find(';', p);
      value = connection.substr(p, end == std::string::npos ? std::string::npos : end - p);
      p = end;
    }
    if (strcasecmp(name.c_str(), key.c_str()) == 0) return value;
    if (p == std::string::npos) break;
    at = p + 1;
  }
  return {};
}

// An empty `state` means that there is nothing to report; GetDiag and SQLGetDiagFieldW both test
// it. A failing path must therefore set a state, or its text is never handed out.
struct Diagnostic {
  std::string state;
  std::string text;
  int native = 0;
};

// Gives an environment handle an object of its own for DiagOf to point into. No path in this
// driver stores a failure here.
struct Env {
  Diagnostic diag;
};

// `out` is owned here and is non-null only while the record file is open; Disconnect closes it. A
// null pattern means that no statement is refused on its account.
struct Dbc {
  Diagnostic diag;
  bool open = false;
  FILE* out = nullptr;
  std::unique_ptr<std::regex> refuse;
  std::unique_ptr<std::regex> refuseLater;
  std::string refuseMessage;
  int delayMs = 0;
};

// `dbc` is borrowed: freeing a statement leaves the connection alone, and the connection has to
// outlive the statements that use it.
struct Stmt {
  Dbc* dbc = nullptr;
  Diagnostic diag;
  bool refusalPending = false;  // reported by the next SQLMoreResults
};

// The size and the 64-bit FNV-1a hash of a file's bytes; false when it cannot be read.
bool ReadBulkFile(const std::string& path, uint64_t& size, uint64_t& hash) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  size = 0;
  // The starting value of FNV-1a, and so the hash of an empty file, which is recorded as "-- bulk
  // 0 cbf29ce484222325".
  hash = 14695981039346656037ull;
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    // The byte is mixed in before the multiplication; the other order would be plain FNV-1 with
    // different hashes. The unsigned product wraps at 64 bits, as the algorithm requires.
    for (size_t i = 0; i < n; ++i) hash = (hash ^ buffer[i]) * 1099511628211ull;
    size += n;
  }
  // fread returns 0 both at the end of the file and on an error. Without this check a file that
  // broke off halfway would be recorded with the size and hash of its first part.
  bool read = !std::ferror(file);
  std::fclose(file);
  return read;
}

// Reads every file the statement names in OPENROWSET(BULK '...'): the "-- bulk" lines, or
// the path of the first file that cannot be read in `missing`.
std::string BulkLines(const std::string& statement, std::string& missing) {
  // Matched letter for letter, including case and the single space, so a statement spelled
  // otherwise gets no "-- bulk" line.
  static const std::string kOpen = "OPENROWSET(BULK '";
  std::string lines;
  // The body leaves `at` on the closing quote, and the next search starts from there, so a
  // statement that names several files gets one line for each readable one, in order.
  for (size_t at = statement.find(kOpen); at != std::string::npos; at = statement.find(kOpen, at)) {
    at += kOpen.size();
    std::string path;
    for (; at < statement.size(); ++at) {
      if (statement[at] == '\'') {
        // A doubled quote is one quote of the path: 'it''s.bin' opens it's.bin.
        if (at + 1 < statement.size() && statement[at + 1] == '\'') {
          path.push_back('\'');
          ++at;
          continue;
        }
        break;
      }
      path.push_back(statement[at]);
    }
    uint64_t size = 0, hash = 0;
    if (!ReadBulkFile(path, size, hash)) {
      // Only the first unreadable path is kept for the error text. The loop still goes on, so
      // files that can be read are recorded even with a statement that ends up refused.
      if (missing.empty()) missing = path;
      continue;
    }
    // The longest line is 46 characters: 8 for the prefix, 20 digits, a space, 16 hash digits and
    // the line end.
    char line[64];
    std::snprintf(line, sizeof line, "-- bulk %llu %016llx\n", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(hash));
    lines += line;
  }
  return lines;
}

// The notes come before the statement, so a reader of the file can attach them to the text that
// follows, up to "GO". The flush puts each statement in the file at once, so it is there even if
// the process is killed before it disconnects.
void Record(Dbc& dbc, const std::string& statement, bool refused, const std::string& bulkLines = "") {
  if (!dbc.out) return;
  std::fputs(bulkLines.c_str(), dbc.out);
  if (refused) std::fputs("-- refused\n", dbc.out);
  std::fwrite(statement.data(), 1, statement.size(), dbc.out);  // whole, NUL included
  std::fputs("\nGO\n", dbc.out);
  std::fflush(dbc.out);
}

// Opens the record file, compiles the patterns, writes the header and only then marks the
// connection open. Each failure leaves a diagnostic on the handle and no open file behind.
SQLRETURN Connect(Dbc* dbc, const std::string& connection) {
  if (!dbc) return SQL_INVALID_HANDLE;
  std::string folder = Attribute(connection, "Output");
  if (folder.empty()) {
    dbc->diag = {"08001", "[recording] no Output folder in the connection string", 0};
    return SQL_ERROR;
  }
  // The process id keeps apart several processes that record into one folder: the third connection
  // of process 4711 with Output=/tmp/rec writes /tmp/rec/conn-4711-3.sql.
  std::string path = folder + "/conn-" + std::to_string(getpid()) + "-" + std::to_string(++g_connections) + ".sql";
  dbc->out = std::fopen(path.c_str(), "w");
  if (!dbc->out) {
    dbc->diag = {"08001", "[recording] cannot write " + path, 0};
    return SQL_ERROR;
  }
  // Each keyword is paired with the address of the field that takes its compiled pattern, so both
  // get the same syntax, case-insensitive matching and error report. The field of a keyword that
  // is not given stays null.
  for (auto [key, pattern] : {std::pair{"Refuse", &dbc->refuse}, std::pair{"RefuseLater", &dbc->refuseLater}}) {
    std::string refuse = Attribute(connection, key);
    if (refuse.empty()) continue;
    try {
      *pattern = std::make_unique<std::regex>(refuse, std::regex::ECMAScript | std::regex::icase);
    } catch (const std::regex_error&) {
      dbc->diag = {"08001", std::string("[recording] the ") + key + " pattern is not a regular expression", 0};
      std::fclose(dbc->out);
      dbc->out = nullptr;
      return SQL_ERROR;
    }
  }
  // Who connected where (never the password), so that tests see the login each connection used.
  std::string user = Attribute(connection, "UID");
  std::fprintf(dbc->out, "-- connected to %s as %s\n", Attribute(connection, "Database").c_str(),
               user.empty() ? "(integrated)" : user.c_str());
  std::fflush(dbc->out);
  // A missing Delay reaches atoi as an empty string and gives 0, which Execute takes as no delay.
  dbc->delayMs = std::atoi(Attribute(connection, "Delay").c_str());
  dbc->refuseMessage = Attribute(connection, "RefuseMessage");
  if (dbc->refuseMessage.empty()) dbc->refuseMessage = "The statement was refused by the recording driver.";
  dbc->open = true;
  return SQL_SUCCESS;
}

// Reached from SQLDisconnect and again from SQLFreeHandle. Clearing `out` makes the second call do
// nothing, so the file gets one closing line and is closed once.
void Disconnect(Dbc* dbc) {
  if (dbc->out) {
    std::fputs("-- disconnected\n", dbc->out);
    std::fclose(dbc->out);
  }
  dbc->out = nullptr;
  dbc->open = false;
}

// Waits, decides on refusal, reads the bulk files, records, and then reports. Recording comes
// before the outcome is returned, so refused statements are in the file as well.
SQLRETURN Execute(Stmt* stmt, const std::string& statement) {
  if (!stmt || !stmt->dbc) return SQL_INVALID_HANDLE;
  Dbc& dbc = *stmt->dbc;
  if (!dbc.open) {
    stmt->diag = {"08003", "Connection failure: not connected", 0};
    return SQL_ERROR;
  }
  // The wait comes before the recording, so a slow statement shows up in the file only once its
  // delay has passed.
  if (dbc.delayMs > 0) usleep(static_cast<useconds_t>(dbc.delayMs) * 1000);
  bool refused = dbc.refuse && std::regex_search(statement, *dbc.refuse);
  // Refuse takes precedence: a statement that matches both patterns fails at once and leaves
  // nothing for SQLMoreResults.
  bool refusedLater = !refused && dbc.refuseLater && std::regex_search(statement, *dbc.refuseLater);
  std::string missing;
  // A statement refused by pattern does not have its files opened, so it has no "-- bulk" lines
  // and its error is the refusal, not a missing file.
  std::string bulk = refused ? std::string() : BulkLines(statement, missing);
  if (!missing.empty()) {
    Record(dbc, statement, true, bulk);
    stmt->diag = {"42000", "[recording]Cannot bulk load. The file \"" + missing + "\" does not exist.", 4860};
    return SQL_ERROR;
  }
  // A later refusal is marked in the file already here, although the call itself still returns
  // success.
  Record(dbc, statement, refused || refusedLater, bulk);
  if (refused) {
    stmt->diag = {"42000", "[recording]" + dbc.refuseMessage, 50000};
    return SQL_ERROR;
  }
  // Assigned for every accepted statement, not just set when one matches, so a refusal that the
  // caller did not collect is not reported against the next accepted statement.
  stmt->refusalPending = refusedLater;
  return SQL_SUCCESS;
}

// Handles arrive untyped, so `type` alone decides the cast and must be the type the handle was
// allocated with. Callers turn a null result into SQL_INVALID_HANDLE.
Diagnostic* DiagOf(SQLSMALLINT type, SQLHANDLE handle) {
  if (!handle) return nullptr;
  switch (type) {
    case SQL_HANDLE_ENV: return &static_cast<Env*>(handle)->diag;
    case SQL_HANDLE_DBC: return &static_cast<Dbc*>(handle)->diag;
    case SQL_HANDLE_STMT: return &static_cast<Stmt*>(handle)->diag;
    default: return nullptr;
  }
}

// `capacity` counts characters including the terminator, while `length` receives the full size
// without it. Ten characters into a capacity of 6 copy five and a zero, set the length to 10 and
// return SQL_SUCCESS_WITH_INFO, from which the caller can tell that the text was cut.
template <typename Char>
SQLRETURN CopyOut(const std::string& text, Char* out, SQLSMALLINT capacity, SQLSMALLINT* length) {
  if (length) *length = static_cast<SQLSMALLINT>(text.size());
  if (!out || capacity <= 0) return SQL_SUCCESS_WITH_INFO;
  size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  // The step through unsigned char keeps bytes above 0x7F from being sign-extended when Char is
  // wider: E9 becomes 00E9, not FFE9.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<Char>(static_cast<unsigned char>(text[i]));
  out[n] = 0;
  return n < text.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

template <typename Char>
SQLRETURN GetDiag(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, Char* state, SQLINTEGER* native,
                  Char* message, SQLSMALLINT capacity, SQLSMALLINT* length) {
  Diagnostic* diag = DiagOf(type, handle);
  if (!diag) return SQL_INVALID_HANDLE;
  // A handle holds at most one record, so asking for record 2 ends a caller's loop over the
  // diagnostics.
  if (record != 1 || diag->state.empty()) return SQL_NO_DATA;
  // Six is the five characters of an SQLSTATE and the terminator.
  if (state) CopyOut(diag->state, state, 6, nullptr);
  if (native) *native = diag->native;
  return CopyOut(diag->text, message, capacity, length);
}

}  // namespace

// `input` matters only for a statement, which keeps it as its connection; the environment given
// for a connection is not stored.
EXPORT SQLRETURN SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  if (!output) return SQL_ERROR;
  switch (type) {
    case SQL_HANDLE_ENV: *output = new Env; return SQL_SUCCESS;
    case SQL_HANDLE_DBC: *output = new Dbc; return SQL_SUCCESS;
    case SQL_HANDLE_STMT: {
      Stmt* stmt = new Stmt;
      stmt->dbc = static_cast<Dbc*>(input);
      *output = stmt;
      return SQL_SUCCESS;
    }
    default: *output = SQL_NULL_HANDLE; return SQL_ERROR;
  }
}

EXPORT SQLRETURN SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  if (!handle) return SQL_INVALID_HANDLE;
  switch (type) {
    case SQL_HANDLE_ENV: delete static_cast<Env*>(handle); break;
    case SQL_HANDLE_DBC: {
      Dbc* dbc = static_cast<Dbc*>(handle);
      // A connection freed while still open gets its closing line and its file closed here;
      // deleting the Dbc alone would do neither, as `out` is a plain pointer.
      Disconnect(dbc);
      delete dbc;
      break;
    }
    case SQL_HANDLE_STMT: delete static_cast<Stmt*>(handle); break;
    default: return SQL_ERROR;
  }
  return SQL_SUCCESS;
}

// This and the attribute setters below accept everything and store nothing, so an application's
// usual setup succeeds but has no effect on the recording.
EXPORT SQLRETURN SQLFreeStmt(SQLHSTMT, SQLUSMALLINT) { return SQL_SUCCESS; }
EXPORT SQLRETURN SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }
EXPORT SQLRETURN SQLSetConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }
EXPORT SQLRETURN SQLSetConnectAttrW(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }
EXPORT SQLRETURN SQLSetStmtAttr(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }
EXPORT SQLRETURN SQLSetStmtAttrW(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }

// Three types are answered with text, the product name being that of the server the callers expect
// to talk to. Any other type is answered as a 32-bit zero.
EXPORT SQLRETURN SQLGetInfo(SQLHDBC, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT capacity, SQLSMALLINT* length) {
  std::string text;
  switch (type) {
    case SQL_DRIVER_ODBC_VER: text = "03.80"; break;
    case SQL_DRIVER_NAME: text = "libmendaro_recording_odbc.so"; break;
    case SQL_DBMS_NAME: text = "Microsoft SQL Server"; break;
    default:
      if (value && capacity >= static_cast<SQLSMALLINT>(sizeof(SQLUINTEGER))) *static_cast<SQLUINTEGER*>(value) = 0;
      if (length) *length = sizeof(SQLUINTEGER);
      return SQL_SUCCESS;
  }
  return CopyOut(text, static_cast<char*>(value), capacity, length);
}

// Gets the text from the narrow version and widens it. Lengths are in bytes on this interface but
// in characters in CopyOut, hence the division before and the multiplication after: with two-byte
// characters, "03.80" is reported as 10.
EXPORT SQLRETURN SQLGetInfoW(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT capacity,
                             SQLSMALLINT* length) {
  char narrow[64] = {};
  SQLSMALLINT n = 0;
  SQLRETURN r = SQLGetInfo(dbc, type, narrow, sizeof narrow, &n);
  // A numeric answer does not depend on character width, so the narrow version is called again to
  // write straight into the caller's buffer.
  if (type != SQL_DRIVER_ODBC_VER && type != SQL_DRIVER_NAME && type != SQL_DBMS_NAME)
    return SQLGetInfo(dbc, type, value, capacity, length);
  SQLWCHAR* out = static_cast<SQLWCHAR*>(value);
  SQLSMALLINT units = capacity / static_cast<SQLSMALLINT>(sizeof(SQLWCHAR));
  r = CopyOut(std::string(narrow, n), out, units, length);
  if (length) *length = static_cast<SQLSMALLINT>(*length * sizeof(SQLWCHAR));
  return r;
}

// The full answer is a bitmap with function f at bit f & 0xF of word f >> 4: SQLDriverConnect,
// number 41, is bit 9 of word 2. The bits are OR-ed in, so the array has to be zeroed first. An
// entry point added to the driver needs its number in this list too. A question about a single
// function is answered with yes.
EXPORT SQLRETURN SQLGetFunctions(SQLHDBC, SQLUSMALLINT function, SQLUSMALLINT* supported) {
  if (!supported) return SQL_ERROR;
  if (function == SQL_API_ODBC3_ALL_FUNCTIONS) {
    std::memset(supported, 0, sizeof(SQLUSMALLINT) * SQL_API_ODBC3_ALL_FUNCTIONS_SIZE);
    for (int f : {SQL_API_SQLALLOCHANDLE, SQL_API_SQLFREEHANDLE, SQL_API_SQLDRIVERCONNECT, SQL_API_SQLEXECDIRECT,
                  SQL_API_SQLNUMRESULTCOLS, SQL_API_SQLFETCH, SQL_API_SQLGETDATA, SQL_API_SQLDISCONNECT,
                  SQL_API_SQLGETDIAGREC, SQL_API_SQLGETDIAGFIELD, SQL_API_SQLGETINFO, SQL_API_SQLGETFUNCTIONS, SQL_API_SQLSETENVATTR,
                  SQL_API_SQLSETCONNECTATTR, SQL_API_SQLSETSTMTATTR, SQL_API_SQLFREESTMT, SQL_API_SQLROWCOUNT,
                  SQL_API_SQLMORERESULTS})
      supported[f >> 4] |= static_cast<SQLUSMALLINT>(1 << (f & 0xF));
    return SQL_SUCCESS;
  }
  *supported = SQL_TRUE;
  return SQL_SUCCESS;
}

// The window and completion arguments are ignored, as this driver never prompts. The completed
// connection string is handed back empty.
EXPORT SQLRETURN SQLDriverConnectW(SQLHDBC dbc, SQLHWND, SQLWCHAR* in, SQLSMALLINT inLength, SQLWCHAR* out,
                                   SQLSMALLINT outCapacity, SQLSMALLINT* outLength, SQLUSMALLINT) {
  std::string connection = Utf8(in, inLength);
  SQLRETURN r = Connect(static_cast<Dbc*>(dbc), connection);
  if (SQL_SUCCEEDED(r) && outLength) *outLength = 0;
  if (SQL_SUCCEEDED(r) && out && outCapacity > 0) out[0] = 0;
  return r;
}

// The narrow form takes the bytes as they are, with no conversion, so the Output path and patterns
// are used exactly as passed.
EXPORT SQLRETURN SQLDriverConnect(SQLHDBC dbc, SQLHWND, SQLCHAR* in, SQLSMALLINT inLength, SQLCHAR* out,
                                  SQLSMALLINT outCapacity, SQLSMALLINT* outLength, SQLUSMALLINT) {
  std::string connection = inLength == SQL_NTS ? std::string(reinterpret_cast<char*>(in))
                                               : std::string(reinterpret_cast<char*>(in), inLength);
  SQLRETURN r = Connect(static_cast<Dbc*>(dbc), connection);
  if (SQL_SUCCEEDED(r) && outLength) *outLength = 0;
  if (SQL_SUCCEEDED(r) && out && outCapacity > 0) out[0] = 0;
  return r;
}

EXPORT SQLRETURN SQLDisconnect(SQLHDBC dbc) {
  if (!dbc) return SQL_INVALID_HANDLE;
  Disconnect(static_cast<Dbc*>(dbc));
  return SQL_SUCCESS;
}

EXPORT SQLRETURN SQLExecDirectW(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
  return Execute(static_cast<Stmt*>(stmt), Utf8(text, length));
}

EXPORT SQLRETURN SQLExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
  std::string statement = length == SQL_NTS ? std::string(reinterpret_cast<char*>(text))
                                            : std::string(reinterpret_cast<char*>(text), length);
  return Execute(static_cast<Stmt*>(stmt), statement);
}

// An empty server: no statement returns a result set.
EXPORT SQLRETURN SQLNumResultCols(SQLHSTMT, SQLSMALLINT* columns) {
  if (columns) *columns = 0;
  return SQL_SUCCESS;
}
EXPORT SQLRETURN SQLFetch(SQLHSTMT) { return SQL_NO_DATA; }
// Reports a pending refusal once. The flag is cleared first, so the next call returns SQL_NO_DATA
// and a caller that drains the results comes to an end.
EXPORT SQLRETURN SQLMoreResults(SQLHSTMT handle) {
  Stmt* stmt = static_cast<Stmt*>(handle);
  if (!stmt || !stmt->refusalPending) return SQL_NO_DATA;
  stmt->refusalPending = false;
  stmt->diag = {"42000", "[recording]" + stmt->dbc->refuseMessage, 50000};
  return SQL_ERROR;
}
EXPORT SQLRETURN SQLGetData(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN* indicator) {
  return SQL_NO_DATA;
}
// Reports zero affected rows even for a statement that inserts some, since nothing is carried out.
EXPORT SQLRETURN SQLRowCount(SQLHSTMT, SQLLEN* count) {
  if (count) *count = 0;
  return SQL_SUCCESS;
}

// The capacity is in characters here, unlike in SQLGetInfoW, so it goes to the shared template
// unchanged.
EXPORT SQLRETURN SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* state,
                                SQLINTEGER* native, SQLWCHAR* message, SQLSMALLINT capacity, SQLSMALLINT* length) {
  return GetDiag(type, handle, record, state, native, message, capacity, length);
}

EXPORT SQLRETURN SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                               SQLINTEGER* native, SQLCHAR* message, SQLSMALLINT capacity, SQLSMALLINT* length) {
  return GetDiag(type, handle, record, state, native, message, capacity, length);
}

// The driver manager asks how many diagnostic records there are before it reads them.
EXPORT SQLRETURN SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                                  SQLPOINTER value, SQLSMALLINT capacity, SQLSMALLINT* length) {
  Diagnostic* diag = DiagOf(type, handle);
  if (!diag) return SQL_INVALID_HANDLE;
  // Record 0 is the header, which describes the whole handle; the records themselves count from 1.
  // The count and the return code are both derived from whether a state is stored.
  if (record == 0 && field == SQL_DIAG_NUMBER) {
    if (value) *static_cast<SQLINTEGER*>(value) = diag->state.empty() ? 0 : 1;
    return SQL_SUCCESS;
  }
  if (record == 0 && field == SQL_DIAG_RETURNCODE) {
    if (value) *static_cast<SQLRETURN*>(value) = diag->state.empty() ? SQL_SUCCESS : SQL_ERROR;
    return SQL_SUCCESS;
  }
  if (record != 1 || diag->state.empty()) return SQL_NO_DATA;
  if (field == SQL_DIAG_NATIVE) {
    if (value) *static_cast<SQLINTEGER*>(value) = diag->native;
    return SQL_SUCCESS;
  }
  // Text fields are not served here; the state and the message come from SQLGetDiagRec.
  return SQL_NO_DATA;
}

EXPORT SQLRETURN SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                                 SQLPOINTER value, SQLSMALLINT capacity, SQLSMALLINT* length) {
  // The fields answered are all numeric, so the narrow and wide forms can share one body.
  return SQLGetDiagFieldW(type, handle, record, field, value, capacity, length);
}
