// The save wizard: each page's checks and answer, and the chain of pages with Back, Cancel
// and the final Save, down to what the save reads from the application state.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "desktop/dialogs/save_wizard.h"
#include "desktop/tasks/parallel_save.h"
#include "engine/app_state.h"
#include "engine/prompts.h"
#include "fake_connection.h"
#include "gui_support.h"

namespace {

// Drives the pages of the save wizard one by one and then the whole chain through RunSaveWizard,
// with a FakeServer in place of a database server and lambdas in place of message boxes and folder
// pickers. Shown keeps the last reported text and kind plus a count, so a test can tell silence
// from a repeated message. In the chain tests each page's handler queues the handler of the next
// page before it clicks the button leading there, because RunSaveWizard returns only when the
// chain has ended. ApplySaveAnswer then copies the answer into an AppState, whose fields are
// checked.
struct Shown {
  QString text;
  int kind = -1;
  int count = 0;
};

// Builds the input of a server page that talks to `fake` and reports into `shown`. The lambdas
// share ownership of the fake but hold `shown` as a bare pointer, so the caller's Shown must
// outlive the page.
SaveServerPageInput ServerInput(std::shared_ptr<FakeServer> fake, Shown* shown, bool live) {
  SaveServerPageInput input;
  input.liveDatabase = live;
  // LocationChoices shows that mssql.conf is looked up under this root. A folder that does not
  // exist keeps the settings of the computer running the tests out of the results.
  input.serverRoot = "/nonexistent";
  // Each call makes a new connection over the same FakeServer, so what a test reads from `opened`
  // and `queries` covers the page's connections together.
  input.connect = [fake] { return std::make_unique<FakeConnection>(fake); };
  input.showMessage = [shown](QWidget*, const QString& text, int kind) {
    shown->text = text;
    shown->kind = kind;
    ++shown->count;
  };
  // An empty string is what a cancelled picker returns.
  input.chooseFolder = [](QWidget*) { return QString(); };
  input.windowsLoginAvailable = [] { return true; };  // a client with a Windows login, unless a test says
  return input;
}

// Fills an entry whether it is an editable combo box, such as "server", or a line edit, such as
// "user". The combo box is tried first with findChild, which may fail quietly; Child then ends the
// run if there is no line edit of that name either. Setting the text directly also fills a
// disabled field, which ServerChecks relies on when it writes a login under Windows
// authentication.
void Type(QWidget* page, const char* name, const QString& text) {
  if (auto* combo = page->findChild<QComboBox*>(QString::fromLatin1(name))) {
    combo->setEditText(text);
    return;
  }
  Child<QLineEdit>(page, name)->setText(text);
}

}  // namespace

class SaveWizardTest : public QObject {
  Q_OBJECT
 private slots:
  void OutputPageWaitsForAFormat() {
    SaveOutputPage page({});
    auto* next = Child<QPushButton>(&page, "next");
    auto* format = Child<QComboBox>(&page, "format");
    QVERIFY(next->isEnabled());
    QVERIFY(!format->isEnabled());
    // The list opens on "Select", which is an entry but not a format, so Next has to close until a
    // real one is picked.
    Child<QRadioButton>(&page, "otherFormats")->click();
    QCOMPARE(Child<QLabel>(&page, "optionTitle")->text(), QStringLiteral("Other Format"));
    QVERIFY(!next->isEnabled());
    QVERIFY(format->isEnabled());
    format->setCurrentText(QStringLiteral("XLS"));
    QVERIFY(next->isEnabled());
    // Next must follow the current entry in both directions, not just open on the first change.
    format->setCurrentText(QStringLiteral("Select"));
    QVERIFY(!next->isEnabled());
    format->setCurrentText(QStringLiteral("XLS"));
    // Back to a server option: the list returns to "Select" and closes.
    Child<QRadioButton>(&page, "newDatabase")->click();
    QCOMPARE(format->currentText(), QStringLiteral("Select"));
    QVERIFY(!format->isEnabled());
    QVERIFY(next->isEnabled());
    next->click();
    QCOMPARE(page.result(), int(QDialog::Accepted));
    // XLS was picked before the switch back, so this also checks that the abandoned format does
    // not leak into the answer.
    QCOMPARE(page.Output(), SaveOutput::kNewDatabase);
  }

