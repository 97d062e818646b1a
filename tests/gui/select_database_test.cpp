// "Select Database": the file search over a folder tree (hidden entries, letter case,
// sizes, a link loop, the stop), the list's order and sorting, Browse's check and the
// answer of Repair and Cancel.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <unistd.h>

#include "desktop/dialogs/select_database_dialog.h"
#include "engine/prompts.h"
#include "gui_support.h"

namespace {

// Makes the missing parent folders, then sets the length with resize(), so a file of any size
// needs no data written. A QVERIFY that fails in here marks the test as failed but returns only
// from this helper, not from the test.
void MakeFile(const QString& path, qint64 size) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  QVERIFY(f.resize(size));
}

// What the dialog said and asked, recorded by the callbacks of Scripted(). Entry i of kinds
// belongs to entry i of shown.
struct Messages {
  QStringList shown;
  QList<int> kinds;
  QStringList errors;
  // Read at the moment a question is asked, so a test can change the answer between two clicks.
  bool answerYes = true;
  int asked = 0;
};

// Replaces the pickers and message boxes with callbacks that answer at once. They hold the
// pointers, not copies: a string changed after the dialog was built is what the next click gets,
// and the three objects must outlive the dialog.
SelectDatabaseInput Scripted(Messages* m, QString* folder, QString* file) {
  SelectDatabaseInput input;
  input.chooseFolder = [folder](QWidget*) { return *folder; };
  input.chooseFile = [file](QWidget*) { return *file; };
  input.showMessage = [m](QWidget*, const QString& text, int kind) {
    m->shown << text;
    m->kinds << kind;
  };
  input.showError = [m](QWidget*, const QString& text) { m->errors << text; };
  input.ask = [m](QWidget*, const QString&, int kind) {
    ++m->asked;
    return m->answerYes;
  };
  return input;
}

// The texts of one column from top to bottom, in the order shown at the time of the call, so it
// also tells how the list is sorted.
QStringList Column(QTreeWidget* list, int column) {
  QStringList texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(column);
  return texts;
}

}  // namespace

// Each slot makes its own dialog, strings and Messages, so nothing carries over from one test to
// the next.
class SelectDatabaseTest : public QObject {
  Q_OBJECT
 private slots:
  // Of the seven files three count: top.mdf, small.MDF and x.mdf. The others fall out by their
  // ending (.ldf, .mdf.txt), by a leading dot, or by lying in a folder with one.
  void SearchFindsVisibleDatabaseFiles() {
    QTemporaryDir root;
    const QString r = root.path();
    MakeFile(r + "/top.mdf", 1048576);
    MakeFile(r + "/a/small.MDF", 1023);
    MakeFile(r + "/a/log.ldf", 10);
    MakeFile(r + "/a/.hidden.mdf", 10);
    MakeFile(r + "/a/deeper/x.mdf", 4096);
    MakeFile(r + "/.secret/y.mdf", 10);
    MakeFile(r + "/b/notes.mdf.txt", 10);
    // Followed even once, the link would list top.mdf a second time, so the count of 3 checks this
    // too.
    QVERIFY(::symlink(qPrintable(r), qPrintable(r + "/a/loop")) == 0);  // must not trap the walk

    Messages m;
    // The doubled slash at the end must not show up in the paths compared below.
    QString folder = r + "//", file;
    SelectDatabaseDialog dialog(Scripted(&m, &folder, &file));
    dialog.show();
    QVERIFY(!Child<QCheckBox>(&dialog, "includeDeleted")->isChecked());
    QVERIFY(!Child<QPushButton>(&dialog, "repair")->isEnabled());
    Click(&dialog, "find");
    // The search goes on after the click has returned, so the buttons are still disabled here.
    // QTRY_COMPARE then runs the event loop until the closing message arrives.
    QVERIFY(!Child<QPushButton>(&dialog, "find")->isEnabled());
    QVERIFY(!Child<QPushButton>(&dialog, "cancel")->isEnabled());
    QTRY_COMPARE(m.shown.size(), 1);
    QCOMPARE(m.shown[0], QStringLiteral("Search completed.\n\n\n3 MS SQL database (MDF) found."));
    QCOMPARE(m.kinds[0], MSG_KIND_SEARCH_COMPLETED);
    QCOMPARE(Child<QLabel>(&dialog, "total")->text(), QStringLiteral("Total files found : 3"));
    QVERIFY(Child<QPushButton>(&dialog, "clear")->isVisible());
    QVERIFY(Child<QPushButton>(&dialog, "find")->isEnabled());

    auto* list = Child<QTreeWidget>(&dialog, "list");
    // Depth first, each later folder's files above the earlier ones.
    QCOMPARE(Column(list, 0), (QStringList{"x.mdf", "small.MDF", "top.mdf"}));
    QCOMPARE(Column(list, 1), (QStringList{r + "/a/deeper/x.mdf", r + "/a/small.MDF", r + "/top.mdf"}));
    // Whole kilobytes, rounded down: 4096 / 1024 = 4, 1023 / 1024 = 0 and 1048576 / 1024 = 1024.
    QCOMPARE(Column(list, 2), (QStringList{"4", "0", "1024"}));
    QVERIFY(!list->topLevelItem(0)->text(3).isEmpty());

    // Sizes sort as numbers; a second click reverses.
    list->header()->sectionClicked(2);
    // Compared as text, "1024" would stand before "4". The header's signal is emitted directly in
    // place of a mouse click.
    QCOMPARE(Column(list, 2), (QStringList{"0", "4", "1024"}));
    list->header()->sectionClicked(2);
    QCOMPARE(Column(list, 2), (QStringList{"1024", "4", "0"}));

    // After the second click the largest file is on top, while the search had put x.mdf there. The
    // path top.mdf in the answer thus shows that the row is taken as sorted.
    list->setCurrentItem(list->topLevelItem(0));
    Child<QCheckBox>(&dialog, "includeDeleted")->setChecked(true);
    Click(&dialog, "repair");
    SelectDatabaseAnswer answer = dialog.Answer();
    QVERIFY(answer.confirmed);
    QCOMPARE(answer.path, r + "/top.mdf");
    QCOMPARE(answer.fileName, QStringLiteral("top.mdf"));
    // The folder keeps its closing slash.
    QCOMPARE(answer.folder, r + "/");
    QVERIFY(answer.includeDeleted);

    Click(&dialog, "clear");
    QCOMPARE(list->topLevelItemCount(), 0);
  }

