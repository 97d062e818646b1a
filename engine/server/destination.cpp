// The connection to the destination server of a save: creating the new database (or
// choosing the live one), connecting to it, and the statements every writer sends on it.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine/recovery_tool.h"
#include "engine/server/server_texts.h"
#include "engine/values/quoting.h"
#include "platform/ipc/private_folder.h"
#include "platform/text.h"

namespace {

using platform::odbc::Connection;
using platform::odbc::DestinationError;

constexpr int kCreateDatabaseAttempts = 30;
constexpr int64_t kPrepareSteps = 20;

std::u16string Description(const DestinationError& error) {
  std::u16string description = error.description.empty() ? u"null" : error.description;
  if (description.size() > 1022) description.resize(1022);
  return description;
}

// The text for the caller's error box: the server's own words.
std::u16string ConnectionFailedText(const DestinationError& error) {
  return std::u16string(kTextUnableToConnect) + u"\n\n" + u"Description : " + Description(error) + u"\n";
}

// A folder named after the destination database: a name holding a path separator or
// naming "." or ".." must not place the folder elsewhere.
std::u16string FolderNameOf(std::u16string name) {
  for (char16_t& c : name)
    if (c == u'/' || c == u'\\' || c == u'\0') c = u'_';
  if (name.empty() || name == u"." || name == u"..") name = u"_" + name;
  return name;
}

// The folder of the large-value files: this user's own, at a path of its own (never the
// path of another kind of thing the programs keep), so that nobody else can put a file or a
// link where a value's bytes are written.
std::u16string LargeValueFolder() {
  std::string folder;
  if (!platform::ipc::UserFolder("values", folder)) return {};
  return text::Utf8ToUtf16(folder);
}

}  // namespace

platform::odbc::ConnectionTarget CSqlRecoveryTool::DestinationTarget(const std::u16string& database) const {
  platform::odbc::ConnectionTarget target;
  target.server = m_app.m_strServer;
  target.database = database;
  target.user = m_app.m_strUserId;
  if (!target.user.empty()) target.password = m_app.m_strPassword;
  target.driver = m_app.m_strOdbcDriver;
  target.extra = m_app.m_strOdbcOptions;
  target.loginTimeoutSeconds = m_app.m_nLoginTimeoutSeconds;
  target.queryTimeoutSeconds = m_app.m_nQueryTimeoutSeconds;
  return target;
}

std::u16string CSqlRecoveryTool::CreateDatabaseStatement(const std::u16string& name) const {
  std::u16string statement;
  if (m_app.m_bDefaultDataLocation) {
    statement = u"create database " + QuoteName(name);
  } else {
    const std::u16string& folder = m_app.m_strDestinationFolder;
    statement = u"create database " + QuoteName(name) + u" on primary (NAME =" + QuoteName(name + u"_data") +
                u", filename = " + QuoteLiteral(folder + name + u".mdf") + u",size = 30mb)log on (name=" +
                QuoteName(name + u"_log") + u",filename = " + QuoteLiteral(folder + name + u".ldf") +
                u",size = 20mb)";
  }
  if (!m_app.m_bVersion70 && IsCollationName(m_app.m_strCollationName))
    statement += u" Collate " + m_app.m_strCollationName;
  return statement;
}

int CSqlRecoveryTool::PrepareDestination() {
  m_mapCreatedTables.clear();
  m_app.m_nRecordCount = 0;
  CounterReset();
  ProgressStart(kPrepareSteps);
  LogLine(kTextEstablishingConnection);

  auto fail = [&](const std::u16string& message) {
    LogLine(kTextFailed, true);
    // The driver's own words say why (no such server, a refused login, a timeout), on one line.
    std::u16string line;
    for (char16_t c : message)
      if (c != u'\n')
        line.push_back(c);
      else if (!line.empty() && line.back() != u' ')
        line.push_back(u' ');
    while (!line.empty() && line.back() == u' ') line.pop_back();
    LogLine(line);
    ProgressEnd();
    m_app.m_strMessageText = message;
    return 0;
  };

  if (m_app.m_nSavingOption == 1) {
    std::u16string suffix;
    int failedAttempts = 0;
    for (;;) {
      m_pConnection = m_fnCreateConnection();
      if (StopRequested()) return 0;
      try {
        m_pConnection->Open(DestinationTarget(u"master"));
      } catch (const DestinationError& error) {
        return fail(ConnectionFailedText(error));
      }
      std::u16string name = m_strNewDatabaseBase + suffix;
      m_strDestDatabase = name;
      try {
        m_pConnection->Execute(CreateDatabaseStatement(name));
      } catch (const DestinationError& error) {
        suffix = text::Format("%d", ++failedAttempts);
        if (m_pConnection->State() == 1) m_pConnection->Close();
        ++m_app.m_nRecordCount;
        ProgressStep();
        if (m_app.m_nRecordCount >= kCreateDatabaseAttempts) return fail(ConnectionFailedText(error));
        continue;
      }
      if (m_pConnection->State() == 1) m_pConnection->Close();
      m_app.m_strNewDatabaseName = name;
      break;
    }
  } else {
    m_strDestDatabase = m_app.m_strLiveDatabase;
  }

  m_pConnection = m_fnCreateConnection();
  try {
    m_pConnection->Open(DestinationTarget(m_strDestDatabase));
  } catch (const DestinationError& error) {
    return fail(ConnectionFailedText(error));
  }

  NameLargeValueFile(u"im.txt");

  m_strOutputFolder = platform::JoinPath(m_app.m_strDatabaseFolder, FolderNameOf(m_strDestDatabase));
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(text::Utf16ToUtf8(m_strOutputFolder)), ec);

  LogLine(kTextCompleted, true);
  ProgressEnd();
  return 1;
}

void CSqlRecoveryTool::NameLargeValueFile(const std::u16string& fileName) {
  std::u16string largeValueFolder = LargeValueFolder();
  m_strLobTempFile = largeValueFolder.empty() ? std::u16string() : platform::JoinPath(largeValueFolder, fileName);
}

int CSqlRecoveryTool::CloseDestination() {
  if (!m_pConnection || m_pConnection->State() != 1) return 0;
  m_pConnection->Close();
  return 1;
}

void CSqlRecoveryTool::ReconnectDestination() {
  if (!m_pConnection) m_pConnection = m_fnCreateConnection();
  if (m_pConnection->State() == 1) m_pConnection->Close();
  try {
    m_pConnection->Open(DestinationTarget(m_strDestDatabase));
  } catch (const DestinationError&) {
    // Left closed: the next statements fail as refused ones do.
  }
}

bool CSqlRecoveryTool::SendStatement(const std::u16string& statement, std::u16string* errorText) {
  if (statement.empty()) return true;
  if (!m_pConnection) {
    if (errorText) *errorText = platform::odbc::FormatComError({u"No destination", 0, u"", u"No destination is open"});
    return false;
  }
  try {
    m_pConnection->Execute(statement);
    return true;
  } catch (const DestinationError& error) {
    if (errorText) *errorText = platform::odbc::FormatComError(error);
    m_strLastRefusal = error.description.empty() ? error.message : error.description;
    return false;
  }
}
