// The main window on a database whose boot page (page 9) is lost: the repair opens the
// version chooser, which says why, reads every table with the version chosen there and
// ends with a notice of the loss; the save into a server through the workers saves every
// table. A secondary file selected alone is refused without the chooser.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "desktop/shell/main_frame.h"
#include "desktop/shell/object_tree.h"
#include "gui_support.h"

namespace {

// Every text a dialog shows in its labels, one after the other.
QString Texts(QWidget* dialog) {
  QString all;
  for (QLabel* label : dialog->findChildren<QLabel*>())
    if (label->isVisibleTo(dialog)) all += label->text() + QStringLiteral("\n");
  return all;
}

QStandardItem* Child(QStandardItem* parent, const QString& text) {
  for (int i = 0; parent && i < parent->rowCount(); ++i)
    if (parent->child(i)->text() == text) return parent->child(i);
  return nullptr;
}

}  // namespace

class LostBootPageTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  CMendaroApp app_;
  std::unique_ptr<CMainFrame> frame_;
  QString lost_;

  void WaitIdle() { QTRY_VERIFY_WITH_TIMEOUT(frame_->Idle(), 120000); }
  QStandardItem* Tables() { return frame_->TreeModel()->Tables(); }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QString run = dir_.filePath(QStringLiteral("run"));
    QDir().mkpath(run);
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", run.toUtf8());
    qputenv("MENDARO_PACING_PERCENT", "5");
    // pubs of SQL Server 2008 with its boot page zeroed.
    QFile fixture(Fixture("v655-pubs.mdf"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    QByteArray bytes = fixture.readAll();
    bytes.replace(9 * 8192, 8192, QByteArray(8192, '\0'));
    lost_ = dir_.filePath(QStringLiteral("pubs.mdf"));
    QFile copy(lost_);
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(bytes);
    copy.close();
    frame_ = std::make_unique<CMainFrame>(app_);
    frame_->show();
  }

  void theRepairOpensTheChooserAndReadsEveryTable() {
    // Attended: the chooser is asked; then the closing notice of the repair.
    frame_->SetUnattended(false);
    QString caption;
    QString chooserText;
    QString noticeCaption;
    QString notice;
    OnNextModal([&](QWidget* chooser) {
      caption = chooser->windowTitle();
      chooserText = Texts(chooser);
      Child<QRadioButton>(chooser, "v2008")->click();
      OnNextModal([&](QWidget* closing) {
        noticeCaption = closing->windowTitle();
        notice = Texts(closing);
        Click(closing, "ok");
      }, 60000);
      Click(chooser, "ok");
    }, 30000);
    frame_->SetDatabaseChooser([this] {
      DatabaseChoice choice;
      choice.confirmed = true;
      choice.path = lost_;
      return choice;
    });
    frame_->OnSelectDatabase();
    WaitIdle();
    frame_->SetUnattended(true);
    QCOMPARE(caption, QStringLiteral("Select Database Version"));
    // The chooser says why it asks.
    QVERIFY2(chooserText.contains(QStringLiteral("The boot page (page 9) of this database is damaged, so its version "
                                                 "could not be read")),
             qPrintable(chooserText));
    // The closing notice is no success: it says the boot page was lost and what stood in.
    QCOMPARE(noticeCaption, QStringLiteral("Repair Complete"));
    QVERIFY2(!notice.contains(QStringLiteral("repaired successfully")), qPrintable(notice));
    QVERIFY2(notice.contains(QStringLiteral("The boot page (page 9) of the database is damaged")), qPrintable(notice));
    QVERIFY2(notice.contains(QStringLiteral("the collation is unknown (code page 1252")), qPrintable(notice));
    QString log = frame_->LogText();
    QVERIFY2(log.contains(QStringLiteral("is damaged at page 9: it is not a boot page (page type 0).")),
             qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("Detected database collation : None")));
    QVERIFY(log.contains(QStringLiteral("Manual Selected Database Version : MS SQL Server 2008 or 2008r2")));
    QVERIFY(log.contains(QStringLiteral("dbo.authors  :  23 Records")));
    QVERIFY(log.contains(QStringLiteral("dbo.roysched  :  86 Records")));
    QCOMPARE(frame_->TreeModel()->TableNames().size(), 11);

    frame_->Tree()->setCurrentIndex(Child(Tables(), QStringLiteral("dbo.employee"))->index());
    WaitIdle();
    QTRY_COMPARE(frame_->GridRowCount(), 43);
  }

  void theSaveThroughTheWorkersSavesEveryTable() {
    frame_->SetWorkerFolder(QFileInfo(QStringLiteral(MENDARO_PAGESIFT)).absolutePath());
    QString out = dir_.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    app_.m_strOdbcDriver = QStringLiteral(MENDARO_RECORDING_ODBC).toStdU16String();
    app_.m_strOdbcOptions = (QStringLiteral("Output={") + out + QStringLiteral("}")).toStdU16String();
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
    Tables()->setCheckState(Qt::Checked);
    // The collation the boot page would have named is asked for.
    bool asked = false;
    OnNextModal([&](QWidget* collation) {
      asked = collation->windowTitle() == QStringLiteral("Database Collation");
      Click(collation, "ok");
    }, 30000);
    frame_->OnSave();
    WaitIdle();
    QVERIFY(asked);
    QString log = frame_->LogText();
    log = log.mid(log.lastIndexOf(QStringLiteral("Save process started on ")));
    const char* counts[] = {"dbo.authors  :  23 Records Saved", "dbo.discounts  :  3 Records Saved",
                            "dbo.employee  :  43 Records Saved", "dbo.jobs  :  14 Records Saved",
                            "dbo.pub_info  :  8 Records Saved",  "dbo.publishers  :  8 Records Saved",
                            "dbo.roysched  :  86 Records Saved", "dbo.sales  :  21 Records Saved",
                            "dbo.stores  :  6 Records Saved",    "dbo.titleauthor  :  25 Records Saved",
                            "dbo.titles  :  18 Records Saved"};
    for (const char* count : counts) QVERIFY2(log.contains(QString::fromLatin1(count)), qPrintable(log));
    QString sent = Recorded(out);
    QVERIFY(sent.contains(QStringLiteral("Collate SQL_Latin1_General_CP1_CI_AI")));
    QVERIFY(sent.contains(QStringLiteral("insert into [dbo].[roysched]")));
  }

  // A secondary file selected alone is refused, with a message that asks for the primary
  // file; no version is asked for.
  void aSecondaryFileAloneIsRefusedWithoutTheChooser() {
    QFile fixture(Fixture("v655-pubs.mdf"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    QByteArray bytes = fixture.readAll();
    bytes[36] = 3;  // page 0's own id names file 3
    bytes.replace(9 * 8192, 8192, QByteArray(8192, '\0'));
    QString secondary = dir_.filePath(QStringLiteral("pubs_data2.ndf"));
    QFile copy(secondary);
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(bytes);
    copy.close();
    frame_->SetUnattended(false);
    QStringList captions;
    QString message;
    OnNextModal([&](QWidget* dialog) {
      captions << dialog->windowTitle();
      message = Texts(dialog);
      Click(dialog, "ok");
    }, 30000);
    frame_->SetDatabaseChooser([secondary] {
      DatabaseChoice choice;
      choice.confirmed = true;
      choice.path = secondary;
      return choice;
    });
    frame_->OnSelectDatabase();
    WaitIdle();
    frame_->SetUnattended(true);
    QCOMPARE(captions.size(), 1);
    QVERIFY(captions[0] != QStringLiteral("Select Database Version"));
    QVERIFY2(message.contains(QStringLiteral("is a secondary data file of a database (file id 3), not its primary "
                                             "file. Select the primary data file (.mdf) of the database")),
             qPrintable(message));
    QVERIFY(frame_->LogText().contains(QStringLiteral("is a secondary data file of a database (file id 3)")));
  }

  void cleanupTestCase() { frame_.reset(); }
};

QTEST_MAIN(LostBootPageTest)
#include "lost_boot_page_test.moc"
