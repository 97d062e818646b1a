/*
 * Hands a loss to the tool's receiver if that is a LossKeeper, else logs and records it.
 */
#include "engine/said_losses.h"

#include "engine/recovery_tool.h"

void SayLoss(CSqlRecoveryTool& tool, Loss loss) {
  if (auto* keeper = dynamic_cast<LossKeeper*>(tool.m_hWndNotify)) {
    keeper->KeepLoss(std::move(loss));
    return;
  }
  // Logged before the move below, which may empty loss.line.
  tool.LogLine(loss.line);
  tool.App().m_losses.Record(std::move(loss));
}
