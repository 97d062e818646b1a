// "Select Scan Mode": the standard page scan (checked when it opens) or the advanced one.
// One OK button; the answer is the scan mode, 1 Standard Scan or 2 Advanced Scan, or 0
// when the dialog was closed without OK (no repair starts).
#pragma once

#include <cstdint>

#include "desktop/dialogs/look.h"

class QRadioButton;

class ScanModeDialog : public MendaroDialog {
  Q_OBJECT
 public:
  explicit ScanModeDialog(QWidget* parent = nullptr);
  uint8_t ScanMode() const;
  static uint8_t Ask(QWidget* parent);

 private:
  QRadioButton* standard_;
  QRadioButton* advanced_;
};
