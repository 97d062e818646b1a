// The notices around a repair and a saved log: "Resume Repair" (load the saved scan?),
// "Repair Complete" and "Overwrite File". Each returns the user's answer.
#pragma once

class QWidget;

#include <QString>

#include "desktop/tasks/repair_notice.h"

// True when the saved scan is to be loaded instead of scanning again.
bool AskResumeRepair(QWidget* parent);
// The closing notice of a repair (RepairCompleteNotice).
QString RepairCompleteText(const RepairOutcome& outcome);
void ShowRepairComplete(QWidget* parent, const QString& text);
// True when the existing file may be overwritten.
bool AskOverwriteFile(QWidget* parent);
