// What the engine tells the main window: progress, log lines, the end of a task. The
// desktop turns these calls into queued calls on its GUI thread, the worker into its
// reports, tests record them. "Send" methods return after the receiver handled them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class EngineEvents {
 public:
  virtual ~EngineEvents() = default;

  // Status-bar progress: start with a step total, one step, end.
  virtual void ProgressStart(int64_t total) {}
  virtual void ProgressStep() {}
  virtual void ProgressEnd() {}
  // Sent right after the record counter was set to 0.
  virtual void CounterReset() {}
  // A log line; `continueLine` appends to the current line instead of starting one.
  virtual void LogLine(const std::u16string& text, bool continueLine) {}
  // Posted: the running task ended (also after a stop request).
  virtual void TaskFinished() {}
  // Sent: one row of the records grid, one text per column; `restartNumbering` on the
  // first row of a table. An empty row (a record that gave no values) adds nothing.
  virtual void GridRow(const std::vector<std::u16string>& values, bool restartNumbering) {}
};
