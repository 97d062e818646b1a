// Save wizard, last page for a server: Fast Saving (rows first, keys and indexes after) or
// Standard Saving (each table with its keys). Save accepts; Back and Cancel reject, Back
// with WentBack() set.
#pragma once

#include <cstdint>

#include "desktop/dialogs/look.h"
#include "desktop/tasks/save_answer.h"

class QLabel;
class QRadioButton;

struct SaveSpeedPageInput {
  uint8_t scanMode = 1;  // the repair's: 1 Standard Scan proposes Fast Saving, 2 Standard Saving
};

class SaveSpeedPage : public MendaroDialog {
  Q_OBJECT
 public:
  explicit SaveSpeedPage(const SaveSpeedPageInput& input, QWidget* parent = nullptr);

  SaveSpeed Speed() const;
  bool WentBack() const { return back_; }

 private:
  void ShowMode(bool fast);

  bool back_ = false;
  QRadioButton* fast_;
  QRadioButton* standard_;
  QLabel* modeTitle_;
  QLabel* modeText_;
};
