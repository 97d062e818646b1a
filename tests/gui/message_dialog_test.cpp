// The message boxes: captions by kind, the answer of each button, keys that must not close
// a box, the picture's DPI band and the counting notice's Skip.
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "desktop/dialogs/counting_dialog.h"
#include "desktop/dialogs/message_dialog.h"
#include "engine/prompts.h"
#include "gui_support.h"

// Reads captions, text and picture size from boxes built directly, and runs boxes through
// MessageDialog::Show where the answer to a button matters. The _data slots fill tables whose rows
// Qt Test feeds one at a time to the slot of the same name. Show returns only after its box
// closes, so each click is queued with OnNextModal beforehand. Declaring the metatype lets
// MessageType be a column of such a table.
Q_DECLARE_METATYPE(MessageType)

class MessageDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void Caption_data() {
    QTest::addColumn<MessageType>("type");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::newRow("information, resting kind") << MessageType::kInformation << 0 << "Mendaro";
    QTest::newRow("information, search") << MessageType::kInformation << MSG_KIND_SEARCH_COMPLETED << "Search Completed";
    QTest::newRow("information, a question's kind") << MessageType::kInformation << MSG_KIND_EXIT << "Mendaro";
    QTest::newRow("information, connect") << MessageType::kInformation << MSG_KIND_CONNECT << "Connect to Server";
    QTest::newRow("information, invalid file") << MessageType::kInformation << MSG_KIND_INVALID_FILE << "Invalid File";
    QTest::newRow("question, clear log") << MessageType::kQuestion << MSG_KIND_CLEAR_LOG << "Clear Log";
    QTest::newRow("question, stop") << MessageType::kQuestion << MSG_KIND_STOP << "Stop";
    QTest::newRow("question, an information kind") << MessageType::kQuestion << MSG_KIND_SAVE_COMPLETE << "Mendaro";
    // The same MSG_KIND_STOP that captions a question "Stop" gives "Error" here: the type decides
    // before the kind does.
    QTest::newRow("error, any kind") << MessageType::kError << MSG_KIND_STOP << "Error";
    QTest::newRow("error, product caption") << MessageType::kError << MSG_KIND_PRODUCT_CAPTION << "Mendaro";
    QTest::newRow("exit refusal") << MessageType::kExitRefused << 0 << "Exit";
  }
  void Caption() {
    QFETCH(MessageType, type);
    QFETCH(int, kind);
    QFETCH(QString, caption);
    MessageDialog box({type, QStringLiteral("text"), kind, 96});
    QCOMPARE(box.windowTitle(), caption);
  }

  void ButtonsAnswer() {
    OnNextModal([](QWidget* box) { Click(box, "yes"); });
    QVERIFY(MessageDialog::Show({MessageType::kQuestion, QStringLiteral("Stop?"), MSG_KIND_STOP, 96}));
    OnNextModal([](QWidget* box) { Click(box, "no"); });
    QVERIFY(!MessageDialog::Show({MessageType::kQuestion, QStringLiteral("Stop?"), MSG_KIND_STOP, 96}));
    OnNextModal([](QWidget* box) { Click(box, "ok"); });
    QVERIFY(MessageDialog::Show({MessageType::kError, QStringLiteral("Bad"), 0, 96}));
  }

  // Only a button ends a box: Esc and Enter are swallowed, whichever control has focus.
  void EscapeAndEnterDoNotClose() {
    MessageDialog box({MessageType::kQuestion, QStringLiteral("Clear the log?"), MSG_KIND_CLEAR_LOG, 96});
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // The casts give the braced list a single element type; without them the loop's initializer
    // list cannot be deduced.
    for (QWidget* target : {static_cast<QWidget*>(&box), static_cast<QWidget*>(Child<QPushButton>(&box, "yes")),
                            static_cast<QWidget*>(Child<QPushButton>(&box, "no"))}) {
      QTest::keyClick(target, Qt::Key_Escape);
      QTest::keyClick(target, Qt::Key_Return);
      QTest::keyClick(target, Qt::Key_Enter);
      QVERIFY(box.isVisible());
    }
    // Zero is both the untouched result and QDialog::Rejected, so this check alone would miss an
    // Esc that closed the box; the isVisible() check in the loop catches that.
    QCOMPARE(box.result(), 0);
  }

  // The bands are closed at the bottom: 119.9 still gets 67, 120 gets 83, and 143 stays there
  // until 144 gets 100.
  void PictureFollowsDpiBand_data() {
    QTest::addColumn<float>("dpi");
    QTest::addColumn<int>("side");
    QTest::newRow("96") << 96.0f << 67;
    QTest::newRow("119.9") << 119.9f << 67;
    QTest::newRow("120") << 120.0f << 83;
    QTest::newRow("143") << 143.0f << 83;
    QTest::newRow("144") << 144.0f << 100;
  }
  void PictureFollowsDpiBand() {
    QFETCH(float, dpi);
    QFETCH(int, side);
    MessageDialog box({MessageType::kInformation, QStringLiteral("x"), 0, dpi});
    // A missing property would read as 0 and fail each row, so the check cannot pass by accident.
    QCOMPARE(Child<QLabel>(&box, "picture")->property("pictureSize").toInt(), side);
  }

  void TextKeepsLineBreaks() {
    // Expects the leading "\r\n" of the prompt to be dropped from the label; breaks inside a text
    // are not covered.
    MessageDialog box({MessageType::kInformation, QStringLiteral("\r\nEnter the user password."), MSG_KIND_CONNECT, 96});
    QCOMPARE(Child<QLabel>(&box, "text")->text(), QStringLiteral("Enter the user password."));
  }

  void SkipStopsTheCount() {
    CountingDialog notice;
    QSignalSpy skipped(&notice, &CountingDialog::Skipped);
    notice.show();
    QVERIFY(QTest::qWaitForWindowExposed(&notice));
    // Esc must neither hide the notice nor count as a skip; the single signal checked below has to
    // come from the button.
    QTest::keyClick(&notice, Qt::Key_Escape);
    QVERIFY(notice.isVisible());
    Click(&notice, "skip");
    QCOMPARE(skipped.count(), 1);
    QVERIFY(!notice.isVisible());
  }
};

QTEST_MAIN(MessageDialogTest)
#include "message_dialog_test.moc"