  // "No" keeps the search going; "Yes" ends it early and the message says so.
  void StopAsksAndEnds() {
    QTemporaryDir root;
    // Makes d000 to d999, the number padded to three digits with zeros. That many folders keep the
    // search busy long enough for Stop to be clicked while it runs.
    for (int i = 0; i < 1000; ++i) MakeFile(root.path() + QStringLiteral("/d%1/f.mdf").arg(i, 3, 10, QChar('0')), 1);
    Messages m;
    m.answerYes = false;
    QString folder = root.path(), file;
    SelectDatabaseDialog dialog(Scripted(&m, &folder, &file));
    dialog.show();
    Click(&dialog, "find");
    Click(&dialog, "stop");
    QCOMPARE(m.asked, 1);
    QTRY_COMPARE(m.shown.size(), 1);
    QVERIFY(m.shown[0].startsWith(QStringLiteral("Search completed.")));
    // All 1000 are there, so the question in the middle of the search lost none of them.
    QCOMPARE(Child<QTreeWidget>(&dialog, "list")->topLevelItemCount(), 1000);

    // The dialog built above sees this change, because its callbacks point to m.
    m.answerYes = true;
    Click(&dialog, "find");
    Click(&dialog, "stop");
    // The messages add up over both searches, so the second one is at index 1.
    QTRY_COMPARE(m.shown.size(), 2);
    QVERIFY2(m.shown[1].startsWith(QStringLiteral("Process stopped by user.\n\n\n")), qPrintable(m.shown[1]));
    QVERIFY(!dialog.Searching());
  }

  // The test creates neither file: Browse is judged here by the ending of the name, in upper or
  // lower case.
  void BrowseTakesOnlyDatabaseFiles() {
    Messages m;
    QString folder, file = QStringLiteral("/data/x.ldf");
    SelectDatabaseDialog dialog(Scripted(&m, &folder, &file));
    Click(&dialog, "browse");
    QCOMPARE(m.errors.size(), 1);
    QVERIFY(!Child<QPushButton>(&dialog, "repair")->isEnabled());
    file = QStringLiteral("/data/x.MDF");
    Click(&dialog, "browse");
    // Still 1, from the refused .ldf: the second file added no error.
    QCOMPARE(m.errors.size(), 1);
    QVERIFY(Child<QPushButton>(&dialog, "repair")->isEnabled());
    // Answer() gives the browsed file's folder even before Repair is clicked.
    QCOMPARE(dialog.Answer().folder, QStringLiteral("/data/"));
  }

