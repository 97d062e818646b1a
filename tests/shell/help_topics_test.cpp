// Help Topics opens the help page that ships beside the program, with the desktop's opener.
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "desktop/shell/main_frame.h"

// Stands in for the desktop's opener: notes the addresses it is asked to open.
class Opener : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void Open(const QUrl& url) { opened << url; }
};

class HelpTopicsTest : public QObject {
  Q_OBJECT
 private slots:
  void helpTopicsOpensTheShippedPage() {
    Opener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "Open");
    CMendaroApp app;
    CMainFrame frame(app);
    frame.SetUnattended(true);
    auto* help = frame.findChild<QToolButton*>(QStringLiteral("HelpTopics"));
    QVERIFY(help && help->isEnabled());
    help->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(opener.opened.size(), 1);
    const QUrl& page = opener.opened.front();
    QVERIFY(page.isLocalFile());
    QCOMPARE(QFileInfo(page.toLocalFile()).fileName(), QStringLiteral("mendaro-help.html"));
    QFile file(page.toLocalFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray html = file.readAll();
    // The README, as HTML: its sections are there.
    QVERIFY(html.contains("<html"));
    QVERIFY(html.contains("What it does not do"));
    QVERIFY(!html.contains("## What it does not do"));
  }
};

QTEST_MAIN(HelpTopicsTest)
#include "help_topics_test.moc"
