// The fixed pauses of a parallel save, on both sides of the pipe. They are behaviour: a
// worker spends long enough between its last report and its exit for the report to reach
// the desktop, and launches stay apart so that stop events never share a name. Tests run
// them scaled down.
#pragma once

namespace platform::ipc {

struct Pacing {
  // ---- worker ----
  int clientTurnMs = 10;          // the pipe client looks at its state this often
  int afterTaskMs = 3000;         // after the task, before the final report
  int beforeFinalReportMs = 2000;
  int finalReportHoldMs = 4000;   // before and after the final report is handed over
  int beforeClientJoinMs = 2000;  // after the client was told to close
  int afterRowsMs = 4000;         // a row walk that was not stopped waits before it returns
  // ---- desktop ----
  int serverTurnMs = 10;           // a pipe server thread looks at its state this often
  int openSavingTablesMs = 2000;   // before the "Saving Tables" dialog opens
  int beforeFirstBatchMs = 3000;
  int perLaunchMs = 2000;          // after each worker launch (stop event names carry seconds)
  int perProgressReportMs = 1000;
  int perFinalReportMs = 2000;
  int beforeSchedulerMs = 2000;    // before a report scheduler starts
  int endTestIntervalMs = 300000;  // the dialog's test whether the save has ended
  // "Stop Now" is bounded: a worker still running this long after its stop event was set
  // (blocked in a server call, or deaf to the event) is sent SIGTERM, and SIGKILL once it
  // has run this long again, so that neither the window nor the program's end waits on
  // the server's query timeout.
  int stopWaitMs = 10000;
  int terminateWaitMs = 2000;
  // A worker reaches its report pipe at once when it starts (one try); one that has not
  // after this long never will, and its table fails. Not a pause: never scaled.
  int connectWaitMs = 30000;

  // Every pause multiplied by percent / 100 (a turn stays at least 1 ms).
  Pacing Scaled(int percent) const;
  // The defaults, scaled by MENDARO_PACING_PERCENT when the environment sets it to a
  // number from 0 to 100; anything else leaves the defaults.
  static Pacing FromEnvironment();
};

// Sleeps for `ms` milliseconds; nothing for 0 or less.
void Pause(int ms);

}  // namespace platform::ipc
