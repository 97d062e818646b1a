/*
 * Collects a server, a login and either a location for a new database or the name of an existing
 * one. The constructor builds one of two variants from input_.liveDatabase, and the handlers tell
 * them apart by which widget pointers are null. Entries() gathers the fields for Refresh, Test
 * Connection and Next. The first two connect on a separate thread through StartJob, which brings
 * the result back to the GUI thread; busy_ lets one job run at a time.
 */
#include "desktop/dialogs/save_server_page.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "desktop/dialogs/message_dialog.h"
#include "desktop/dialogs/page_parts.h"
#include "desktop/tasks/export_folder.h"
#include "engine/prompts.h"

namespace {

QLabel* FieldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setMinimumWidth(170);
  return label;
}

}  // namespace

SaveServerPage::SaveServerPage(const SaveServerPageInput& input, QWidget* parent)
    : MendaroDialog(QStringLiteral("Save Database"), parent), input_(input) {
  setObjectName(QStringLiteral("saveServerPage"));
  // Functions the caller left empty get their standard versions here, so the handlers call them
  // without a check.
  if (!input_.connect) input_.connect = [] { return platform::odbc::CreateOdbcConnection(); };
  if (!input_.chooseFolder) input_.chooseFolder = ChooseDestinationFolder;
  if (!input_.showMessage)
    input_.showMessage = [](QWidget* owner, const QString& text, int kind) {
      // No caption is passed, so MessageDialog derives the title from the kind.
      MessageDialog::Show({MessageType::kInformation, text, kind, 0}, owner);
    };

  server_ = new QComboBox(this);
  server_->setObjectName(QStringLiteral("server"));
  server_->setEditable(true);
  server_->setInsertPolicy(QComboBox::NoInsert);
  QStringList instances;
  for (const QString& name : input_.instances) instances << name;
  instances.sort(Qt::CaseInsensitive);
  server_->addItems(instances);
  // Filling an empty combo box selects its first entry. Clearing the index and the text makes the
  // page start without a server.
  server_->setCurrentIndex(-1);
  server_->setEditText(QString());
  authentication_ = new QComboBox(this);
  authentication_->setObjectName(QStringLiteral("authentication"));
  authentication_->addItems({QStringLiteral("Windows Authentication"), QStringLiteral("SQL Server Authentication")});
  if (!input_.windowsLoginAvailable) input_.windowsLoginAvailable = WindowsLoginAvailable;
  // A Linux client rarely holds a Windows login: the login a server can check is the default then.
  authentication_->setCurrentIndex(input_.windowsLoginAvailable() ? 0 : 1);
  userLabel_ = FieldLabel(QStringLiteral("User name"), this);
  passwordLabel_ = FieldLabel(QStringLiteral("Password"), this);
  user_ = new QLineEdit(this);
  user_->setObjectName(QStringLiteral("user"));
  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("password"));
  password_->setEchoMode(QLineEdit::Password);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(8);
  int row = 0;
  grid->addWidget(FieldLabel(QStringLiteral("Server Name\\Instance Name"), this), row, 0);
  grid->addWidget(server_, row++, 1, 1, 2);
  grid->addWidget(FieldLabel(QStringLiteral("Authentication"), this), row, 0);
  grid->addWidget(authentication_, row++, 1, 1, 2);
  grid->addWidget(userLabel_, row, 0);
  grid->addWidget(user_, row++, 1, 1, 2);
  grid->addWidget(passwordLabel_, row, 0);
  grid->addWidget(password_, row++, 1, 1, 2);

  // Just one branch runs. defaultSql_ and database_ serve as the marks of their variants in the
  // rest of the class, so each must be set in its own branch only.
  if (!input_.liveDatabase) {
    locationLabel_ = FieldLabel(QStringLiteral("Location"), this);
    defaultSql_ = new QRadioButton(QStringLiteral("Default SQL"), this);
    newLocation_ = new QRadioButton(QStringLiteral("New"), this);
    defaultSql_->setObjectName(QStringLiteral("defaultSql"));
    newLocation_->setObjectName(QStringLiteral("newLocation"));
    path_ = new QLineEdit(this);
    path_->setObjectName(QStringLiteral("path"));
    path_->setReadOnly(true);
    browse_ = MakeButton(QStringLiteral("Browse"), ButtonRole::kSecondary, this);
    browse_->setObjectName(QStringLiteral("browse"));
    auto* radios = new QHBoxLayout;
    radios->addWidget(defaultSql_);
    radios->addSpacing(16);
    radios->addWidget(newLocation_);
    radios->addStretch(1);
    grid->addWidget(locationLabel_, row, 0);
    grid->addLayout(radios, row++, 1, 1, 2);
    grid->addWidget(path_, row, 1);
    grid->addWidget(browse_, row++, 2);
    connect(defaultSql_, &QRadioButton::clicked, this, &SaveServerPage::OnDefaultLocation);
    connect(newLocation_, &QRadioButton::clicked, this, &SaveServerPage::OnNewLocation);
    connect(browse_, &QPushButton::clicked, this, &SaveServerPage::OnBrowse);
  } else {
    database_ = new QComboBox(this);
    database_->setObjectName(QStringLiteral("database"));
    database_->setEditable(true);
    database_->setInsertPolicy(QComboBox::NoInsert);
    refresh_ = MakeButton(QStringLiteral("Refresh"), ButtonRole::kSecondary, this);
    refresh_->setObjectName(QStringLiteral("refresh"));
    grid->addWidget(FieldLabel(QStringLiteral("Existing database"), this), row, 0);
    grid->addWidget(database_, row, 1);
    grid->addWidget(refresh_, row++, 2);
    connect(refresh_, &QPushButton::clicked, this, &SaveServerPage::OnRefresh);
  }
  grid->setColumnStretch(1, 1);

  test_ = MakeButton(QStringLiteral("Test Connection"), ButtonRole::kSecondary, this);
  test_->setObjectName(QStringLiteral("test"));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setTextFormat(Qt::PlainText);  // names a server the user typed
  status_->setProperty("role", QStringLiteral("description"));
  auto* testRow = new QHBoxLayout;
  testRow->addWidget(test_);
  testRow->addWidget(status_, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 12);
  layout->setSpacing(10);
  layout->addWidget(MakeTitle(QStringLiteral("Connect To Server"), this));
  layout->addLayout(grid);
  layout->addLayout(testRow);
  layout->addStretch(1);
  PageButtons buttons = AddPageButtons(layout, this, QStringLiteral("Next"), QStringLiteral("next"), &back_);
  next_ = buttons.primary;
  setMinimumWidth(600);

  connect(server_, &QComboBox::currentTextChanged, this, &SaveServerPage::OnServerChanged);
  connect(authentication_, &QComboBox::currentIndexChanged, this, &SaveServerPage::OnAuthenticationChanged);
  connect(test_, &QPushButton::clicked, this, &SaveServerPage::OnTestConnection);
  connect(next_, &QPushButton::clicked, this, &SaveServerPage::OnNext);

  // The tab order follows the page from top to bottom, the buttons last.
  QList<QWidget*> order{server_, authentication_, user_, password_};
  // Only widgets that exist may join the chain. path_ is left out because the handlers keep it
  // disabled.
  if (defaultSql_) order << defaultSql_ << newLocation_ << browse_;
  if (database_) order << database_ << refresh_;
  order << test_ << buttons.back << buttons.cancel << next_;
  for (int i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

  // The signals were connected after the lists had been filled, so neither handler has run yet.
  // These two calls set the first state: login fields to suit the authentication, and the location
  // row disabled while there is no server.
  OnAuthenticationChanged();
  OnServerChanged(QString());
}

