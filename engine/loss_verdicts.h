// The verdicts on what the reading lost, each read from the ledger (LossLedger) alone: an
// output that lost something says so, in its exit code, its closing line or its notice.
#pragma once

#include <string>
#include <vector>

#include "engine/loss_ledger.h"

// What an output holds, to judge a loss against: the rows of tables (probe rows, the save
// into files), or the whole database, its definitions too (probe tsql, the save into a
// server, the repair's notice).
enum class LossScope : uint8_t { kTableRows, kDatabase };

// Whether `loss` costs what an output of `scope` holds of the tables named in `tables`
// (display names, letter case ignored; every table when none is named). A loss of a whole
// file, or of the catalogue, costs every table: which rows it took cannot be told.
bool LossReachesOutput(const Loss& loss, LossScope scope, const std::vector<std::u16string>& tables = {});

// Whether the ledger holds a loss that reaches such an output: the one test behind each
// exit code and each "saved" or "repaired successfully".
bool OutputLostSomething(const LossLedger& ledger, LossScope scope, const std::vector<std::u16string>& tables = {});

// The losses that reach such an output, in the order met.
std::vector<Loss> LossesReachingOutput(const LossLedger& ledger, LossScope scope,
                                       const std::vector<std::u16string>& tables = {});
