// The checks and look-ups behind the save wizard's server page: what the user typed is
// validated here, the local instance and its data folder are found here, and the live
// database list and the connection test go through the destination connection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/odbc/connection.h"

struct ServerEntries {
  bool liveDatabase = false;  // the live-database layout (else a new database)
  std::u16string server;
  std::u16string databaseName;  // live layout
  bool sqlAuthentication = false;
  std::u16string user;
  std::u16string password;
  bool defaultLocation = true;  // new layout: "Default SQL" checked
  std::u16string path;          // new layout: the folder for the database files
};

// The first failed check's message ("\r\nEnter MS SQL Server name\\Instance name.", ...),
// in the page's order; empty when every check passes.
std::u16string ValidateServerEntries(const ServerEntries& entries);

// The server as the ODBC driver names it: "(local)" and "." (alone or before a backslash
// and an instance) become "localhost"; blanks around the text are dropped.
std::u16string DriverServerName(const std::u16string& server);

// The SQL Server instances on this computer: "localhost" when the server is installed under
// `serverRoot` (normally /var/opt/mssql).
std::vector<std::u16string> LocalInstances(const std::string& serverRoot);

// The default data folder of the local instance, with one trailing separator: the
// "defaultdatadir" of its mssql.conf, else its data folder when that exists; empty when the
// server names another computer or nothing is found.
std::u16string DefaultDataFolder(const std::u16string& server, const std::string& serverRoot);

// Where the page's entries connect (database master, the given driver and options). The
// password goes only with SQL Server Authentication.
platform::odbc::ConnectionTarget TargetFor(const ServerEntries& entries, const std::u16string& driver,
                                           const std::u16string& options);

// The user databases of the server (ids above 4) into `names`; 1, or 0 when connecting or
// the query fails (names read before the failure stay; `failure`, when given, says why,
// without the password).
int ListLiveDatabases(platform::odbc::Connection& connection, const platform::odbc::ConnectionTarget& target,
                      std::vector<std::u16string>& names, std::u16string* failure = nullptr);

// Whether this user holds a Kerberos ticket, without which a Linux client has no Windows
// login to offer a server: a credential cache named by KRB5CCNAME (a file that exists, or
// a cache of another kind), else the default file cache /tmp/krb5cc_<uid>.
bool WindowsLoginAvailable();

struct ConnectionTestResult {
  bool connected = false;
  std::u16string message;  // what to show; never holds the password
};

// Opens the connection, asks the server for its version and closes again.
ConnectionTestResult TestConnection(platform::odbc::Connection& connection,
                                    const platform::odbc::ConnectionTarget& target);
