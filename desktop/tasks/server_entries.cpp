/*
 * Interprets what was typed for a SQL Server connection and tries that connection out. TargetFor
 * turns the entries into a connection target, and both it and DefaultDataFolder pass the server
 * text through DriverServerName, so they agree on what counts as this computer. ListLiveDatabases
 * and TestConnection borrow the caller's connection, open it, run one query and close it again
 * whether or not the query worked. A DestinationError does not leave either of them: it becomes
 * text through FailureReason.
 */
#include "desktop/tasks/server_entries.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "desktop/tasks/export_folder.h"
#include "platform/text.h"

namespace {

std::u16string Trimmed(const std::u16string& s) { return text::Trim(s, u" \t"); }

// The carriage return is in the set because getline removes just the line feed, so a file with
// CRLF line ends still gives clean lines.
std::string TrimmedAscii(const std::string& s) {
  size_t begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  size_t end = s.find_last_not_of(" \t\r\n");
  return s.substr(begin, end - begin + 1);
}

bool IsLocalName(const std::u16string& host) {
  return text::EqualsNoCase(host, u"(local)") || host == u"." || text::EqualsNoCase(host, u"localhost");
}

// The value of `key` in the [filelocation] section of an mssql.conf.
std::string ConfValue(const std::filesystem::path& conf, const std::string& key) {
  // A file that cannot be opened yields no lines, so the result is empty, just as for an absent
  // key.
  std::ifstream in(conf);
  std::string line, section;
  while (std::getline(in, line)) {
    line = TrimmedAscii(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    // The first '=' splits the line, so the value may hold more of them. Under [filelocation],
    // "defaultdatadir = /data/sql" gives "/data/sql". The first matching key wins, and section and
    // key are compared with their case.
    size_t eq = line.find('=');
    if (section != "filelocation" || eq == std::string::npos) continue;
    if (TrimmedAscii(line.substr(0, eq)) == key) return TrimmedAscii(line.substr(eq + 1));
  }
  return {};
}

}  // namespace

std::u16string ValidateServerEntries(const ServerEntries& e) {
  // A server name of blanks alone counts as missing. The user and password below are tested as
  // typed, because blanks can be part of them.
  if (Trimmed(e.server).empty()) return u"\r\nEnter MS SQL Server name\\Instance name.";
  if (e.liveDatabase && Trimmed(e.databaseName).empty()) return u"\r\nEnter the live database name.";
  if (e.sqlAuthentication && e.user.empty()) return u"\r\nEnter the MS SQL server username.";
  if (e.sqlAuthentication && e.password.empty()) return u"\r\nEnter the user password.";
  // The path matters just for a new database that is not put in the server's default location.
  if (!e.liveDatabase && !e.defaultLocation && e.path.empty()) return u"\r\nSelect the new database location path.";
  return {};
}

std::u16string DriverServerName(const std::u16string& server) {
  std::u16string s = Trimmed(server);
  size_t slash = s.find(u'\\');
  std::u16string host = slash == std::u16string::npos ? s : s.substr(0, slash);
  // Only the part before the backslash is judged. "(local)\SQL1" has the host "(local)" and
  // becomes "localhost\SQL1", while "db1\SQL1" comes back merely trimmed.
  if (!IsLocalName(host)) return s;
  return u"localhost" + (slash == std::u16string::npos ? u"" : s.substr(slash));
}

std::vector<std::u16string> LocalInstances(const std::string& serverRoot) {
  std::error_code ec;
  // The error_code form reports a path that cannot be examined as false instead of throwing.
  if (std::filesystem::is_directory(std::filesystem::path(serverRoot), ec)) return {u"localhost"};
  return {};
}

std::u16string DefaultDataFolder(const std::u16string& server, const std::string& serverRoot) {
  std::u16string name = DriverServerName(server);
  // DriverServerName has already turned the local spellings into lower-case "localhost", so
  // comparing nine characters with their case is enough, and a name with an instance behind it
  // still matches.
  if (name.empty() || name.compare(0, 9, u"localhost") != 0) return {};
  std::filesystem::path root(serverRoot);
  std::string folder = ConfValue(root / "mssql.conf", "defaultdatadir");
  std::error_code ec;
  // A folder named in mssql.conf is taken as it stands; the data folder is tried only when the
  // file names none.
  if (folder.empty() && std::filesystem::is_directory(root / "data", ec)) folder = (root / "data").string();
  if (folder.empty()) return {};
  return WithOneTrailingSeparator(text::Utf8ToUtf16(folder));
}

platform::odbc::ConnectionTarget TargetFor(const ServerEntries& entries, const std::u16string& driver,
                                           const std::u16string& options) {
  platform::odbc::ConnectionTarget target;
  target.server = DriverServerName(entries.server);
  // The master database exists on every SQL Server, so the connection does not depend on the
  // database the user typed.
  target.database = u"master";
  if (entries.sqlAuthentication && !entries.user.empty()) {
    target.user = entries.user;
    target.password = entries.password;
  }
  target.driver = driver;
  target.extra = options;
  return target;
}

namespace {

// What the driver said of a failure; a driver may echo what it was given, so the password
// is never shown.
std::u16string FailureReason(const platform::odbc::DestinationError& error,
                             const platform::odbc::ConnectionTarget& target) {
  // The driver's own description is preferred; the general message stands in when there is none.
  std::u16string why = error.description.empty() ? error.message : error.description;
  if (target.password.size() >= 3)
    for (size_t at; (at = why.find(target.password)) != std::u16string::npos;)
      why.replace(at, target.password.size(), u"****");
  return why;
}

}  // namespace

int ListLiveDatabases(platform::odbc::Connection& connection, const platform::odbc::ConnectionTarget& target,
                      std::vector<std::u16string>& names, std::u16string* failure) {
  try {
    connection.Open(target);
    std::vector<platform::odbc::Row> rows =
        connection.Query(u"SELECT database_id,name FROM sys.databases where database_id>4;");
    // Names are appended, so entries the caller already had stay in front. Column 1 is the name;
    // the ids 1 to 4 that the query leaves out are master, tempdb, model and msdb.
    for (const platform::odbc::Row& row : rows)
      if (row.size() >= 2) names.push_back(row[1]);
    if (connection.State() == 1) connection.Close();
    return 1;
  } catch (const platform::odbc::DestinationError& error) {
    // The error may come from the query after Open succeeded, so the connection can still need
    // closing here.
    if (connection.State() == 1) connection.Close();
    if (failure) {
      std::u16string why = FailureReason(error, target);
      *failure = u"The databases of " + target.server + u" could not be read." +
                 (why.empty() ? u"" : u"\n\n" + Trimmed(why));
    }
    return 0;
  }
}

ConnectionTestResult TestConnection(platform::odbc::Connection& connection,
                                    const platform::odbc::ConnectionTarget& target) {
  ConnectionTestResult result;
  try {
    connection.Open(target);
    std::u16string version;
    std::vector<platform::odbc::Row> rows = connection.Query(u"SELECT @@VERSION");
    // The version text runs over several lines and just the first is kept. Without a line break
    // find_first_of gives npos, and substr then takes the whole text.
    if (!rows.empty() && !rows[0].empty()) version = rows[0][0].substr(0, rows[0][0].find_first_of(u"\r\n"));
    if (connection.State() == 1) connection.Close();
    // Set only after the query has been answered, so a server that accepts the login but fails the
    // query counts as not connected.
    result.connected = true;
    result.message = u"Connected to " + target.server + u"." + (version.empty() ? u"" : u"\n\n" + Trimmed(version));
  } catch (const platform::odbc::DestinationError& error) {
    if (connection.State() == 1) connection.Close();
    std::u16string why = FailureReason(error, target);
    result.message = u"The connection to " + target.server + u" could not be established." +
                     (why.empty() ? u"" : u"\n\n" + Trimmed(why));
  }
  return result;
}

bool WindowsLoginAvailable() {
  std::error_code error;
  // An empty variable is treated like an unset one and falls through to the default cache.
  if (const char* cache = std::getenv("KRB5CCNAME"); cache && *cache) {
    std::string name = cache;
    // The prefix is five characters long, so "FILE:/tmp/cc" tests the file "/tmp/cc".
    if (name.rfind("FILE:", 0) == 0) return std::filesystem::exists(name.substr(5), error);
    // KEYRING:, KCM:, DIR: and the like are kept by a service we cannot look into: taken as there.
    if (name.find(':') != std::string::npos) return true;
    // A name without a colon is a plain file path.
    return std::filesystem::exists(name, error);
  }
  return std::filesystem::exists("/tmp/krb5cc_" + std::to_string(getuid()), error);
}
