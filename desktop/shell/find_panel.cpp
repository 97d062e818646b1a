/*
 * Lays out the search controls and passes clicks and edits on as signals, while its owner drives
 * the button states through the Enable methods, ShowArrows and Reset. A click on the search button
 * swaps it for the two arrows, and Reset brings it back. The search direction is kept apart from
 * the buttons, changed by a key press in the text field or by SetForward.
 */
#include "desktop/shell/find_panel.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

FindPanel::FindPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FindPanel"));
  text_ = new QLineEdit(this);
  text_->setObjectName(QStringLiteral("FindText"));
  text_->setPlaceholderText(QStringLiteral("Find in tree"));
  text_->setClearButtonEnabled(true);
  text_->setMinimumWidth(200);
  matchCase_ = new QCheckBox(QStringLiteral("Match Case"), this);
  matchCase_->setObjectName(QStringLiteral("MatchCase"));
  wholeWord_ = new QCheckBox(QStringLiteral("Match Whole Word"), this);
  wholeWord_->setObjectName(QStringLiteral("MatchWholeWord"));
  auto button = [this](const char* name, const QString& text, const QString& tip) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setMinimumWidth(34);
    return b;
  };
  search_ = button("FindSearch", QStringLiteral("Search"), QStringLiteral("Search the tree"));
  search_->setMinimumWidth(72);
  back_ = button("FindBack", QStringLiteral("<"), QStringLiteral("Back"));
  next_ = button("FindNext", QStringLiteral(">"), QStringLiteral("Next"));

  auto* caption = new QLabel(QStringLiteral("Search"), this);
  caption->setObjectName(QStringLiteral("PanelCaption"));
  caption->setAlignment(Qt::AlignCenter);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 4, 8, 0);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(2);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(2);
  buttons->addWidget(search_);
  buttons->addWidget(back_);
  buttons->addWidget(next_);
  grid->addWidget(text_, 0, 0);
  grid->addLayout(buttons, 0, 1);
  auto* options = new QHBoxLayout;
  options->addWidget(matchCase_);
  options->addWidget(wholeWord_);
  options->addStretch();
  grid->addLayout(options, 1, 0, 1, 2);
  // The empty stretching row takes the spare height and keeps the caption at the bottom.
  grid->setRowStretch(2, 1);
  grid->addWidget(caption, 3, 0, 1, 2);

  connect(search_, &QToolButton::clicked, this, [this] {
    // The arrows are shown before the signal, so a directly connected receiver that calls Reset or
    // ShowArrows has the last word.
    ShowArrows(true);
    emit SearchRequested();
  });
  connect(next_, &QToolButton::clicked, this, &FindPanel::NextRequested);
  connect(back_, &QToolButton::clicked, this, &FindPanel::BackRequested);
  connect(text_, &QLineEdit::textChanged, this, &FindPanel::TextChanged);
  // The filter watches the text field alone, so the direction keys work only while it has the
  // focus.
  text_->installEventFilter(this);
  // Comes last because Reset touches the widgets created above.
  Reset(false);
}

QString FindPanel::Text() const { return text_->text(); }
// Toggling either option emits no signal of the panel; the owner has to read them when it needs
// them.
bool FindPanel::MatchCase() const { return matchCase_->isChecked(); }
bool FindPanel::MatchWholeWord() const { return wholeWord_->isChecked(); }

void FindPanel::Reset(bool enabled) {
  // Without the block, clearing a filled field would emit TextChanged and the owner would take the
  // reset for an edit by the user.
  text_->blockSignals(true);
  text_->clear();
  text_->blockSignals(false);
  matchCase_->setChecked(false);
  wholeWord_->setChecked(false);
  text_->setEnabled(enabled);
  matchCase_->setEnabled(enabled);
  wholeWord_->setEnabled(enabled);
  ShowArrows(false);
  // No TextChanged follows a reset, so the button is disabled here directly. The enabled state of
  // the arrows and the search direction are left as they were.
  search_->setEnabled(false);
}

// Either the search button or the pair of arrows is visible, never both.
void FindPanel::ShowArrows(bool arrows) {
  search_->setVisible(!arrows);
  back_->setVisible(arrows);
  next_->setVisible(arrows);
}

void FindPanel::EnableBack(bool enabled) { back_->setEnabled(enabled); }
void FindPanel::EnableNext(bool enabled) { next_->setEnabled(enabled); }
void FindPanel::EnableSearch(bool enabled) { search_->setEnabled(enabled); }

bool FindPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == text_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F3 && (key->modifiers() & Qt::AltModifier)) {
      // Only records the direction and starts no search: Alt+F3 sets true, Alt+Shift+F3 sets
      // false, and F3 without Alt goes on to the field as usual.
      forward_ = !(key->modifiers() & Qt::ShiftModifier);
      return true;
    }
    // Enter starts nothing: the buttons do.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return true;
  }
  return QWidget::eventFilter(watched, event);
}
