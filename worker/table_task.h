// One table saved into an open destination: the objects it may need (schemas, user data
// types, functions), its CREATE TABLE (with its keys and indexes under Standard Saving)
// and its rows. The worker runs it for the table of its task; `probe tsql` runs it for
// each table, so both send the same statements.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/loss_ledger.h"

class CSqlRecoveryTool;

struct TableTaskOptions {
  // Schemas, roles, user data types and functions before the table. Every worker sends
  // them (the server refuses the copies after the first as existing objects); a caller
  // that saves several tables over one connection sends them once.
  bool withPrerequisites = true;
  // The rows after the CREATE TABLE; without them only the table is created.
  bool withRows = true;
};

// What became of the table.
struct TableTaskResult {
  // kLost: the table was created and holds the rows the reading gave, but the reading lost
  // part of it (`losses`, from the tool's ledger; `reason` names the first).
  enum class Outcome { kSaved, kStopped, kFailed, kLost };
  Outcome outcome = Outcome::kFailed;
  uint64_t rows = 0;     // rows the server took
  uint64_t refused = 0;  // rows the server refused
  std::u16string refusal;  // why the first of them was refused
  std::u16string reason;  // why the table failed, or what it lost
  std::vector<Loss> losses;
  // On a live database, the suffix the table took because its name was taken ("" when
  // it kept its own).
  std::u16string suffix;
};

// Told how far the task has come: the phase reports (PHASE_CREATE_TABLE, PHASE_ROWS) and,
// while the rows are saved, the rows so far and the percent of the table's pages walked,
// about twenty times per table.
class TableTaskProgress {
 public:
  virtual ~TableTaskProgress() = default;
  virtual void Phase(int32_t phase) {}
  virtual void Rows(uint64_t rows, int32_t percent) {}
};

// Saves the table of save-list entry `entryIndex` (m_arrSaveTables: its display name) on
// the tool's open destination connection; on a live database whose name is taken the
// entry then carries the suffix the table took. The application's stop request ends it
// early (kStopped). The tool's own events still receive its log lines.
TableTaskResult SaveTableToDestination(CSqlRecoveryTool& tool, size_t entryIndex, const TableTaskOptions& options = {},
                                       TableTaskProgress* progress = nullptr);
