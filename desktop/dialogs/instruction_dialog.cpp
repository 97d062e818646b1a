/*
 * Shows a notice with a picture, a text and a "Do not show again" box. The dialog stores nothing:
 * the caller reads the box through DoNotShowAgain() once it has closed.
 */
#include "desktop/dialogs/instruction_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/dialogs/pictures.h"

InstructionDialog::InstructionDialog(const InstructionInput& input, QWidget* parent)
    : MendaroDialog(QStringLiteral("Instruction"), parent) {
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("picture"));
  SetPicture(picture, PictureKind::kInformation, input.dpi);
  auto* text = new QLabel(input.text, this);
  text->setObjectName(QStringLiteral("text"));
  // Plain text shows the caller's words as they are: line breaks stay, and a "<" is not taken for
  // markup.
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setMinimumWidth(420);
  doNotShow_ = new QCheckBox(QStringLiteral("Do not show again"), this);
  doNotShow_->setObjectName(QStringLiteral("doNotShow"));
  QPushButton* ok = MakeButton(QStringLiteral("OK"), ButtonRole::kPrimary, this);
  ok->setObjectName(QStringLiteral("ok"));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* top = new QHBoxLayout;
  top->setSpacing(18);
  top->addWidget(picture, 0, Qt::AlignTop);
  // The text takes the spare width while the picture keeps its size at the top.
  top->addWidget(text, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(doNotShow_);
  bottom->addStretch(1);
  bottom->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 18, 18, 12);
  layout->addLayout(top, 1);
  layout->addSpacing(8);
  layout->addWidget(MakeSeparator(this));
  layout->addLayout(bottom);
}

// Reads the box itself, so a tick counts however the dialog was closed.
bool InstructionDialog::DoNotShowAgain() const { return doNotShow_->isChecked(); }