// The job uses this page, so its thread must end before the members go; destroying a joinable
// std::thread would also terminate the program. Closing the page during a job therefore waits for
// the connection attempt to return. A result still in the queue is discarded with the page, so its
// SetBusy(false) does not run and the busy cursor is taken back here.
SaveServerPage::~SaveServerPage() {
  if (job_.joinable()) job_.join();
  if (busy_) QApplication::restoreOverrideCursor();
}

// Runs on every change of the server text, typed letters included. Each time the location goes
// back to the default, so a folder picked under "New" for the previous text is dropped. A blank
// text disables the row and empties the path.
void SaveServerPage::OnServerChanged(const QString& text) {
  if (!defaultSql_) return;
  bool any = !text.trimmed().isEmpty();
  defaultSql_->setChecked(true);
  newLocation_->setChecked(false);
  locationLabel_->setEnabled(any);
  defaultSql_->setEnabled(any);
  newLocation_->setEnabled(any);
  browse_->setEnabled(false);
  path_->setEnabled(false);
  path_->setText(any ? QString::fromStdU16String(DefaultDataFolder(text.toStdU16String(), input_.serverRoot))
                     : QString());
}

// Index 1 is the SQL Server login, the one that needs a name and password. Switching away clears
// both fields, so Entries() does not hand on a login that is no longer in use.
void SaveServerPage::OnAuthenticationChanged() {
  bool sql = authentication_->currentIndex() == 1;
  if (!sql) {
    user_->clear();
    password_->clear();
  }
  for (QWidget* w : {static_cast<QWidget*>(user_), static_cast<QWidget*>(password_),
                     static_cast<QWidget*>(userLabel_), static_cast<QWidget*>(passwordLabel_)})
    w->setEnabled(sql);
}

