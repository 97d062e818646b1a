// "Saving Tables": the rows as the list shows them, a save whose workers cannot start
// closing the dialog and naming the failed tables, "Stop All" with "Stop Now", closing
// the dialog after "Complete Current Table", and closing it while a worker ignores its stop.
#include <QElapsedTimer>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>

#include "desktop/dialogs/message_dialog.h"
#include "desktop/dialogs/saving_tables_dialog.h"
#include "gui_support.h"

namespace {

SavingTablesRequest Request(int firstBatchPauseMs) {
  SavingTablesRequest request;
  request.options.workerPath = "/nonexistent/pagesift";
  request.options.tables = {u"dbo.authors", u"dbo.titles", u"dbo.sales"};
  request.options.pacing = platform::ipc::Pacing().Scaled(1);
  request.options.pacing.beforeFirstBatchMs = firstBatchPauseMs;
  request.dpi = 96;
  return request;
}

}  // namespace

class SavingTablesDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void CellTexts() {
    SaveRow row;
    row.name = u"dbo.jobs";
    QCOMPARE(SavingTablesDialog::CellTexts(row), QStringList({"dbo.jobs", "Pending", "-", "0 %"}));
    row.state = SaveRowState::kFailed;
    row.hasRecords = true;
    row.records = 5000000000ull;
    row.percent = 35;
    QCOMPARE(SavingTablesDialog::CellTexts(row), QStringList({"dbo.jobs", "Failed", "5000000000", "35 %"}));
    // A table whose rows the server refused says so, with their count.
    row.state = SaveRowState::kRefused;
    row.records = 0;
    row.refused = 14;
    row.percent = 100;
    QCOMPARE(SavingTablesDialog::CellTexts(row), QStringList({"dbo.jobs", "Rows Refused", "0 (14 refused)", "100 %"}));
  }

  void WorkersThatCannotStartEndTheSaveAndTheClosingMessageNamesTheirTables() {
    int rowsShown = 0;
    QString firstName, closing;
    OnNextModal([&](QWidget* dialog) {
      auto* list = Child<QTableWidget>(dialog, "tables");
      rowsShown = list->rowCount();
      firstName = list->item(0, 0)->text();
      OnNextModal([&](QWidget* box) {
        closing = Child<QLabel>(box, "text")->text();
        Click(box, "ok");
      }, 20000);
    });
    ParallelSaveOutcome outcome = SavingTablesDialog::Run(Request(500));
    QCOMPARE(rowsShown, 13);  // three tables and blank rows at 96 DPI
    QCOMPARE(firstName, QStringLiteral("dbo.authors"));
    QCOMPARE(static_cast<int>(outcome.failedTables.size()), 3);
    QVERIFY(!outcome.stopped);
    QCOMPARE(closing, QStringLiteral("These tables could not be saved: dbo.authors, dbo.titles, dbo.sales."));
  }

  void StopNowAbortsTheTablesNotStarted() {
    OnNextModal([&](QWidget* dialog) {
      OnNextModal([&](QWidget* stop) { Click(stop, "stopNow"); });
      Click(dialog, "stopAll");
    });
    SavingTablesRequest request = Request(3000);
    request.showClosingMessage = false;
    ParallelSaveOutcome outcome = SavingTablesDialog::Run(request);
    QVERIFY(outcome.stopped);
    QCOMPARE(static_cast<int>(outcome.rows.size()), 3);  // one row per table asked for
    for (const SaveRow& row : outcome.rows) QCOMPARE(row.state, SaveRowState::kAborted);
  }

  // "Complete Current Table" lets the running worker go on; closing the dialog then asks
  // the Stop question, and Yes stops that worker too (it would otherwise save its table
  // to the end, hours for a large one, with nothing left to stop it).
  void ClosingAfterCompleteCurrentTableStopsTheTableBeingSaved() {
    // The worker of the first table reports progress, then waits for its stop event: set,
    // it reports the table aborted; not set within the wait, it ends without a report.
    qputenv("MENDARO_FAKE_SCRIPT", "send:4*{row}*1*10|stop:15000|send:2*{row}*1*10*0");
    QString question;
    bool processing = false;
    OnNextModal([&](QWidget* dialog) {
      auto* list = Child<QTableWidget>(dialog, "tables");
      processing = QTest::qWaitFor([&] { return list->item(0, 1)->text() == QStringLiteral("Processing..."); }, 20000);
      OnNextModal([&](QWidget* stop) { Click(stop, "completeCurrentTable"); });
      Click(dialog, "stopAll");
      OnNextModal([&](QWidget* box) {
        question = Child<QLabel>(box, "text")->text();
        Click(box, "yes");
      });
      dialog->close();
    }, 20000);
    SavingTablesRequest request = Request(0);
    request.options.workerPath = MENDARO_FAKE_PAGESIFT;
    request.options.workerLimit = 1;
    request.showClosingMessage = false;
    ParallelSaveOutcome outcome = SavingTablesDialog::Run(request);
    qunsetenv("MENDARO_FAKE_SCRIPT");
    QVERIFY(processing);
    QVERIFY2(question.contains(QStringLiteral("Do you want to stop the current process?")), qPrintable(question));
    QVERIFY(outcome.stopped);
    QCOMPARE(static_cast<int>(outcome.rows.size()), 3);
    for (const SaveRow& row : outcome.rows) QCOMPARE(row.state, SaveRowState::kAborted);
  }

  // A worker that never looks at its stop event again (as when blocked in a server call)
  // does not hold the dialog open: closing it ends that worker within the stop's bound,
  // and its row is aborted with the rows it had reported.
  void ClosingEndsAWorkerThatIgnoresItsStopWithinTheBound() {
    qputenv("MENDARO_FAKE_SCRIPT", "send:4*{row}*12*30|sleep:20000");
    bool reporting = false;
    QElapsedTimer sinceClose;
    OnNextModal([&](QWidget* dialog) {
      auto* list = Child<QTableWidget>(dialog, "tables");
      reporting = QTest::qWaitFor([&] { return list->item(0, 2)->text() == QStringLiteral("12"); }, 20000);
      OnNextModal([&](QWidget* box) { Click(box, "yes"); });
      sinceClose.start();
      dialog->close();
    }, 20000);
    SavingTablesRequest request = Request(0);
    request.options.workerPath = MENDARO_FAKE_PAGESIFT;
    request.options.workerLimit = 1;
    request.options.pacing.stopWaitMs = 1000;
    request.options.pacing.terminateWaitMs = 500;
    request.showClosingMessage = false;
    ParallelSaveOutcome outcome = SavingTablesDialog::Run(request);
    const qint64 took = sinceClose.elapsed();
    qunsetenv("MENDARO_FAKE_SCRIPT");
    QVERIFY(reporting);
    QVERIFY2(took >= 1000 && took < 8000, qPrintable(QString::number(took)));
    QVERIFY(outcome.stopped);
    QCOMPARE(static_cast<int>(outcome.rows.size()), 3);
    QCOMPARE(outcome.rows[0].records, uint64_t{12});
    for (const SaveRow& row : outcome.rows) QCOMPARE(row.state, SaveRowState::kAborted);
  }
};

QTEST_MAIN(SavingTablesDialogTest)
#include "saving_tables_dialog_test.moc"
