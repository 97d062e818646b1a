// The exit code of a probe command that outputs what the reading found: read from the
// ledger alone, through the verdict every output shares.
#pragma once

#include <string>
#include <vector>

#include "engine/loss_verdicts.h"

struct AppState;

// 1 when the ledger holds a loss that reaches an output of `scope` over `tables` (display
// names; every table when none is named), else 0. Before it returns 1 it says on standard
// error the line outside checks read when a data file changed while it was read or is cut
// short, then one line per loss that reaches the output (LossSaid).
int LossExitCode(const AppState& app, LossScope scope, const std::vector<std::u16string>& tables = {});
