// The program's look, shared by every dialog and the main window: a light palette and one
// style sheet. Buttons, links, titles and separators take their look from a "role"
// property, so no control draws itself.
#pragma once

#include <QDialog>
#include <QString>

#include <initializer_list>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPalette;
class QPushButton;
class QWidget;

enum class ButtonRole { kPrimary, kSecondary, kDanger, kLink };

// The application-wide palette and style sheet.
QPalette MendaroPalette();
QString MendaroStyleSheet();

QPushButton* MakeButton(const QString& text, ButtonRole role, QWidget* parent);
// The primary "OK" button (object name "ok") that accepts `dialog`.
QPushButton* MakeOkButton(QDialog* dialog);
// The row a dialog ends with: its buttons at the right, in the order given.
QHBoxLayout* MakeButtonRow(std::initializer_list<QWidget*> buttons);
// A horizontal (or vertical) hair line between parts of a dialog.
QFrame* MakeSeparator(QWidget* parent, bool vertical = false);
// A bold heading.
QLabel* MakeTitle(const QString& text, QWidget* parent);
// A tooltip that shows `text` as it is: a name, path or value with markup in it is never
// drawn as markup (a tooltip otherwise guesses); any other text is left as it is.
QString PlainToolTip(const QString& text);

// Every dialog of the program: white, no close box, and Esc and Enter do nothing, so only
// its buttons end it.
class MendaroDialog : public QDialog {
  Q_OBJECT
 public:
  explicit MendaroDialog(const QString& caption, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
};
