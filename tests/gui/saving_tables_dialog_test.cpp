// "Saving Tables": the rows as the list shows them, a save whose workers cannot start
// closing the dialog and naming the failed tables, and "Stop All" with "Stop Now".
#include <QLabel>
#include <QTableWidget>
#include <QTest>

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
};

QTEST_MAIN(SavingTablesDialogTest)
#include "saving_tables_dialog_test.moc"
