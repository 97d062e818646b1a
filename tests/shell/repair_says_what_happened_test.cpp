// The main window says what a repair did. A version chooser closed without a version says
// that no version was chosen, on a whole file and on a cut one (whose cut is said with it),
// never that the catalogue was lost: the same files read their catalogue once a version is
// chosen. A repair resumed from its saved scan holds every loss the fresh repair of the
// same file held and says it: the damaged pages, the counts, the closing notice and its
// advice, and whether the repair failed.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <set>
#include <tuple>

#include "desktop/shell/main_frame.h"
#include "desktop/shell/object_tree.h"
#include "gui_support.h"

namespace {

constexpr qsizetype kPage = 8192;

QByteArray FixtureBytes(const char* name) {
  QFile file(Fixture(name));
  if (!file.open(QIODevice::ReadOnly)) qFatal("no fixture %s", name);
  return file.readAll();
}

// The boot page (page 9) zeroed: the versions are unknown and the chooser is asked.
QByteArray WithoutBootPage(QByteArray bytes) { return bytes.replace(9 * kPage, kPage, QByteArray(kPage, '\0')); }

// A page whose header is garbage, as a bad sector or a stray write leaves it.
QByteArray WithGarbageHeader(QByteArray bytes, qsizetype page) {
  for (qsizetype i = 0; i < 96; ++i) bytes[page * kPage + i] = static_cast<char>(0xA5 ^ (i * 37));
  return bytes;
}

QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    qFatal("cannot write %s", qPrintable(path));
  return path;
}

// Every text a dialog shows in its labels.
QString Texts(QWidget* dialog) {
  QString all;
  for (QLabel* label : dialog->findChildren<QLabel*>())
    if (label->isVisibleTo(dialog)) all += label->text() + QStringLiteral("\n");
  return all;
}

// Answers the dialogs of a repair while a test runs: the version chooser with `versionKey`
// (Cancel when empty), the resume question with `resume`; every notice is read and closed.
class Answers {
 public:
  Answers() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start();
  }
  QString versionKey;
  bool resume = false;
  int choosers = 0;
  int resumeQuestions = 0;
  QStringList notices;  // "caption: text" of each notice

 private:
  void Tick() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == answered_) return;
    answered_ = modal;
    if (modal->findChild<QPushButton*>(QStringLiteral("cancel")) && modal->findChild<QRadioButton*>()) {
      ++choosers;
      if (versionKey.isEmpty()) {
        Click(modal, "cancel");
        return;
      }
      Child<QRadioButton>(modal, versionKey.toLatin1().constData())->click();
      Click(modal, "ok");
      return;
    }
    auto* yes = modal->findChild<QPushButton*>(QStringLiteral("yes"));
    if (yes && yes->isVisibleTo(modal)) {
      ++resumeQuestions;
      Click(modal, resume ? "yes" : "no");
      return;
    }
    notices << modal->windowTitle() + QStringLiteral(": ") + Texts(modal);
    Click(modal, "ok");
  }
  QTimer timer_;
  QPointer<QWidget> answered_;
};

// The lines of the log from the start of its last repair.
QStringList LastRepair(const QString& log) {
  return log.mid(log.lastIndexOf(QStringLiteral("Repairing process started on "))).split(QLatin1Char('\n'));
}

// What a repair said of damage and loss: the lines of damaged or missing pages, of rows
// lost with them and of the files' ends, and every count, in the order said.
QStringList Findings(const QStringList& lines) {
  static const QRegularExpression count(QStringLiteral("  :  .*Records"));
  QStringList found;
  for (const QString& line : lines)
    if (line.startsWith(QStringLiteral("Table ")) || line.startsWith(QStringLiteral("Page ")) ||
        line.contains(QStringLiteral("cut short")) ||
        line.contains(QStringLiteral("missing")) || line.contains(count))
      found << line;
  return found;
}

}  // namespace

class RepairSaysWhatHappenedTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

  static void WaitIdle(CMainFrame& frame) { QTRY_VERIFY_WITH_TIMEOUT(frame.Idle(), 120000); }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QString run = dir_.filePath(QStringLiteral("run"));
    QDir().mkpath(run);
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", run.toUtf8());
  }

  // Cancel in the chooser ends the repair with what happened: no version was chosen. A
  // cut file says its cut with it, but not that its catalogue was lost: with a version
  // chosen the same file reads its catalogue whole.
  void aCancelledChooserSaysThatNoVersionWasChosen() {
    const QByteArray pubs539 = FixtureBytes("v539-pubs.mdf");
    const QByteArray pubs655 = FixtureBytes("v655-pubs.mdf");
    struct Case {
      const char* name;
      QByteArray bytes;
      const char* key;  // the version that reads the file
      const char* cut;  // what the notice says of the cut; null for a whole file
      int tables;
    } cases[] = {
        {"whole539.mdf", WithoutBootPage(pubs539), "v2000", nullptr, 11},
        {"cut539.mdf", WithoutBootPage(pubs539).left(140 * kPage), "v2000",
         "The file is cut short: 688128 bytes (84 pages) of it are missing", 11},
        {"whole655.mdf", WithoutBootPage(pubs655), "v2008", nullptr, 11},
        {"cut655.mdf", WithoutBootPage(pubs655).left(180 * kPage + 100), "v2008",
         "The file is cut short: 884636 bytes (108 pages) of it are missing", 11},
    };
    for (const Case& c : cases) {
      const QString name = QString::fromLatin1(c.name);
      QString path = Write(dir_, name, c.bytes);
      CMendaroApp app;
      CMainFrame frame(app);
      frame.show();  // attended: the chooser and the notices are real dialogs
      {
        Answers answers;
        frame.RepairDatabase(path, 1);
        WaitIdle(frame);
        QTRY_VERIFY(!answers.notices.isEmpty());
        QTest::qWait(100);
        QCOMPARE(answers.choosers, 1);
        const QString shown = answers.notices.join(QStringLiteral("|"));
        QCOMPARE(answers.notices.size(), 1);
        QVERIFY2(shown.contains(QStringLiteral("No database version was chosen, so the database was not read.\n"
                                               "Select appropriate database version.")),
                 qPrintable(name + ": " + shown));
        for (const char* lacks : {"No catalogue could be read", "catalogue pages are likely among those missing",
                                  "Invalid database version", "repaired successfully"})
          QVERIFY2(!shown.contains(QString::fromLatin1(lacks)), qPrintable(name + ": " + shown));
        if (c.cut) QVERIFY2(shown.contains(QString::fromLatin1(c.cut)), qPrintable(name + ": " + shown));
        else QVERIFY2(!shown.contains(QStringLiteral("cut short")), qPrintable(name + ": " + shown));
        const QString log = frame.LogText();
        QVERIFY2(log.contains(QStringLiteral("\nNo database version was chosen, so the database was not read.")),
                 qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("No catalogue could be read")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("Invalid database version")), qPrintable(log));
        QCOMPARE(app.m_bRepairFailed, 1u);
        QCOMPARE(frame.TreeModel()->TableNames().size(), 0);
      }
      // The same file with its version chosen: the catalogue reads whole.
      Answers answers;
      answers.versionKey = QString::fromLatin1(c.key);
      frame.RepairDatabase(path, 1);
      WaitIdle(frame);
      QTRY_VERIFY(!answers.notices.isEmpty());
      QCOMPARE(answers.choosers, 1);
      QCOMPARE(frame.TreeModel()->TableNames().size(), c.tables);
      QCOMPARE(app.m_bRepairFailed, 0u);
      QVERIFY2(answers.notices.front().startsWith(QStringLiteral("Repair Complete: ")),
               qPrintable(answers.notices.join('|')));
      if (c.cut) QVERIFY2(answers.notices.front().contains(QString::fromLatin1(c.cut)), qPrintable(answers.notices.front()));
    }
  }

  // The same damaged or cut copy repaired fresh, then resumed from the scan the fresh
  // repair saved: the resumed one says every damaged page, count, cut and advice the fresh
  // one said, and fails or not as it did.
  void aResumedRepairSaysWhatTheFreshOneSaid() {
    const QByteArray pubs539 = FixtureBytes("v539-pubs.mdf");
    const QByteArray pubs655 = FixtureBytes("v655-pubs.mdf");
    const QByteArray music = FixtureBytes("v706-musicstore.mdf");
    struct Case {
      const char* name;
      QByteArray bytes;
      int scanMode;
      const char* damaged;  // the table the notice names, when it names one
      const char* advice;   // what the notice advises
    } cases[] = {
        // roysched's one data page (86 rows) of the 2000 layout.
        {"roysched539.mdf", WithGarbageHeader(pubs539, 109), 1, "roysched", "choose the Advanced Scan"},
        // One of the five data pages of Albums (62 of its 246 rows).
        {"albums706.mdf", WithGarbageHeader(music, 277), 1, "dbo.Albums", "choose the Advanced Scan"},
        {"albums706-advanced.mdf", WithGarbageHeader(music, 277), 2, "dbo.Albums", "The log names the damaged pages"},
        // A page of the catalogue: of syscolumns (2000), of the column table (2008), whose
        // loss the reading of the catalogue says.
        {"syscolumns539.mdf", WithGarbageHeader(pubs539, 45), 1, nullptr, nullptr},
        {"columns655.mdf", WithGarbageHeader(pubs655, 41), 1, nullptr, nullptr},
        // Cut: the pages of sales lay past the end.
        {"cut655-resumed.mdf", pubs655.left(180 * kPage), 1, "dbo.sales", "copy the whole database file again"},
        // Whole: a success both times.
        {"whole655-resumed.mdf", pubs655, 1, nullptr, nullptr},
    };
    for (const Case& c : cases) {
      const QString name = QString::fromLatin1(c.name);
      QString path = Write(dir_, name, c.bytes);
      CMendaroApp app;
      CMainFrame frame(app);
      frame.show();
      QStringList said[2];
      std::set<std::tuple<LossKind, std::u16string, std::u16string, int64_t>> losses[2];
      QString notice[2];
      uint32_t failed[2];
      int tables[2];
      for (int resumed = 0; resumed < 2; ++resumed) {
        Answers answers;
        answers.resume = true;
        frame.RepairDatabase(path, c.scanMode);
        WaitIdle(frame);
        QTRY_VERIFY(!answers.notices.isEmpty());
        QTest::qWait(100);
        QCOMPARE(answers.resumeQuestions, resumed);
        const QStringList lines = LastRepair(frame.LogText());
        QCOMPARE(lines.contains(QStringLiteral("Restore Saved Informations... Completed")), resumed == 1);
        said[resumed] = Findings(lines);
        notice[resumed] = answers.notices.join(QStringLiteral("|"));
        failed[resumed] = app.m_bRepairFailed;
        for (const Loss& loss : app.m_losses.All()) losses[resumed].emplace(loss.kind, loss.subject, loss.file, loss.page);
        tables[resumed] = frame.TreeModel()->TableNames().size();
      }
      // What the fresh repair said shows the damage at all.
      if (c.damaged) {
        QVERIFY2(notice[0].contains(QString::fromLatin1(c.damaged)), qPrintable(name + ": " + notice[0]));
        QVERIFY2(notice[0].contains(QString::fromLatin1(c.advice)), qPrintable(name + ": " + notice[0]));
        QVERIFY2(!notice[0].contains(QStringLiteral("repaired successfully.")), qPrintable(name + ": " + notice[0]));
      }
      if (c.bytes.size() != pubs655.size() || c.bytes != pubs655)
        QVERIFY2(said[0].filter(QRegularExpression(QStringLiteral("^Table |^Page |cut short"))).size() > 0,
                 qPrintable(name + ": " + said[0].join('\n')));
      else
        QVERIFY2(notice[0].contains(QStringLiteral("repaired successfully.")), qPrintable(name + ": " + notice[0]));
      // The resumed one holds the same losses and says the same counts and cuts; of the
      // rest it says what the fresh one said of the losses (the catalogue's are said again
      // from the saved scan, the rows' as they are read again), and nothing new.
      QVERIFY2(losses[1] == losses[0], qPrintable(name));
      static const QRegularExpression countsAndCuts(QStringLiteral("  :  .*Records|cut short"));
      QVERIFY2(said[1].filter(countsAndCuts) == said[0].filter(countsAndCuts),
               qPrintable(name + ":\nfresh:\n" + said[0].join('\n') + "\nresumed:\n" + said[1].join('\n')));
      for (const QString& line : said[1])
        QVERIFY2(said[0].contains(line), qPrintable(name + ": resumed only: " + line));
      for (const Loss& loss : app.m_losses.All())
        if (!loss.line.empty())
          QVERIFY2(said[1].contains(QString::fromStdU16String(loss.line)), qPrintable(name));
      QVERIFY2(notice[1] == notice[0], qPrintable(name + ":\nfresh: " + notice[0] + "\nresumed: " + notice[1]));
      QCOMPARE(failed[1], failed[0]);
      QCOMPARE(tables[1], tables[0]);
    }
  }
};

QTEST_MAIN(RepairSaysWhatHappenedTest)
#include "repair_says_what_happened_test.moc"
