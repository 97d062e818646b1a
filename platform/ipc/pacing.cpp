/*
 * Scales the pauses of a parallel save by a percentage, which the caller gives or the environment
 * sets, and carries them out.
 */
#include "platform/ipc/pacing.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform::ipc {

namespace {

int Scale(int ms, int percent, int floor) {
  // The product is formed in long long so that a large pause cannot overflow, and the division
  // truncates: 10 ms at 5 percent gives 0, which a floor of 1 raises to 1.
  long long scaled = static_cast<long long>(ms) * percent / 100;
  return static_cast<int>(scaled < floor ? floor : scaled);
}

}  // namespace

Pacing Pacing::Scaled(int percent) const {
  Pacing p = *this;
  for (int* ms : {&p.afterTaskMs, &p.beforeFinalReportMs, &p.finalReportHoldMs, &p.beforeClientJoinMs,
                  &p.afterRowsMs, &p.openSavingTablesMs, &p.beforeFirstBatchMs, &p.perLaunchMs,
                  &p.perProgressReportMs, &p.perFinalReportMs, &p.beforeSchedulerMs, &p.endTestIntervalMs,
                  &p.stopWaitMs, &p.terminateWaitMs})
    *ms = Scale(*ms, percent, 0);
  p.clientTurnMs = Scale(clientTurnMs, percent, 1);
  p.serverTurnMs = Scale(serverTurnMs, percent, 1);
  return p;
}

Pacing Pacing::FromEnvironment() {
  const char* value = std::getenv("MENDARO_PACING_PERCENT");
  if (!value || !*value) return Pacing();
  char* end = nullptr;
  long percent = std::strtol(value, &end, 10);
  // strtol stops at the first character that is no digit, so "50x" leaves `end` on the x and is
  // rejected.
  if (*end != '\0' || percent < 0 || percent > 100) return Pacing();
  return Pacing().Scaled(static_cast<int>(percent));
}

void Pause(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace platform::ipc
