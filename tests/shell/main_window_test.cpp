// The main window as a user drives it, on a copy of a real database file: repair, preview
// a table chosen with the keyboard, a script, find, save the table as CSV, HTML and XLS,
// a second start handing over another file, and the faults of selecting databases.
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <functional>
#include <thread>

#include "desktop/shell/find_panel.h"
#include "desktop/shell/instance_channel.h"
#include "desktop/shell/main_frame.h"
#include "desktop/shell/main_window_look.h"
#include "desktop/shell/object_tree.h"
#include "gui_support.h"

namespace {

// A writable copy: the repair writes its saved scan and log beside the file.
QString CopyFixture(const QTemporaryDir& dir, const char* name, const char* as) {
  QString copy = dir.filePath(QString::fromLatin1(as));
  QFile::copy(Fixture(name), copy);
  QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
  return copy;
}

QStandardItem* Child(QStandardItem* parent, const QString& text) {
  for (int i = 0; parent && i < parent->rowCount(); ++i)
    if (parent->child(i)->text() == text) return parent->child(i);
  return nullptr;
}

// Every file under `folder` with this name, searched through its subfolders.
QString FindFile(const QString& folder, const QString& name) {
  QDir dir(folder);
  for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
    if (entry.isDir()) {
      QString found = FindFile(entry.filePath(), name);
      if (!found.isEmpty()) return found;
    } else if (entry.fileName() == name) {
      return entry.filePath();
    }
  }
  return {};
}

// A text as the script pane holds it: every line break a line end of its own.
QString AsPaneLines(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (QChar lineBreak : {QChar(u'\r'), QChar(0x2028), QChar(0x2029)}) text.replace(lineBreak, QChar(u'\n'));
  return text;
}

