// What each loss of the ledger is called where an output names it: a standard-error line of
// the probe, a worker's reason, the save's closing line.
#pragma once

#include <string>

#include "engine/loss_ledger.h"

// What was lost, in a few words ("rows of damaged pages", "the column rows"), without the
// table, object or file.
std::u16string LossWhat(LossKind kind);

// One loss as one line: "lost: " and what was lost, of which table or object, and the
// file and page where known ("lost: the column rows of titleauthor, pubs.mdf:84").
std::u16string LossSaid(const Loss& loss);
