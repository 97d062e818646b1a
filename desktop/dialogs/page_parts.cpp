/*
 * Supplies the folder picker, the closing button row and the two-column body used by the wizard
 * pages. The widgets are created as children of the page, which owns them, and the returned
 * structs merely point to them. A page first fills its own layout, then calls AddPageButtons,
 * because that appends to the end of the layout.
 */
#include "desktop/dialogs/page_parts.h"

#include <QDialog>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/dialogs/last_folder.h"
#include "desktop/dialogs/look.h"

// The picker opens at the folder LastFolder() gives, and its result is handed to RememberFolder().
QString ChooseDestinationFolder(QWidget* owner) {
  QString folder =
      QFileDialog::getExistingDirectory(owner, QStringLiteral("Select destination to store repaired database."), LastFolder());
  RememberFolder(folder);
  return folder;
}

PageButtons AddPageButtons(QVBoxLayout* layout, QDialog* page, const QString& primaryText,
                           const QString& primaryName, bool* wentBack) {
  PageButtons made;
  auto* row = new QHBoxLayout;
  // The click handler keeps the pointer itself, so the bool must live as long as the page. Without
  // a pointer, made.back stays null and callers must not use it.
  if (wentBack) {
    made.back = MakeButton(QStringLiteral("Back"), ButtonRole::kLink, page);
    made.back->setObjectName(QStringLiteral("back"));
    QObject::connect(made.back, &QPushButton::clicked, page, [page, wentBack] {
      *wentBack = true;
      // reject() announces the end of the page at once, so the flag has to be set before it.
      page->reject();
    });
    row->addWidget(made.back);
  }
  made.cancel = MakeButton(QStringLiteral("Cancel"), ButtonRole::kSecondary, page);
  made.cancel->setObjectName(QStringLiteral("cancel"));
  QObject::connect(made.cancel, &QPushButton::clicked, page, &QDialog::reject);
  made.primary = MakeButton(primaryText, ButtonRole::kPrimary, page);
  made.primary->setObjectName(primaryName);
  row->addStretch(1);
  row->addWidget(made.cancel);
  row->addWidget(made.primary);
  layout->addWidget(MakeSeparator(page));
  layout->addLayout(row);
  return made;
}

// The title and text start empty. The returned layout has no parent, so the caller has to add it
// to the page's layout.
ChoiceBody MakeChoiceBody(QLayout* choices, QWidget* page, const QString& titleName, const QString& textName) {
  ChoiceBody made;
  made.title = MakeTitle(QString(), page);
  made.title->setObjectName(titleName);
  made.text = new QLabel(page);
  made.text->setObjectName(textName);
  made.text->setProperty("role", QStringLiteral("description"));
  made.text->setWordWrap(true);
  made.text->setAlignment(Qt::AlignTop | Qt::AlignLeft);

  auto* description = new QVBoxLayout;
  description->setSpacing(8);
  description->addWidget(made.title);
  description->addWidget(made.text, 1);

  made.layout = new QHBoxLayout;
  made.layout->setSpacing(18);
  // Stretch 0 keeps the choices at their natural width, while the description takes the rest with
  // stretch 1.
  made.layout->addLayout(choices, 0);
  made.layout->addWidget(MakeSeparator(page, true));
  made.layout->addLayout(description, 1);
  return made;
}
