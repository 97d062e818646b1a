// The closing notice of a repair ("Repair Complete"), made from what the ledger holds: the
// window shows it and `probe repair` prints it, the same text.
#pragma once

#include <string>
#include <vector>

#include "engine/loss_ledger.h"

struct AppState;
struct TaskState;

struct RepairOutcome {
  std::vector<Loss> losses;  // what the repair lost of the database, in the order met
  bool advancedScan = false;
  // A lost boot page and what stood in for it: said first, but no loss of rows.
  std::u16string bootPage;
};

// The repair that just ended: the ledger's losses of the whole database.
RepairOutcome RepairOutcomeOf(const AppState& app, const TaskState& task);

// "repaired successfully" only when nothing was lost. Otherwise what the files lost comes
// first (their lines), then every table and object with a loss, grouped by what it lost,
// each group with what it means and the advice that fits it: a whole copy of the files for
// pages that are not in them, the Advanced Scan for damaged pages after a Standard Scan.
// A group names at most a screenful and counts the rest.
std::u16string RepairCompleteNotice(const RepairOutcome& outcome);

// The second notice after a repair: what went wrong beside the reading (the scan could not
// be saved); empty when nothing did.
std::u16string RepairAfterwordNotice(const TaskState& task);

// Views of the ledger for the task's own messages and the tests: the tables and objects
// with a loss of one of `kinds`, each once, in the order met; the lines said of whole
// files (cuts, missing secondary files), joined by an empty line.
std::vector<std::u16string> SubjectsWithLoss(const LossLedger& ledger, const std::vector<LossKind>& kinds);
std::u16string FileLossLines(const LossLedger& ledger);
