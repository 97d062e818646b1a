// "Instruction": the start-up notice to repair a copy of a database its server no longer
// uses. The answer is the state of "Do not show again"; the caller keeps it (the setting
// "CheckServer", "0" when checked).
#pragma once

#include "desktop/dialogs/look.h"

class QCheckBox;

struct InstructionInput {
  QString text = QStringLiteral(
      "To ensure that MS SQL database is not in use, stop MS SQL server\nand create a copy of the database.\n\n"
      "Restart the server and run repair process on the database copy.");
  float dpi = 0;
};

class InstructionDialog : public MendaroDialog {
  Q_OBJECT
 public:
  explicit InstructionDialog(const InstructionInput& input = {}, QWidget* parent = nullptr);
  bool DoNotShowAgain() const;

 private:
  QCheckBox* doNotShow_;
};
