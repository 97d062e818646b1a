/*
 * Builds the light look of the dialogs and the small factories for their controls. A factory puts
 * a "role" property on a widget and the style sheet chooses colours and borders by it, so the
 * words set here must match the selectors there. MendaroDialog installs the palette and the sheet
 * on itself, and its children inherit them. It also swallows Escape and Enter and strips default
 * buttons on show: the first stops the dialog from reacting to Enter, the second a focused button.
 */
#include "desktop/dialogs/look.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QTextDocument>
#include <QPushButton>

namespace {

// The returned words are what the role selectors in MendaroStyleSheet compare with. The sheet has
// no rule for "secondary", so such a button gets the plain QPushButton rules.
const char* RoleName(ButtonRole role) {
  switch (role) {
    case ButtonRole::kPrimary: return "primary";
    case ButtonRole::kDanger: return "danger";
    case ButtonRole::kLink: return "link";
    case ButtonRole::kSecondary: break;
  }
  return "secondary";
}

}  // namespace

QPalette MendaroPalette() {
  QPalette p;
  const QColor white(255, 255, 255), text(32, 32, 32), blue(2, 121, 255);
  p.setColor(QPalette::Window, white);
  p.setColor(QPalette::Base, white);
  p.setColor(QPalette::AlternateBase, QColor(245, 245, 245));
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, white);
  p.setColor(QPalette::ButtonText, blue);
  p.setColor(QPalette::Highlight, QColor(204, 228, 255));
  p.setColor(QPalette::HighlightedText, text);
  p.setColor(QPalette::Link, QColor(0, 0, 255));
  p.setColor(QPalette::LinkVisited, QColor(128, 0, 128));
  // setColor without a group sets every group, the disabled one included, so these paler colours
  // must come after the general ones or they would be overwritten.
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 150, 150));
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(150, 150, 150));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(160, 190, 230));
  return p;
}

// A role selector weighs as much as a state such as :hover, and of two equal rules the later one
// wins. The primary rule's background therefore hides the general hover, pressed and disabled
// ones, which is why primary repeats all three states. Sizes are those of the content: a 72px
// minimum with 14px padding and a 1px border on both sides makes a button at least 72 + 28 + 2 =
// 102px wide.
QString MendaroStyleSheet() {
  return QStringLiteral(
      "QDialog { background: #ffffff; }"
      "QPushButton { background: #ffffff; color: #0279ff; border: 1px solid #0279ff; border-radius: 3px;"
      "  padding: 4px 14px; min-width: 72px; min-height: 18px; }"
      "QPushButton:hover { background: #eaf3ff; }"
      "QPushButton:pressed { background: #d3e7ff; }"
      "QPushButton:disabled { color: #a9c8ee; border-color: #c8dcf5; }"
      "QPushButton[role=\"primary\"] { background: #0279ff; color: #ffffff; }"
      "QPushButton[role=\"primary\"]:hover { background: #1b88ff; }"
      "QPushButton[role=\"primary\"]:pressed { background: #0064d6; }"
      "QPushButton[role=\"primary\"]:disabled { background: #a9cdfc; color: #f4f8ff; border-color: #a9cdfc; }"
      "QPushButton[role=\"danger\"] { color: #f23939; border-color: #f23939; }"
      "QPushButton[role=\"link\"] { border: none; background: transparent; color: #0000ff;"
      "  text-decoration: underline; padding: 0px; min-width: 0px; text-align: left; }"
      "QPushButton[role=\"link\"][visited=\"true\"] { color: #800080; }"
      "QLabel[role=\"title\"] { font-weight: bold; font-size: 11pt; color: #1a1a1a; }"
      "QLabel[role=\"description\"] { color: #404040; }"
      "QFrame[role=\"separator\"] { background: #d6d6d6; border: none; }"
      "QLineEdit, QComboBox { border: 1px solid #b9c6d6; border-radius: 2px; padding: 3px 4px; background: #ffffff; }"
      "QLineEdit:disabled, QComboBox:disabled { background: #f3f5f8; color: #7a7a7a; }"
      "QLineEdit:focus, QComboBox:focus { border-color: #0279ff; }"
      "QGroupBox { border: 1px solid #d6d6d6; border-radius: 3px; margin-top: 8px; padding-top: 6px; }"
      "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; color: #404040; }"
      "QProgressBar { border: 1px solid #b9c6d6; border-radius: 2px; background: #ffffff; text-align: center; }"
      "QProgressBar::chunk { background: #0279ff; }"
      "QHeaderView::section { background: #f3f5f8; border: none; border-right: 1px solid #d6d6d6;"
      "  border-bottom: 1px solid #d6d6d6; padding: 3px 6px; }"
      "QTableView, QTreeView, QListView { border: 1px solid #d6d6d6; gridline-color: #e4e4e4; }");
}

QPushButton* MakeButton(const QString& text, ButtonRole role, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  // Set before the button is first styled: a property changed after that does not restyle the
  // widget by itself.
  button->setProperty("role", QString::fromLatin1(RoleName(role)));
  button->setAutoDefault(false);
  if (role == ButtonRole::kLink) button->setCursor(Qt::PointingHandCursor);
  return button;
}

QPushButton* MakeOkButton(QDialog* dialog) {
  QPushButton* ok = MakeButton(QStringLiteral("OK"), ButtonRole::kPrimary, dialog);
  ok->setObjectName(QStringLiteral("ok"));
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  return ok;
}

// The row has no parent yet. The caller has to add it to a layout, which then owns it. The stretch
// in front takes the spare width.
QHBoxLayout* MakeButtonRow(std::initializer_list<QWidget*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (QWidget* button : buttons) row->addWidget(button);
  return row;
}

// Only the thickness is fixed, so the layout can stretch the line in the other direction. The
// visible colour is the separator background of the style sheet.
QFrame* MakeSeparator(QWidget* parent, bool vertical) {
  auto* line = new QFrame(parent);
  line->setProperty("role", QStringLiteral("separator"));
  if (vertical)
    line->setFixedWidth(1);
  else
    line->setFixedHeight(1);
  return line;
}

// The converted text is itself rich text with its special characters escaped, so a name that
// contains a bold tag shows the tag's letters. The no-wrap mode keeps a long path on one line.
QString PlainToolTip(const QString& text) {
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap) : text;
}

QLabel* MakeTitle(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setProperty("role", QStringLiteral("title"));
  return label;
}

MendaroDialog::MendaroDialog(const QString& caption, QWidget* parent) : QDialog(parent) {
  setWindowTitle(caption);
  // CustomizeWindowHint turns off the default title bar hints, so just the title named after it is
  // asked for.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setPalette(MendaroPalette());
  setAutoFillBackground(true);
  setStyleSheet(MendaroStyleSheet());
}

// The base class would reject the dialog on Escape and click a default button on Enter. Accepting
// the event without calling it prevents both and keeps the key from travelling on to a parent.
// Key_Return is the main key, Key_Enter the one on the keypad.
void MendaroDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

// A focused push button would click on Enter: no button of ours is an "auto default" one.
void MendaroDialog::showEvent(QShowEvent* event) {
  // The search covers nested children too, so it also reaches buttons that were not made by
  // MakeButton. A button added while the dialog is visible is treated at the next show.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  QDialog::showEvent(event);
}
