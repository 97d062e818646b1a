// The update check: the manifest's versions against the installed one, and the fetch over
// HTTPS from a server on 127.0.0.1 with a certificate made for the test. Plain HTTP, an
// untrusted certificate and a missing manifest never count as a result.
#include <QCheckBox>
#include <QDir>
#include <QProgressBar>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#include "desktop/dialogs/installer_download.h"
#include "desktop/dialogs/update_command.h"
#include "desktop/dialogs/update_dialog.h"
#include "desktop/dialogs/update_fetch.h"
#include "desktop/tasks/update_manifest.h"
#include "gui_support.h"
#include "update_server.h"

namespace {

using update_test::ManifestServer;
using update_test::SigningKey;

// The outcome of one fetch. The status starts at -1, which differs from the 0 of a good fetch, so
// a callback that never came is not taken for a result.
struct Fetched {
  bool done = false;
  int status = -1;
  QByteArray bytes;
};

// Turns the asynchronous fetch into a plain call: starts it and runs the event loop until the
// callback has come or 20 seconds are over. A timeout is not reported here; done stays false and
// the callers' checks fail. f is declared before fetch because the callback writes to it.
Fetched Fetch(const UpdateFetchInput& input) {
  Fetched f;
  UpdateFetch fetch;
  fetch.Start(input, [&f](int status, QByteArray bytes) {
    f.done = true;
    f.status = status;
    f.bytes = bytes;
  });
  (void)QTest::qWaitFor([&f] { return f.done; }, 20000);
  return f;
}

// The outcome of one download, with the number of progress calls and the last line they brought.
struct Downloaded {
  bool done = false;
  InstallerDownloadResult result;
  int progressCalls = 0;
  QString lastProgress;
};

// As Fetch(), for the installer and its signature together, with 30 seconds to wait. A refused
// download also ends through the second callback, so done tells that it ended, not that it
// succeeded.
Downloaded Download(const InstallerDownloadInput& input) {
  Downloaded d;
  InstallerDownload download;
  download.Start(
      input,
      [&d](const QString& line, qint64, qint64) {
        ++d.progressCalls;
        d.lastProgress = line;
      },
      [&d](const InstallerDownloadResult& result) {
        d.done = true;
        d.result = result;
      });
  (void)QTest::qWaitFor([&d] { return d.done; }, 30000);
  return d;
}

}  // namespace

// Tests that need a server start their own, with its certificate in a temporary folder, so no
// request leaves the machine and none is counted in another test.
class UpdateCheckerTest : public QObject {
  Q_OBJECT
 private slots:
  void Manifest_data() {
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("offered");
    QTest::newRow("later part") << QByteArray("10.0.0.5\n") << "10.0.0.4" << 1 << "10.0.0.5";
    QTest::newRow("greater first part") << QByteArray("11.0.0.0") << "10.0.0.4" << 2 << "11.0.0.0";
    QTest::newRow("same") << QByteArray("10.0.0.4\r\n") << "10.0.0.4" << 9 << "10.0.0.4";
    // Parts are compared as numbers: 9 is less than 10, though as text "9" comes after "1".
    QTest::newRow("older") << QByteArray("9.9.9.9") << "10.0.0.4" << 9 << "9.9.9.9";
    QTest::newRow("letter in a part") << QByteArray("10.0.0.x") << "10.0.0.4" << 0 << "10.0.0.x";
    // Only the line end is cut off. The blank stays as the eighth character, and a part made of a
    // blank is no number.
    QTest::newRow("seven characters and a blank") << QByteArray("10.0.0. \n") << "10.0.0.4" << 0 << "10.0.0. ";
    QTest::newRow("only the first eight characters") << QByteArray("10.0.0.51234") << "10.0.0.4" << 1 << "10.0.0.5";
    // Empty parts are skipped, which leaves 10 and 1. The first equals the installed 10 and the
    // second is greater than 0. The text offered keeps its dots.
    QTest::newRow("doubled dots") << QByteArray("..10..1") << "10.0.0.4" << 1 << "..10..1";
    QTest::newRow("line 1 newer, a line 2") << QByteArray("10.0.0.5\r\n9.0\r\n") << "10.0.0.4" << 3 << "9.0";
    QTest::newRow("line 2 decides") << QByteArray("10.0.0.4\n12.1\n") << "10.0.0.4" << 2 << "12.1";
    // An empty manifest counts as nothing newer, not as an error.
    QTest::newRow("empty manifest") << QByteArray() << "10.0.0.4" << 9 << "";
    QTest::newRow("no installed version") << QByteArray("10.0.0.5") << "" << 8 << "";
    // Unlike in the row above, an installed version is there but has a letter in it. That gives 0,
    // and the manifest's version is still reported.
    QTest::newRow("installed malformed") << QByteArray("10.0.0.5") << "10.a" << 0 << "10.0.0.5";
    // The text is eight characters long with its last dot, so nothing is cut. The empty part at
    // the end is ignored and 4 is greater than 3.
    QTest::newRow("trailing dot") << QByteArray("1.2.3.4.") << "1.2.3.3" << 1 << "1.2.3.4.";
  }
  void Manifest() {
    QFETCH(QByteArray, manifest);
    QFETCH(QString, installed);
    QFETCH(int, result);
    QFETCH(QString, offered);
    UpdateCheck check = CheckManifest(manifest.toStdString(), installed.toStdString());
    QCOMPARE(check.result, result);
    QCOMPARE(QString::fromStdString(check.Offered()), offered);
  }

