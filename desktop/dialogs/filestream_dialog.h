// "Filestream File Location": asked before saving a database with FILESTREAM data. The
// answer is the chosen top folder of the FILESTREAM files; it starts empty each time and
// stays empty after Cancel or OK without a choice (the save goes on either way).
#pragma once

#include <functional>

#include "desktop/dialogs/look.h"

class QLineEdit;

struct FileStreamInput {
  std::function<QString(QWidget*)> chooseFolder;  // the folder picker; tests replace it
};

class FileStreamDialog : public MendaroDialog {
  Q_OBJECT
 public:
  explicit FileStreamDialog(const FileStreamInput& input = {}, QWidget* parent = nullptr);
  QString Folder() const { return folder_; }

 private:
  FileStreamInput input_;
  QString folder_;
  QLineEdit* path_;
};
