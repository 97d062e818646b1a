// The update offered at start-up and accepted with "Finish" while a task runs: the program
// ends only as Exit lets it. The window stays and says why, and the verified installer
// waits until the program has ended, its task included.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include "desktop/dialogs/update_command.h"
#include "desktop/shell/main_frame.h"
#include "gui_support.h"
#include "update_server.h"

class UpdateOfferTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QTemporaryDir settings_;

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid() && settings_.isValid());
    QVERIFY(sodium_init() >= 0);
    // The window's settings go to a folder of this run, never the user's.
    QCoreApplication::setOrganizationName(QStringLiteral("MendaroTests"));
    QCoreApplication::setApplicationName(QStringLiteral("UpdateOffer"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
  }

  void finishWhileATaskRunsFollowsTheExitRules() {
    update_test::ManifestServer server;
    QVERIFY(server.Start(dir_.path()));
    // The program trusts the test's server as it trusts the system's authorities.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificate(server.certificate);
    QSslConfiguration::setDefaultConfiguration(tls);
    update_test::SigningKey maker;
    const QString marker = dir_.filePath(QStringLiteral("installed"));
    const QByteArray installer = "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n";
    const QString folder = QStringLiteral("/upgrade/Mendaro/");
    server.files = {{folder + QStringLiteral("Mendaro.txt"), "10.0.0.5\n"},
                    {folder + QStringLiteral("Mendaro.run"), installer},
                    {folder + QStringLiteral("Mendaro.run.sig"), maker.SignatureFile(installer, "10.0.0.5")}};
    {
      QSettings settings;
      settings.clear();
      settings.setValue(QStringLiteral("UpdateHost"), server.Url(QString()));
      settings.setValue(QStringLiteral("ExeName"), QStringLiteral("Mendaro"));
      settings.setValue(QStringLiteral("Version"), QStringLiteral("10.0.0.4"));
      settings.setValue(QStringLiteral("UpdateSigningKey"), maker.PublicBase64());
      settings.setValue(QStringLiteral("CheckUpdate"), QStringLiteral("1"));
    }

    CMendaroApp app;
    auto frame = std::make_unique<CMainFrame>(app);
    frame->SetUnattended(true);
    frame->show();
    // A task runs, as far as the window's rules can tell: Exit would be refused now.
    app.m_bIdle = 0;

    bool finished = false;
    OnNextModal(
        [&finished](QWidget* wizard) {
          Click(wizard, "next");
          QPushButton* cancel = Child<QPushButton>(wizard, "cancel");
          QTRY_COMPARE_WITH_TIMEOUT(cancel->text(), QStringLiteral("Finish"), 30000);
          cancel->click();
          finished = true;
        },
        30000);
    // The program's own loop runs, as in main: it ends only if the update ends the program.
    QTimer::singleShot(0, frame.get(), [&frame] { frame->CheckForUpdates(true); });
    // Once "Finish" was pressed, a second for the program to end if it would; then this
    // test ends the loop itself. A wizard that never finishes ends it too.
    QTimer watch, deadline, after;
    after.setSingleShot(true);
    connect(&after, &QTimer::timeout, this, [] { QCoreApplication::exit(7); });
    connect(&watch, &QTimer::timeout, this, [&] {
      if (finished && !after.isActive()) after.start(1000);
    });
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, [] { QCoreApplication::exit(8); });
    watch.start(50);
    deadline.start(60000);
    int code = QCoreApplication::exec();
    watch.stop();
    deadline.stop();
    after.stop();
    QCOMPARE(code, 7);  // not ended by the update
    QVERIFY2(frame->LogText().contains(QStringLiteral("Stop the currently running process to exit Mendaro.")),
             qPrintable(frame->LogText()));
    QVERIFY(frame->isVisible());
    QVERIFY(HasPendingInstaller());
    QVERIFY(!QFile::exists(marker));

    // The task ends and the program with it: only then does the installer start.
    app.m_bIdle = 1;
    frame.reset();
    QVERIFY(StartPendingInstaller());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
  }
};

QTEST_MAIN(UpdateOfferTest)
#include "update_offer_test.moc"
