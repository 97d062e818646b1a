/*
 * Offers the names from CollationNames() in a drop-down list and hands back the selected one.
 * Ask() runs the dialog modally and then reads the list, whatever way the dialog was closed.
 */
#include "desktop/dialogs/collation_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "desktop/tasks/collation_names.h"

CollationDialog::CollationDialog(QWidget* parent) : MendaroDialog(QStringLiteral("Database Collation"), parent) {
  auto* prompt = new QLabel(QStringLiteral("Select the appropriate database collation from the drop-down list:"), this);
  list_ = new QComboBox(this);
  list_->setObjectName(QStringLiteral("collation"));
  QStringList names;
  for (const std::u16string& name : CollationNames()) names << QString::fromStdU16String(name);
  list_->addItems(names);
  // The first name is selected from the start, so OK without a choice still gives an answer.
  list_->setCurrentIndex(0);
  list_->setMaxVisibleItems(20);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 12);
  layout->setSpacing(10);
  layout->addWidget(prompt);
  layout->addWidget(list_);
  layout->addStretch(1);
  layout->addWidget(MakeSeparator(this));
  layout->addLayout(MakeButtonRow({MakeOkButton(this)}));
  setMinimumWidth(520);
}

QString CollationDialog::Collation() const { return list_->currentText(); }

// The result of exec() is not used: closing the window counts like OK and returns the current
// entry.
QString CollationDialog::Ask(QWidget* parent) {
  CollationDialog dialog(parent);
  dialog.exec();
  return dialog.Collation();
}
