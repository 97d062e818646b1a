// The notices around a repair and a saved log: "Resume Repair" (load the saved scan?),
// "Repair Complete" and "Overwrite File". Each returns the user's answer.
#pragma once

class QWidget;
struct TaskState;

#include <QString>
#include <QStringList>

// True when the saved scan is to be loaded instead of scanning again.
bool AskResumeRepair(QWidget* parent);
// What the closing notice of a repair is made of.
struct RepairOutcome {
  QStringList unreadTables;  // tables whose pages the file holds but could not be read
  QStringList cutTables;     // tables whose pages lay in the missing part of a file cut short
  bool advancedScan = false;
  bool fileCut = false;      // a data file of the database is cut short
  QString lost;              // what the files lost (their ends, the boot page), said first
};
// The closing notice of a repair: a success only when every table's pages were read and
// the files are whole. What the files lost stands in place of the success. A file cut
// short gets the advice to copy it whole again (no scan reads pages that are not in the
// file), naming the tables whose pages lay in the missing part; the tables whose pages
// are in the file but could not be read are named apart, with the Advanced Scan, which
// reads every data page of the file, suggested after a Standard Scan.
QString RepairCompleteText(const RepairOutcome& outcome);
// The outcome of the repair that just ended, from its task's state.
RepairOutcome RepairOutcomeOf(const TaskState& task, bool advancedScan);
void ShowRepairComplete(QWidget* parent, const QString& text);
// True when the existing file may be overwritten.
bool AskOverwriteFile(QWidget* parent);
