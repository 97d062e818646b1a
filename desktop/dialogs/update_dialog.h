// "Update Wizard": the result of an update check. A newer version is named, with links to
// its upgrade page and to what is new; the program never downloads or runs an installer
// itself. The answer is the state of "Check update at startup".
#pragma once

#include "desktop/dialogs/look.h"
#include "desktop/tasks/update_manifest.h"

class QCheckBox;

struct UpdateDialogInput {
  UpdateCheck check;
  QString upgradePage;   // opened by "Visit upgrade page" (https only)
  QString whatsNewPage;  // opened by "What's New?" (https only)
  bool checkAtStartup = true;
};

class UpdateDialog : public MendaroDialog {
  Q_OBJECT
 public:
  explicit UpdateDialog(const UpdateDialogInput& input, QWidget* parent = nullptr);
  bool CheckAtStartup() const;

 private:
  QCheckBox* atStartup_;
};
