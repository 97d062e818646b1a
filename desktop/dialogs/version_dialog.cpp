/*
 * Builds a dialog with one radio button per row of a table and remembers the choice belonging to
 * the last one clicked. Ask runs it modally and returns Choice(), which combines the dialog's
 * result with that remembered click. What is shown as checked and what is remembered are separate:
 * the initial check mark leaves the remembered value alone.
 */
#include "desktop/dialogs/version_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "engine/scan/version_routing.h"

namespace {

// The radio buttons top to bottom, each named by the key of its choice.
struct Option {
  // Serves both as the radio button's object name and as the argument of VersionChoiceOfKey, so it
  // must stay a key which that function knows.
  const char* key;
  const char* text;
};

// The order here is the order on screen, and the first row is the one shown checked.
const Option kOptions[] = {
    {"v70", "MS SQL Server 7.0"},
    {"v2000", "MS SQL Server 2000"},
    {"v2005", "MS SQL Server 2005"},
    {"v2008", "MS SQL Server 2008 or 2008r2"},
    {"v2012", "MS SQL Server 2012 or 2014 or 2016 or 2017 or 2019 or 2022 or 2025"},
    {"c2000to2005", "Created on MS SQL Server 2000. Converted to 2005"},
    {"c2000to2008", "Created on MS SQL Server 2000. Converted to 2008"},
    {"c2000to2012", "Created on MS SQL Server 2000. Converted to 2012/ 2014/ 2016/ 2017/ 2019/ 2022/ 2025"},
    {"c2005to2008", "Created on MS SQL Server 2005. Converted to 2008"},
};

}  // namespace

VersionDialog::VersionDialog(QWidget* parent, const QString& reason)
    : MendaroDialog(QStringLiteral("Select Database Version"), parent) {
  auto* why = new QLabel(reason, this);
  why->setObjectName(QStringLiteral("reason"));
  // Keeps characters such as "<" in the reason from being read as markup.
  why->setTextFormat(Qt::PlainText);
  why->setWordWrap(true);
  QFont bold = why->font();
  bold.setBold(true);
  why->setFont(bold);
  why->setVisible(!reason.isEmpty());
  auto* intro = new QLabel(QStringLiteral("Select the appropriate option to match with the version of corrupt SQL "
                                          "database (MDF).\n\nScan results may be inconsistent, if you select the "
                                          "wrong version of the database."),
                           this);
  intro->setWordWrap(true);
  auto* group = new QGroupBox(QStringLiteral("Select Database Version"), this);
  auto* radios = new QVBoxLayout(group);
  radios->setSpacing(8);
  bool first = true;
  for (const Option& o : kOptions) {
    auto* radio = new QRadioButton(QString::fromUtf8(o.text), group);
    radio->setObjectName(QString::fromLatin1(o.key));
    // The first option shows checked, but only a click chooses a profile.
    if (first) radio->setChecked(true);
    first = false;
    VersionChoice choice = VersionChoiceOfKey(o.key);
    // `clicked` is not emitted by setChecked, but it is emitted when an already checked button is
    // clicked. So accepting at once gives kConfirmedWithoutChoice, clicking the checked first row
    // gives the choice of "v70", and clicking "v2008" and then "v2012" leaves that of "v2012".
    connect(radio, &QRadioButton::clicked, this, [this, choice] { clicked_ = choice; });
    radios->addWidget(radio);
  }
  QPushButton* ok = MakeOkButton(this);
  QPushButton* cancel = MakeButton(QStringLiteral("Cancel"), ButtonRole::kPrimary, this);
  cancel->setObjectName(QStringLiteral("cancel"));
  // Rejecting makes Choice() return kCancelled even when a radio button was clicked before.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 12);
  layout->setSpacing(10);
  layout->addWidget(why);
  layout->addWidget(intro);
  layout->addWidget(group, 1);
  layout->addWidget(MakeSeparator(this));
  layout->addLayout(MakeButtonRow({ok, cancel}));
  setMinimumWidth(620);
}

VersionChoice VersionDialog::Ask(QWidget* parent, const QString& reason) {
  VersionDialog dialog(parent, reason);
  // Blocks until the dialog closes; the choice is read while the dialog still exists.
  dialog.exec();
  return dialog.Choice();
}
