// A table with deleted rows, repaired afresh with "Include Deleted Records": its deleted-rows
// twin joins the tree during that repair, bold and checked, keeps its look through View ›
// Deleted Records, and the same session previews it and saves it.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "desktop/shell/main_frame.h"
#include "desktop/shell/object_tree.h"
#include "gui_support.h"
#include "support/damage_tool.h"
#include "support/fixtures.h"

namespace {

QStandardItem* Child(QStandardItem* parent, const QString& text) {
  for (int i = 0; parent && i < parent->rowCount(); ++i)
    if (parent->child(i)->text() == text) return parent->child(i);
  return nullptr;
}

// The CSV parts written into `folder` (and its subfolders) for a table named `table`.
QStringList CsvParts(const QString& folder, const QString& table) {
  QStringList parts;
  QDir dir(folder);
  for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
    if (entry.isDir()) parts << CsvParts(entry.filePath(), table);
    else if (entry.fileName().contains(table) && entry.fileName().endsWith(QStringLiteral(".csv")))
      parts << entry.filePath();
  }
  return parts;
}

}  // namespace

class DeletedTwinTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  CMendaroApp app_;
  std::unique_ptr<CMainFrame> frame_;
  QString twin_ = QStringLiteral("dbo.roysched(delete)");

  void WaitIdle() { QTRY_VERIFY_WITH_TIMEOUT(frame_->Idle(), 120000); }
  QStandardItem* Tables() { return frame_->TreeModel()->Tables(); }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    if (!testing_support::HaveDamageTool()) QSKIP("python3 or the damage tool is missing");
    // 10 of roysched's 86 rows deleted (its IAM page is page 195).
    QString copy = dir_.filePath(QStringLiteral("pubs.mdf"));
    QVERIFY(testing_support::RunDamageTool(
        "delete", {testing_support::Fixture("v655-pubs.mdf").string(), copy.toStdString(), "195", "10", "7"}));
    frame_ = std::make_unique<CMainFrame>(app_);
    frame_->SetUnattended(true);
    frame_->show();
    frame_->SetDatabaseChooser([copy] {
      DatabaseChoice choice;
      choice.confirmed = true;
      choice.path = copy;
      choice.includeDeleted = true;
      return choice;
    });
    frame_->OnSelectDatabase();
    WaitIdle();
  }

  void theFreshRepairPutsTheTwinInTheTree() {
    QVERIFY(frame_->LogText().contains(QStringLiteral("dbo.roysched  :  10 deleted records")));
    QVERIFY(!frame_->LogText().contains(QStringLiteral("Restore Saved Informations")));
    QStandardItem* twin = Child(Tables(), twin_);
    QVERIFY2(twin, qPrintable(frame_->TreeModel()->TableNames().join(QStringLiteral(", "))));
    QCOMPARE(twin->checkState(), Qt::Checked);
    QVERIFY(twin->font().bold());
    QVERIFY(Child(Tables(), QStringLiteral("dbo.roysched"))->font().bold());
    // Its table's folders and columns; the twin comes last, after the sorted tables.
    QStandardItem* columns = Child(twin, QStringLiteral("Columns"));
    QVERIFY(columns && columns->rowCount() == 4);
    QVERIFY(columns->child(0)->text().startsWith(QStringLiteral("title_id(")));
    QCOMPARE(Tables()->child(Tables()->rowCount() - 1), twin);
    QCOMPARE(Tables()->checkState(), Qt::Checked);
  }

  // View › Deleted Records off and on again: the twin comes back as it was drawn, red and
  // bold (it has records), checked, with its folders; its table keeps its own look.
  void theToggleKeepsTheTwinsLook() {
    auto* toggle = frame_->findChild<QCheckBox*>(QStringLiteral("ViewDeletedRecords"));
    QVERIFY(toggle);
    QTRY_VERIFY(toggle->isEnabled() && toggle->isChecked());
    QStandardItem* before = Child(Tables(), twin_);
    QVERIFY(before);
    const QBrush red = before->foreground();
    QVERIFY(red.color() != QStandardItem().foreground().color());
    for (int round = 0; round < 2; ++round) {
      toggle->click();
      QVERIFY(!Child(Tables(), twin_));
      toggle->click();
      QStandardItem* twin = Child(Tables(), twin_);
      QVERIFY(twin);
      QVERIFY2(twin->font().bold(), "the twin lost its bold after the toggle");
      QCOMPARE(twin->foreground(), red);
      QCOMPARE(twin->checkState(), Qt::Checked);
      QStandardItem* columns = Child(twin, QStringLiteral("Columns"));
      QVERIFY(columns && columns->rowCount() == 4);
      QStandardItem* table = Child(Tables(), QStringLiteral("dbo.roysched"));
      QVERIFY(table && table->font().bold());
      QVERIFY(table->foreground() != red);
      QCOMPARE(Tables()->checkState(), Qt::Checked);
    }
  }

  void theTwinPreviewsItsDeletedRows() {
    QStandardItem* twin = Child(Tables(), twin_);
    QVERIFY(twin);
    frame_->Tree()->setCurrentIndex(twin->index());
    WaitIdle();
    QTRY_COMPARE(frame_->GridRowCount(), 10);
    QCOMPARE(frame_->GridColumns().value(0), QStringLiteral("title_id"));
  }

  void theTwinIsSavedAsCsv() {
    Tables()->setCheckState(Qt::Unchecked);
    Child(Tables(), twin_)->setCheckState(Qt::Checked);
    QCOMPARE(frame_->TreeModel()->CheckedTableNames(), QStringList{twin_});
    QTemporaryDir out;
    frame_->SetSaveDesktopFolder(out.path());
    OnNextModal([](QWidget* first) {
      ::Child<QRadioButton>(first, "otherFormats")->click();
      ::Child<QComboBox>(first, "format")->setCurrentText(QStringLiteral("CSV"));
      OnNextModal([](QWidget* folder) { Click(folder, "save"); });
      Click(first, "next");
    });
    frame_->OnSave();
    WaitIdle();
    QStringList parts = CsvParts(out.path(), QStringLiteral("roysched"));
    QCOMPARE(parts.size(), 1);
    QFile part(parts.front());
    QVERIFY(part.open(QIODevice::ReadOnly));
    QCOMPARE(part.readAll().count('\n'), 11);  // the header and the ten deleted rows
    QVERIFY(frame_->LogText().contains(QStringLiteral("Total records recovered  :  10")));
    QCOMPARE(Child(Tables(), twin_)->checkState(), Qt::Unchecked);
  }

  // The same file again without "Include Deleted Records", resumed from the scan the first
  // repair saved: that scan was made with deleted records, so its twin is back in the tree,
  // and the toggle says so; each click then hides or shows the twin.
  void theToggleFollowsTheTreeAfterAResume() {
    frame_->SetUnattended(false);
    QStringList notices;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&notices] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      if (auto* yes = modal->findChild<QPushButton*>(QStringLiteral("yes"))) {
        notices << modal->findChild<QLabel*>(QStringLiteral("text"))->text();
        yes->click();
      } else if (auto* ok = modal->findChild<QPushButton*>(QStringLiteral("ok"))) {
        ok->click();
      }
    });
    answer.start();
    QString copy = dir_.filePath(QStringLiteral("pubs.mdf"));
    frame_->SetDatabaseChooser([copy] {
      DatabaseChoice choice;
      choice.confirmed = true;
      choice.path = copy;
      choice.includeDeleted = false;
      return choice;
    });
    frame_->OnSelectDatabase();
    WaitIdle();
    answer.stop();
    frame_->SetUnattended(true);
    QVERIFY2(notices.filter(QStringLiteral("previous repair result")).size() == 1, qPrintable(notices.join('|')));
    QVERIFY(frame_->LogText().contains(QStringLiteral("Restore Saved Informations")));
    auto* toggle = frame_->findChild<QCheckBox*>(QStringLiteral("ViewDeletedRecords"));
    QVERIFY(toggle);
    QTRY_VERIFY(toggle->isEnabled());
    QVERIFY(Child(Tables(), twin_));
    QVERIFY(toggle->isChecked());
    toggle->click();
    QVERIFY(!Child(Tables(), twin_));
    QTRY_VERIFY(!toggle->isChecked());
    toggle->click();
    QVERIFY(Child(Tables(), twin_));
    QTRY_VERIFY(toggle->isChecked());
    QVERIFY(Child(Tables(), twin_)->font().bold());
  }

  void cleanupTestCase() { frame_.reset(); }
};

QTEST_MAIN(DeletedTwinTest)
#include "deleted_twin_test.moc"
