// The modeless "Counting Table Records" notice with its "Skip" button. Skip emits Skipped()
// and closes the notice; the owner stops the count.
#pragma once

#include "desktop/dialogs/look.h"

class CountingDialog : public MendaroDialog {
  Q_OBJECT
 public:
  explicit CountingDialog(QWidget* parent = nullptr);

 signals:
  void Skipped();
};
