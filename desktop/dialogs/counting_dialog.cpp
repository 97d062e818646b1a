/*
 * Shows a notice while records are counted and reports a press of Skip through the Skipped()
 * signal. It does no counting itself and does not block its owner.
 */
#include "desktop/dialogs/counting_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CountingDialog::CountingDialog(QWidget* parent) : MendaroDialog(QStringLiteral("Counting Table Records"), parent) {
  setModal(false);
  auto* text = new QLabel(QStringLiteral("Counting the number of records for each table in the database. \n\n"
                                         "You may skip this step without impacting the repair process."),
                          this);
  text->setWordWrap(true);
  text->setMinimumWidth(380);
  QPushButton* skip = MakeButton(QStringLiteral("Skip"), ButtonRole::kPrimary, this);
  skip->setObjectName(QStringLiteral("skip"));
  // The signal goes out before the window closes, and this button is the one place here that emits
  // it.
  connect(skip, &QPushButton::clicked, this, [this] {
    emit Skipped();
    close();
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 18, 18, 12);
  layout->addWidget(text, 1);
  layout->addWidget(MakeSeparator(this));
  layout->addLayout(MakeButtonRow({skip}));
}
