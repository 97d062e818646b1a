// Save wizard, last page for CSV, HTML and XLS: the destination folder. Save creates a new
// time-stamped folder inside it for the export and accepts; a folder that cannot be
// created is reported and the page stays. Back and Cancel reject, Back with WentBack() set.
#pragma once

#include <functional>

#include "desktop/dialogs/look.h"

class QCheckBox;
class QLineEdit;

struct SaveFolderPageInput {
  QString startFolder;       // the user's desktop folder
  QString databaseFileName;  // the repaired file's name; its base names a subfolder
  // The folder picker; returns the chosen folder or an empty text. Tests replace it.
  std::function<QString(QWidget*)> chooseFolder;
  // Shows an error; tests replace it.
  std::function<void(QWidget*, const QString&)> showError;
};

class SaveFolderPage : public MendaroDialog {
  Q_OBJECT
 public:
  explicit SaveFolderPage(const SaveFolderPageInput& input, QWidget* parent = nullptr);

  QString Destination() const;     // the folder shown, one trailing separator
  QString ExportFolder() const { return exportFolder_; }  // the created folder after Save
  bool OpenFolderAfterSave() const;
  bool WentBack() const { return back_; }

 private:
  void OnSave();

  SaveFolderPageInput input_;
  bool back_ = false;
  QString exportFolder_;
  QLineEdit* path_;
  QCheckBox* openAfter_;
};
