#include "desktop/dialogs/repair_notices.h"

#include "desktop/dialogs/message_dialog.h"

bool AskResumeRepair(QWidget* parent) {
  return MessageDialog::Show({MessageType::kQuestion,
                              QStringLiteral("A previous repair result is available for selected database.\r\n\r\n"
                                             "Do you want to resume repairing process from the saved repair "
                                             "information?"),
                              0, 0, QStringLiteral("Resume Repair")},
                             parent);
}

void ShowRepairComplete(QWidget* parent) {
  MessageDialog::Show({MessageType::kInformation,
                       QStringLiteral("\nSelected MS SQL database repaired successfully.\n\n"
                                      "Click 'Save' button to save repaired database."),
                       0, 0, QStringLiteral("Repair Complete")},
                      parent);
}

bool AskOverwriteFile(QWidget* parent) {
  return MessageDialog::Show({MessageType::kQuestion, QStringLiteral("File exists.\n\n\nDo you want to overwrite?"), 0,
                              0, QStringLiteral("Overwrite File")},
                             parent);
}
