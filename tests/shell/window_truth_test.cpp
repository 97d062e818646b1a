// The main window tells the truth and keeps its questions to their task: the Stop question
// closes with its task, a second start refused or too late is said in the window, the
// window fits the screen at its first start and opens as the user left it (fitted into a
// smaller screen), the status bar names the running task, commands without an address say so.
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
#include "gui_support.h"

namespace {

QString Fixture(const char* name) {
  QString folder = qEnvironmentVariable("MENDARO_FIXTURES", QStringLiteral(MENDARO_DEFAULT_FIXTURES));
  return folder + QStringLiteral("/") + QString::fromLatin1(name);
}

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

  // A placement left on a larger screen (here a window larger than this screen, as one left
  // at 1600x1000 and opened at 1366x768) is fitted into this screen's available area: the
  // status bar is on the screen.
  void aPlacementFromALargerScreenIsFittedIntoThisOne() {
    QSettings().clear();
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QSize larger(area.width() * 2, area.height() * 5 / 3);
    {
      CMendaroApp app;
      CMainFrame frame(app);
      frame.SetUnattended(true);
      frame.show();
      frame.showNormal();
      frame.setGeometry(QRect(area.topLeft() + QPoint(40, 30), larger));
      QTRY_COMPARE(frame.size(), larger);
      QVERIFY(frame.close());
    }
    CMendaroApp app;
    CMainFrame frame(app);
    frame.SetUnattended(true);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QTRY_VERIFY2(area.contains(frame.frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2 at %3,%4 on %5x%6")
                                .arg(frame.frameGeometry().width())
                                .arg(frame.frameGeometry().height())
                                .arg(frame.frameGeometry().x())
                                .arg(frame.frameGeometry().y())
                                .arg(area.width())
                                .arg(area.height())));
    QStatusBar* bar = frame.statusBar();
    QVERIFY(bar->isVisible());
    QVERIFY(area.contains(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
    // Still as large as the screen allows.
    QVERIFY(frame.width() >= area.width() * 9 / 10 && frame.height() >= area.height() * 9 / 10);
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
