#include "desktop/dialogs/repair_notices.h"

#include "desktop/dialogs/message_dialog.h"
#include "desktop/tasks/recover_thread.h"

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


QString TableNames(const QStringList& tables) {
  QString names = QStringList(tables.mid(0, kNamedTables)).join(QStringLiteral("\n"));
  if (tables.size() > kNamedTables) names += QStringLiteral("\nand %1 more (see the log)").arg(tables.size() - kNamedTables);
  return names;
}

QStringList ToQStringList(const std::vector<std::u16string>& texts) {
  QStringList list;
  for (const std::u16string& text : texts) list << QString::fromStdU16String(text);
  return list;
}

}  // namespace

QString RepairCompleteText(const RepairOutcome& outcome) {
  if (outcome.unreadTables.isEmpty() && outcome.cutTables.isEmpty() && outcome.lost.isEmpty() && !outcome.fileCut)
    return QStringLiteral("\nSelected MS SQL database repaired successfully.\n\n"
                          "Click 'Save' button to save repaired database.");
  // A cut file is never called repaired successfully: what is missing is said first.
  QString text = outcome.lost.isEmpty() ? QString() : QStringLiteral("\n") + outcome.lost + QStringLiteral("\n");
  if (!outcome.cutTables.isEmpty())
    text += QStringLiteral("\nThe pages of these tables lay in the missing part of the file, so their records are "
                           "missing in part or in whole:\n\n") +
            TableNames(outcome.cutTables) + QStringLiteral("\n");
  if (outcome.fileCut)
    text += QStringLiteral("\nNo scan can read pages that are not in the file, the Advanced Scan included: copy the "
                           "whole database file again (from the original disk or a backup) and repair the copy.\n");
  if (outcome.unreadTables.isEmpty()) return text + QStringLiteral("\nClick 'Save' button to save what was repaired.");
  text += QStringLiteral("\nSelected MS SQL database repaired, but pages of these tables could not be read, "
                         "so their records are missing in part or in whole:\n\n") +
          TableNames(outcome.unreadTables) + QStringLiteral("\n\n");
  if (!outcome.advancedScan)
    text += QStringLiteral("Select the database again and choose the Advanced Scan: it reads every page of the file "
                           "and can recover the records the Standard Scan could not reach.\n\n");
  else
    text += QStringLiteral("The log names the damaged pages.\n\n");
  return text + QStringLiteral("Click 'Save' button to save what was repaired.");
}

RepairOutcome RepairOutcomeOf(const TaskState& task, bool advancedScan) {
  RepairOutcome outcome;
  outcome.unreadTables = ToQStringList(task.m_arrUnreadTables);
  outcome.cutTables = ToQStringList(task.m_arrCutTables);
  outcome.advancedScan = advancedScan;
  outcome.fileCut = task.m_bFileCutShort || !task.m_strTruncationWarning.empty();
  // What the files lost stands in place of the success: their ends, the boot page.
  std::u16string lost = task.m_strTruncationWarning;
  if (lost.empty() && task.m_bFileCutShort)
    lost = u"A data file of the database is cut short: the log names it and says how much of it is missing.";
  if (!task.m_strBootPageWarning.empty()) lost += (lost.empty() ? u"" : u"\n\n") + task.m_strBootPageWarning;
  outcome.lost = QString::fromStdU16String(lost);
  return outcome;
}

void ShowRepairComplete(QWidget* parent, const QString& text) {
  MessageDialog::Show({MessageType::kInformation, text, 0, 0, QStringLiteral("Repair Complete")}, parent);
}

bool AskOverwriteFile(QWidget* parent) {
  return MessageDialog::Show({MessageType::kQuestion, QStringLiteral("File exists.\n\n\nDo you want to overwrite?"), 0,
                              0, QStringLiteral("Overwrite File")},
                             parent);
}
