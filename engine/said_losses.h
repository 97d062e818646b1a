// A loss said where it is met: its line goes to the log and the loss into the ledger at
// once. On a thread of a parallel row walk both wait in the walk's range and are said when
// the range is taken in order, so a range that a stop left untaken records nothing.
#pragma once

#include "engine/loss_ledger.h"

class CSqlRecoveryTool;

// An events receiver that keeps lines to be said later keeps a loss with its line.
class LossKeeper {
 public:
  virtual void KeepLoss(Loss loss) = 0;

 protected:
  ~LossKeeper() = default;
};

// Says loss.line in the tool's log and records the loss in the ledger, or hands both to the
// tool's events receiver when it keeps them for later.
void SayLoss(CSqlRecoveryTool& tool, Loss loss);
