// The notices around a repair and a saved log: "Resume Repair" (load the saved scan?),
// "Repair Complete" and "Overwrite File". Each returns the user's answer.
#pragma once

class QWidget;


#include <QString>
#include <QStringList>

// True when the saved scan is to be loaded instead of scanning again.
bool AskResumeRepair(QWidget* parent);
// The closing notice of a repair: a success only when every table's pages were read and
// the file is whole; otherwise it names the tables whose pages could not be read and,
// after a Standard Scan, suggests the Advanced Scan, which reads every data page of the
// file. `cutShort`, what the file lost (its end, its boot page), stands in place of the
// success.
QString RepairCompleteText(const QStringList& unreadTables, bool advancedScan, const QString& cutShort = {});
void ShowRepairComplete(QWidget* parent, const QString& text);
// True when the existing file may be overwritten.
bool AskOverwriteFile(QWidget* parent);
