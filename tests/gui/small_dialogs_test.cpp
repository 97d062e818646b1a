// The small dialogs around a repair and a save: scan mode, version chooser, collation
// list, FILESTREAM folder, start-up instruction and the repair notices.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTextDocument>

#include "desktop/dialogs/collation_dialog.h"
#include "desktop/dialogs/filestream_dialog.h"
#include "desktop/dialogs/instruction_dialog.h"
#include "desktop/dialogs/repair_notices.h"
#include "desktop/dialogs/scan_mode_dialog.h"
#include "desktop/dialogs/version_dialog.h"
#include "desktop/tasks/collation_names.h"
#include "gui_support.h"

// Lets the type be held in a QVariant, which addColumn and QFETCH need. It must stand at global
// scope, before the first use.
Q_DECLARE_METATYPE(VersionChoice)

class SmallDialogsTest : public QObject {
  Q_OBJECT
 private slots:
  // Ask() blocks until its dialog closes, so what is to be done in the dialog is set up with
  // OnNextModal() before each call and runs inside it.
  void ScanMode() {
    OnNextModal([](QWidget* d) { Click(d, "ok"); });
    QCOMPARE(int(ScanModeDialog::Ask(nullptr)), 1);
    OnNextModal([](QWidget* d) {
      // The keys come after the choice: they must neither close the dialog nor undo it, so OK
      // still gives 2 and not the 1 of an untouched dialog.
      Child<QRadioButton>(d, "advanced")->click();
      QTest::keyClick(d, Qt::Key_Escape);
      QTest::keyClick(d, Qt::Key_Return);
      QVERIFY(d->isVisible());
      Click(d, "ok");
    });
    QCOMPARE(int(ScanModeDialog::Ask(nullptr)), 2);
    // Closed from its title bar: no scan mode, so no repair starts.
    OnNextModal([](QWidget* d) { d->close(); });
    QCOMPARE(int(ScanModeDialog::Ask(nullptr)), 0);
  }