  void ManifestAddress() {
    QCOMPARE(ManifestUrl("updates.example.com", "Mendaro"), std::string("https://updates.example.com/upgrade/Mendaro/Mendaro.txt"));
    QCOMPARE(ManifestUrl("https://updates.example.com/", "Mendaro"),
             std::string("https://updates.example.com/upgrade/Mendaro/Mendaro.txt"));
    QCOMPARE(ManifestUrl("http://updates.example.com", "Mendaro"), std::string());
    // The name goes into the path twice, as folder and as file name. One with a slash in it would
    // lead to another place on the server, so it is refused, as is an empty one.
    QCOMPARE(ManifestUrl("updates.example.com", "../etc"), std::string());
    QCOMPARE(ManifestUrl("updates.example.com", "a/b"), std::string());
    QCOMPARE(ManifestUrl("updates.example.com", ""), std::string());
  }

  void FetchOverHttps() {
    QTemporaryDir dir;
    ManifestServer server;
    QVERIFY(server.Start(dir.path()));
    server.body = "10.0.0.5\r\n";
    // The certificate was made for the test and no system store knows it, so it is handed over as
    // an extra authority.
    UpdateFetchInput input{QUrl(server.Url("/upgrade/Mendaro/Mendaro.txt")), {server.certificate}, 15000};
    Fetched f = Fetch(input);
    QVERIFY(f.done);
    QCOMPARE(f.status, 0);
    QCOMPARE(f.bytes, QByteArray("10.0.0.5\r\n"));
    // One fetch makes exactly one request.
    QCOMPARE(server.paths, QStringList{"/upgrade/Mendaro/Mendaro.txt"});

    bool checked = false;
    UpdateCheck check;
    // The same fetch, followed by the comparison with the installed version. The answer comes
    // later through the callback, which writes to the locals above, so the test waits for it.
    CheckForUpdate(input, "10.0.0.4", this, [&](const UpdateCheck& c) {
      check = c;
      checked = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(checked, 20000);
    QCOMPARE(check.result, int(UPDATE_NEWER));

    // A long answer is cut at 4096 bytes.
    server.body = QByteArray("10.0.0.5\n") + QByteArray(100000, 'x');
    f = Fetch(input);
    // A cut answer is still a good one: the version stands at its start and is kept.
    QCOMPARE(f.status, 0);
    QCOMPARE(f.bytes.size(), 4096);
  }

  void RefusedFetches() {
    QTemporaryDir dir;
    ManifestServer server;
    QVERIFY(server.Start(dir.path()));
    // A version far above any installed one, which would show at once if a refused answer got
    // through.
    server.body = "99.0\n";
    // A certificate the program does not trust: no result, whatever the server says.
    Fetched untrusted = Fetch({QUrl(server.Url("/upgrade/Mendaro/Mendaro.txt")), {}, 15000});
    QCOMPARE(untrusted.status, int(UPDATE_NOT_FETCHED));
    QVERIFY(untrusted.bytes.isEmpty());

    // No manifest on the server.
    server.status = 404;
    // The certificate is accepted this time, so the 404 is the only reason for the refusal.
    Fetched missing = Fetch({QUrl(server.Url("/upgrade/Mendaro/Mendaro.txt")), {server.certificate}, 15000});
    QCOMPARE(missing.status, int(UPDATE_NOT_FETCHED));

    // Plain HTTP is refused before any connection is made.
    QTcpServer plain;
    // Port 0 lets the system pick a free port.
    QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    connect(&plain, &QTcpServer::newConnection, this, [&connections] { ++connections; });
    Fetched http = Fetch({QUrl(QStringLiteral("http://127.0.0.1:%1/upgrade/Mendaro/Mendaro.txt").arg(plain.serverPort())),
                          {server.certificate}, 15000});
    QCOMPARE(http.status, int(UPDATE_NOT_FETCHED));
    // Leaves time for a connection that might still be on its way, so that the 0 below means
    // something.
    QTest::qWait(100);
    QCOMPARE(connections, 0);

    // Nobody listening: no connection.
    quint16 port = plain.serverPort();
    // The port was read before this, since a closed server no longer reports it. Nothing answers
    // there from now on.
    plain.close();
    Fetched nobody = Fetch({QUrl(QStringLiteral("https://127.0.0.1:%1/m.txt").arg(port)), {server.certificate}, 15000});
    // A separate code: no connection came about, as opposed to an answer that was refused.
    QCOMPARE(nobody.status, int(UPDATE_NO_CONNECTION));
  }

  void StartUpShowsOnlyAnOffer() {
    // 1 to 3 are the results that stand for a newer version in Manifest_data. The others must not
    // bother a person at start-up.
    for (int result : {0, 4, 5, 8, 9}) QVERIFY(!ShowsAtStartup(result));
    for (int result : {1, 2, 3}) QVERIFY(ShowsAtStartup(result));
  }

  // Without an update server the command says none is configured, and nothing is fetched.
  void NoServerConfiguredIsSaid() {
    QTemporaryDir settingsFolder;
    // Sends the user's settings to a temporary folder, so the real ones are neither read nor
    // changed. It has to come before the first QSettings object is made.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings().remove(QStringLiteral("UpdateHost"));
    QString text;
    OnNextModal([&text](QWidget* d) {
      text = Child<QLabel>(d, "text")->text();
      Click(d, "ok");
    });
    // false is the check a person asked for, which must answer even when there is nothing to
    // fetch; true, below, is the one at start-up.
    RunUpdateCheck(nullptr, false);
    QVERIFY2(text.contains(QStringLiteral("No update server is configured")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("could not be read")));
    // At start-up nothing at all is shown.
    bool shown = false;
    // No dialog is expected. If one opens all the same, the handler notes it and closes it, so
    // that the test fails and does not hang.
    OnNextModal([&shown](QWidget* d) {
      shown = true;
      d->close();
    }, 300);
    RunUpdateCheck(nullptr, true);
    QTest::qWait(400);
    QVERIFY(!shown);
  }

  void DialogOffersOnlyALink() {
    UpdateCheck check;
    check.result = UPDATE_NEWER;
    check.offerVersion = "10.0.0.5";
    UpdateDialog offer({check, QStringLiteral("https://example.invalid/upgrade"),
                        QStringLiteral("http://example.invalid/news"), false});
    QVERIFY(Child<QLabel>(&offer, "result")->text().startsWith(QStringLiteral("A new update 10.0.0.5 is available.")));
    QVERIFY(offer.findChild<QPushButton*>(QStringLiteral("upgrade")));
    QVERIFY(!offer.findChild<QPushButton*>(QStringLiteral("whatsNew")));  // not HTTPS: not offered
    // The last value given to the dialog is the first state of the box; after that the box
    // decides.
    QVERIFY(!offer.CheckAtStartup());
    Child<QCheckBox>(&offer, "atStartup")->setChecked(true);
    QVERIFY(offer.CheckAtStartup());

    // offerVersion is still set from above, so it is the result alone that takes the upgrade
    // button away.
    check.result = UPDATE_NOT_FETCHED;
    UpdateDialog failed({check, QStringLiteral("https://example.invalid/upgrade"), QString(), true});
    QVERIFY(!failed.findChild<QPushButton*>(QStringLiteral("upgrade")));
    // A check that failed must not tell a person that the program is up to date.
    QVERIFY(!Child<QLabel>(&failed, "result")->text().contains(QStringLiteral("latest")));
  }

  // The installer is fetched over HTTPS with its signature file and kept only when the
  // maker's signed statement names it, by digest, under the version offered, newer than the
  // running one; whatever fails is deleted and never run.
  void DownloadKeepsOnlyAVerifiedInstaller() {
    // sodium_init() returns 1 when the library is already set up and -1 when it fails, hence the
    // comparison with 0.
    QVERIFY(sodium_init() >= 0);
    QTemporaryDir dir;
    ManifestServer server;
    QVERIFY(server.Start(dir.path()));
    // Two key pairs. The program is given only the first one's public key, so a signature by the
    // other must fail.
    SigningKey maker, other;
    QString marker = dir.filePath(QStringLiteral("ran"));
    // A script that creates the marker file when it is run, so any start of it can be seen
    // afterwards. The long comment line only gives the download some size.
    QByteArray installer = "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n#" + QByteArray(300000, 'x') + "\n";
    QByteArray tampered = installer;
    // One byte changes and the length stays the same, so only the digest can tell the two apart.
    tampered[1000] = 'y';
    const QString path = QStringLiteral("/upgrade/Mendaro/Mendaro.run");
    const QString sig = path + QStringLiteral(".sig");
    // One download: what the server holds by path, which answers it cuts short, whether the
    // addresses are plain HTTP, and whether the installer may be kept. Most refused cases differ
    // from the good one in a single point; the overlong signature, for instance, is the right one
    // with 2000 line ends added.
    struct Case {
      const char* name;
      QMap<QString, QByteArray> files;
      QStringList cut;
      bool plainHttp;
      bool verified;
    } cases[] = {
        {"good", {{path, installer}, {sig, maker.SignatureFile(installer, "10.0.0.5")}}, {}, false, true},
        {"tampered", {{path, tampered}, {sig, maker.SignatureFile(installer, "10.0.0.5")}}, {}, false, false},
        {"unsigned", {{path, installer}}, {}, false, false},
        {"wrong key", {{path, installer}, {sig, other.SignatureFile(installer, "10.0.0.5")}}, {}, false, false},
        {"truncated", {{path, installer}, {sig, maker.SignatureFile(installer, "10.0.0.5")}}, {path}, false, false},
        {"overlong signature",
         {{path, installer}, {sig, maker.SignatureFile(installer, "10.0.0.5") + QByteArray(2000, '\n')}}, {}, false,
         false},
        {"plain http", {{path, installer}, {sig, maker.SignatureFile(installer, "10.0.0.5")}}, {}, true, false},
        // The bytes alone signed, as the maker once did: no version is bound, so it is none.
        {"signature of the bytes alone", {{path, installer}, {sig, maker.Sign(installer)}}, {}, false, false},
        // An older release the maker signed, served again under the newer offer.
        {"older signed release", {{path, tampered}, {sig, maker.SignatureFile(tampered, "10.0.0.3")}}, {}, false,
         false},
    };
    for (const Case& c : cases) {
      // A new folder for each case, so a file found in it afterwards can only come from this
      // download.
      QTemporaryDir folder;
      server.files = c.files;
      server.cut = c.cut;
      server.paths.clear();
      InstallerDownloadInput input;
      // Changes the scheme alone; host, port and path stay those of the running server. The
      // signature's address is made from it, so both are plain HTTP in that case.
      QString base = c.plainHttp ? server.Url(path).replace(QStringLiteral("https:"), QStringLiteral("http:"))
                                 : server.Url(path);
      input.installerUrl = QUrl(base);
      input.signatureUrl = QUrl(base + QStringLiteral(".sig"));
      input.folder = folder.path();
      input.fileName = QStringLiteral("Mendaro.run");
      input.publicKey = maker.PublicBase64();
      input.offeredVersion = QStringLiteral("10.0.0.5");
      input.installedVersion = QStringLiteral("10.0.0.4");
      input.extraAuthorities = {server.certificate};
      Downloaded d = Download(input);
      // A refusal must also arrive through the callback; a download that merely goes silent fails
      // here.
      QVERIFY2(d.done, c.name);
      QCOMPARE(d.result.verified, c.verified);
      QStringList left = QDir(folder.path()).entryList(QDir::Files);
      if (c.verified) {
        QCOMPARE(d.result.path, folder.filePath(QStringLiteral("Mendaro.run")));
        QFile file(d.result.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), installer);
        // The mask keeps the read and write bits of group and others. None may be set: the
        // installer is for its owner alone.
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        QVERIFY(d.progressCalls > 0);
        QVERIFY2(d.lastProgress.contains(QStringLiteral(" copied)")), qPrintable(d.lastProgress));
        // The installer is asked for first and the signature after it, each once. The test that
        // ends the wizard in mid-download builds on this order.
        QCOMPARE(server.paths, (QStringList{path, sig}));
      } else {
        QVERIFY2(left.isEmpty(), c.name);  // deleted
        // A refusal gives a reason and no path, so a caller has nothing it could start by mistake.
        QVERIFY2(!d.result.message.isEmpty(), c.name);
        QVERIFY(d.result.path.isEmpty());
      }
      if (c.plainHttp) QVERIFY(server.paths.isEmpty());  // no request was made
    }
    // Gives a script that had been started time to create the marker.
    QTest::qWait(100);
    QVERIFY(!QFile::exists(marker));  // nothing downloaded was run
  }

  // The wizard: "Next >" downloads with progress, "Finish" leaves the verified installer,
  // which is started without a shell once the program has quit, and only if it still verifies.
  void WizardDownloadsAndTheInstallerStartsAfterQuit() {
    QVERIFY(sodium_init() >= 0);
    QTemporaryDir dir;
    ManifestServer server;
    QVERIFY(server.Start(dir.path()));
    SigningKey maker;
    QString marker = dir.filePath(QStringLiteral("installed"));
    QByteArray installer = "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n#" + QByteArray(200000, 'x') + "\n";
    const QString path = QStringLiteral("/upgrade/Mendaro/Mendaro.run");
    server.files = {{path, installer}, {path + QStringLiteral(".sig"), maker.SignatureFile(installer, "10.0.0.5")}};
    QTemporaryDir folder;
    UpdateCheck check;
    check.result = UPDATE_NEWER;
    check.offerVersion = "10.0.0.5";
    UpdateDialogInput input{check, QString(), QString(), true, {}};
    input.download.installerUrl = QUrl(server.Url(path));
    input.download.signatureUrl = QUrl(server.Url(path + QStringLiteral(".sig")));
    input.download.folder = folder.path();
    input.download.fileName = QStringLiteral("Mendaro.run");
    input.download.publicKey = maker.PublicBase64();
    input.download.offeredVersion = QStringLiteral("10.0.0.5");
    input.download.installedVersion = QStringLiteral("10.0.0.4");
    input.download.extraAuthorities = {server.certificate};
    // The dialog gets everything a download needs: both addresses, folder, file name, key and the
    // two versions. That is what makes it offer "Next >".
    UpdateDialog wizard(input);
    QVERIFY(Child<QLabel>(&wizard, "result")->text().contains(QStringLiteral("Click next to proceed further.")));
    // One button in two roles: it reads "Cancel" before the download and "Finish" after it. The
    // pointer therefore serves for the whole test.
    QPushButton* cancel = Child<QPushButton>(&wizard, "cancel");
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    wizard.show();
    Click(&wizard, "next");
    QVERIFY(!cancel->isEnabled());  // no Cancel while the download runs
    // The new text is the sign that the download has ended. The wait runs the event loop, without
    // which the transfer would not move on.
    QTRY_COMPARE_WITH_TIMEOUT(cancel->text(), QStringLiteral("Finish"), 30000);
    QVERIFY(cancel->isEnabled());
    QCOMPARE(Child<QLabel>(&wizard, "pleaseWait")->text(), QStringLiteral("Updates downloaded successfully."));
    QCOMPARE(Child<QLabel>(&wizard, "underProcess")->text(),
             QStringLiteral("Click finish button to install the downloaded updates."));
    QCOMPARE(Child<QProgressBar>(&wizard, "progress")->value(), Child<QProgressBar>(&wizard, "progress")->maximum());
    // Now "Finish". It closes the wizard as accepted but starts nothing itself, as the missing
    // marker shows below.
    cancel->click();
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    const InstallerDownloadResult& got = wizard.Installer();
    QVERIFY(got.verified);
    QVERIFY(!QFile::exists(marker));

    // Changed after the download: refused at the start, and deleted.
    QFile changed(got.path);
    // Adds a line to a file that has already been verified. The signature no longer fits the
    // bytes, and only a second check at the start can find that.
    QVERIFY(changed.open(QIODevice::Append));
    changed.write("rm -rf \"$HOME\"\n");
    changed.close();
    // Hands over what that second check needs: the file, its signature, the key and what the
    // signed statement is expected to say.
    SetPendingInstaller({got.path, got.signature, input.download.publicKey, input.download.Expected()});
    QVERIFY(!StartPendingInstaller());
    QVERIFY(!QFile::exists(got.path));

    // As downloaded: started.
    QDir().mkpath(QFileInfo(got.path).absolutePath());
    QFile again(got.path);
    // The refused file was deleted, so it is written anew with the original bytes, which the
    // signature from the download still fits.
    QVERIFY(again.open(QIODevice::WriteOnly));
    again.write(installer);
    again.close();
    // A newly written file is not executable, and the installer is started directly, not through a
    // shell.
    again.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SetPendingInstaller({got.path, got.signature, input.download.publicKey, input.download.Expected()});
    QVERIFY(StartPendingInstaller());
    // The installer runs as a process of its own, so its marker appears some time after the start
    // has been reported.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
    QVERIFY(!StartPendingInstaller());  // once only
  }

  // The wizard ended while the installer's signature is still on its way (its window
  // closed, or the program ending under it): the download stops, and the installer written
  // so far is deleted at once, never verified later, never left in its folder. Esc does
  // not end the wizard (the keys are swallowed, as in every dialog of the program): the
  // download goes on to its end.
  void EndingTheWizardDuringTheDownloadLeavesNothing() {
    QVERIFY(sodium_init() >= 0);
    QTemporaryDir dir;
    ManifestServer server;
    QVERIFY(server.Start(dir.path()));
    SigningKey maker;
    const QByteArray installer = "#!/bin/sh\nexit 0\n#" + QByteArray(200000, 'x') + "\n";
    const QString path = QStringLiteral("/upgrade/Mendaro/Mendaro.run");
    const QString sig = path + QStringLiteral(".sig");
    server.files = {{path, installer}, {sig, maker.SignatureFile(installer, "10.0.0.5")}};
    // Each way gets its own wizard and folder and is tried at the same point of the download.
    for (const std::string how : {"escape", "close", "program ends"}) {
      QTemporaryDir folder;
      // The server keeps back its answer for the signature. That stops the download between its
      // two files, with the installer written and not yet verified.
      server.held = {sig};
      UpdateCheck check;
      check.result = UPDATE_NEWER;
      check.offerVersion = "10.0.0.5";
      UpdateDialogInput input{check, QString(), QString(), true, {}};
      input.download.installerUrl = QUrl(server.Url(path));
      input.download.signatureUrl = QUrl(server.Url(sig));
      input.download.folder = folder.path();
      input.download.fileName = QStringLiteral("Mendaro.run");
      input.download.publicKey = maker.PublicBase64();
      input.download.offeredVersion = QStringLiteral("10.0.0.5");
      input.download.installedVersion = QStringLiteral("10.0.0.4");
      input.download.extraAuthorities = {server.certificate};
      // Held by pointer so that the last case can destroy it in the middle of the download.
      auto wizard = std::make_unique<UpdateDialog>(input);
      wizard->show();
      Click(wizard.get(), "next");
      // The installer is in; its signature is asked for and not yet answered.
      QTRY_VERIFY_WITH_TIMEOUT(server.Holding(), 30000);
      // The one file is the unverified installer; without this check an empty folder later on
      // would prove nothing.
      QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), qsizetype(1));
      if (how == "escape") {
        QTest::keyClick(wizard.get(), Qt::Key_Escape);
        QVERIFY(wizard->isVisible());
        // Cleared before the release, so that the signature is not held back again.
        server.held.clear();
        server.Release();
        QTRY_COMPARE_WITH_TIMEOUT(Child<QPushButton>(wizard.get(), "cancel")->text(), QStringLiteral("Finish"), 30000);
        QVERIFY(wizard->Installer().verified);
        // The download was allowed to finish, so the verified installer rightly stays in the
        // folder and the checks for an empty one do not apply.
        continue;
      }
      if (how == "close") {
        // Closing hides the window but leaves the object alive, so its result can still be asked
        // for at the end. The other branch destroys the wizard.
        wizard->close();
        QVERIFY(!wizard->isVisible());
      } else {
        wizard.reset();
      }
      // No event has been processed since the wizard ended, so the file must be deleted within
      // close() or the destructor, not at some later turn of the event loop.
      QVERIFY2(QDir(folder.path()).entryList(QDir::Files).isEmpty(), how.c_str());
      // The signature arriving late changes nothing.
      server.held.clear();
      server.Release();
      // Lets the late answer arrive and be handled, if anything still listens for it.
      QTest::qWait(300);
      QVERIFY2(QDir(folder.path()).entryList(QDir::Files).isEmpty(), how.c_str());
      // The pointer is null where the wizard was destroyed.
      if (wizard) QVERIFY(!wizard->Installer().verified);
    }
  }

  // Without the maker's key the wizard offers no download, only the upgrade page.
  void NoKeyNoDownload() {
    UpdateCheck check;
    check.result = UPDATE_NEWER_MAJOR;
    // For this result the version is in secondVersion; offerVersion stays unset.
    check.secondVersion = "11.0";
    UpdateDialogInput input{check, QStringLiteral("https://example.invalid/upgrade"), QString(), true, {}};
    input.download.installerUrl = QUrl(QStringLiteral("https://example.invalid/upgrade/Mendaro/Mendaro.run"));
    input.download.signatureUrl = QUrl(QStringLiteral("https://example.invalid/upgrade/Mendaro/Mendaro.run.sig"));
    input.download.folder = QDir::tempPath();
    input.download.fileName = QStringLiteral("Mendaro.run");
    // Addresses, folder and file name are filled in, and only the key is missing.
    UpdateDialog wizard(input);
    // The dialog is never shown, so isVisible() would be false for every button in it. isHidden()
    // tells that this one was hidden on purpose.
    QVERIFY(Child<QPushButton>(&wizard, "next")->isHidden());
    QVERIFY(Child<QLabel>(&wizard, "result")->text().contains(QStringLiteral("Visit the upgrade page")));
    input.download.publicKey = QStringLiteral("AAAA");
    // Now there is a key and the installer's address is plain HTTP, which is enough to take the
    // download away again.
    input.download.installerUrl = QUrl(QStringLiteral("http://example.invalid/upgrade/Mendaro/Mendaro.run"));
    UpdateDialog plain(input);
    QVERIFY(Child<QPushButton>(&plain, "next")->isHidden());
  }
};

QTEST_MAIN(UpdateCheckerTest)
#include "update_checker_test.moc"
