/*
 * Shows the result of an update check and, when a newer version can be downloaded, leads through
 * the download in the same window. The constructor builds an offer page and a hidden download
 * page; OnNext swaps them and starts the transfer, which reports back through two callbacks.
 * Downloaded records the outcome, and installer_.verified then decides what the bottom button and
 * done() do. The caller reads Installer() and CheckAtStartup() after the dialog has closed.
 */
#include "desktop/dialogs/update_dialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "desktop/dialogs/update_command.h"

namespace {

// Only a web page over HTTPS is opened from a setting.
QPushButton* PageLink(const QString& text, const QString& page, const char* name, QWidget* parent) {
  QUrl url(page);
  if (url.scheme() != QStringLiteral("https") || url.host().isEmpty()) return nullptr;
  QPushButton* link = MakeButton(text, ButtonRole::kLink, parent);
  link->setObjectName(QString::fromLatin1(name));
  link->setToolTip(url.toString());
  QObject::connect(link, &QPushButton::clicked, parent, [url] { QDesktopServices::openUrl(url); });
  return link;
}

QLabel* Line(const QString& text, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  return label;
}

}  // namespace

UpdateDialog::UpdateDialog(const UpdateDialogInput& input, QWidget* parent)
    : MendaroDialog(QStringLiteral("Update Wizard"), parent), input_(input) {
  // The results a start-up check shows are the ones that offer a newer version.
  const bool offer = ShowsAtStartup(input.check.result);
  // A newer version may be offered without a download. The links are then still shown, but Next is
  // hidden and Cancel becomes the primary button.
  const bool downloadable = offer && input.download.Offered();

  offerPage_ = new QWidget(this);
  QLabel* product = MakeTitle(QStringLiteral("Mendaro"), offerPage_);
  QString text = QString::fromStdU16String(UpdateResultText(input.check, downloadable));
  // The text comes with Windows line ends; the label needs plain newlines.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QLabel* result = Line(text, "result", offerPage_);
  result->setMinimumWidth(420);
  result->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* links = new QHBoxLayout;
  if (offer) {
    if (QPushButton* upgrade = PageLink(QStringLiteral("Visit upgrade page"), input.upgradePage, "upgrade", this))
      links->addWidget(upgrade);
    if (QPushButton* news = PageLink(QStringLiteral("What's New?"), input.whatsNewPage, "whatsNew", this))
      links->addWidget(news);
  }
  links->addStretch(1);
  atStartup_ = new QCheckBox(QStringLiteral("Check update at startup"), offerPage_);
  atStartup_->setObjectName(QStringLiteral("atStartup"));
  atStartup_->setChecked(input.checkAtStartup);
  auto* offerLayout = new QVBoxLayout(offerPage_);
  offerLayout->setContentsMargins(0, 0, 0, 0);
  offerLayout->addWidget(product);
  offerLayout->addWidget(result);
  offerLayout->addLayout(links);
  offerLayout->addStretch(1);
  offerLayout->addWidget(atStartup_);

  // Both pages sit in the same layout and one of them is hidden at a time; a hidden widget takes
  // no space, so the visible page fills the window.
  downloadPage_ = new QWidget(this);
  downloading_ = MakeTitle(QStringLiteral("Downloading files..."), downloadPage_);
  downloading_->setObjectName(QStringLiteral("downloading"));
  pleaseWait_ = Line(QStringLiteral("Please wait process will take few seconds or minutes."), "pleaseWait", downloadPage_);
  progress_ = new QProgressBar(downloadPage_);
  progress_->setObjectName(QStringLiteral("progress"));
  // A range of 0 to 0 makes Qt show a moving busy bar, which suits the time before the size of the
  // download is known.
  progress_->setRange(0, 0);
  auto* elapsedRow = new QHBoxLayout;
  elapsedRow->addWidget(new QLabel(QStringLiteral("Time elapsed:"), downloadPage_));
  progressText_ = Line(QString(), "progressText", downloadPage_);
  elapsedRow->addWidget(progressText_, 1);
  underProcess_ = Line(QStringLiteral("Downloading under process..."), "underProcess", downloadPage_);
  auto* downloadLayout = new QVBoxLayout(downloadPage_);
  downloadLayout->setContentsMargins(0, 0, 0, 0);
  downloadLayout->addWidget(downloading_);
  downloadLayout->addWidget(pleaseWait_);
  downloadLayout->addWidget(progress_);
  downloadLayout->addLayout(elapsedRow);
  downloadLayout->addWidget(underProcess_);
  downloadLayout->addStretch(1);
  downloadPage_->hide();

  next_ = MakeButton(QStringLiteral("Next >"), ButtonRole::kPrimary, this);
  next_->setObjectName(QStringLiteral("next"));
  next_->setVisible(downloadable);
  connect(next_, &QPushButton::clicked, this, &UpdateDialog::OnNext);
  cancel_ = MakeButton(QStringLiteral("Cancel"), downloadable ? ButtonRole::kSecondary : ButtonRole::kPrimary, this);
  cancel_->setObjectName(QStringLiteral("cancel"));
  // One button with two meanings: it rejects until a verified installer is there, and accepts
  // afterwards, when Downloaded has renamed it "Finish".
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (installer_.verified) accept();
    else reject();
  });
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(next_);
  bottom->addWidget(cancel_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 12);
  layout->setSpacing(10);
  layout->addWidget(offerPage_);
  layout->addWidget(downloadPage_);
  layout->addStretch(1);
  layout->addWidget(MakeSeparator(this));
  layout->addLayout(bottom);
  setMinimumSize(520, 240);
}

