/*
 * Lets the user choose between a new database, a live database and a file format, and keeps the
 * choice in output_ when Next is pressed. A click on an option goes to ShowOption, which updates
 * the description, the format list and the Next button together. OnNext then reads the widgets and
 * accepts the page only if they give a real choice. The option handlers hang on clicked, which
 * code cannot trigger with setChecked, so the constructor calls ShowOption itself for the first
 * state.
 */
#include "desktop/dialogs/save_output_page.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include "desktop/dialogs/page_parts.h"

namespace {

const char kNewText[] =
    "This option will create a new MS SQL database and save all the data from the corrupt MS SQL database to the "
    "newly created database.";
const char kLiveText[] = "Save all the data from the corrupt database to an existing live MS SQL database.";
const char kOtherText[] = "Save all the repaired data in CSV, XLS or HTML format.";

}  // namespace

SaveOutputPage::SaveOutputPage(const SaveOutputPageInput& input, QWidget* parent)
    : MendaroDialog(QStringLiteral("Save Database"), parent) {
  setObjectName(QStringLiteral("saveOutputPage"));
  // The three buttons share one parent, which makes them exclusive: checking one unchecks the
  // others.
  newDatabase_ = new QRadioButton(QStringLiteral("New Database"), this);
  liveDatabase_ = new QRadioButton(QStringLiteral("Live Database"), this);
  otherFormats_ = new QRadioButton(QStringLiteral("Other Formats"), this);
  newDatabase_->setObjectName(QStringLiteral("newDatabase"));
  liveDatabase_->setObjectName(QStringLiteral("liveDatabase"));
  otherFormats_->setObjectName(QStringLiteral("otherFormats"));
  format_ = new QComboBox(this);
  format_->setObjectName(QStringLiteral("format"));
  // Index 0 must stay the "Select" placeholder, because Next is enabled for any index above 0. The
  // formats after it may be reordered, since OnNext compares their text; a new or renamed one
  // needs a matching comparison there.
  format_->addItems({QStringLiteral("Select"), QStringLiteral("CSV"), QStringLiteral("XLS"), QStringLiteral("HTML")});
  format_->setEnabled(false);

  auto* options = new QVBoxLayout;
  options->setSpacing(10);
  options->addWidget(MakeTitle(QStringLiteral("Saving Option"), this));
  options->addSpacing(4);
  options->addWidget(newDatabase_);
  options->addWidget(liveDatabase_);
  options->addWidget(otherFormats_);
  auto* formatRow = new QHBoxLayout;
  // Indents the list so that it reads as belonging to the option above it.
  formatRow->addSpacing(22);
  formatRow->addWidget(format_, 1);
  options->addLayout(formatRow);
  options->addStretch(1);
  if (!input.helpPage.isEmpty()) {
    QPushButton* help = MakeButton(QStringLiteral("Help"), ButtonRole::kLink, this);
    help->setObjectName(QStringLiteral("help"));
    help->setToolTip(QStringLiteral("How to preview and save the repaired data"));
    QUrl page(input.helpPage);
    // The address is captured by value, since the input may be gone by the time the button is
    // clicked.
    connect(help, &QPushButton::clicked, this, [page] { QDesktopServices::openUrl(page); });
    options->addWidget(help, 0, Qt::AlignLeft);
  }
  ChoiceBody body = MakeChoiceBody(options, this, QStringLiteral("optionTitle"), QStringLiteral("optionText"));
  optionTitle_ = body.title;
  optionText_ = body.text;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 12);
  layout->addLayout(body.layout, 1);
  layout->addSpacing(8);
  // The null pointer means no Back button, so buttons.back is null and the tab order below goes
  // from the format list straight to Cancel.
  PageButtons buttons = AddPageButtons(layout, this, QStringLiteral("Next"), QStringLiteral("next"), nullptr);
  next_ = buttons.primary;
  setMinimumSize(600, 300);

  connect(newDatabase_, &QRadioButton::clicked, this,
          [this] { ShowOption(QStringLiteral("New Database"), QString::fromUtf8(kNewText), false); });
  connect(liveDatabase_, &QRadioButton::clicked, this,
          [this] { ShowOption(QStringLiteral("Live Database"), QString::fromUtf8(kLiveText), false); });
  connect(otherFormats_, &QRadioButton::clicked, this,
          [this] { ShowOption(QStringLiteral("Other Format"), QString::fromUtf8(kOtherText), true); });
  // Picking a format enables Next, and returning to "Select" disables it again.
  connect(format_, &QComboBox::currentIndexChanged, this, [this](int index) { next_->setEnabled(index > 0); });
  connect(next_, &QPushButton::clicked, this, &SaveOutputPage::OnNext);

  setTabOrder(newDatabase_, liveDatabase_);
  setTabOrder(liveDatabase_, otherFormats_);
  setTabOrder(otherFormats_, format_);
  setTabOrder(format_, buttons.cancel);
  setTabOrder(buttons.cancel, next_);

  // Runs no option handler, as it emits no clicked signal; the ShowOption call after it sets the
  // matching texts and button states.
  newDatabase_->setChecked(true);
  ShowOption(QStringLiteral("New Database"), QString::fromUtf8(kNewText), false);
}

// Each option resets the format list; only "Other Formats" uses it, and then Next waits for
// a format.
void SaveOutputPage::ShowOption(const QString& title, const QString& description, bool formatList) {
  optionTitle_->setText(title);
  optionText_->setText(description);
  // Must come before Next is set below. With CSV selected (index 1), a click on "New Database"
  // changes the index to 0, whose handler disables Next; the last line then enables it again. In
  // the opposite order Next would stay disabled.
  format_->setCurrentIndex(0);
  format_->setEnabled(formatList);
  next_->setEnabled(!formatList);
}

void SaveOutputPage::OnNext() {
  // Starts from kNone so that a choice from an earlier press cannot survive.
  output_ = SaveOutput::kNone;
  if (newDatabase_->isChecked()) {
    output_ = SaveOutput::kNewDatabase;
  } else if (liveDatabase_->isChecked()) {
    output_ = SaveOutput::kLiveDatabase;
  } else {
    // "Select" matches none of the three names, so output_ stays kNone and the page stays open,
    // even if Next were enabled by mistake.
    QString format = format_->currentText();
    if (format.compare(QStringLiteral("CSV"), Qt::CaseInsensitive) == 0) output_ = SaveOutput::kCsv;
    if (format.compare(QStringLiteral("HTML"), Qt::CaseInsensitive) == 0) output_ = SaveOutput::kHtml;
    if (format.compare(QStringLiteral("XLS"), Qt::CaseInsensitive) == 0) output_ = SaveOutput::kXls;
  }
  if (output_ != SaveOutput::kNone) accept();
}
