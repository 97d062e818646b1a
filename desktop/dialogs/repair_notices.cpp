/*
 * Words the fixed questions and notices around a repair and passes them to MessageDialog::Show.
 * Each gives its own caption, so the kind of 0 does not matter, and a dpi of 0 means the screen's.
 */
#include "desktop/dialogs/repair_notices.h"

#include "desktop/dialogs/message_dialog.h"
#include "desktop/tasks/recover_thread.h"

// True comes only from Yes. The CR LF pairs in the text are turned into plain line feeds by
// MessageDialog.
bool AskResumeRepair(QWidget* parent) {
  return MessageDialog::Show({MessageType::kQuestion,
                              QStringLiteral("A previous repair result is available for selected database.\r\n\r\n"
                                             "Do you want to resume repairing process from the saved repair "
                                             "information?"),
                              0, 0, QStringLiteral("Resume Repair")},
                             parent);
}

QString RepairCompleteText(const RepairOutcome& outcome) {
  return QString::fromStdU16String(RepairCompleteNotice(outcome));
}

// The answer is dropped, because an information box has just the OK button.
void ShowRepairComplete(QWidget* parent, const QString& text) {
  MessageDialog::Show({MessageType::kInformation, text, 0, 0, QStringLiteral("Repair Complete")}, parent);
}

bool AskOverwriteFile(QWidget* parent) {
  return MessageDialog::Show({MessageType::kQuestion, QStringLiteral("File exists.\n\n\nDo you want to overwrite?"), 0,
                              0, QStringLiteral("Overwrite File")},
                             parent);
}
