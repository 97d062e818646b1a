/*
 * Shows the two saving modes as radio buttons beside a title and a text that follow the choice.
 * The repair's scan mode sets the first choice, and the caller reads Speed() once exec() has
 * returned accepted.
 */
#include "desktop/dialogs/save_speed_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "desktop/dialogs/page_parts.h"

SaveSpeedPage::SaveSpeedPage(const SaveSpeedPageInput& input, QWidget* parent)
    : MendaroDialog(QStringLiteral("Save Database"), parent) {
  setObjectName(QStringLiteral("saveSpeedPage"));
  fast_ = new QRadioButton(QStringLiteral("Fast Saving"), this);
  standard_ = new QRadioButton(QStringLiteral("Standard Saving"), this);
  fast_->setObjectName(QStringLiteral("fast"));
  standard_->setObjectName(QStringLiteral("standard"));

  auto* modes = new QVBoxLayout;
  modes->setSpacing(10);
  modes->addWidget(MakeTitle(QStringLiteral("Save Mode"), this));
  modes->addSpacing(4);
  modes->addWidget(fast_);
  modes->addWidget(standard_);
  modes->addStretch(1);
  // The body hands back two labels that ShowMode fills, so ShowMode may run only after these
  // pointers are set.
  ChoiceBody body = MakeChoiceBody(modes, this, QStringLiteral("modeTitle"), QStringLiteral("modeText"));
  modeTitle_ = body.title;
  modeText_ = body.text;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 12);
  layout->addLayout(body.layout, 1);
  layout->addSpacing(8);
  PageButtons buttons = AddPageButtons(layout, this, QStringLiteral("Save"), QStringLiteral("save"), &back_);
  setMinimumSize(600, 250);

  // clicked comes from the user's action and not from setChecked(), so the constructor calls
  // ShowMode itself for the first choice.
  connect(fast_, &QRadioButton::clicked, this, [this] { ShowMode(true); });
  connect(standard_, &QRadioButton::clicked, this, [this] { ShowMode(false); });
  connect(buttons.primary, &QPushButton::clicked, this, [this] {
    // Clears what an earlier Back may have left, so an accepted page does not report WentBack().
    back_ = false;
    accept();
  });
  setTabOrder(fast_, standard_);
  setTabOrder(standard_, buttons.back);
  setTabOrder(buttons.back, buttons.cancel);
  setTabOrder(buttons.cancel, buttons.primary);

  // Just 1 proposes Fast Saving; 2 and every other value, 0 included, fall to Standard Saving.
  bool fast = input.scanMode == 1;
  (fast ? fast_ : standard_)->setChecked(true);
  ShowMode(fast);
}

void SaveSpeedPage::ShowMode(bool fast) {
  modeTitle_->setText(fast ? QStringLiteral("Fast Saving") : QStringLiteral("Standard Saving"));
  modeText_->setText(fast ? QStringLiteral("This saving option is advisable for large databases. It saves the data "
                                           "first and then saves indexes.")
                          : QStringLiteral("This is a conventional way of saving repaired database. It saves the data "
                                           "and the indexes at the same time."));
}

// Radio buttons of one parent exclude each other, so testing one of them is enough.
SaveSpeed SaveSpeedPage::Speed() const { return fast_->isChecked() ? SaveSpeed::kFast : SaveSpeed::kStandard; }