  void ChosenVersion_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("button");
    QTest::addColumn<::VersionChoice>("choice");
    // The 7.0 button is shown checked from the start, yet OK alone reports that nothing was
    // chosen. The answer follows clicks, not the checked state.
    QTest::newRow("OK without a click") << QStringList{} << "ok" << ::VersionChoice::kConfirmedWithoutChoice;
    // v2012 is clicked first and v2005 after it; the answer is 2005.
    QTest::newRow("the last click holds") << QStringList{"v2012", "v2005"} << "ok" << ::VersionChoice::kVersion2005;
    // Clicking a radio button that is already checked still emits clicked(), and that makes 7.0 a
    // choice.
    QTest::newRow("7.0 clicked though shown checked") << QStringList{"v70"} << "ok" << ::VersionChoice::kVersion70;
    QTest::newRow("converted 2000 to 2012") << QStringList{"c2000to2012"} << "ok"
                                            << ::VersionChoice::kConverted2000To2012;
    QTest::newRow("converted 2005 to 2008") << QStringList{"c2005to2008"} << "ok"
                                            << ::VersionChoice::kConverted2005To2008;
    // Cancel outweighs a version clicked before it.
    QTest::newRow("cancel") << QStringList{"v2008"} << "cancel" << ::VersionChoice::kCancelled;
  }
  void ChosenVersion() {
    QFETCH(QStringList, clicks);
    QFETCH(QString, button);
    QFETCH(::VersionChoice, choice);
    OnNextModal([clicks, button](QWidget* d) {
      QVERIFY(Child<QRadioButton>(d, "v70")->isChecked());
      // The Latin-1 copy lives to the end of the full expression, so the pointer into it holds for
      // the lookup.
      for (const QString& name : clicks) Child<QRadioButton>(d, name.toLatin1().constData())->click();
      Click(d, button.toLatin1().constData());
    });
    QCOMPARE(VersionDialog::Ask(nullptr), choice);
  }

  void CollationList() {
    std::vector<std::u16string> names = CollationNames();
    // Size and positions are pinned, so a name added, lost or moved shows up here.
    QCOMPARE(names.size(), size_t(5509));
    QCOMPARE(names[1], u"Albanian_BIN");
    QCOMPARE(names[19], u"Albanian_100_BIN");
    QCOMPARE(names.back(), u"SQL_Ukrainian_CP1251_CS_AS");
    // The default stands at the front and again at its own place, 5458. The list is thus not free
    // of duplicates, and a search by name finds the front one.
    QCOMPARE(names[0], u"SQL_Latin1_General_CP1_CI_AI");
    QCOMPARE(names[5458], u"SQL_Latin1_General_CP1_CI_AI");
    // The index of the first match, or -1 when the name is not in the list.
    auto at = [&names](const char16_t* name) {
      auto it = std::find(names.begin(), names.end(), std::u16string(name));
      return it == names.end() ? -1 : int(it - names.begin());
    };
    QVERIFY(at(u"Japanese_XJIS_140_CI_AI_VSS") > 0);
    QVERIFY(at(u"Japanese_Bushu_Kakusu_140_CS_AS_KS_WS_UTF8") > 0);
    QVERIFY(at(u"Latin1_General_100_BIN2_UTF8") > 0);
    QCOMPARE(at(u"Latin1_General_100_BIN2_UTF8"), at(u"Latin1_General_100_CS_AS_KS_WS_SC_UTF8") + 1);
    // Not every family has every version and ending: a name put together by pattern alone can be
    // missing.
    QCOMPARE(at(u"Latin1_General_140_BIN"), -1);
    QCOMPARE(at(u"Danish_Norwegian_100_BIN"), -1);
    // The order is not that of the characters: there "9" comes before "C", and the _90_ name would
    // be first.
    QVERIFY(at(u"Chinese_PRC_CS_AS_KS_WS") < at(u"Chinese_PRC_90_BIN"));
    // Albanian_100_BIN is at 19, so this name stands 49 places after it.
    QCOMPARE(at(u"Albanian_100_CS_AS_KS_WS_SC_UTF8"), 68);
  }

  void CollationDialogAnswers() {
    OnNextModal([](QWidget* d) {
      QTest::keyClick(d, Qt::Key_Escape);
      QVERIFY(d->isVisible());
      Click(d, "ok");
    });
    // OK without a choice gives the default, the same name as at the front of the list.
    QCOMPARE(CollationDialog::Ask(nullptr), QStringLiteral("SQL_Latin1_General_CP1_CI_AI"));
    OnNextModal([](QWidget* d) {
      Child<QComboBox>(d, "collation")->setCurrentText(QStringLiteral("Greek_100_CI_AS_SC"));
      Click(d, "ok");
    });
    QCOMPARE(CollationDialog::Ask(nullptr), QStringLiteral("Greek_100_CI_AS_SC"));
  }

  void FileStreamFolder() {
    QString picked;
    // The callback refers to picked, so setting that string decides what the next click on Browse
    // gets.
    FileStreamInput input{[&picked](QWidget*) { return picked; }};
    FileStreamDialog dialog(input);
    QCOMPARE(dialog.Folder(), QString());
    picked = QStringLiteral("/data/fs");
    Click(&dialog, "browse");
    picked.clear();
    Click(&dialog, "browse");  // a cancelled picker changes nothing
    QCOMPARE(dialog.Folder(), QStringLiteral("/data/fs"));
    QCOMPARE(Child<QLineEdit>(&dialog, "path")->text(), QStringLiteral("/data/fs"));
    // A new dialog starts empty: the folder is kept by the dialog, not by the input they share.
    FileStreamDialog again(input);
    QCOMPARE(again.Folder(), QString());
  }

  // The dialog is neither shown nor run modally here. The state of the box is read after OK, so it
  // must last beyond the click that ends the dialog.
  void InstructionRemembersTheBox() {
    InstructionDialog dialog;
    QVERIFY(!dialog.DoNotShowAgain());
    Child<QCheckBox>(&dialog, "doNotShow")->setChecked(true);
    Click(&dialog, "ok");
    QVERIFY(dialog.DoNotShowAgain());
  }

  void Notices() {
    QString caption;
    OnNextModal([&caption](QWidget* d) {
      // Taken before the click, because the click ends the notice and the caption is compared only
      // after the call has returned.
      caption = d->windowTitle();
      Click(d, "yes");
    });
    QVERIFY(AskResumeRepair(nullptr));
    QCOMPARE(caption, QStringLiteral("Resume Repair"));
    OnNextModal([&caption](QWidget* d) {
      caption = d->windowTitle();
      Click(d, "no");
    });
    QVERIFY(!AskOverwriteFile(nullptr));
    QCOMPARE(caption, QStringLiteral("Overwrite File"));
    OnNextModal([&caption](QWidget* d) {
      caption = d->windowTitle();
      Click(d, "ok");
    });
    // An outcome with nothing lost still gets its notice.
    ShowRepairComplete(nullptr, RepairCompleteText(RepairOutcome{}));
    QCOMPARE(caption, QStringLiteral("Repair Complete"));
  }

  // A name read from a damaged file is shown as it is: markup in it neither hides nor
  // styles the rest of the notice.
  void RepairCompleteShowsNamesAsPlainText() {
    // Read as markup, <b> would turn the rest bold and <!-- would open a comment that hides all
    // that follows.
    const QString crafted = QStringLiteral("n<b>2<!--.ndf");
    RepairOutcome outcome;
    // Both losses name the crafted file, and the table of the second carries markup of its own.
    outcome.losses = {{LossKind::kFileAbsent, u"", crafted.toStdU16String(), -1,
                       u"The secondary data file " + crafted.toStdU16String() + u" is missing."},
                      {LossKind::kTableInFile, u"dbo.<i>Orders", crafted.toStdU16String(), -1, u""}};
    QString shown;
    // Starts as AutoText, so that PlainText can only have come from the label.
    Qt::TextFormat format = Qt::AutoText;
    OnNextModal([&](QWidget* d) {
      auto* label = Child<QLabel>(d, "text");
      shown = label->text();
      format = label->textFormat();
      Click(d, "ok");
    });
    ShowRepairComplete(nullptr, RepairCompleteText(outcome));
    // text() returns the string as it was set, whatever the format. Only with the plain format
    // does it also tell what a person sees, so the checks below rest on this one.
    QCOMPARE(format, Qt::PlainText);
    QVERIFY2(shown.contains(QStringLiteral("The secondary data file n<b>2<!--.ndf is missing.")), qPrintable(shown));
    // What follows the crafted name is there to be read.
    QVERIFY2(shown.contains(QStringLiteral("dbo.<i>Orders")), qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral("Click 'Save' button to save what was repaired.")), qPrintable(shown));

    // Tooltips (paths, a save's reasons, grid values) show such a text as it is too; a
    // text without markup is left alone.
    for (const QString& tip : {crafted, QStringLiteral("<img src=x> 1 < 2 & 3"), QStringLiteral("a\nb <b>c</b>")}) {
      // As a tooltip draws it: as markup when it looks like markup, else as it is.
      const QString given = PlainToolTip(tip);
      // Drawing the tooltip and reading it back as plain text must give the tip again, with its
      // line breaks and signs. A tip that does not look like markup must come back as the very
      // same string.
      QTextDocument drawn;
      drawn.setHtml(given);
      QCOMPARE(Qt::mightBeRichText(given) ? drawn.toPlainText() : given, tip);
    }
    QCOMPARE(PlainToolTip(QStringLiteral("85.0000000000000000")), QStringLiteral("85.0000000000000000"));
  }
};

QTEST_MAIN(SmallDialogsTest)
#include "small_dialogs_test.moc"