  // The expected output travels as an int, so SaveOutput needs no metatype declaration. An empty
  // format leaves the list untouched.
  void OutputPageKinds_data() {
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("output");
    QTest::newRow("new") << "newDatabase" << "" << int(SaveOutput::kNewDatabase);
    QTest::newRow("live") << "liveDatabase" << "" << int(SaveOutput::kLiveDatabase);
    QTest::newRow("csv") << "otherFormats" << "CSV" << int(SaveOutput::kCsv);
    QTest::newRow("html") << "otherFormats" << "HTML" << int(SaveOutput::kHtml);
    QTest::newRow("xls") << "otherFormats" << "XLS" << int(SaveOutput::kXls);
  }
  void OutputPageKinds() {
    QFETCH(QString, radio);
    QFETCH(QString, format);
    QFETCH(int, output);
    SaveOutputPage page({});
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid while Child uses it. Storing constData() in a variable first would leave it dangling.
    Child<QRadioButton>(&page, radio.toLatin1().constData())->click();
    if (!format.isEmpty()) Child<QComboBox>(&page, "format")->setCurrentText(format);
    Click(&page, "next");
    QCOMPARE(int(page.Output()), output);
  }

  // The braced number is the scan mode: 1 starts the page on fast saving, 2 on standard. The mode
  // sets only the starting choice, since a click on "fast" after mode 2 wins.
  void SpeedFollowsScanMode() {
    SaveSpeedPage afterStandardScan({1});
    QCOMPARE(afterStandardScan.Speed(), SaveSpeed::kFast);
    QCOMPARE(Child<QLabel>(&afterStandardScan, "modeTitle")->text(), QStringLiteral("Fast Saving"));
    SaveSpeedPage afterAdvancedScan({2});
    QCOMPARE(afterAdvancedScan.Speed(), SaveSpeed::kStandard);
    Child<QRadioButton>(&afterAdvancedScan, "fast")->click();
    QCOMPARE(afterAdvancedScan.Speed(), SaveSpeed::kFast);
    Click(&afterAdvancedScan, "back");
    // Rejected by itself does not say why the page ended; WentBack() marks it as a step back,
    // which the wizard needs to tell from giving up.
    QVERIFY(afterAdvancedScan.WentBack());
    QCOMPARE(afterAdvancedScan.result(), int(QDialog::Rejected));
  }

