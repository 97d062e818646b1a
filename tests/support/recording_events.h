// EngineEvents that remember every call, for tests.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/engine_events.h"

// Keeps what the engine reports in memory for a test to inspect. Progress start, progress end and
// counter resets go as text into one list in order of arrival, log lines into another under the
// same mutex, while steps and finished tasks are just counted.
class RecordingEvents : public EngineEvents {
 public:
  void ProgressStart(int64_t total) override { Add("progress start " + std::to_string(total)); }
  void ProgressStep() override { ++steps; }
  void ProgressEnd() override { Add("progress end"); }
  void CounterReset() override { Add("counter reset"); }
  void LogLine(const std::u16string& text, bool continueLine) override {
    std::lock_guard<std::mutex> guard(lock);
    logLines.push_back(text);
  }
  void TaskFinished() override { ++taskFinished; }

  std::mutex lock;
  std::vector<std::string> calls;
  std::vector<std::u16string> logLines;
  int steps = 0;
  int taskFinished = 0;

 private:
  void Add(const std::string& call) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(call);
  }
};
