// A stand-in for pagesift that sends the reports a test scripts, to try the desktop side's
// handling of reports it must not trust. The script comes from MENDARO_FAKE_SCRIPT_<row>
// (else MENDARO_FAKE_SCRIPT): steps joined by "|", each "send:TEXT" (over its own pipe),
// "stranger:TEXT" (from another process, before this one connects), "sleep:MS", "stop:MS"
// (waits at most MS milliseconds for its stop event, and ends at once, without a report,
// when it is not set by then), "exit" (ends at once, without closing anything), "deaf"
// (ignores SIGTERM from then on, as a process stuck past its handler would). "{row}" in a
// text stands for its row.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/ipc/message_pipe.h"
#include "platform/ipc/stop_event.h"
#include "platform/ipc/worker_command_line.h"
#include "platform/ipc/worker_protocol.h"
#include "platform/text.h"

namespace {

std::u16string WithRow(std::string text, int row) {
  for (size_t at; (at = text.find("{row}")) != std::string::npos;) text.replace(at, 5, std::to_string(row));
  return text::Utf8ToUtf16(text);
}

bool SendOnce(const std::string& pipe, const std::u16string& text) {
  platform::ipc::MessagePipeClient client;
  return client.ConnectAt(pipe) && client.Send(platform::ipc::EncodePipeMessage(text));
}

}  // namespace

int main() {
  platform::ipc::WorkerCommandLine settings =
      platform::ipc::ParseWorkerCommandLine(platform::ipc::ReadSettingsLine(STDIN_FILENO));
  platform::ipc::ReadPasswordLine(STDIN_FILENO);
  const int row = settings.gridIndex;
  const char* script = std::getenv(("MENDARO_FAKE_SCRIPT_" + std::to_string(row)).c_str());
  if (!script) script = std::getenv("MENDARO_FAKE_SCRIPT");
  std::string steps = script ? script : "";
  const std::string pipe = platform::ipc::ReportSocketPath(text::Utf16ToUtf8(settings.reportFolder), row);
  platform::ipc::MessagePipeClient own;
  size_t at = 0;
  while (at <= steps.size()) {
    size_t bar = steps.find('|', at);
    std::string step = steps.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
    at = bar == std::string::npos ? steps.size() + 1 : bar + 1;
    if (step.rfind("stranger:", 0) == 0) {
      pid_t child = fork();
      if (child == 0) _exit(SendOnce(pipe, WithRow(step.substr(9), row)) ? 0 : 1);
      int status = 0;
      waitpid(child, &status, 0);
    } else if (step.rfind("send:", 0) == 0) {
      if (!own.IsOpen() && !own.ConnectAt(pipe)) return 3;
      own.Send(platform::ipc::EncodePipeMessage(WithRow(step.substr(5), row)));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } else if (step.rfind("sleep:", 0) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(step.c_str() + 6)));
    } else if (step.rfind("stop:", 0) == 0) {
      platform::ipc::NamedEvent stop;
      if (!stop.Open(settings.eventName) || !stop.WaitFor(std::atoi(step.c_str() + 5))) _exit(0);
    } else if (step == "exit") {
      _exit(0);
    } else if (step == "deaf") {
      signal(SIGTERM, SIG_IGN);
    }
  }
  // Like the worker, stay a moment after the last report so that it is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return 0;
}
