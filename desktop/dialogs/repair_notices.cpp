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

namespace {

// A notice stays readable however many tables are damaged; the log names them all.
constexpr int kNamedTables = 10;

}  // namespace

QString RepairCompleteText(const QStringList& unreadTables, bool advancedScan, const QString& cutShort) {
  if (unreadTables.isEmpty() && cutShort.isEmpty())
    return QStringLiteral("\nSelected MS SQL database repaired successfully.\n\n"
                          "Click 'Save' button to save repaired database.");
  // A cut file is never called repaired successfully: what is missing is said first.
  QString cut = cutShort.isEmpty() ? QString() : QStringLiteral("\n") + cutShort + QStringLiteral("\n");
  if (unreadTables.isEmpty()) return cut + QStringLiteral("\nClick 'Save' button to save what was repaired.");
  QString names = QStringList(unreadTables.mid(0, kNamedTables)).join(QStringLiteral("\n"));
  if (unreadTables.size() > kNamedTables)
    names += QStringLiteral("\nand %1 more (see the log)").arg(unreadTables.size() - kNamedTables);
  QString text = cut +
                 QStringLiteral("\nSelected MS SQL database repaired, but pages of these tables could not be read, "
                                "so their records are missing in part or in whole:\n\n") +
                 names + QStringLiteral("\n\n");
  if (!advancedScan)
    text += QStringLiteral("Select the database again and choose the Advanced Scan: it reads every page of the file "
                           "and can recover the records the Standard Scan could not reach.\n\n");
  else
    text += QStringLiteral("The log names the damaged pages.\n\n");
  return text + QStringLiteral("Click 'Save' button to save what was repaired.");
}

void ShowRepairComplete(QWidget* parent, const QString& text) {
  MessageDialog::Show({MessageType::kInformation, text, 0, 0, QStringLiteral("Repair Complete")}, parent);
}

bool AskOverwriteFile(QWidget* parent) {
  return MessageDialog::Show({MessageType::kQuestion, QStringLiteral("File exists.\n\n\nDo you want to overwrite?"), 0,
                              0, QStringLiteral("Overwrite File")},
                             parent);
}
