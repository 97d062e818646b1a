// The notices around a repair and a saved log: "Resume Repair" (load the saved scan?),
// "Repair Complete" and "Overwrite File". Each returns the user's answer.
#pragma once

class QWidget;

// True when the saved scan is to be loaded instead of scanning again.
bool AskResumeRepair(QWidget* parent);
void ShowRepairComplete(QWidget* parent);
// True when the existing file may be overwritten.
bool AskOverwriteFile(QWidget* parent);
