/*
 * Asks for the top folder of the filestream files. Browse calls the picker held in input_, and a
 * choice is stored in folder_ and shown in the path box; the caller reads it through Folder()
 * after the dialog ends.
 */
#include "desktop/dialogs/filestream_dialog.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/dialogs/last_folder.h"

FileStreamDialog::FileStreamDialog(const FileStreamInput& input, QWidget* parent)
    : MendaroDialog(QStringLiteral("Filestream File Location"), parent), input_(input) {
  // Without a picker from the caller, the system's folder dialog is used. It opens in the last
  // folder, and a cancelled one returns an empty string, which RememberFolder ignores.
  if (!input_.chooseFolder)
    input_.chooseFolder = [](QWidget* owner) {
      QString folder = QFileDialog::getExistingDirectory(
          owner, QStringLiteral("Select the top level folder for all filestream files."), LastFolder());
      RememberFolder(folder);
      return folder;
    };
  auto* prompt = new QLabel(QStringLiteral("This database contains filestream datatype tables. Select the filestream "
                                           "files folder path to repair tables."),
                            this);
  prompt->setWordWrap(true);
  path_ = new QLineEdit(this);
  path_->setObjectName(QStringLiteral("path"));
  // The box only displays the path; it cannot be typed into, so folder_ and the shown text change
  // together.
  path_->setReadOnly(true);
  path_->setEnabled(false);
  QPushButton* browse = MakeButton(QStringLiteral("Browse"), ButtonRole::kSecondary, this);
  browse->setObjectName(QStringLiteral("browse"));
  QPushButton* cancel = MakeButton(QStringLiteral("Cancel"), ButtonRole::kSecondary, this);
  cancel->setObjectName(QStringLiteral("cancel"));
  QPushButton* ok = MakeOkButton(this);
  connect(browse, &QPushButton::clicked, this, [this] {
    QString folder = input_.chooseFolder(this);
    // A cancelled picker leaves an earlier choice as it was.
    if (folder.isEmpty()) return;
    folder_ = folder;
    path_->setText(folder);
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(path_, 1);
  pathRow->addWidget(browse);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 12);
  layout->setSpacing(10);
  layout->addWidget(prompt);
  layout->addLayout(pathRow);
  layout->addStretch(1);
  layout->addWidget(MakeSeparator(this));
  layout->addLayout(MakeButtonRow({cancel, ok}));
  setMinimumWidth(520);
}