  void FolderPageProposesAndCreates() {
    QTemporaryDir desktop, other;
    SaveFolderPageInput input;
    // The trailing slashes must collapse and the file name lose its extension: "<desktop>///" with
    // "pubs.mdf" becomes "<desktop>/pubs/".
    input.startFolder = desktop.path() + QStringLiteral("///");
    input.databaseFileName = QStringLiteral("pubs.mdf");
    QString chosen;
    // Captured by reference, so the test can change the picker's answer between two clicks: empty
    // at first, a real folder later.
    input.chooseFolder = [&chosen](QWidget*) { return chosen; };
    SaveFolderPage page(input);
    QCOMPARE(page.Destination(), desktop.path() + QStringLiteral("/pubs/"));
    QVERIFY(Child<QCheckBox>(&page, "openAfter")->isChecked());
    Click(&page, "browse");  // cancelled picker: unchanged
    QCOMPARE(page.Destination(), desktop.path() + QStringLiteral("/pubs/"));
    chosen = other.path();
    Click(&page, "browse");
    // A picked folder is treated as a parent too: the database's name is appended again, in place
    // of being lost with the old start folder.
    QCOMPARE(page.Destination(), other.path() + QStringLiteral("/pubs/"));
    Child<QCheckBox>(&page, "openAfter")->setChecked(false);
    Click(&page, "save");
    QCOMPARE(page.result(), int(QDialog::Accepted));
    QVERIFY(!page.OpenFolderAfterSave());
    // Save makes a new folder named after the moment of saving inside the destination, so the
    // export folder is one level deeper than Destination().
    QString made = page.ExportFolder();
    QVERIFY(made.startsWith(other.path() + QStringLiteral("/pubs/")));
    QVERIFY(made.endsWith(QLatin1Char('/')));
    QVERIFY(QDir(made).exists());
    // Time parts are separated by dots, since a Windows file name cannot hold a colon. The last
    // group may have two or three digits.
    QRegularExpression name(QStringLiteral("^\\d\\d-\\d\\d-\\d{4} at \\d\\d\\.\\d\\d\\.\\d\\d\\.\\d{2,3}$"));
    QVERIFY2(name.match(QDir(made).dirName()).hasMatch(), qPrintable(made));
  }

  // A destination that cannot hold a folder is reported at once and the page stays.
  void FolderPageReportsAFolderItCannotMake() {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("afile")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SaveFolderPageInput input;
    // A regular file as the parent makes creating the folder fail whatever rights the test runs
    // with, which a write-protected folder would not do for an administrator.
    input.startFolder = blocker.fileName();
    input.databaseFileName = QStringLiteral("pubs.mdf");
    QString error;
    input.showError = [&error](QWidget*, const QString& text) { error = text; };
    SaveFolderPage page(input);
    // The page is shown without exec(), so the isVisible() check after the failed save has a
    // meaning: a page never shown would be invisible anyway.
    page.show();
    Click(&page, "save");
    QVERIFY(error.contains(QStringLiteral("could not be created")));
    QVERIFY(page.isVisible());
    QVERIFY(page.ExportFolder().isEmpty());
  }

  // The destination typed or pasted into the field: a wrong one is refused with its
  // reason, a right one is where the export folder is made.
  void FolderPageTakesATypedPath() {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("afile")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Covers a relative path, an empty field, an existing file and a good path. The good one has a
    // space at each end and two levels that do not exist yet, so Save has to trim it and create
    // both.
    struct Case {
      QString typed;
      const char* error;  // a part of the refusal; empty when Save takes the folder
    } cases[] = {
        {QStringLiteral("exports/pubs"), "full path"},
        {QString(), "full path"},
        {file.fileName(), "is a file, not a folder"},
        {QStringLiteral(" ") + dir.filePath(QStringLiteral("typed/deeper")) + QStringLiteral(" "), ""},
    };
    for (const Case& c : cases) {
      SaveFolderPageInput input;
      input.startFolder = dir.path();
      input.databaseFileName = QStringLiteral("pubs.mdf");
      QString error;
      input.showError = [&error](QWidget*, const QString& text) { error = text; };
      SaveFolderPage page(input);
      page.show();
      auto* path = Child<QLineEdit>(&page, "path");
      QVERIFY(path->isEnabled() && !path->isReadOnly());
      path->clear();
      // Key events take the route of real typing and make the line edit emit textEdited, which
      // setText would not. For the empty case no key is sent and the field stays cleared.
      QTest::keyClicks(path, c.typed);
      Click(&page, "save");
      if (*c.error) {
        QVERIFY2(error.contains(QString::fromLatin1(c.error)), qPrintable(error));
        QVERIFY(page.isVisible());
        QVERIFY(page.ExportFolder().isEmpty());
      } else {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(page.ExportFolder().startsWith(dir.filePath(QStringLiteral("typed/deeper/"))));
        QVERIFY(QDir(page.ExportFolder()).exists());
      }
    }
  }

