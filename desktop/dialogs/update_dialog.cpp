#include "desktop/dialogs/update_dialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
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

}  // namespace

UpdateDialog::UpdateDialog(const UpdateDialogInput& input, QWidget* parent)
    : MendaroDialog(QStringLiteral("Update Wizard"), parent) {
  QLabel* product = MakeTitle(QStringLiteral("Mendaro"), this);
  QString text = QString::fromStdU16String(UpdateResultText(input.check));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  auto* result = new QLabel(text, this);
  result->setObjectName(QStringLiteral("result"));
  result->setWordWrap(true);
  result->setMinimumWidth(420);
  result->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* links = new QHBoxLayout;
  // The results a start-up check shows are the ones that offer a newer version.
  if (ShowsAtStartup(input.check.result)) {
    if (QPushButton* upgrade = PageLink(QStringLiteral("Visit upgrade page"), input.upgradePage, "upgrade", this))
      links->addWidget(upgrade);
    if (QPushButton* news = PageLink(QStringLiteral("What's New?"), input.whatsNewPage, "whatsNew", this))
      links->addWidget(news);
  }
  links->addStretch(1);

  atStartup_ = new QCheckBox(QStringLiteral("Check update at startup"), this);
  atStartup_->setObjectName(QStringLiteral("atStartup"));
  atStartup_->setChecked(input.checkAtStartup);
  QPushButton* close = MakeButton(QStringLiteral("Close"), ButtonRole::kPrimary, this);
  close->setObjectName(QStringLiteral("close"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(atStartup_);
  bottom->addStretch(1);
  bottom->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 12);
  layout->setSpacing(10);
  layout->addWidget(product);
  layout->addWidget(result);
  layout->addLayout(links);
  layout->addStretch(1);
  layout->addWidget(MakeSeparator(this));
  layout->addLayout(bottom);
  setMinimumSize(520, 220);
}

bool UpdateDialog::CheckAtStartup() const { return atStartup_->isChecked(); }