void SaveServerPage::OnDefaultLocation() {
  defaultSql_->setChecked(true);
  newLocation_->setChecked(false);
  path_->setEnabled(false);
  browse_->setEnabled(false);
  path_->setText(QString::fromStdU16String(DefaultDataFolder(server_->currentText().toStdU16String(), input_.serverRoot)));
}

// The path starts empty and is filled through Browse; the field itself stays disabled, so nothing
// can be typed into it.
void SaveServerPage::OnNewLocation() {
  defaultSql_->setChecked(false);
  newLocation_->setChecked(true);
  browse_->setEnabled(true);
  path_->setEnabled(false);
  path_->clear();
}

void SaveServerPage::OnBrowse() {
  QString folder = input_.chooseFolder(this);
  if (!folder.isEmpty()) {
    path_->setText(QString::fromStdU16String(WithOneTrailingSeparator(folder.toStdU16String())));
    return;
  }
  // After a cancelled picker, a folder picked earlier decides: if there is one, it stays, with
  // "New" selected and Browse usable.
  bool keep = !path_->text().isEmpty();
  // In an exclusive group, unchecking the checked radio button has no effect. When keep is false,
  // it is the next line, checking the other button, that moves the mark.
  newLocation_->setChecked(keep);
  defaultSql_->setChecked(!keep);
  browse_->setEnabled(keep);
}

// Server and database names are trimmed, while the user name and password are taken as typed,
// because spaces may belong to them. Fields of the variant that is not shown keep the defaults of
// ServerEntries.
ServerEntries SaveServerPage::Entries() const {
  ServerEntries e;
  e.liveDatabase = input_.liveDatabase;
  e.server = server_->currentText().trimmed().toStdU16String();
  if (database_) e.databaseName = database_->currentText().trimmed().toStdU16String();
  e.sqlAuthentication = authentication_->currentIndex() == 1;
  e.user = user_->text().toStdU16String();
  e.password = password_->text().toStdU16String();
  if (defaultSql_) {
    e.defaultLocation = defaultSql_->isChecked();
    e.path = path_->text().toStdU16String();
  }
  return e;
}

// Override cursors are stacked, so each call with true needs exactly one later restore. Back and
// Cancel stay enabled, which means the page can be left while a job runs.
void SaveServerPage::SetBusy(bool busy) {
  busy_ = busy;
  test_->setEnabled(!busy);
  next_->setEnabled(!busy);
  if (refresh_) refresh_->setEnabled(!busy);
  if (busy)
    QApplication::setOverrideCursor(Qt::BusyCursor);
  else
    QApplication::restoreOverrideCursor();
}

