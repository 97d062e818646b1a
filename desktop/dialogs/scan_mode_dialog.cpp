/*
 * Lets the user pick one of two scan depths and turns the choice into a number. The constructor
 * builds the two options, Ask runs the dialog modally, and ScanMode reads the radio buttons once
 * OK has closed it.
 */
#include "desktop/dialogs/scan_mode_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The left margin of 24 indents the text beneath the option it explains.
QLabel* Description(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setProperty("role", QStringLiteral("description"));
  label->setContentsMargins(24, 0, 0, 0);
  return label;
}

}  // namespace

ScanModeDialog::ScanModeDialog(QWidget* parent) : MendaroDialog(QStringLiteral("Select Scan Mode"), parent) {
  standard_ = new QRadioButton(QStringLiteral("Standard Scan (Recommended)"), this);
  advanced_ = new QRadioButton(QStringLiteral("Advanced Scan"), this);
  standard_->setObjectName(QStringLiteral("standard"));
  advanced_->setObjectName(QStringLiteral("advanced"));
  // Both buttons share this dialog as parent, so Qt makes them exclusive: checking one unchecks
  // the other, and one of them stays checked from here on.
  standard_->setChecked(true);
  QPushButton* ok = MakeOkButton(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 12);
  layout->setSpacing(6);
  layout->addWidget(standard_);
  layout->addWidget(Description(
      QStringLiteral("This repairs the database in most of the corruption cases and is quite fast."), this));
  layout->addSpacing(12);
  layout->addWidget(advanced_);
  layout->addWidget(Description(QStringLiteral("Choose this option in case, you find some data to be missing in "
                                               "'Standard Scan'. This is a rigorous process and the scan may take "
                                               "time upto few hours."),
                                this));
  layout->addSpacing(12);
  layout->addWidget(MakeSeparator(this));
  layout->addLayout(MakeButtonRow({ok}));
  setMinimumWidth(520);
}

// Reading one button is enough because the two exclude each other: advanced checked gives 2,
// otherwise standard is checked and gives 1.
uint8_t ScanModeDialog::ScanMode() const { return advanced_->isChecked() ? 2 : 1; }

uint8_t ScanModeDialog::Ask(QWidget* parent) {
  ScanModeDialog dialog(parent);
  // Closed from its title bar: the user chose no scan, so none starts.
  if (dialog.exec() != QDialog::Accepted) return 0;
  // The dialog is closed but still alive here, so its buttons can still be read.
  return dialog.ScanMode();
}