bool UpdateDialog::CheckAtStartup() const { return atStartup_->isChecked(); }

void UpdateDialog::OnNext() {
  // A download is started once per dialog: download_ is never reset, and Next stays hidden after a
  // failure, so another attempt needs a new dialog.
  if (download_) return;
  offerPage_->hide();
  next_->hide();
  downloadPage_->show();
  // No Cancel while the download runs: it ends by itself (its transfer has a time limit).
  cancel_->setEnabled(false);
  // The dialog owns the download as its QObject parent, and both callbacks use the dialog's
  // widgets.
  download_ = new InstallerDownload(this);
  download_->Start(
      input_.download,
      [this](const QString& line, qint64 copied, qint64 length) {
        // The first report with a known length turns the busy bar into one that counts
        // thousandths. With an unknown length the bar stays busy and just the text changes.
        if (length > 0 && progress_->maximum() != 1000) progress_->setRange(0, 1000);
        // Multiplying before dividing keeps the fraction: 3,000,000 of 12,000,000 bytes gives 250.
        // The sum is done in 64 bits, and the result fits an int even when the byte counts do not.
        if (length > 0) progress_->setValue(static_cast<int>(copied * 1000 / length));
        progressText_->setText(line);
      },
      [this](const InstallerDownloadResult& result) { Downloaded(result); });
}

// accept() and reject() both end here, and closing the window arrives as reject(), so this one
// place covers every way out. Without a verified installer the download is cancelled before the
// dialog closes, since its callbacks use the dialog's widgets.
void UpdateDialog::done(int result) {
  if (download_ && !installer_.verified) download_->Cancel();
  MendaroDialog::done(result);
}

// Called once the download has ended, with or without success, so the button is enabled in both
// cases. After a failure installer_ stays unverified, so the button still says Cancel and rejects.
void UpdateDialog::Downloaded(const InstallerDownloadResult& result) {
  cancel_->setEnabled(true);
  if (!result.verified) {
    // Leaving the 0 to 0 range stops the busy animation; value 0 of 1 shows an empty bar, and
    // value 1 of 1 below a full one.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    pleaseWait_->setText(result.message);
    underProcess_->setText(QStringLiteral("Nothing was installed."));
    return;
  }
  // From here on the button accepts, and done() leaves the finished download alone.
  installer_ = result;
  progress_->setRange(0, 1);
  progress_->setValue(1);
  pleaseWait_->setText(QStringLiteral("Updates downloaded successfully."));
  underProcess_->setText(QStringLiteral("Click finish button to install the downloaded updates."));
  cancel_->setText(QStringLiteral("Finish"));
}