  // A path typed or pasted into the field is repaired as a browsed one; a wrong one is
  // refused with its reason and the dialog stays open.
  void ATypedPathIsCheckedOnRepair() {
    QTemporaryDir root;
    const QString r = root.path();
    MakeFile(r + "/typed.mdf", 8192);
    MakeFile(r + "/notes.txt", 10);
    MakeFile(r + "/locked.mdf", 10);
    // Takes away all permission bits, so that an ordinary user can not open the file.
    QFile::setPermissions(r + "/locked.mdf", QFileDevice::Permissions());
    // Permission bits do not stop root from reading. Run as root, the locked file is therefore
    // expected to be taken.
    bool asRoot = ::geteuid() == 0;
    struct Case {
      QString typed;
      const char* error;  // a part of the refusal; empty when Repair takes the file
    } cases[] = {
        {r + "/missing.mdf", "does not exist"},
        {r, "is a folder"},
        {r + "/notes.txt", "not a primary database file"},
        {QStringLiteral("typed.mdf"), "full path"},
        {r + "/locked.mdf", asRoot ? "" : "no permission"},
        {QStringLiteral("  ") + r + "/typed.mdf ", ""},
    };
    // A new dialog for each case, so that an error or a path from one can not pass for that of the
    // next.
    for (const Case& c : cases) {
      Messages m;
      QString folder, file;
      SelectDatabaseDialog dialog(Scripted(&m, &folder, &file));
      dialog.show();
      auto* path = Child<QLineEdit>(&dialog, "path");
      QVERIFY(path->isEnabled() && !path->isReadOnly());
      path->setFocus();
      // Typed key by key, so the field emits textEdited() as it does for a person; setText() would
      // not.
      QTest::keyClicks(path, c.typed);
      QVERIFY(Child<QPushButton>(&dialog, "repair")->isEnabled());
      Click(&dialog, "repair");
      // An empty string starts with its closing zero, which means that no refusal is expected.
      if (*c.error) {
        QCOMPARE(m.errors.size(), 1);
        QVERIFY2(m.errors[0].contains(QString::fromLatin1(c.error)), qPrintable(m.errors[0]));
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.Answer().confirmed);
      } else {
        QVERIFY2(m.errors.isEmpty(), qPrintable(m.errors.value(0)));
        QVERIFY(dialog.Answer().confirmed);
        // Blanks around the path are dropped, while the path itself comes back as it was typed.
        QCOMPARE(dialog.Answer().path, c.typed.trimmed());
        QCOMPARE(dialog.Answer().folder, r + "/");
      }
    }
  }

  void CancelKeepsAShownDatabaseChosen_data() {
    QTest::addColumn<bool>("shown");
    QTest::newRow("nothing repaired") << false;
    QTest::newRow("a database shown") << true;
  }
  void CancelKeepsAShownDatabaseChosen() {
    QFETCH(bool, shown);
    Messages m;
    QString folder, file = QStringLiteral("/data/x.mdf");
    SelectDatabaseInput input = Scripted(&m, &folder, &file);
    // The file is browsed but never repaired. Whether a database counts as chosen after Cancel
    // depends on this flag, not on the path in the field.
    input.databaseShown = shown;
    SelectDatabaseDialog dialog(input);
    Click(&dialog, "browse");
    Click(&dialog, "cancel");
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.Answer().confirmed);
    QCOMPARE(dialog.Answer().databaseChosen, shown);
  }

  // A plain QDialog closes on Esc, and Return presses its default button. Here neither key may end
  // the dialog. Esc goes to the list first, since a key the list does not take is passed up to the
  // dialog.
  void EscapeDoesNotClose() {
    Messages m;
    QString folder, file;
    SelectDatabaseDialog dialog(Scripted(&m, &folder, &file));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(Child<QTreeWidget>(&dialog, "list"), Qt::Key_Escape);
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
  }
};

// Makes a main() that creates the QApplication and runs the slots. The .moc file has to be
// included below because the class is declared in a .cpp file.
QTEST_MAIN(SelectDatabaseTest)
#include "select_database_test.moc"