// `work` runs on the job thread and returns what the GUI thread then does with its result.
void SaveServerPage::StartJob(std::function<std::function<void()>()> work) {
  if (busy_) return;
  // Once busy_ is false the previous thread has already posted its result, so this waits only for
  // its last steps. It cannot be left out: assigning to a std::thread that is still joinable
  // terminates the program.
  if (job_.joinable()) job_.join();
  SetBusy(true);
  job_ = std::thread([this, work] {
    std::function<void()> done = work();
    // The queued call runs in the event loop of the page's thread, where widgets may be touched.
    // Qt drops it if the page is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, done] {
          // Busy has to end before done(), which may open a message box: the box would otherwise
          // run under the busy cursor, with the page's buttons still disabled behind it.
          SetBusy(false);
          done();
        },
        Qt::QueuedConnection);
  });
}

void SaveServerPage::OnRefresh() {
  // The old names may belong to another server. This also empties the text typed into the box, so
  // the entries read next carry no database name.
  database_->clear();
  ServerEntries entries = Entries();
  if (entries.server.empty()) {
    // The wording comes from the same check that Next uses.
    input_.showMessage(this, QString::fromStdU16String(ValidateServerEntries(entries)), MSG_KIND_CONNECT);
    return;
  }
  platform::odbc::ConnectionTarget target = TargetFor(entries, input_.driver, input_.options);
  status_->setText(QStringLiteral("Reading the databases of %1...").arg(QString::fromStdU16String(target.server)));
  // A copy for the job thread, so that it does not read input_ while the GUI thread may be using
  // it.
  auto connect = input_.connect;
  StartJob([this, target, connect] {
    std::vector<std::u16string> names;
    std::u16string failure;
    std::unique_ptr<platform::odbc::Connection> connection = connect();
    int ok = ListLiveDatabases(*connection, target, names, &failure);
    // This inner function runs on the GUI thread and gets copies of the results. The connection is
    // destroyed on the job thread as soon as the outer function returns.
    return std::function<void()>([this, names, ok, failure] {
      status_->clear();
      if (!ok) {
        // Said, and the user may still type the name.
        input_.showMessage(this, QString::fromStdU16String(failure), MSG_KIND_CONNECT);
        return;
      }
      QStringList items;
      for (const std::u16string& name : names) items << QString::fromStdU16String(name);
      items.sort(Qt::CaseInsensitive);
      database_->addItems(items);
    });
  });
}

// Works like OnRefresh: entries are read on the GUI thread, the connection is tried on the job
// thread and the result is shown back here. The message appears on success and on failure, and the
// outcome is not stored, so it has no influence on Next.
void SaveServerPage::OnTestConnection() {
  ServerEntries entries = Entries();
  if (entries.server.empty()) {
    input_.showMessage(this, QString::fromStdU16String(ValidateServerEntries(entries)), MSG_KIND_CONNECT);
    return;
  }
  platform::odbc::ConnectionTarget target = TargetFor(entries, input_.driver, input_.options);
  status_->setText(QStringLiteral("Connecting to %1...").arg(QString::fromStdU16String(target.server)));
  auto connect = input_.connect;
  StartJob([this, target, connect] {
    std::unique_ptr<platform::odbc::Connection> connection = connect();
    ConnectionTestResult result = TestConnection(*connection, target);
    return std::function<void()>([this, result] {
      status_->setText(result.connected ? QStringLiteral("Connected.") : QStringLiteral("Not connected."));
      input_.showMessage(this, QString::fromStdU16String(result.message), MSG_KIND_CONNECT);
    });
  });
}

// Checks the entries alone. A successful connection test is not required, so a wrong password or
// an unreachable server can still pass this page.
void SaveServerPage::OnNext() {
  std::u16string failure = ValidateServerEntries(Entries());
  if (!failure.empty()) {
    input_.showMessage(this, QString::fromStdU16String(failure), MSG_KIND_CONNECT);
    return;
  }
  // Clears the flag an earlier Back may have set, so that an accepted page does not count as one
  // the user went back from.
  back_ = false;
  accept();
}