// probe script's output as "NAME\nTEXT" per node: each heading line ("-- KIND: NAME" or
// "-- KIND of TABLE: NAME") is followed by the pane's text, which starts with its own
// heading, then a line end.
QStringList ProbeScriptNodes(const QString& out) {
  const QString pane = QStringLiteral("-- DDL script for selected item \n\n");
  QList<qsizetype> starts;
  for (qsizetype at = out.indexOf(pane); at > 0; at = out.indexOf(pane, at + 1))
    if (out[at - 1] == u'\n') starts << at;
  QStringList nodes;
  for (qsizetype i = 0; i < starts.size(); ++i) {
    qsizetype heading = out.lastIndexOf(u'\n', starts[i] - 2) + 1;
    qsizetype end = i + 1 < starts.size() ? out.lastIndexOf(u'\n', starts[i + 1] - 2) : out.size() - 1;
    QString headingLine = out.mid(heading, starts[i] - 1 - heading);
    nodes << headingLine.mid(headingLine.indexOf(QStringLiteral(": ")) + 2) + u'\n' +
                 AsPaneLines(out.mid(starts[i], end - starts[i]));
  }
  return nodes;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text in the file's bytes, written as UTF-8 or as UTF-16 (HTML and XLS parts).
bool Holds(const QByteArray& bytes, const char* text) {
  QString s = QString::fromUtf8(text);
  QByteArray utf16(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
  return bytes.contains(text) || bytes.contains(utf16);
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  CMendaroApp app_;
  std::unique_ptr<CMainFrame> frame_;
  QString pubs_;

  void WaitIdle() { QTRY_VERIFY_WITH_TIMEOUT(frame_->Idle(), 120000); }
  void Select(const QString& path) {
    frame_->SetDatabaseChooser([path] {
      DatabaseChoice choice;
      choice.confirmed = true;
      choice.path = path;
      return choice;
    });
    frame_->OnSelectDatabase();
    WaitIdle();
  }
  QStandardItem* Tables() { return frame_->TreeModel()->Tables(); }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    pubs_ = CopyFixture(dir_, "v655-pubs.mdf", "pubs.mdf");
    frame_ = std::make_unique<CMainFrame>(app_);
    frame_->SetUnattended(true);
    frame_->show();
  }

  void repairsAndPublishesTheCatalogue() {
    Select(pubs_);
    QVERIFY(frame_->LogText().contains(QStringLiteral("dbo.authors  :  23 Records")));
    QVERIFY(frame_->LogText().contains(QStringLiteral("Repair Complete")));
    QCOMPARE(frame_->TreeModel()->TableNames().size(), 11);
    QStandardItem* authors = Child(Tables(), QStringLiteral("dbo.authors"));
    QVERIFY(authors);
    QCOMPARE(authors->checkState(), Qt::Checked);
    QVERIFY(authors->font().bold());
    QVERIFY(Child(Child(authors, QStringLiteral("Primary Keys")), QStringLiteral("UPKCL_auidind")));
    // Tables are sorted by name; their folders and columns keep their own order.
    QStringList folders;
    for (int i = 0; i < authors->rowCount(); ++i) folders << authors->child(i)->text();
    QCOMPARE(folders, (QStringList{"Columns", "Table Defaults", "Primary Keys", "Unique Keys", "Foreign Keys",
                                   "Constraints", "Indexes", "Statistics"}));
    QStandardItem* columns = Child(Child(Tables(), QStringLiteral("dbo.roysched")), QStringLiteral("Columns"));
    QVERIFY(columns && columns->rowCount() == 4);
    QVERIFY(columns->child(0)->text().startsWith(QStringLiteral("title_id(")));
    QVERIFY(columns->child(3)->text().startsWith(QStringLiteral("royalty(")));
    QVERIFY(QFile::exists(pubs_ + QStringLiteral(".log")));
  }

  void keyboardSelectionPreviewsTheTable() {
    // Down from "Tables" reaches its first table, as the arrow keys would.
    frame_->Tree()->setFocus();
    frame_->Tree()->setCurrentIndex(Tables()->index());
    WaitIdle();
    QTest::keyClick(frame_->Tree(), Qt::Key_Down);
    QCOMPARE(frame_->Tree()->currentIndex().data().toString(), QStringLiteral("dbo.authors"));
    WaitIdle();
    QTRY_COMPARE(frame_->GridRowCount(), 23);
    QCOMPARE(frame_->GridColumns().value(0), QStringLiteral("au_id"));
    QCOMPARE(frame_->GridColumns().size(), 9);
  }

  void aViewShowsItsScript() {
    QStandardItem* views = nullptr;
    views = Child(frame_->TreeModel()->Root(), QStringLiteral("Views"));
    QVERIFY(views && views->rowCount() == 1);
    frame_->Tree()->setCurrentIndex(views->child(0)->index());
    WaitIdle();
    QTRY_VERIFY(frame_->ScriptText().contains(QStringLiteral("CREATE VIEW titleview")));
    QVERIFY(frame_->ScriptText().startsWith(QStringLiteral("-- DDL script for selected item")));
    QCOMPARE(frame_->RecordCountText(), QStringLiteral(" Records : 00000000"));
  }

  // probe script prints, node for node, the text the pane shows when the node is selected:
  // every node of the tree that shows a script, and no other.
  void probeScriptPrintsWhatThePaneShows() {
    QProcess probe;
    probe.start(QStringLiteral(MENDARO_PROBE), {QStringLiteral("script"), pubs_});
    QVERIFY(probe.waitForFinished(120000));
    QCOMPARE(probe.exitCode(), 0);
    QStringList printed = ProbeScriptNodes(QString::fromUtf8(probe.readAllStandardOutput()));

    const QModelIndex selected = frame_->Tree()->currentIndex();
    QStringList shown;
    std::function<void(QStandardItem*)> visit = [&](QStandardItem* item) {
      for (int i = 0; i < item->rowCount(); ++i) {
        QStandardItem* child = item->child(i);
        if (ObjectTreeModel::ScriptKindOf(child)) {
          frame_->Tree()->setCurrentIndex(child->index());
          WaitIdle();
          QTRY_VERIFY(!frame_->ScriptText().isEmpty());
          shown << child->text() + u'\n' + AsPaneLines(frame_->ScriptText());
        }
        visit(child);
      }
    };
    visit(frame_->TreeModel()->Root());
    frame_->Tree()->setCurrentIndex(selected);
    WaitIdle();
    QVERIFY(shown.size() > 40);
    printed.sort();
    shown.sort();
    QCOMPARE(printed, shown);
  }

  // A hit is shown as a click shows it (a table's rows, a key's script), and the search
  // stays, so that ">" and "<" go on from the hit.
  void findShowsEachHitAndGoesOnFromIt() {
    auto* text = frame_->Find()->findChild<QLineEdit*>(QStringLiteral("FindText"));
    QVERIFY(text && text->isEnabled());
    QTest::keyClicks(text, QStringLiteral("roysched"));
    // As a whole word: the foreign key FK__roysched__title___... does not hold it.
    frame_->Find()->findChild<QCheckBox*>(QStringLiteral("MatchWholeWord"))->setChecked(true);
    auto* search = frame_->Find()->findChild<QToolButton*>(QStringLiteral("FindSearch"));
    QVERIFY(search->isEnabled());
    search->click();
    QCOMPARE(frame_->Tree()->currentIndex().data().toString(), QStringLiteral("dbo.roysched"));
    WaitIdle();
    QTRY_COMPARE(frame_->GridRowCount(), 86);
    QCOMPARE(frame_->GridColumns().value(0), QStringLiteral("title_id"));
    QCOMPARE(text->text(), QStringLiteral("roysched"));
    // No other node holds the word: ">" ends the search and keeps the hit.
    auto* next = frame_->Find()->findChild<QToolButton*>(QStringLiteral("FindNext"));
    QVERIFY(next->isVisible() && next->isEnabled());
    next->click();
    QVERIFY2(frame_->LogText().contains(QStringLiteral("Search completed. No more matching record found.")),
             qPrintable(frame_->Tree()->currentIndex().data().toString()));
    QCOMPARE(frame_->Tree()->currentIndex().data().toString(), QStringLiteral("dbo.roysched"));
    QVERIFY(!next->isEnabled());
    QCOMPARE(frame_->GridRowCount(), 86);
    // Without the option the key is the next hit, and its script is shown.
    frame_->Find()->findChild<QCheckBox*>(QStringLiteral("MatchWholeWord"))->setChecked(false);
    next->setEnabled(true);
    next->click();
    QString key = frame_->Tree()->currentIndex().data().toString();
    QVERIFY2(key.startsWith(QStringLiteral("FK__roysched__")), qPrintable(key));
    WaitIdle();
    QTRY_VERIFY2(frame_->ScriptText().contains(key), qPrintable(frame_->ScriptText()));
    QVERIFY(frame_->ScriptText().contains(QStringLiteral("FOREIGN KEY"), Qt::CaseInsensitive));
    QCOMPARE(text->text(), QStringLiteral("roysched"));
    QVERIFY(next->isVisible() && next->isEnabled());
    // "<" goes back to the table and shows its rows again.
    frame_->Find()->findChild<QToolButton*>(QStringLiteral("FindBack"))->click();
    QCOMPARE(frame_->Tree()->currentIndex().data().toString(), QStringLiteral("dbo.roysched"));
    WaitIdle();
    QTRY_COMPARE(frame_->GridColumns().value(0), QStringLiteral("title_id"));
    QTRY_COMPARE(frame_->GridRowCount(), 86);
    QCOMPARE(text->text(), QStringLiteral("roysched"));
  }

  void savesTheCheckedTableAsCsvHtmlAndXls() {
    // Only the authors are checked: "Tables" and the root become partly checked.
    Tables()->setCheckState(Qt::Unchecked);
    Child(Tables(), QStringLiteral("dbo.authors"))->setCheckState(Qt::Checked);
    QCOMPARE(Tables()->checkState(), Qt::PartiallyChecked);
    QCOMPARE(frame_->TreeModel()->Root()->checkState(), Qt::PartiallyChecked);
    QCOMPARE(frame_->TreeModel()->CheckedTableNames(), QStringList{QStringLiteral("dbo.authors")});
    struct Case {
      const char* format;
      const char* file;
      const char* row;
    } cases[] = {{"CSV", "dbo.authors_0.csv", "\"172-32-1176\",\"White\",\"Johnson\""},
                 {"HTML", "dbo.authors_0.html", "Johnson"},
                 {"XLS", "dbo.authors_0.xls", "Johnson"}};
    for (const Case& c : cases) {
      QTemporaryDir out;
      frame_->SetSaveDesktopFolder(out.path());
      Child(Tables(), QStringLiteral("dbo.authors"))->setCheckState(Qt::Checked);
      // Through the wizard: the output kind, then the destination folder.
      OnNextModal([&](QWidget* first) {
        ::Child<QRadioButton>(first, "otherFormats")->click();
        ::Child<QComboBox>(first, "format")->setCurrentText(QString::fromLatin1(c.format));
        OnNextModal([](QWidget* folder) { Click(folder, "save"); });
        Click(first, "next");
      });
      frame_->OnSave();
      WaitIdle();
      QString file = FindFile(out.path(), QString::fromLatin1(c.file));
      QVERIFY2(!file.isEmpty(), c.file);
      QByteArray bytes = ReadAll(file);
      QVERIFY2(Holds(bytes, c.row), c.file);
      QVERIFY2(Holds(bytes, "Ringer") && Holds(bytes, "Blotchet-Halls") && Holds(bytes, "998-72-3567"), c.file);
      QVERIFY(frame_->LogText().contains(QStringLiteral("Total records recovered  :  23")));
      // The closing message names the folder the files went into.
      QVERIFY(frame_->LogText().contains(QStringLiteral("The files are in the folder:\n") +
                                         QFileInfo(file).absolutePath() + QStringLiteral("/")));
      // The saved table's node is unchecked, so the next save does not repeat it.
      QCOMPARE(Child(Tables(), QStringLiteral("dbo.authors"))->checkState(), Qt::Unchecked);
    }
  }

  void aSecondStartHandsItsFileToTheRunningWindow() {
    QString name = QStringLiteral("mendaro-test-") + QString::number(QCoreApplication::applicationPid());
    InstanceChannel first(name);
    QVERIFY(first.BecomeFirst());
    first.SetReceiver([this](const QString& path) { return frame_->OpenHandedFile(path); });
    QString older = CopyFixture(dir_, "v539-pubs.mdf", "older.mdf");
    QString answer = QStringLiteral("no answer");
    bool second = true;
    std::thread start([&] {
      InstanceChannel later(name);
      second = !later.BecomeFirst();
      answer = later.HandOver(older);
    });
    QTRY_VERIFY_WITH_TIMEOUT(answer != QStringLiteral("no answer"), 10000);
    start.join();
    QVERIFY(second);
    QCOMPARE(answer, QString());
    WaitIdle();
    QVERIFY(frame_->LogText().contains(QStringLiteral("authors  :  23 Records")));
    QCOMPARE(frame_->TreeModel()->Root()->text(), older);
  }

  void selectingAnotherDatabaseForgetsThePreviousOne() {
    // A script on screen, a manually chosen version in the state: neither survives.
    QStandardItem* views = Child(frame_->TreeModel()->Root(), QStringLiteral("Views"));
    QVERIFY(views && views->rowCount() == 1);
    frame_->Tree()->setCurrentIndex(views->child(0)->index());
    WaitIdle();
    QTRY_VERIFY(!frame_->ScriptText().isEmpty());
    app_.m_strVersionLabel = u"SQL Server 2000";
    Select(pubs_);
    QVERIFY(frame_->ScriptText().isEmpty());
    QString log = frame_->LogText();
    QString last = log.mid(log.lastIndexOf(QStringLiteral("Repairing process started")));
    QVERIFY(!last.contains(QStringLiteral("Manual Selected Database Version")));
    QVERIFY(last.contains(QStringLiteral("Detected database collation : Latin1_General_CI_AS")));
  }

  void aMissingFileLeavesNoLogFile() {
    QString gone = dir_.filePath(QStringLiteral("gone.mdf"));
    Select(gone);
    QVERIFY(frame_->LogText().contains(QStringLiteral("does not exist")));
    QVERIFY(!QFile::exists(gone + QStringLiteral(".log")));
  }

  void aLogFileThatCannotBeWrittenIsSaidInThePane() {
    QString copy = CopyFixture(dir_, "v655-pubs.mdf", "unlogged.mdf");
    QDir().mkdir(copy + QStringLiteral(".log"));  // a folder where the log file would be
    Select(copy);
    QString log = frame_->LogText();
    QCOMPARE(log.count(QStringLiteral("cannot be written")), 1);  // said once, not per line
    QVERIFY(log.contains(QStringLiteral("dbo.authors  :  23 Records")));
  }

  void clearLogLeavesTheBanner() {
    frame_->OnClearLog();
    QCOMPARE(frame_->LogText(), QStringLiteral("Mendaro 1.0... Repairs Corrupted MS SQL database... Log Report"));
  }

  void aStopBeforeTheTreeIsCompleteLeavesTheBareRoot() {
    QString copy = CopyFixture(dir_, "v869-dnn-from611.mdf", "portal.mdf");
    frame_->RepairDatabase(copy, 1);
    if (frame_->Idle()) QSKIP("the repair ended before it could be stopped");
    frame_->OnStop();
    QVERIFY(frame_->Idle());
    QVERIFY(frame_->LogText().contains(QStringLiteral("Process stopped by user on ")));
    QVERIFY(frame_->LogText().contains(QStringLiteral("Current process stopped by user.")));
    QString log = frame_->LogText();
    QString last = log.mid(log.lastIndexOf(QStringLiteral("Repairing process started")));
    // Stopped before the tree was complete: the tree is the bare root and Save has nothing.
    if (!last.contains(QStringLiteral("Total Tables present"))) {
      QCOMPARE(frame_->TreeModel()->Root()->text(), QStringLiteral("Mendaro"));
      QVERIFY(!frame_->findChild<QToolButton*>(QStringLiteral("Save"))->isEnabled() ||
              !frame_->TreeModel()->HasCatalogue());
    }
  }

  void cleanupTestCase() { frame_.reset(); }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
