/*
 * Builds the About box from an AboutInput and, for the About command, collects that input first.
 * ShowAbout reads the settings and the os-release file, fills in fallbacks and runs the dialog
 * modally. The constructor puts a coloured panel on the left and a column on the right with two
 * sections of name and value rows, a support link if the address qualifies, and the buttons. The
 * widgets are children of the dialog and go with it.
 */
#include "desktop/dialogs/about_dialog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QSettings>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "desktop/tasks/about_info.h"

namespace {

// Makes the value half of a row. The text can be selected with the mouse so that a user can copy
// it, and the object name lets the label be found among the dialog's children.
QLabel* Value(const QString& text, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// Adds a title, a separator and a two-column grid to the layout. The value labels arrive already
// made; the name labels are made here.
void AddSection(QVBoxLayout* layout, const QString& title, const QList<QPair<QString, QLabel*>>& rows,
                QWidget* parent) {
  layout->addWidget(MakeTitle(title, parent));
  layout->addWidget(MakeSeparator(parent));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  int row = 0;
  for (const auto& r : rows) {
    grid->addWidget(new QLabel(r.first, parent), row, 0);
    // The row number goes up only after the second cell, so a name and its value share a row.
    grid->addWidget(r.second, row++, 1);
  }
  // Column 1 takes the spare width, which keeps the values next to their names.
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);
}

}  // namespace

AboutDialog::AboutDialog(const AboutInput& input, QWidget* parent) : MendaroDialog(QStringLiteral("About"), parent) {
  setObjectName(QStringLiteral("about"));
  auto* side = new QLabel(QStringLiteral("Mendaro"), this);
  side->setObjectName(QStringLiteral("side"));
  side->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  side->setFixedWidth(170);
  // The rule selects by the object name set above; renaming the label without changing the
  // selector would lose the colours.
  side->setStyleSheet(QStringLiteral(
      "QLabel#side { color: #ffffff; font-size: 16pt; font-weight: bold; padding-bottom: 24px;"
      " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #0279ff, stop:1 #00489c); }"));

  auto* info = new QVBoxLayout;
  info->setSpacing(8);
  QLabel* product = MakeTitle(QStringLiteral("Mendaro"), this);
  product->setStyleSheet(QStringLiteral("font-size: 14pt;"));
  info->addWidget(product);
  info->addSpacing(6);
  AddSection(info, QStringLiteral("Product Information"),
             {{QStringLiteral("Edition :"), Value(input.edition, "edition", this)},
              {QStringLiteral("Version :"), Value(input.version, "version", this)}},
             this);
  info->addSpacing(6);
  AddSection(info, QStringLiteral("System Information"),
             {{QStringLiteral("O. S. :"), Value(input.systemName, "systemName", this)},
              {QStringLiteral("Version :"), Value(QStringLiteral(" ") + input.systemVersion, "systemVersion", this)}},
             this);
  info->addSpacing(6);

  QUrl support(input.supportLink);
  bool linkable = support.scheme() == QStringLiteral("https") || support.scheme() == QStringLiteral("mailto");
  if (linkable) {
    QPushButton* contact = MakeButton(QStringLiteral("Contact Support"), ButtonRole::kLink, this);
    contact->setObjectName(QStringLiteral("contact"));
    contact->setToolTip(support.toString());
    connect(contact, &QPushButton::clicked, this, [this, contact, support] {
      // Set before the address is opened, so SupportVisited() reports the click even if the
      // desktop finds nothing to open it with; the link's "visited" look needs a successful open.
      visited_ = true;
      if (QDesktopServices::openUrl(support)) {
        contact->setProperty("visited", true);
        // A changed property does not restyle a widget by itself; unpolishing and polishing makes
        // the style sheet look at it again.
        contact->style()->unpolish(contact);
        contact->style()->polish(contact);
      }
    });
    info->addWidget(contact, 0, Qt::AlignLeft);
  }
  info->addStretch(1);

  QPushButton* licence = MakeButton(QStringLiteral("View User License"), ButtonRole::kSecondary, this);
  licence->setObjectName(QStringLiteral("licence"));
  licence->setEnabled(QFileInfo(input.licenceFile).isFile());
  // Copied because the click comes after the constructor has returned, when the caller's input may
  // be gone.
  QString licenceFile = input.licenceFile;
  connect(licence, &QPushButton::clicked, this,
          [licenceFile] { QDesktopServices::openUrl(QUrl::fromLocalFile(licenceFile)); });
  QPushButton* close = MakeButton(QStringLiteral("Close"), ButtonRole::kPrimary, this);
  close->setObjectName(QStringLiteral("close"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  info->addWidget(MakeSeparator(this));
  info->addLayout(MakeButtonRow({licence, close}));

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 18, 12);
  layout->setSpacing(20);
  layout->addWidget(side);
  auto* right = new QVBoxLayout;
  right->setContentsMargins(0, 18, 0, 0);
  right->addLayout(info);
  layout->addLayout(right, 1);
  setMinimumSize(620, 340);
}

void ShowAbout(QWidget* parent) {
  QSettings settings;
  SystemInfo system = ReadSystemInfo("/etc/os-release");
  QString version = settings.value(QStringLiteral("Version")).toString();
  if (version.isEmpty()) version = QCoreApplication::applicationVersion();
  // The values follow the order of the fields in AboutInput. All are strings, so a swapped pair
  // would still compile. Without a "Path" setting the licence is looked for beside the program.
  AboutInput input{
      QString::fromStdU16String(EditionText(settings.value(QStringLiteral("ProductType")).toString().toStdU16String())),
      version,
      QString::fromStdU16String(system.name),
      QString::fromStdU16String(system.version),
      settings.value(QStringLiteral("SupLink")).toString(),
      QDir(settings.value(QStringLiteral("Path"), QCoreApplication::applicationDirPath()).toString())
          .filePath(QStringLiteral("Eula.pdf"))};
  AboutDialog about(input, parent);
  about.exec();
}
