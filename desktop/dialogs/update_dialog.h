// "Update Wizard": the result of an update check. A newer version is named, with links to
// its upgrade page and to what is new, and, when the program can check the maker's
// signature, "Next >" downloads it over HTTPS with its progress; a verified installer
// ends the wizard with "Finish", after which the program quits and starts it. The answer
// is the state of "Check update at startup" and the installer, if any.
#pragma once

#include "desktop/dialogs/installer_download.h"
#include "desktop/dialogs/look.h"
#include "desktop/tasks/update_manifest.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

struct UpdateDialogInput {
  UpdateCheck check;
  QString upgradePage;   // opened by "Visit upgrade page" (https only)
  QString whatsNewPage;  // opened by "What's New?" (https only)
  bool checkAtStartup = true;
  InstallerDownloadInput download;  // the offered installer; not offered unless complete
};

class UpdateDialog : public MendaroDialog {
  Q_OBJECT
 public:
  explicit UpdateDialog(const UpdateDialogInput& input, QWidget* parent = nullptr);
  bool CheckAtStartup() const;
  // The verified installer after "Finish"; empty when none was downloaded.
  const InstallerDownloadResult& Installer() const { return installer_; }
  // However the wizard ends while its download runs (its window closed, the program
  // quits), the download stops and nothing of it is left.
  void done(int result) override;

 private:
  void OnNext();
  void Downloaded(const InstallerDownloadResult& result);

  UpdateDialogInput input_;
  QCheckBox* atStartup_;
  QWidget* offerPage_;
  QWidget* downloadPage_;
  QLabel* downloading_;
  QLabel* pleaseWait_;
  QLabel* progressText_;
  QLabel* underProcess_;
  QProgressBar* progress_;
  QPushButton* next_;
  QPushButton* cancel_;
  InstallerDownload* download_ = nullptr;
  InstallerDownloadResult installer_;
};
