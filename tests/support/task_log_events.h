// The task thread's log as the task tests read it: each line in UTF-8, a continued line
// joined to the one before it, as the log pane shows them, and the finished tasks counted.
#pragma once

#include <string>
#include <vector>

#include "desktop/tasks/desktop_events.h"
#include "platform/text.h"

namespace testing_support {

class TaskLogEvents : public DesktopEvents {
 public:
  void LogLine(const std::u16string& text, bool continueLine) override {
    if (continueLine && !log.empty())
      log.back() += text::Utf16ToUtf8(text);
    else
      log.push_back(text::Utf16ToUtf8(text));
  }
  void TaskFinished() override { ++finished; }

  std::vector<std::string> log;
  int finished = 0;
};

}  // namespace testing_support
