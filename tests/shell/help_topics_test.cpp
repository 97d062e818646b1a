// Help Topics opens the help page that ships beside the program, with the desktop's opener,
// or says where the page is when it cannot be opened; the page is written for the users.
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
    QString html = QString::fromUtf8(file.readAll());
    QVERIFY(html.contains(QStringLiteral("<html")));
    QVERIFY(!html.contains(QStringLiteral("## ")));  // turned from Markdown
    // Written for the users of the window, not the developers' README: no build, no tests.
    for (const char* developers : {"scripts/test", "ctest", "GoogleTest", "sanitizer", "engine/scan"})
      QVERIFY2(!html.contains(QString::fromLatin1(developers), Qt::CaseInsensitive), developers);
    // Each topic a user of the window asks about, with what the window calls it.
    struct Topic {
      const char* what;
      QStringList words;
    } topics[] = {
        {"what it does", {"What Mendaro does"}},
        {"what it does not do", {"What Mendaro does not do", "never writes into the files it repairs"}},
        {"Select Database and Find", {"Select Database", "Browse", "Find", "Include Deleted Records"}},
        {"the scan modes", {"Standard Scan", "Advanced Scan"}},
        {"resume", {"Resume Repair", "still reads the tables' pages", "record of what the scan found"}},
        {"deleted records", {"(delete)", "Deleted Records"}},
        {"a file cut short", {"cut short", "copy the whole database file again", "Advanced Scan is advised only",
                              "no catalogue could be read", ".ndf", "no part of the database", "page 9"}},
        {"a lost boot page", {"Select Database Version", "page 9", "Invalid database version", "Cancel",
                              "\"None\"", "code page 1252", "Database Collation"}},
        {"the tree and grid", {"tree", "grid", "Match Whole Word"}},
        {"numbers in narrow columns", {"5.00\u2026e-002", "###", "whole value"}},
        {"saving into a server", {"New Database", "Live Database", "pagesift", "at most four",
                                  "Fast Saving", "Standard Saving", "Saving Tables"}},
        {"the refused-statement files", {"Views.txt", "refused statements", "go"}},
        {"names holding line breaks", {"_x000D_", "_x000A_", "_x0085_", "_x2028_", "_x2029_"}},
        {"saving into files", {"CSV", "HTML", "XLS", "5000"}},
        {"the saved scan", {"_MSSQL1_1", "_MSSQL1_2", ".findings"}},
        {"the database log", {"Sales.mdf.log", "Save Log"}},
        {"the exports", {"dated folder"}},
        {"the update and its keys", {"Update Wizard", "UpdateHost", "UpdateSigningKey", "CheckUpdate"}},
    };
    for (const Topic& topic : topics)
      for (const QString& word : topic.words)
        QVERIFY2(html.contains(word.toHtmlEscaped()), qPrintable(QString::fromLatin1(topic.what) + ": " + word));
  }

  // Without a browser the opener fails: the window says so, and where the page is.
  void aPageThatCannotBeOpenedIsSaid() {
    // No handler: the offscreen platform has no way to open an address, as a desktop
    // without a browser.
    CMendaroApp app;
    CMainFrame frame(app);
    frame.SetUnattended(true);
    frame.findChild<QToolButton*>(QStringLiteral("HelpTopics"))->click();
    QString page = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/mendaro-help.html"))
                       .canonicalFilePath();
    QVERIFY(!page.isEmpty());
    QVERIFY2(frame.LogText().contains(QStringLiteral("The help page could not be opened")),
             qPrintable(frame.LogText()));
    QVERIFY(frame.LogText().contains(page));
  }
};

QTEST_MAIN(HelpTopicsTest)
#include "help_topics_test.moc"
