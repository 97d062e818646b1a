// A save into a server from the main window, with the real workers writing into the
// recording ODBC driver: a missing worker starts nothing, closing "Saving Tables" stops the
// save with nothing of the schema phase sent (but stops nothing once every table has
// reported), and rows the server refuses are shown as such.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardItem>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "desktop/shell/main_frame.h"
#include "desktop/shell/object_tree.h"
#include "gui_support.h"

namespace {

QStandardItem* Child(QStandardItem* parent, const QString& text) {
  for (int i = 0; parent && i < parent->rowCount(); ++i)
    if (parent->child(i)->text() == text) return parent->child(i);
  return nullptr;
}

// The row of the list whose name is `name`; -1 when there is none.
int ListRow(QTableWidget* list, const QString& name) {
  for (int row = 0; row < list->rowCount(); ++row)
    if (list->item(row, 0) && list->item(row, 0)->text() == name) return row;
  return -1;
}

}  // namespace

class ServerSaveTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  CMendaroApp app_;
  std::unique_ptr<CMainFrame> frame_;

  void WaitIdle() { QTRY_VERIFY_WITH_TIMEOUT(frame_->Idle(), 120000); }
  QStandardItem* Tables() { return frame_->TreeModel()->Tables(); }

  // A new database on the recording driver, writing into a fresh folder; `refuse` names
  // the statements it refuses.
  QString SaveInto(const QString& name, const QString& refuse = {}, int delayMs = 0) {
    QString out = dir_.filePath(name);
    QDir().mkpath(out);
    app_.m_strOdbcDriver = QStringLiteral(MENDARO_RECORDING_ODBC).toStdU16String();
    QString options = QStringLiteral("Output={") + out + QStringLiteral("}");
    if (!refuse.isEmpty()) options += QStringLiteral(";Refuse={") + refuse + QStringLiteral("}");
    if (delayMs > 0) options += QStringLiteral(";Delay=") + QString::number(delayMs);
    app_.m_strOdbcOptions = options.toStdU16String();
    frame_->SetSaveWizard([] {
      SaveAnswer answer;
      answer.confirmed = true;
      answer.output = SaveOutput::kNewDatabase;
      answer.server = u"anywhere";
      answer.authentication = SaveAuthentication::kSqlServer;
      answer.user = u"saver";
      answer.password = u"pw";
      answer.speed = SaveSpeed::kStandard;
      return answer;
    });
    return out;
  }

  void CheckOnly(const QStringList& tables) {
    Tables()->setCheckState(Qt::Unchecked);
    for (const QString& table : tables) Child(Tables(), table)->setCheckState(Qt::Checked);
  }

  QString LogAfter(const QString& marker) {
    QString log = frame_->LogText();
    return log.mid(log.lastIndexOf(marker));
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // The report sockets of this test's own, and the workers' pauses cut down.
    QString run = dir_.filePath(QStringLiteral("run"));
    QDir().mkpath(run);
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", run.toUtf8());
    qputenv("MENDARO_PACING_PERCENT", "5");
    QString pubs = dir_.filePath(QStringLiteral("pubs.mdf"));
    QVERIFY(QFile::copy(Fixture("v655-pubs.mdf"), pubs));
    QFile::setPermissions(pubs, QFile::ReadOwner | QFile::WriteOwner);
    frame_ = std::make_unique<CMainFrame>(app_);
    frame_->SetUnattended(true);
    frame_->show();
    frame_->SetDatabaseChooser([pubs] {
      DatabaseChoice choice;
      choice.confirmed = true;
      choice.path = pubs;
      return choice;
    });
    frame_->OnSelectDatabase();
    WaitIdle();
    QCOMPARE(frame_->TreeModel()->TableNames().size(), 11);
  }

  void aMissingWorkerStartsNothing() {
    QString out = SaveInto(QStringLiteral("no-worker"));
    frame_->SetWorkerFolder(dir_.filePath(QStringLiteral("no-worker")));
    frame_->OnSave();
    WaitIdle();
    QString log = frame_->LogText();
    QVERIFY2(log.contains(QStringLiteral("pagesift Not Found")), qPrintable(log));
    // No database created, no table, no schema phase.
    QCOMPARE(Recorded(out), QString());
    QVERIFY(!log.contains(QStringLiteral("Save process completed")));
    QVERIFY(!log.contains(QStringLiteral("Saving Views")));
  }

  void closingSavingTablesIsStopNowAndSendsNoSchemaPhase() {
    frame_->SetWorkerFolder(QFileInfo(QStringLiteral(MENDARO_PAGESIFT)).absolutePath());
    QString out = SaveInto(QStringLiteral("closed"));
    CheckOnly(frame_->TreeModel()->TableNames());
    QString question;
    bool someSaved = false;
    OnNextModal([&](QWidget* dialog) {
      auto* list = Child<QTableWidget>(dialog, "tables");
      // Closed once a table is saved, while others still wait.
      someSaved = QTest::qWaitFor([&] { return ListRow(list, QStringLiteral("dbo.authors")) >= 0 &&
                                               list->findItems(QStringLiteral("Completed"), Qt::MatchExactly).size() > 0; },
                                  60000);
      OnNextModal([&](QWidget* box) {
        question = Child<QLabel>(box, "text")->text();
        Click(box, "yes");
      });
      dialog->close();
    }, 30000);
    frame_->OnSave();
    WaitIdle();
    QVERIFY(someSaved);
    QVERIFY2(question.contains(QStringLiteral("Do you want to stop the current process?")), qPrintable(question));
    QString log = LogAfter(QStringLiteral("Save process started on "));
    QVERIFY2(log.contains(QStringLiteral("Process stopped by user on ")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral(" Records Saved (Aborted)")), qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral("Saving Foreign Keys")));
    QString sent = Recorded(out);
    QVERIFY(sent.contains(QStringLiteral("insert into ")));
    QVERIFY2(!sent.contains(QStringLiteral("FOREIGN KEY")), qPrintable(sent.right(2000)));
    QVERIFY(!sent.contains(QStringLiteral("CREATE VIEW"), Qt::CaseInsensitive));
    // The stop line is the save's last until the next command.
    QVERIFY(app_.m_bLogMuted);
  }

  // Once every table has reported, the save only waits for its workers to exit: "Stop
  // All" is off, closing the dialog asks nothing and stops nothing, and the other objects
  // are saved.
  void closingSavingTablesOnceEveryTableHasReportedStopsNothing() {
    // Stand-in workers that report their table saved, then stay a while as real ones do.
    QString fake = dir_.filePath(QStringLiteral("fake-worker"));
    QDir().mkpath(fake);
    QVERIFY(QFile::link(QStringLiteral(MENDARO_FAKE_PAGESIFT), fake + QStringLiteral("/pagesift")));
    frame_->SetWorkerFolder(fake);
    qputenv("MENDARO_FAKE_SCRIPT", "send:1*{row}*0*100*0|sleep:3000");
    QString out = SaveInto(QStringLiteral("stop-after-every-table"));
    CheckOnly({QStringLiteral("dbo.titles"), QStringLiteral("dbo.publishers")});
    bool reported = false, stopAllOn = true, asked = false;
    OnNextModal([&](QWidget* dialog) {
      auto* list = Child<QTableWidget>(dialog, "tables");
      reported = QTest::qWaitFor(
          [&] { return list->findItems(QStringLiteral("Completed"), Qt::MatchExactly).size() == 2; }, 30000);
      QTest::qWait(50);  // the last row's change has reached the button
      stopAllOn = Child<QPushButton>(dialog, "stopAll")->isEnabled();
      OnNextModal([&](QWidget* box) {
        asked = true;
        Click(box, "yes");
      }, 1000);
      dialog->close();
    }, 30000);
    frame_->OnSave();
    WaitIdle();
    qunsetenv("MENDARO_FAKE_SCRIPT");
    QVERIFY(reported);
    QVERIFY(!stopAllOn);
    QVERIFY(!asked);
    QString log = LogAfter(QStringLiteral("Save process started on "));
    QVERIFY2(!log.contains(QStringLiteral("Process stopped by user on ")), qPrintable(log));
    // The schema phase: the key of dbo.titles onto dbo.publishers.
    QString sent = Recorded(out);
    QVERIFY2(sent.contains(QStringLiteral("REFERENCES [dbo].[publishers]")), qPrintable(sent.right(2000)));
    QVERIFY(!app_.m_bLogMuted);
  }

  void refusedRowsAreShownInTheListTheClosingMessageAndTheLog() {
    frame_->SetWorkerFolder(QFileInfo(QStringLiteral(MENDARO_PAGESIFT)).absolutePath());
    SaveInto(QStringLiteral("refused"), QStringLiteral(R"(^insert into \[dbo\]\.\[jobs\])"));
    CheckOnly({QStringLiteral("dbo.jobs"), QStringLiteral("dbo.authors")});
    QStringList jobsCells;
    QString closing;
    OnNextModal([&](QWidget* dialog) {
      auto* list = Child<QTableWidget>(dialog, "tables");
      int row = ListRow(list, QStringLiteral("dbo.jobs"));
      (void)QTest::qWaitFor([&] { return list->item(row, 1)->text() != QStringLiteral("Pending") &&
                                         list->item(row, 1)->text() != QStringLiteral("Processing..."); },
                            60000);
      for (int c = 1; c < 3; ++c) jobsCells << list->item(row, c)->text();
      OnNextModal([&](QWidget* box) {
        closing = Child<QLabel>(box, "text")->text();
        Click(box, "ok");
      }, 60000);
    }, 30000);
    frame_->OnSave();
    WaitIdle();
    QCOMPARE(jobsCells, (QStringList{QStringLiteral("Rows Refused"), QStringLiteral("0 (14 refused)")}));
    QVERIFY2(closing.contains(QStringLiteral("The server refused rows of these tables: dbo.jobs (14 refused)")),
             qPrintable(closing));
    QVERIFY(!closing.contains(QStringLiteral("Every table was saved.")));
    QString log = LogAfter(QStringLiteral("Save process started on "));
    QVERIFY2(log.contains(QStringLiteral("dbo.jobs  :  0 Records Saved, 14 Records Refused: ")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("dbo.authors  :  23 Records Saved\n")), qPrintable(log));
    // Only the table saved whole is unchecked.
    QCOMPARE(Child(Tables(), QStringLiteral("dbo.jobs"))->checkState(), Qt::Checked);
    QCOMPARE(Child(Tables(), QStringLiteral("dbo.authors"))->checkState(), Qt::Unchecked);
  }

  void stopDuringTheSchemaPhaseClosesTheDestination() {
    frame_->SetWorkerFolder(QFileInfo(QStringLiteral(MENDARO_PAGESIFT)).absolutePath());
    // Every statement takes a while, so that the schema phase is still running when Stop comes.
    QString out = SaveInto(QStringLiteral("stopped-schema"), {}, 40);
    CheckOnly({QStringLiteral("dbo.jobs")});
    frame_->OnSave();
    QVERIFY(!frame_->Idle());
    QVERIFY(frame_->LogText().contains(QStringLiteral("dbo.jobs  :  14 Records Saved")));
    frame_->OnStop();
    QVERIFY(frame_->Idle());
    // The window's own connection to the new database (its last one) was closed by Stop.
    QString last;
    int lastNumber = -1;
    const QString own = QStringLiteral("conn-%1-").arg(QCoreApplication::applicationPid());
    for (const QFileInfo& file : QDir(out).entryInfoList({own + QStringLiteral("*")}, QDir::Files)) {
      int number = file.completeBaseName().mid(own.size()).toInt();
      if (number > lastNumber) {
        lastNumber = number;
        last = file.filePath();
      }
    }
    QFile file(last);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    QVERIFY2(text.contains("Recovered_pubs") && text.endsWith("-- disconnected\n"), text.right(300).constData());
  }

  void cleanupTestCase() { frame_.reset(); }
};

QTEST_MAIN(ServerSaveTest)
#include "server_save_test.moc"
