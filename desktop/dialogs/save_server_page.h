// Save wizard, server page: the server, the authentication with user name and password,
// and either where a new database's files go or which existing database receives the data.
// Refresh lists the server's databases and Test Connection tries the entries; both run on a
// thread of their own, so the page never freezes while a server answers. Next checks the
// entries (a failed check is shown and the page stays) and accepts; Back and Cancel reject,
// Back with WentBack() set.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop/dialogs/look.h"
#include "desktop/tasks/server_entries.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

struct SaveServerPageInput {
  bool liveDatabase = false;          // the live-database layout, else a new database
  std::vector<QString> instances;     // offered in the server list
  std::string serverRoot = "/var/opt/mssql";  // where a local server keeps its settings
  std::u16string driver = u"FreeTDS";
  std::u16string options = u"TDS_Version=7.4;ClientCharset=UTF-8";
  // Replaceable for tests: the connection, the folder picker and the message box.
  std::function<std::unique_ptr<platform::odbc::Connection>()> connect;
  std::function<QString(QWidget*)> chooseFolder;
  std::function<void(QWidget*, const QString& text, int kind)> showMessage;
  // Whether a Windows login (a Kerberos ticket) is there to offer; without one the page
  // starts on SQL Server Authentication.
  std::function<bool()> windowsLoginAvailable;
};

class SaveServerPage : public MendaroDialog {
  Q_OBJECT
 public:
  explicit SaveServerPage(const SaveServerPageInput& input, QWidget* parent = nullptr);
  ~SaveServerPage() override;

  ServerEntries Entries() const;
  bool WentBack() const { return back_; }
  // True while a listing or a connection test runs.
  bool Busy() const { return job_.joinable() && busy_; }

 private:
  void OnServerChanged(const QString& text);
  void OnAuthenticationChanged();
  void OnDefaultLocation();
  void OnNewLocation();
  void OnBrowse();
  void OnRefresh();
  void OnTestConnection();
  void OnNext();
  void StartJob(std::function<std::function<void()>()> work);
  void SetBusy(bool busy);

  SaveServerPageInput input_;
  bool back_ = false;
  bool busy_ = false;
  std::thread job_;

  QComboBox* server_;
  QComboBox* authentication_;
  QLabel* userLabel_;
  QLabel* passwordLabel_;
  QLineEdit* user_;
  QLineEdit* password_;
  QLabel* locationLabel_ = nullptr;
  QRadioButton* defaultSql_ = nullptr;
  QRadioButton* newLocation_ = nullptr;
  QLineEdit* path_ = nullptr;
  QPushButton* browse_ = nullptr;
  QComboBox* database_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* test_;
  QPushButton* next_;
  QLabel* status_;
};
