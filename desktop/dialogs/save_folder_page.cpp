/*
 * Asks for the destination folder, checks it and creates the export folder before the page is
 * accepted. The path can come from the start folder, from Browse or from typing, and OnSave checks
 * the field as it stands, whichever way it was filled. exportFolder_ is set only once the created
 * folder has proved to be a writable directory; after each error the page stays open for another
 * try. The folder picker and the error box are functions in the input, with defaults filled in by
 * the constructor.
 */
#include "desktop/dialogs/save_folder_page.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/dialogs/message_dialog.h"
#include "desktop/dialogs/page_parts.h"
#include "desktop/tasks/export_folder.h"

namespace {

// The start folder and a folder picked with Browse both go through here, so both get the
// destination path derived from the database file name in the same way.
QString PathFor(const QString& folder, const QString& fileName) {
  return QString::fromStdU16String(DestinationPathFor(folder.toStdU16String(), fileName.toStdU16String()));
}

}  // namespace

SaveFolderPage::SaveFolderPage(const SaveFolderPageInput& input, QWidget* parent)
    : MendaroDialog(QStringLiteral("Save Database"), parent), input_(input) {
  setObjectName(QStringLiteral("saveFolderPage"));
  // An empty function means the caller wants the standard one. After this, both can be called
  // without a check.
  if (!input_.chooseFolder) input_.chooseFolder = ChooseDestinationFolder;
  if (!input_.showError)
    input_.showError = [](QWidget* owner, const QString& text) {
      MessageDialog::Show({MessageType::kError, text, 0, 0}, owner);
    };

  QLabel* title = MakeTitle(QStringLiteral("Destination Path"), this);
  path_ = new QLineEdit(this);
  path_->setObjectName(QStringLiteral("path"));
  // Typed or pasted as well as browsed: Save checks what was typed.
  path_->setMinimumWidth(380);
  path_->setText(PathFor(input_.startFolder, input_.databaseFileName));
  path_->setToolTip(PlainToolTip(path_->text()));
  QPushButton* browse = MakeButton(QStringLiteral("Browse"), ButtonRole::kSecondary, this);
  browse->setObjectName(QStringLiteral("browse"));
  openAfter_ = new QCheckBox(QStringLiteral("Open destination folder after saving repaired database."), this);
  openAfter_->setObjectName(QStringLiteral("openAfter"));
  openAfter_->setChecked(true);

  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(path_, 1);
  pathRow->addWidget(browse);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 12);
  layout->setSpacing(10);
  layout->addWidget(title);
  layout->addLayout(pathRow);
  layout->addWidget(openAfter_);
  layout->addStretch(1);
  // Appends the separator and the buttons to the layout, so it has to come after the page's own
  // rows. Back sets back_ through the pointer passed here.
  PageButtons buttons = AddPageButtons(layout, this, QStringLiteral("Save"), QStringLiteral("save"), &back_);
  setMinimumSize(600, 210);

  connect(browse, &QPushButton::clicked, this, [this] {
    QString folder = input_.chooseFolder(this);
    // An empty text means the picker was cancelled: the path shown stays.
    if (folder.isEmpty()) return;
    path_->setText(PathFor(folder, input_.databaseFileName));
    path_->setToolTip(PlainToolTip(path_->text()));
  });
  connect(buttons.primary, &QPushButton::clicked, this, &SaveFolderPage::OnSave);
  setTabOrder(browse, openAfter_);
  setTabOrder(openAfter_, buttons.back);
  setTabOrder(buttons.back, buttons.cancel);
  setTabOrder(buttons.cancel, buttons.primary);
}

QString SaveFolderPage::Destination() const {
  return QString::fromStdU16String(WithOneTrailingSeparator(path_->text().toStdU16String()));
}

bool SaveFolderPage::OpenFolderAfterSave() const { return openAfter_->isChecked(); }

// A folder that could not be made would only show later as every part file failing: say
// so now and let the user choose another.
void SaveFolderPage::OnSave() {
  // The trimmed text is written back because Destination() reads the field again further down. The
  // folder checked and the folder used are then the same.
  QString typed = path_->text().trimmed();
  path_->setText(typed);
  QFileInfo destination(typed);
  QString problem;
  // A relative path would depend on the program's working directory. A path that does not exist
  // yet passes both tests; only an existing entry that is no folder is refused.
  if (typed.isEmpty() || !destination.isAbsolute())
    problem = QStringLiteral("Type the full path of the destination folder, beginning with /:\n\n") + typed;
  else if (destination.exists() && !destination.isDir())
    problem = typed + QStringLiteral(" is a file, not a folder.\n\nType the path of a folder, or choose one with Browse.");
  if (!problem.isEmpty()) {
    input_.showError(this, problem);
    return;
  }
  QString folder = QString::fromStdU16String(CreateExportFolder(Destination().toStdU16String()));
  // Success is judged by looking at the disk: the returned path must be a directory and writable,
  // or the error names it and nothing is accepted.
  if (!QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable()) {
    input_.showError(this, QStringLiteral("\r\nThe destination folder could not be created:\n%1\n\n"
                                          "Choose another folder with Browse.")
                               .arg(folder));
    return;
  }
  exportFolder_ = folder;
  // Clears what an earlier Back may have left, so that WentBack() is false after a save.
  back_ = false;
  accept();
}
