// "About": the product, its edition and version, the system's name and version, a
// "Contact Support" link and the licence text.
#pragma once

#include "desktop/dialogs/look.h"

class QPushButton;

struct AboutInput {
  QString edition;      // as EditionText gives it
  QString version;      // the installed version
  QString systemName;
  QString systemVersion;
  QString supportLink;  // a web or mail address from the settings; no link when empty
  QString licenceFile;  // the licence text shipped with the program
};

class AboutDialog : public MendaroDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(const AboutInput& input, QWidget* parent = nullptr);
  bool SupportVisited() const { return visited_; }

 private:
  bool visited_ = false;
};

// The About box filled from the settings ("ProductType", "Version", "SupLink", "Path")
// and the system's os-release; for the About command.
void ShowAbout(QWidget* parent);
