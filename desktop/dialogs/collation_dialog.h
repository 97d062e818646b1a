// "Database Collation": the collation a new database gets when the file's own has no name.
// One OK button; the answer is the chosen name ("SQL_Latin1_General_CP1_CI_AI" untouched).
#pragma once

#include "desktop/dialogs/look.h"

class QComboBox;

class CollationDialog : public MendaroDialog {
  Q_OBJECT
 public:
  explicit CollationDialog(QWidget* parent = nullptr);
  QString Collation() const;
  static QString Ask(QWidget* parent);

 private:
  QComboBox* list_;
};