  // Some rows lack several entries at once and so fix the order of the checks. "no server" also
  // lacks a user and a password but expects the server message; "live, no database" lacks the same
  // login but expects the database message.
  void ServerChecks_data() {
    QTest::addColumn<bool>("live");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("sql");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("newLocation");
    QTest::addColumn<QString>("message");
    QTest::newRow("no server") << false << "" << "" << true << "" << "" << false
                               << "\r\nEnter MS SQL Server name\\Instance name.";
    // Blanks alone count as no name, so the text has to be trimmed before it is tested.
    QTest::newRow("blank server") << true << "   " << "db" << false << "" << "" << false
                                  << "\r\nEnter MS SQL Server name\\Instance name.";
    QTest::newRow("live, no database") << true << "srv" << "" << true << "" << "" << false
                                       << "\r\nEnter the live database name.";
    QTest::newRow("no user") << false << "srv" << "" << true << "" << "pw" << false
                             << "\r\nEnter the MS SQL server username.";
    QTest::newRow("no password") << false << "srv" << "" << true << "sa" << "" << false
                                 << "\r\nEnter the user password.";
    QTest::newRow("new location without a path") << false << "srv" << "" << false << "" << "" << true
                                                 << "\r\nSelect the new database location path.";
    // "srv" is another computer, whose data folder the page cannot know. The default location must
    // therefore be accepted with no path.
    QTest::newRow("windows, default location") << false << "srv" << "" << false << "" << "" << false << "";
    QTest::newRow("live, typed name") << true << "srv" << "Sales" << true << "sa" << "pw" << false << "";
  }
  void ServerChecks() {
    QFETCH(bool, live);
    QFETCH(QString, server);
    QFETCH(QString, database);
    QFETCH(bool, sql);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, newLocation);
    QFETCH(QString, message);
    auto fake = std::make_shared<FakeServer>();
    Shown shown;
    SaveServerPage page(ServerInput(fake, &shown, live));
    page.show();
    Type(&page, "server", server);
    if (live) Type(&page, "database", database);
    // Index 0 is Windows authentication and 1 is SQL Server authentication. The user and password
    // are asked for only under 1, which is why the Windows rows pass without them.
    Child<QComboBox>(&page, "authentication")->setCurrentIndex(sql ? 1 : 0);
    Type(&page, "user", user);
    Type(&page, "password", password);
    if (newLocation) Child<QRadioButton>(&page, "newLocation")->click();
    Click(&page, "next");
    if (message.isEmpty()) {
      QCOMPARE(shown.count, 0);
      QCOMPARE(page.result(), int(QDialog::Accepted));
    } else {
      QCOMPARE(shown.text, message);
      QCOMPARE(shown.kind, MSG_KIND_CONNECT);
      // A refusal must leave the page open, so that the user can correct the entry.
      QVERIFY(page.isVisible());
    }
  }

  void WindowsAuthenticationEmptiesTheLogin() {
    auto fake = std::make_shared<FakeServer>();
    Shown shown;
    SaveServerPage page(ServerInput(fake, &shown, false));
    auto* user = Child<QLineEdit>(&page, "user");
    QVERIFY(!user->isEnabled());
    Child<QComboBox>(&page, "authentication")->setCurrentIndex(1);
    QVERIFY(user->isEnabled());
    // The login is typed while its fields are open and the choice is then switched back. Entries()
    // must not carry "sa" and "secret" into a Windows login.
    Type(&page, "user", QStringLiteral("sa"));
    Type(&page, "password", QStringLiteral("secret"));
    Child<QComboBox>(&page, "authentication")->setCurrentIndex(0);
    ServerEntries e = page.Entries();
    QVERIFY(!e.sqlAuthentication);
    QVERIFY(e.user.empty());
    QVERIFY(e.password.empty());
  }

  // The page starts on Windows Authentication only where a Windows login is there to use.
  void AuthenticationDefaultFollowsTheWindowsLogin() {
    auto fake = std::make_shared<FakeServer>();
    Shown shown;
    for (bool login : {false, true}) {
      SaveServerPageInput input = ServerInput(fake, &shown, false);
      input.windowsLoginAvailable = [login] { return login; };
      SaveServerPage page(input);
      QCOMPARE(Child<QComboBox>(&page, "authentication")->currentIndex(), login ? 0 : 1);
      QCOMPARE(Child<QLineEdit>(&page, "user")->isEnabled(), !login);
    }
  }

  // Refresh without a server name says what is missing, as Test Connection does.
  void RefreshWithoutAServerSaysSo() {
    auto fake = std::make_shared<FakeServer>();
    Shown shown;
    SaveServerPage page(ServerInput(fake, &shown, true));
    page.show();
    Click(&page, "refresh");
    QCOMPARE(shown.count, 1);
    QCOMPARE(shown.text, QStringLiteral("\r\nEnter MS SQL Server name\\Instance name."));
    // The missing name has to be noticed before a connection is tried, not through a failed one.
    QVERIFY(fake->opened.empty());
  }

  // Default SQL, New, Browse with a folder, New again, a cancelled Browse: back at Default SQL.
  void LocationChoices() {
    QTemporaryDir root;
    QFile conf(root.filePath(QStringLiteral("mssql.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // The [sqlagent] section comes first, so the reader has to find the key in a later section.
    // The doubled slash at the end must shrink to one: "/srv/sqldata//" is shown as
    // "/srv/sqldata/".
    conf.write("[sqlagent]\nenabled = false\n[filelocation]\ndefaultdatadir = /srv/sqldata//\n");
    conf.close();
    auto fake = std::make_shared<FakeServer>();
    Shown shown;
    SaveServerPageInput input = ServerInput(fake, &shown, false);
    input.serverRoot = root.path().toStdString();
    QString chosen;
    input.chooseFolder = [&chosen](QWidget*) { return chosen; };
    SaveServerPage page(input);
    auto* defaultSql = Child<QRadioButton>(&page, "defaultSql");
    auto* path = Child<QLineEdit>(&page, "path");
    // Without a server name there is no default folder to offer; typing a local name opens the
    // choice and fills in the path.
    QVERIFY(!defaultSql->isEnabled());
    Type(&page, "server", QStringLiteral("(local)"));
    QVERIFY(defaultSql->isEnabled() && defaultSql->isChecked());
    QCOMPARE(path->text(), QStringLiteral("/srv/sqldata/"));
    Type(&page, "server", QStringLiteral("otherhost\\INST"));
    QCOMPARE(path->text(), QString());  // another computer's folders are not known here
    Type(&page, "server", QStringLiteral("localhost"));
    Child<QRadioButton>(&page, "newLocation")->click();
    QVERIFY(Child<QPushButton>(&page, "browse")->isEnabled());
    QCOMPARE(path->text(), QString());
    chosen = QStringLiteral("/data/new//");
    Click(&page, "browse");
    // The picked folder gets exactly one closing slash, as the configured one does: "/data/new//"
    // becomes "/data/new/".
    QCOMPARE(page.Entries().path, u"/data/new/");
    QVERIFY(!page.Entries().defaultLocation);
    Child<QRadioButton>(&page, "newLocation")->click();
    // On the folder page a cancelled picker changes nothing, but here it gives up the new
    // location: the page returns to Default SQL and Browse closes, although "/data/new/" had been
    // picked before.
    chosen.clear();
    Click(&page, "browse");
    QVERIFY(defaultSql->isChecked());
    QVERIFY(page.Entries().defaultLocation);
    QVERIFY(!Child<QPushButton>(&page, "browse")->isEnabled());
  }

  void RefreshListsTheUserDatabases() {
    auto fake = std::make_shared<FakeServer>();
    // The rows are in order neither by id nor by name. The list must come out as Archive, pubs,
    // Sales, which ignores case: by character code "Sales" would precede "pubs", and the check of
    // entry 2 would fail.
    fake->rows = {{u"7", u"Sales"}, {u"5", u"Archive"}, {u"6", u"pubs"}};
    Shown shown;
    SaveServerPage page(ServerInput(fake, &shown, true));
    page.show();
    Type(&page, "server", QStringLiteral("(local)\\SQLEXPRESS"));
    Child<QComboBox>(&page, "authentication")->setCurrentIndex(1);
    Type(&page, "user", QStringLiteral("sa"));
    // The semicolon and closing brace have a meaning in an ODBC connection string. The password
    // must still reach the connection unchanged, so the page may not alter or escape it.
    Type(&page, "password", QStringLiteral("pa;ss}"));
    Click(&page, "refresh");
    auto* database = Child<QComboBox>(&page, "database");
    // The list is filled after the click has returned, so the check polls the event loop instead
    // of reading at once.
    QTRY_COMPARE(database->count(), 3);
    QCOMPARE(database->itemText(0), QStringLiteral("Archive"));
    QCOMPARE(database->itemText(2), QStringLiteral("Sales"));
    QCOMPARE(fake->opened.size(), size_t(1));
    // "(local)" is replaced by "localhost" while the instance name after the backslash is kept.
    QCOMPARE(fake->opened[0].server, u"localhost\\SQLEXPRESS");
    QCOMPARE(fake->opened[0].user, u"sa");
    QCOMPARE(fake->opened[0].password, u"pa;ss}");
    // Ids 1 to 4 belong to SQL Server's system databases master, tempdb, model and msdb, so the
    // condition leaves just the user's own.
    QCOMPARE(fake->queries.back(), u"SELECT database_id,name FROM sys.databases where database_id>4;");
    QCOMPARE(shown.count, 0);

    // An unreachable server leaves the list empty and says why, without the password; a
    // typed name is taken.
    fake->refuse = true;
    Click(&page, "refresh");
    // The three old names are still listed right after the click. Waiting for the end of the work
    // keeps the count below from being read too early.
    QTRY_VERIFY(!page.Busy());
    QTRY_VERIFY(Child<QPushButton>(&page, "refresh")->isEnabled());
    QCOMPARE(database->count(), 0);
    QTRY_COMPARE(shown.count, 1);
    QVERIFY2(shown.text.startsWith(QStringLiteral("The databases of localhost\\SQLEXPRESS could not be read.")),
             qPrintable(shown.text));
    QVERIFY(!shown.text.contains(QStringLiteral("pa;ss}")));
    QCOMPARE(shown.kind, int(MSG_KIND_CONNECT));
    Type(&page, "database", QStringLiteral("Typed"));
    Click(&page, "next");
    QCOMPARE(page.result(), int(QDialog::Accepted));
    QCOMPARE(page.Entries().databaseName, u"Typed");
  }

  void ConnectionTestReportsWithoutThePassword() {
    auto fake = std::make_shared<FakeServer>();
    // The version text has two lines and the message is expected to show only the first, cut at
    // the line feed.
    fake->rows = {{u"Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64)\n\tSep 24 2019"}};
    Shown shown;
    SaveServerPage page(ServerInput(fake, &shown, false));
    page.show();
    Type(&page, "server", QStringLiteral("db.example"));
    Click(&page, "test");
    QTRY_COMPARE(shown.count, 1);
    QCOMPARE(shown.kind, MSG_KIND_CONNECT);
    QCOMPARE(shown.text, QStringLiteral("Connected to db.example.\n\nMicrosoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64)"));
    QVERIFY(fake->opened[0].user.empty());
    // The test names no database of the user's; master exists on every SQL Server, so the result
    // depends on the server and login alone.
    QCOMPARE(fake->opened[0].database, u"master");

    fake->refuse = true;
    // The server's own error text repeats the password. The page has to remove it and still show
    // the rest, so "Login failed" is checked along with the absence of "hunter22".
    fake->error.description = u"Login failed for user 'sa' with password 'hunter22'.";
    Child<QComboBox>(&page, "authentication")->setCurrentIndex(1);
    Type(&page, "user", QStringLiteral("sa"));
    Type(&page, "password", QStringLiteral("hunter22"));
    // The first message can arrive before the button opens again, and click() on a disabled button
    // does nothing; without this wait the second test might never start.
    QTRY_VERIFY(Child<QPushButton>(&page, "test")->isEnabled());
    Click(&page, "test");
    QTRY_COMPARE(shown.count, 2);
    QVERIFY(shown.text.startsWith(QStringLiteral("The connection to db.example could not be established.")));
    QVERIFY(shown.text.contains(QStringLiteral("Login failed")));
    QVERIFY(!shown.text.contains(QStringLiteral("hunter22")));
  }

  // Back on the folder page returns to the first page with its choice; the second Next
  // leads on; Save confirms files into the created folder.
  void WizardIntoFilesWithBack() {
    QTemporaryDir desktop;
    SaveWizardInput input;
    input.databaseFileName = QStringLiteral("pubs.mdf");
    input.desktopFolder = desktop.path();
    QString firstPageFormat;
    // The nesting follows the path first page, folder page, Back, first page, folder page, Save.
    // Capturing locals by reference is sound because the handlers run inside RunSaveWizard, while
    // this function is still active.
    OnNextModal([&](QWidget* first) {
      Child<QRadioButton>(first, "otherFormats")->click();
      Child<QComboBox>(first, "format")->setCurrentText(QStringLiteral("HTML"));
      OnNextModal([&](QWidget* folder) {
        OnNextModal([&](QWidget* firstAgain) {
          // Read before Next is clicked, while the page that was returned to still exists.
          firstPageFormat = Child<QComboBox>(firstAgain, "format")->currentText();
          OnNextModal([&](QWidget* folderAgain) { Click(folderAgain, "save"); });
          Click(firstAgain, "next");
        });
        Click(folder, "back");
      });
      Click(first, "next");
    });
    SaveAnswer answer = RunSaveWizard(input);
    QCOMPARE(firstPageFormat, QStringLiteral("HTML"));
    QVERIFY(answer.confirmed);
    QCOMPARE(answer.output, SaveOutput::kHtml);
    QVERIFY(QDir(QString::fromStdU16String(answer.exportFolder)).exists());
    // Nobody touches the check box here, so this is its checked starting state carried through to
    // the answer.
    QVERIFY(answer.openFolderAfterSave);

    AppState app;
    app.m_strServer = u"left over";
    ApplySaveAnswer(app, answer);
    // HTML is save format 3, and a save into files has saving option 0; the live database save in
    // the next test gets 1 and 2.
    QCOMPARE(int(app.m_nSaveFormat), 3);
    QCOMPARE(int(app.m_nSavingOption), 0);
    QCOMPARE(app.m_strExportFolder, answer.exportFolder);
  }

  // Back from the speed page keeps the server page's entries; Save there confirms a live
  // database save with everything the save needs.
  void WizardIntoALiveDatabase() {
    auto fake = std::make_shared<FakeServer>();
    Shown shown;
    SaveWizardInput input;
    // Mode 2 starts the speed page on standard, so the kFast checked later can come only from the
    // click on "fast".
    input.scanMode = 2;
    // The input says no live database. The choice on the first page has to override that, or the
    // server page would offer no database name to fill in.
    input.server = ServerInput(fake, &shown, false);
    QString serverAfterBack;
    OnNextModal([&](QWidget* first) {
      Child<QRadioButton>(first, "liveDatabase")->click();
      OnNextModal([&](QWidget* server) {
        Type(server, "server", QStringLiteral("(local)"));
        Type(server, "database", QStringLiteral("Sales"));
        Child<QComboBox>(server, "authentication")->setCurrentIndex(1);
        Type(server, "user", QStringLiteral("sa"));
        Type(server, "password", QStringLiteral("pw"));
        OnNextModal([&](QWidget* speed) {
          OnNextModal([&](QWidget* serverAgain) {
            // The page shows the name as it was typed, "(local)", while the answer below holds the
            // translated "localhost".
            serverAfterBack = Child<QComboBox>(serverAgain, "server")->currentText();
            OnNextModal([&](QWidget* speedAgain) {
              Child<QRadioButton>(speedAgain, "fast")->click();
              Click(speedAgain, "save");
            });
            // Nothing is typed again. This Next passes the checks only if the database, user and
            // password survived Back as well as the server name.
            Click(serverAgain, "next");
          });
          Click(speed, "back");
        });
        Click(server, "next");
      });
      Click(first, "next");
    });
    SaveAnswer answer = RunSaveWizard(input);
    QCOMPARE(serverAfterBack, QStringLiteral("(local)"));
    QVERIFY(answer.confirmed);
    QCOMPARE(answer.output, SaveOutput::kLiveDatabase);
    QCOMPARE(answer.server, u"localhost");
    QCOMPARE(answer.liveDatabase, u"Sales");
    QCOMPARE(answer.user, u"sa");
    QCOMPARE(answer.password, u"pw");
    QCOMPARE(answer.speed, SaveSpeed::kFast);

    AppState app;
    // A folder left by an earlier save into files must be emptied, as the check after
    // ApplySaveAnswer expects; otherwise the state would describe two targets at once.
    app.m_strExportFolder = u"/old/";
    ApplySaveAnswer(app, answer);
    QCOMPARE(int(app.m_nSaveFormat), 1);
    QCOMPARE(int(app.m_nSavingOption), 2);
    QCOMPARE(app.m_strServer, u"localhost");
    QCOMPARE(app.m_strUserId, u"sa");
    QCOMPARE(app.m_strLiveDatabase, u"Sales");
    QCOMPARE(int(app.m_nSaveSpeed), 1);
    QVERIFY(app.m_strExportFolder.empty());

    // What the parallel save then starts with.
    ParallelSaveOptions options = ParallelSaveOptionsFrom(app, app.m_strLiveDatabase);
    QCOMPARE(options.server, u"localhost");
    QCOMPARE(options.userId, u"sa");
    QCOMPARE(options.password, u"pw");
    QCOMPARE(options.savingOption, 2);
    QCOMPARE(options.saveSpeed, 1);
  }

  void CancelOnTheLastPageEndsTheWizard() {
    auto fake = std::make_shared<FakeServer>();
    Shown shown;
    SaveWizardInput input;
    input.server = ServerInput(fake, &shown, false);
    OnNextModal([&](QWidget* first) {
      OnNextModal([&](QWidget* server) {
        // The server name is enough to pass this page: ServerInput reports a Windows login, so no
        // user or password is asked for, and the default location needs no path.
        Type(server, "server", QStringLiteral("srv"));
        OnNextModal([&](QWidget* speed) { Click(speed, "cancel"); });
        Click(server, "next");
      });
      Click(first, "next");
    });
    SaveAnswer answer = RunSaveWizard(input);
    QVERIFY(!answer.confirmed);
    AppState app;
    // A planted value: an answer that was not confirmed must leave the state as it was, even
    // though the pages before the last had been accepted.
    app.m_nSaveFormat = 4;
    ApplySaveAnswer(app, answer);
    QCOMPARE(int(app.m_nSaveFormat), 4);
  }
};

// The test class is defined in this .cpp file, so its moc output has to be included after it;
// without that the class has no meta-object and the slots cannot be found or linked.
QTEST_MAIN(SaveWizardTest)
#include "save_wizard_test.moc"
