// The records grid of the main window on a table grown far beyond the fixtures' (the
// shared grow tool copies its pages again and again): it holds a few screens of rows
// whatever the table's size, shows the rows as the preview gives them from first to
// last, the progress bar is not full while work remains, a table clicked while another
// loads is the one shown when the load ends, and a save into files stopped while the
// table is written says once what it wrote, and what stays when its parts cannot be
// removed.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardItem>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <malloc.h>

#include <cerrno>

#include "desktop/shell/main_frame.h"
#include "desktop/shell/object_tree.h"
#include "desktop/shell/records_grid.h"
#include "desktop/shell/rows_model.h"
#include "platform/durable_file.h"
#include "gui_support.h"

namespace {

// $MENDARO_FIXTURES, else ../shared/fixtures beside the repository or beside a parent.
QString FixturesFolder() {
  QString set = qEnvironmentVariable("MENDARO_FIXTURES");
  if (!set.isEmpty()) return set;
  QString folder = QDir::cleanPath(QStringLiteral(MENDARO_DEFAULT_FIXTURES));
  for (QString up = QFileInfo(QFileInfo(folder).path()).path(); !QDir(folder).exists() && up.size() > 1;
       up = QFileInfo(up).path())
    folder = up + QStringLiteral("/shared/fixtures");
  return folder;
}

QStandardItem* Child(QStandardItem* parent, const QString& text) {
  for (int i = 0; parent && i < parent->rowCount(); ++i)
    if (parent->child(i)->text() == text) return parent->child(i);
  return nullptr;
}

// Bytes the process has taken from the allocator and not given back.
size_t AllocatedBytes() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace

class RecordsGridTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  CMendaroApp app_;
  std::unique_ptr<CMainFrame> frame_;
  QString grown_;
  qint64 roysched_ = 0;  // the grown table's rows, as the repair counted them

  void WaitIdle() { QTRY_VERIFY_WITH_TIMEOUT(frame_->Idle(), 120000); }
  QStandardItem* Table(const char* name) { return Child(frame_->TreeModel()->Tables(), QString::fromLatin1(name)); }
  RecordsGrid* Grid() { return frame_->findChild<RecordsGrid*>(QStringLiteral("RecordsPane")); }
  void Show(const char* table) {
    frame_->Tree()->setCurrentIndex(Table(table)->index());
    WaitIdle();
    QApplication::processEvents();
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QString tool = FixturesFolder() + QStringLiteral("/../tools/grow_table.py");
    if (!QFile::exists(tool)) QSKIP("the shared grow tool is missing");
    grown_ = dir_.filePath(QStringLiteral("grown.mdf"));
    // roysched of pubs (its IAM page is 195) grown to 8 MB.
    QProcess grow;
    grow.start(QStringLiteral("python3"), {tool, FixturesFolder() + QStringLiteral("/v655-pubs.mdf"), grown_,
                                           QStringLiteral("195"), QStringLiteral("8")});
    if (!grow.waitForFinished(60000) || grow.exitCode() != 0) QSKIP("python3 cannot run the grow tool");
    // The new pages are marked allocated in the page free space page, as a server that
    // grew the table would have (one byte a page from offset 100, bit 0x40): a page it
    // marks free is one the table no longer uses, whose rows are not shown.
    QFile file(grown_);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray freeSpace = file.read(2 * 8192).mid(8192);
    qint64 pages = file.size() / 8192;
    QVERIFY(pages < 8088);
    for (qint64 page = QFileInfo(FixturesFolder() + QStringLiteral("/v655-pubs.mdf")).size() / 8192; page < pages;
         ++page)
      freeSpace[static_cast<qsizetype>(100 + page)] = static_cast<char>(freeSpace[100 + page] | 0x40);
    QVERIFY(file.seek(8192) && file.write(freeSpace) == 8192);
    file.close();
    frame_ = std::make_unique<CMainFrame>(app_);
    frame_->SetUnattended(true);
    frame_->show();
    frame_->SetDatabaseChooser([this] {
      DatabaseChoice choice;
      choice.confirmed = true;
      choice.path = grown_;
      return choice;
    });
    frame_->OnSelectDatabase();
    WaitIdle();
    QRegularExpression counted(QStringLiteral("dbo\\.roysched  :  (\\d+) Records"));
    QRegularExpressionMatch match = counted.match(frame_->LogText());
    QVERIFY(match.hasMatch());
    roysched_ = match.captured(1).toLongLong();
    QVERIFY(roysched_ > 50000);
  }

