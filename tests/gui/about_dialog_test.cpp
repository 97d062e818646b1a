// The About box: edition names, the system description read from an os-release file, and
// the values shown.
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "desktop/dialogs/about_dialog.h"
#include "desktop/tasks/about_info.h"
#include "gui_support.h"

// Each private slot runs as a test of its own; Edition takes its rows from Edition_data, which Qt
// Test pairs with it by the _data suffix.
class AboutDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void Edition_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("1") << "1" << "Standard";
    QTest::newRow("2") << "2" << "Professional";
    // A code without a known name comes back unchanged, so "3" is shown as "3", and an empty one
    // stays empty.
    QTest::newRow("3") << "3" << "3";
    QTest::newRow("missing") << "" << "";
  }
  void Edition() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdU16String(EditionText(stored.toStdU16String())), shown);
  }

  void SystemDescription() {
    QTemporaryDir dir;
    QFile release(dir.filePath(QStringLiteral("os-release")));
    QVERIFY(release.open(QIODevice::WriteOnly));
    release.write("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n");
    // Closing flushes QFile's buffer; ReadSystemInfo opens the file by path and could otherwise
    // find it empty.
    release.close();
    SystemInfo info = ReadSystemInfo(release.fileName().toStdString());
    // PRETTY_NAME wins over NAME, and the quotes around the values are dropped.
    QCOMPARE(info.name, u"Debian GNU/Linux 12 (bookworm)");
    QCOMPARE(info.version, u"12");
    // Nothing creates "none" in the temporary folder, so this takes the unreadable-file path: the
    // name becomes "Error" and the version stays empty.
    SystemInfo missing = ReadSystemInfo(dir.filePath(QStringLiteral("none")).toStdString());
    QCOMPARE(missing.name, u"Error");
    QVERIFY(missing.version.empty());
  }

  void ShowsItsInput() {
    AboutDialog about({QStringLiteral("Standard"), QStringLiteral("10.0.0.4"), QStringLiteral("Debian"),
                       QStringLiteral("12"), QStringLiteral("javascript:alert(1)"), QStringLiteral("/nonexistent")});
    QCOMPARE(Child<QLabel>(&about, "edition")->text(), QStringLiteral("Standard"));
    QCOMPARE(Child<QLabel>(&about, "version")->text(), QStringLiteral("10.0.0.4"));
    // The label's text keeps a leading space before the version.
    QCOMPARE(Child<QLabel>(&about, "systemVersion")->text(), QStringLiteral(" 12"));
    QVERIFY(!about.findChild<QPushButton*>(QStringLiteral("contact")));  // only web or mail addresses
    // The licence path does not exist, so the button is present but disabled.
    QVERIFY(!Child<QPushButton>(&about, "licence")->isEnabled());
    QTest::keyClick(&about, Qt::Key_Escape);
    Click(&about, "close");
    // A QDialog's result starts as Rejected, and Escape normally rejects too, so Accepted has to
    // come from the close button.
    QCOMPARE(about.result(), int(QDialog::Accepted));
  }
};

QTEST_MAIN(AboutDialogTest)
#include "about_dialog_test.moc"
