// The main window tells the truth and keeps its questions to their task: the Stop question
// closes with its task, a second start refused or too late is said in the window, the
// window fits the screen at its first start and opens as the user left it (fitted into a
// smaller screen, title bar included), the status bar names the running task, commands without an address say so.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "desktop/shell/instance_channel.h"
#include "desktop/shell/main_frame.h"
#include "desktop/shell/object_tree.h"
#include "desktop/shell/window_fit.h"
#include "gui_support.h"

namespace {

QString CopyFixture(const QTemporaryDir& dir, const char* name, const QString& as) {
  QString copy = dir.filePath(as);
  QFile::copy(Fixture(name), copy);
  QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
  return copy;
}

// Answers the program's message boxes while a test runs: an information box is read and
// closed with OK; a question (Yes/No) is handed once to `onQuestion` and left to it.
class Boxes {
 public:
  Boxes() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start();
  }
  QStringList texts;
  std::function<void(QWidget*)> onQuestion;

 private:
  void Tick() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (auto* ok = modal->findChild<QPushButton*>(QStringLiteral("ok"))) {
      if (auto* text = modal->findChild<QLabel*>(QStringLiteral("text"))) texts << text->text();
      ok->click();
      return;
    }
    if (modal->findChild<QPushButton*>(QStringLiteral("yes")) && modal != asked_ && onQuestion) {
      asked_ = modal;
      auto act = std::move(onQuestion);
      onQuestion = nullptr;
      act(modal);
    }
  }
  QTimer timer_;
  QPointer<QWidget> asked_;
};

}  // namespace

class WindowTruthTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QTemporaryDir settings_;

  static void WaitIdle(CMainFrame& frame) { QTRY_VERIFY_WITH_TIMEOUT(frame.Idle(), 120000); }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid() && settings_.isValid());
    // The window's settings go to a folder of this run, never the user's.
    QCoreApplication::setOrganizationName(QStringLiteral("MendaroTests"));
    QCoreApplication::setApplicationName(QStringLiteral("WindowTruth"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
  }

  void theFirstStartFillsTheScreensAvailableArea() {
    QSettings().clear();
    CMendaroApp app;
    CMainFrame frame(app);
    frame.SetUnattended(true);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QRect area = frame.screen()->availableGeometry();
    QVERIFY2(area.contains(frame.frameGeometry()),
             qPrintable(QStringLiteral("%1x%2 at %3,%4 on %5x%6")
                            .arg(frame.frameGeometry().width())
                            .arg(frame.frameGeometry().height())
                            .arg(frame.frameGeometry().x())
                            .arg(frame.frameGeometry().y())
                            .arg(area.width())
                            .arg(area.height())));
    QVERIFY(frame.width() >= area.width() * 9 / 10 && frame.height() >= area.height() * 9 / 10);
  }

  void theWindowOpensAsTheUserLeftIt() {
    QSettings().clear();
    {
      CMendaroApp app;
      CMainFrame frame(app);
      frame.SetUnattended(true);
      frame.show();
      frame.showNormal();
      frame.resize(700, 520);
      QTRY_COMPARE(frame.size(), QSize(700, 520));
      QVERIFY(frame.close());
    }
    CMendaroApp app;
    CMainFrame frame(app);
    frame.SetUnattended(true);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCOMPARE(frame.size(), QSize(700, 520));
    QVERIFY(!frame.isMaximized());
    QSettings().clear();
  }

  // Where a placement goes, given the screen's available area and the frame the window
  // system draws (title bar on top): the whole frame on the screen, the window as large as
  // the room left; a placement already within stays.
  void aFittedPlacementKeepsTheWholeFrameOnTheScreen() {
    const QRect screen(0, 0, 1366, 768);
    const QRect panelled(1920, 30, 1280, 994);  // a second screen with a panel on top
    const QMargins titled(1, 20, 1, 5);
    struct Case {
      const char* what;
      QRect area;
      QMargins frame;
      QRect window;
      QRect fitted;
    } cases[] = {
        {"within: unchanged", screen, titled, QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
        {"larger than the screen", screen, titled, QRect(40, 30, 1600, 1000), QRect(1, 20, 1364, 743)},
        {"title bar above the top", screen, titled, QRect(0, 0, 800, 600), QRect(1, 20, 800, 600)},
        {"title bar half above", screen, titled, QRect(300, 12, 800, 600), QRect(300, 20, 800, 600)},
        {"past the right and bottom", screen, titled, QRect(900, 500, 800, 600), QRect(565, 163, 800, 600)},
        {"no frame known", screen, QMargins(), QRect(40, 30, 1600, 1000), QRect(0, 0, 1366, 768)},
        {"the second screen", panelled, QMargins(4, 30, 4, 4), QRect(1900, 0, 1400, 600),
         QRect(1924, 60, 1272, 600)},
        {"a screen smaller than the frame", QRect(0, 0, 20, 20), titled, QRect(0, 0, 800, 600), QRect(1, 20, 18, 1)},
    };
    for (const Case& c : cases) {
      QRect fitted = FitWindowIntoArea(c.area, c.frame, c.window);
      QVERIFY2(fitted == c.fitted, qPrintable(QStringLiteral("%1: %2,%3 %4x%5")
                                                  .arg(QString::fromLatin1(c.what))
                                                  .arg(fitted.x())
                                                  .arg(fitted.y())
                                                  .arg(fitted.width())
                                                  .arg(fitted.height())));
      if (c.area.width() > 100) QVERIFY2(c.area.contains(fitted.marginsAdded(c.frame)), c.what);
    }
  }

  // A placement left on a larger screen (a window larger than this screen, as one left at
  // 1600x1000 and opened at 1366x768), or with its title bar above the screen, is fitted
  // into this screen's available area with room for the frame: the frame this window had
  // when it was last closed, else the style's title bar. The status bar is on the screen.
  void aPlacementIsFittedWithItsTitleBarOnTheScreen() {
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
      QRect left;            // the placement left by the last session
      QList<QVariant> kept;  // the frame that session knew; none when empty
    } cases[] = {
        {QRect(area.topLeft() + QPoint(40, 30), QSize(area.width() * 2, area.height() * 5 / 3)), {}},
        {QRect(area.topLeft() + QPoint(40, 30), QSize(area.width() * 2, area.height() * 5 / 3)), {2, 20, 2, 5}},
        {QRect(area.topLeft(), area.size() / 2), {4, 37, 4, 4}},
        {QRect(area.topLeft(), area.size() / 2), {}},
    };
    for (const Case& c : cases) {
      QSettings().clear();
      {
        CMendaroApp app;
        CMainFrame frame(app);
        frame.SetUnattended(true);
        frame.show();
        frame.showNormal();
        frame.setGeometry(c.left);
        QTRY_COMPARE(frame.geometry(), c.left);
        QRect framed = frame.frameGeometry();
        QVERIFY(frame.close());
        // The frame the window system drew is kept for the next start (none, no frame kept).
        QMargins drawn(c.left.left() - framed.left(), c.left.top() - framed.top(), framed.right() - c.left.right(),
                       framed.bottom() - c.left.bottom());
        QList<QVariant> kept = QSettings().value(QStringLiteral("MainWindow/Frame")).toList();
        if (drawn.isNull())
          QVERIFY(kept.isEmpty());
        else
          QCOMPARE(kept, (QList<QVariant>{drawn.left(), drawn.top(), drawn.right(), drawn.bottom()}));
      }
      // As if the last session had known this frame, or none.
      if (c.kept.isEmpty())
        QSettings().remove(QStringLiteral("MainWindow/Frame"));
      else
        QSettings().setValue(QStringLiteral("MainWindow/Frame"), c.kept);
      CMendaroApp app;
      CMainFrame frame(app);
      frame.SetUnattended(true);
      frame.show();
      QVERIFY(QTest::qWaitForWindowExposed(&frame));
      QMargins room = c.kept.isEmpty()
                          ? QMargins(0, frame.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &frame), 0, 0)
                          : QMargins(c.kept[0].toInt(), c.kept[1].toInt(), c.kept[2].toInt(), c.kept[3].toInt());
      QRect window = frame.geometry();
      QString what = QStringLiteral("%1x%2 at %3,%4 on %5x%6, frame top %7")
                         .arg(window.width())
                         .arg(window.height())
                         .arg(window.x())
                         .arg(window.y())
                         .arg(area.width())
                         .arg(area.height())
                         .arg(room.top());
      QVERIFY2(room.top() > 0, qPrintable(what));
      QVERIFY2(area.contains(window.marginsAdded(room)), qPrintable(what));
      QVERIFY2(area.contains(frame.frameGeometry()), qPrintable(what));
      QStatusBar* bar = frame.statusBar();
      QVERIFY(bar->isVisible());
      QVERIFY(area.contains(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
      // As large as the screen allows, or as it was left when it fits.
      if (c.left.width() > area.width())
        QVERIFY2(window.width() >= area.width() * 9 / 10 && window.height() >= area.height() * 8 / 10, qPrintable(what));
      else
        QCOMPARE(window.size(), c.left.size());
    }
    QSettings().clear();
  }

  // A file cut short (its last page is partly missing) is never called repaired
  // successfully: what is missing is the repair's closing notice, not a second one after it.
  void aCutFileIsNotCalledRepairedSuccessfully() {
    CMendaroApp app;
    CMainFrame frame(app);
    frame.show();  // attended: the notices are real dialogs
    Boxes boxes;
    QFile whole(Fixture("v655-pubs.mdf"));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    QString cut = dir_.filePath(QStringLiteral("cut.mdf"));
    QFile copy(cut);
    QVERIFY(copy.open(QIODevice::WriteOnly));
    QVERIFY(copy.write(whole.read(287 * 8192 + 100)) == 287 * 8192 + 100);
    copy.close();
    frame.RepairDatabase(cut, 1);
    WaitIdle(frame);
    QTRY_VERIFY(!boxes.texts.isEmpty());
    QTest::qWait(200);
    QVERIFY2(boxes.texts.filter(QStringLiteral("repaired successfully")).isEmpty(), qPrintable(boxes.texts.join('|')));
    QCOMPARE(boxes.texts.filter(QStringLiteral("The file is cut short")).size(), 1);
    const QString cutNotice = QStringLiteral("The file is cut short: 8092 bytes (1 pages) of it are missing");
    QVERIFY2(boxes.texts.front().contains(cutNotice), qPrintable(boxes.texts.front()));
    QVERIFY(boxes.texts.front().contains(QStringLiteral("Click 'Save' button")));
    // No scan brings back pages that are not in the file: a whole copy may.
    QVERIFY(boxes.texts.front().contains(QStringLiteral("copy the whole database file again")));
    QVERIFY(!boxes.texts.front().contains(QStringLiteral("choose the Advanced Scan")));
  }

  // What a file's end shows is said as what it is: bytes past the size its header records
  // are no cut; a cut names the tables whose pages it took, apart from any the file holds
  // but could not read, and asks for a whole copy, also when it took the catalogue.
  void aFilesEndIsSaidAsWhatItIs() {
    QFile whole(Fixture("v655-pubs.mdf"));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray pubs = whole.readAll();
    struct Case {
      const char* name;
      QByteArray bytes;
      QStringList holds;  // in the notices
      QStringList lacks;
    } cases[] = {
        {"appended.mdf", pubs + QByteArray(100, 'x'), {"repaired successfully"}, {"cut short"}},
        {"lost-tables.mdf", pubs.left(180 * 8192),
         {"The file is cut short: 884736 bytes (108 pages) of it are missing",
          "The pages of these tables lay in the missing part of the file", "dbo.sales",
          "copy the whole database file again"},
         {"repaired successfully", "choose the Advanced Scan"}},
        {"no-catalogue.mdf", pubs.left(16 * 8192),
         {"The file is cut short: 2228224 bytes (272 pages) of it are missing",
          "No catalogue could be read from what the file still holds"},
         {"Invalid database version", "repaired successfully"}},
    };
    for (const Case& c : cases) {
      CMendaroApp app;
      CMainFrame frame(app);
      frame.show();  // attended: the notices are real dialogs
      Boxes boxes;
      QString path = dir_.filePath(QString::fromLatin1(c.name));
      QFile copy(path);
      QVERIFY(copy.open(QIODevice::WriteOnly));
      QVERIFY(copy.write(c.bytes) == c.bytes.size());
      copy.close();
      frame.RepairDatabase(path, 1);
      WaitIdle(frame);
      QTRY_VERIFY(!boxes.texts.isEmpty());
      QTest::qWait(200);
      const QString shown = boxes.texts.join(QStringLiteral("|"));
      for (const QString& part : c.holds) QVERIFY2(shown.contains(part), qPrintable(c.name + (": " + shown)));
      for (const QString& part : c.lacks) QVERIFY2(!shown.contains(part), qPrintable(c.name + (": " + shown)));
      // The log says the cut first, before anything of the catalogue.
      const QString log = frame.LogText();
      if (c.holds.front().startsWith(QStringLiteral("The file is cut short"))) {
        QVERIFY2(log.contains(c.holds.front()), qPrintable(log));
        const qsizetype reader = log.indexOf(QStringLiteral("Detected database size"));
        QVERIFY2(reader >= 0 && log.indexOf(c.holds.front()) < reader, qPrintable(log));
      }
    }
  }

  // Save Log writes the pane as UTF-16LE with the byte-order mark the database log has.
  void saveLogWritesTheByteOrderMark() {
    CMendaroApp app;
    CMainFrame frame(app);
    frame.SetUnattended(true);
    frame.show();
    frame.OnLogLine(QStringLiteral("Detected database collation : Latin1_General_CI_AS"), false);
    QString target = dir_.filePath(QStringLiteral("saved.log"));
    OnNextModal([&target](QWidget* dialog) {
      auto* files = qobject_cast<QFileDialog*>(dialog);
      if (!files) return;
      files->selectFile(target);
      QMetaObject::invokeMethod(files, "accept");
    });
    frame.OnSaveLog();
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QByteArray bytes = saved.readAll();
    QVERIFY(bytes.startsWith("\xFF\xFE"));
    QByteArray units = bytes.mid(2);
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(units.constData()), units.size() / 2);
    QCOMPARE(text, frame.LogText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    QVERIFY(text.endsWith(QStringLiteral("Detected database collation : Latin1_General_CI_AS\r\n")));
  }

  // A Stop question left open while its repair ends closes with it, and its Yes can never
  // stop a repair started after it.
  void theStopQuestionClosesWithItsTask() {
    CMendaroApp app;
    CMainFrame frame(app);
    frame.show();  // attended: the questions are real dialogs
    Boxes boxes;
    QString first = CopyFixture(dir_, "v869-dnn-from611.mdf", QStringLiteral("stop-first.mdf"));
    QString later = CopyFixture(dir_, "v655-pubs.mdf", QStringLiteral("stop-later.mdf"));
    QPointer<QWidget> question;
    boxes.onQuestion = [&question](QWidget* q) { question = q; };
    bool outlivedItsTask = false;
    // Today's fault, if it is there: the task ends under an open question; a later repair
    // starts and the question is answered Yes.
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!frame.Idle() || !question || !question->isVisible() || outlivedItsTask) return;
      outlivedItsTask = true;
      frame.RepairDatabase(later, 1);
      question->findChild<QPushButton*>(QStringLiteral("yes"))->click();
    });
    watch.start();
    frame.RepairDatabase(first, 1);
    if (frame.Idle()) QSKIP("the repair ended before it could be asked about");
    frame.OnStop();
    WaitIdle(frame);
    watch.stop();
    QVERIFY(!outlivedItsTask);
    QVERIFY(!frame.LogText().contains(QStringLiteral("Process stopped by user")));
    QCOMPARE(boxes.texts.filter(QStringLiteral("Selected MS SQL database repaired")).size(), 1);
  }

  // A second start refused by a busy window is said in that window; the status bar names
  // the task that keeps it busy.
  void aBusyWindowSaysWhyItRefusedASecondStart() {
    CMendaroApp app;
    CMainFrame frame(app);
    frame.show();
    Boxes boxes;
    QString copy = CopyFixture(dir_, "v655-pubs.mdf", QStringLiteral("busy.mdf"));
    frame.RepairDatabase(copy, 1);  // leaves its saved scan beside the file
    WaitIdle(frame);
    QCOMPARE(frame.StatusText(), QStringLiteral("Ready"));
    QString refusal, status;
    // The second repair asks whether to resume: its task waits for the answer meanwhile.
    boxes.onQuestion = [&](QWidget* resume) {
      status = frame.StatusText();
      refusal = frame.OpenHandedFile(dir_.filePath(QStringLiteral("other.mdf")));
      resume->findChild<QPushButton*>(QStringLiteral("no"))->click();
    };
    frame.RepairDatabase(copy, 1);
    WaitIdle(frame);
    QCOMPARE(status, QStringLiteral("Repairing the database"));
    QVERIFY2(refusal.contains(QStringLiteral("busy")), qPrintable(refusal));
    QTRY_VERIFY(boxes.texts.filter(QStringLiteral("Mendaro is busy with another task")).size() == 1);
    QCOMPARE(frame.StatusText(), QStringLiteral("Ready"));
  }

  // A hand-over the window reads after the second start stopped waiting (the window was
  // stalled) opens nothing, and the window says so.
  void aHandOverTooLateOpensNothing() {
    CMendaroApp app;
    CMainFrame frame(app);
    frame.SetUnattended(true);
    frame.show();
    QString name = QStringLiteral("mendaro-truth-") + QString::number(QCoreApplication::applicationPid());
    InstanceChannel first(name);
    QVERIFY(first.BecomeFirst());
    first.SetReceiver([&frame](const QString& path) { return frame.OpenHandedFile(path); });
    first.SetLateNotice([&frame](const QString& path) { frame.OnLateHandOver(path); });
    QString handed = CopyFixture(dir_, "v655-pubs.mdf", QStringLiteral("late.mdf"));
    QString answer;
    std::atomic<bool> done{false};
    std::thread later([&] {
      InstanceChannel second(name);
      if (!second.BecomeFirst()) answer = second.HandOver(handed, 300);
      done = true;
    });
    // The window is stalled: no event is handled until the second start has given up.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
    later.join();
    QVERIFY2(answer.contains(QStringLiteral("does not answer")), qPrintable(answer));
    QTRY_VERIFY(frame.LogText().contains(QStringLiteral("did not answer in time")));
    QTest::qWait(300);
    QVERIFY(frame.Idle());
    QVERIFY(!frame.LogText().contains(QStringLiteral("Repairing process started")));
    QVERIFY(!QFile::exists(handed + QStringLiteral(".log")));
  }

  // Knowledgebase and Support without an address say that none is configured.
  void commandsWithoutAnAddressSaySo() {
    QSettings().clear();
    CMendaroApp app;
    CMainFrame frame(app);
    frame.SetUnattended(true);
    frame.show();
    for (const char* command : {"Knowledgebase", "Support"}) {
      auto* button = frame.findChild<QToolButton*>(QString::fromLatin1(command));
      QVERIFY(button);
      button->click();
      QVERIFY2(frame.LogText().contains(QStringLiteral("No ") + QString::fromLatin1(command) +
                                        QStringLiteral(" address is configured")),
               command);
    }
  }

  // A new database shows no record count of the one before.
  void selectingADatabaseResetsTheRecordCount() {
    CMendaroApp app;
    CMainFrame frame(app);
    frame.SetUnattended(true);
    frame.show();
    QString copy = CopyFixture(dir_, "v655-pubs.mdf", QStringLiteral("count.mdf"));
    frame.RepairDatabase(copy, 1);
    WaitIdle(frame);
    QStandardItem* tables = frame.TreeModel()->Tables();
    QVERIFY(tables && tables->rowCount() > 0);
    frame.Tree()->setCurrentIndex(tables->child(0)->index());
    WaitIdle(frame);
    QTRY_VERIFY(frame.RecordCountText() != QStringLiteral(" Records : 00000000"));
    frame.RepairDatabase(dir_.filePath(QStringLiteral("gone.mdf")), 1);
    WaitIdle(frame);
    QCOMPARE(frame.RecordCountText(), QStringLiteral(" Records : 00000000"));
  }
};

QTEST_MAIN(WindowTruthTest)
#include "window_truth_test.moc"
