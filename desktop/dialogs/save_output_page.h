// First page of the save wizard: what the repaired database is saved into, a new or an
// existing ("live") database on a server, or CSV, HTML or XLS files. Next accepts the page
// when a kind is chosen; Cancel rejects it.
#pragma once

#include "desktop/dialogs/look.h"
#include "desktop/tasks/save_answer.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

struct SaveOutputPageInput {
  QString helpPage;  // the web page about previewing and saving; no help button when empty
};

class SaveOutputPage : public MendaroDialog {
  Q_OBJECT
 public:
  explicit SaveOutputPage(const SaveOutputPageInput& input, QWidget* parent = nullptr);

  // The kind chosen when Next was pressed.
  SaveOutput Output() const { return output_; }

 private:
  void ShowOption(const QString& title, const QString& description, bool formatList);
  void OnNext();

  SaveOutput output_ = SaveOutput::kNone;
  QRadioButton* newDatabase_;
  QRadioButton* liveDatabase_;
  QRadioButton* otherFormats_;
  QComboBox* format_;
  QLabel* optionTitle_;
  QLabel* optionText_;
  QPushButton* next_;
};