  void aLargeTableIsHeldInAFewScreensOfRows() {
    RowsModel* model = Grid()->Model();
    size_t before = AllocatedBytes();
    Show("dbo.roysched");
    QCOMPARE(static_cast<qint64>(frame_->GridRowCount()), roysched_);
    QCOMPARE(frame_->RecordCountText(), QStringLiteral(" Records : %1").arg(roysched_, 8, 10, QLatin1Char('0')));
    // The view holds the rows on screen only, numbered as the table's.
    QVERIFY(model->rowCount() > 0 && model->rowCount() < 200);
    QCOMPARE(model->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("1"));
    QCOMPARE(model->RowTexts(0).size(), 4);
    // Down the whole table a few screens at a time, then to its end with the keys.
    for (int64_t row = 0; row < roysched_; row += 4000) {
      Grid()->GoToRow(row);
      QApplication::processEvents();
      QCOMPARE(Grid()->CurrentRow(), row);
      QCOMPARE(model->data(model->index(static_cast<int>(row - model->FirstRow()), 0), Qt::DisplayRole).toString(),
               model->RowTexts(row).value(0));
    }
    Grid()->View()->setFocus();
    QTest::keyClick(Grid()->View(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(Grid()->CurrentRow(), roysched_ - 1);
    int lastOnScreen = model->rowCount() - 1;
    QCOMPARE(model->FirstRow() + lastOnScreen, roysched_ - 1);
    QCOMPARE(model->headerData(lastOnScreen, Qt::Vertical, Qt::DisplayRole).toString(), QString::number(roysched_));
    QStringList last = model->RowTexts(roysched_ - 1);
    QCOMPARE(last.size(), 4);
    QVERIFY(!last.join(QString()).isEmpty());
    QTest::keyClick(Grid()->View(), Qt::Key_Up);
    QCOMPARE(Grid()->CurrentRow(), roysched_ - 2);
    QTest::keyClick(Grid()->View(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(model->FirstRow(), 0);
    QVERIFY(model->CachedRows() <= 4096);
    QVERIFY2(model->IndexBytes() <= 64 * static_cast<size_t>(QFileInfo(grown_).size() / 8192),
             qPrintable(QString::number(model->IndexBytes())));
    size_t after = AllocatedBytes();
    QVERIFY2(after < before + (size_t{16} << 20),
             qPrintable(QStringLiteral("%1 MB more").arg((static_cast<double>(after) - before) / 1048576.0)));

    // Leaving the table leaves none of its rows behind.
    Show("dbo.authors");
    QCOMPARE(frame_->GridRowCount(), 23);
    QVERIFY(model->CachedRows() <= 23);
    QVERIFY(model->IndexBytes() < 4096);
  }

  void aTableClickedWhileAnotherLoadsIsShownWhenTheLoadEnds() {
    // The second click comes before the first load can end (no event is handled between).
    frame_->Tree()->setCurrentIndex(Table("dbo.roysched")->index());
    QVERIFY(!frame_->Idle());
    frame_->Tree()->setCurrentIndex(Table("dbo.authors")->index());
    QTRY_COMPARE_WITH_TIMEOUT(frame_->GridColumns().value(0), QStringLiteral("au_id"), 60000);
    WaitIdle();
    QTRY_COMPARE(frame_->GridRowCount(), 23);
    QCOMPARE(frame_->Tree()->currentIndex().data().toString(), QStringLiteral("dbo.authors"));
  }

  // A save into files stopped while the large table is written gives one notice, which
  // names only what was written; the log's totals are what the files hold; a save stopped
  // before any table was written leaves no dated folder behind. When the stopped table's
  // parts cannot be removed (a folder made read-only), the log and the notice say which
  // stay and never that they were removed.
  void aStoppedSaveIntoFilesGivesOneNotice() {
    auto* log = frame_->findChild<QPlainTextEdit*>(QStringLiteral("LogText"));
    QVERIFY(log);
    struct Case {
      QStringList tables;
      bool written;
      bool stuck = false;  // no file can be removed
    } cases[] = {{{QStringLiteral("dbo.authors"), QStringLiteral("dbo.roysched")}, true},
                 {{QStringLiteral("dbo.roysched")}, false},
                 {{QStringLiteral("dbo.authors"), QStringLiteral("dbo.roysched")}, true, true}};
    const platform::SyncCalls calls = platform::SyncCallsInUse();
    for (const Case& c : cases) {
      if (c.stuck)
        platform::SyncCallsInUse().remove = [](const char*) {
          errno = EACCES;
          return -1;
        };
      QTemporaryDir out;
      frame_->SetSaveDesktopFolder(out.path());
      QStandardItem* tables = frame_->TreeModel()->Tables();
      tables->setCheckState(Qt::Unchecked);
      for (const QString& table : c.tables) Child(tables, table)->setCheckState(Qt::Checked);
      QCOMPARE(frame_->TreeModel()->CheckedTableNames(), c.tables);
      int from = frame_->LogText().size();
      // Stopped as the grown table's rows begin to be written (its four fields logged).
      bool stopAsked = false;
      QMetaObject::Connection stopAt = connect(log, &QPlainTextEdit::textChanged, this, [&] {
        if (stopAsked || !frame_->LogText().endsWith(QStringLiteral("Total fields present  :  4"))) return;
        stopAsked = true;
        QTimer::singleShot(0, frame_.get(), [this] { frame_->OnStop(); });
      });
      OnNextModal([](QWidget* first) {
        ::Child<QRadioButton>(first, "otherFormats")->click();
        ::Child<QComboBox>(first, "format")->setCurrentText(QStringLiteral("CSV"));
        OnNextModal([](QWidget* folder) { Click(folder, "save"); });
        Click(first, "next");
      });
      frame_->OnSave();
      QTRY_VERIFY_WITH_TIMEOUT(stopAsked && frame_->Idle(), 120000);
      QTest::qWait(100);
      disconnect(stopAt);
      platform::SyncCallsInUse() = calls;
      QString said = frame_->LogText().mid(from);
      // One notice: the stop's, with what the save wrote.
      QStringList notices;
      for (const QString& line : said.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Process Aborted: ")) || line.startsWith(QStringLiteral("Save Stopped: ")) ||
            line.startsWith(QStringLiteral("Save Complete: ")) || line.startsWith(QStringLiteral("Tables Not Saved: ")) ||
            line.startsWith(QStringLiteral("Records Missing: ")))
          notices << line;
      QCOMPARE(notices.size(), 1);
      QVERIFY2(notices.front().startsWith(QStringLiteral("Process Aborted: Current process stopped by user.")),
               qPrintable(said));
      QVERIFY2(said.contains(c.stuck ? QStringLiteral("the parts of dbo.roysched could not all be removed")
                                     : QStringLiteral("the parts of dbo.roysched were removed")),
               qPrintable(said));
      QVERIFY2(!c.stuck || !said.contains(QStringLiteral("were removed")), qPrintable(said));
      QVERIFY(said.contains(QStringLiteral("Process stopped by user on ")));
      // The log's totals: the authors' 23 records when they were saved, nothing of roysched.
      QRegularExpression total(QStringLiteral("Total records recovered  :  (\\d+)"));
      QStringList totals;
      for (auto it = total.globalMatch(said); it.hasNext();) totals << it.next().captured(1);
      QCOMPARE(totals, c.written ? (QStringList{QStringLiteral("23"), QStringLiteral("0")})
                                 : QStringList{QStringLiteral("0")});
      // The folder: the authors' file when they were saved, else no dated folder at all.
      QDir destination(out.filePath(QStringLiteral("grown")));
      QStringList dated = destination.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
      if (c.written) {
        QCOMPARE(dated.size(), 1);
        QDir folder(destination.filePath(dated.front()));
        QStringList files = folder.entryList(QDir::Files, QDir::Name);
        if (c.stuck) {
          // The parts of roysched written before the stop stay as temporaries, and one log
          // line counts and names them, with the folder.
          QRegularExpression stays(QStringLiteral("(\\d+) temporary files? of dbo.roysched stays? in (.*): "
                                                  "dbo.roysched_0.csv.part(.*) \\((it|they) could not be removed: "
                                                  "Permission denied\\)."));
          QRegularExpressionMatch line = stays.match(said);
          QVERIFY2(line.hasMatch(), qPrintable(said));
          QCOMPARE(line.captured(2), folder.absolutePath() + QLatin1Char('/'));
          QStringList expected{QStringLiteral("dbo.authors_0.csv")};
          for (int part = 0; part < line.captured(1).toInt(); ++part)
            expected << QStringLiteral("dbo.roysched_%1.csv.part").arg(part);
          expected.sort();
          QCOMPARE(files, expected);
          QVERIFY2(said.contains(QStringLiteral("Some files of the tables that were not saved could not be removed; "
                                                "the log names them.")),
                   qPrintable(said));
          for (const QString& file : files)
            if (file.endsWith(QStringLiteral(".part"))) QFile::remove(folder.filePath(file));
        } else {
          QCOMPARE(files, QStringList{QStringLiteral("dbo.authors_0.csv")});
        }
        QVERIFY2(said.contains(QStringLiteral("The tables saved before the stop:\ndbo.authors")) &&
                     said.contains(folder.absolutePath()),
                 qPrintable(said));
      } else {
        QVERIFY2(dated.isEmpty(), qPrintable(dated.join('|')));
        QVERIFY2(said.contains(QStringLiteral("No table was saved before the stop: nothing was written.")),
                 qPrintable(said));
        QVERIFY(!said.contains(QStringLiteral("folder")));
      }
    }
  }

  void theProgressBarIsFullOnlyAtTheEnd() {
    auto* bar = frame_->findChild<QProgressBar*>(QStringLiteral("TaskProgress"));
    QVERIFY(bar);
    // A total from the catalogue two pages short of the walk's.
    frame_->OnEngineProgress(1, 2);
    for (int i = 0; i < 4; ++i) {
      frame_->OnEngineProgress(2, 0);
      QVERIFY(bar->value() < bar->maximum());
    }
    frame_->OnEngineProgress(3, 0);
    QVERIFY(!bar->isVisible());
  }
};

QTEST_MAIN(RecordsGridTest)
#include "records_grid_test.moc"
