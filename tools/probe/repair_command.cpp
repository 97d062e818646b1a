// probe repair FILE [--resume] [--advanced]: the window's own repair task, run headless.
// The log goes to standard error as the window's log pane shows it. Standard output holds
// the notices the window closes the repair with, each as a line with its caption, the
// lines of its text, then an empty line: "Repair Complete" and its text, or the message
// box of a failure ("Invalid File", ...). --resume answers Yes to "Resume Repair" (the
// saved scan beside the file is loaded); without it the file is read again. --advanced
// runs the Advanced Scan. The version chooser gets the --version answer. Exits 1 when the
// repair failed (no "Repair Complete") or its notice names a loss, 0 otherwise. Outside
// checks read this output: keep it stable.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "desktop/tasks/recover_thread.h"
#include "desktop/tasks/repair_notice.h"
#include "engine/loss_verdicts.h"
#include "platform/text.h"
#include "tools/probe/commands.h"

namespace {

// A notice as a message box shows it: caption, then its text without the blank lines
// around it.
void PrintNotice(const std::u16string& caption, const std::u16string& text) {
  std::u16string shown;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) shown.push_back(text[i]);
  shown = text::Trim(shown, u" \t\r\n");
  PrintLine(caption);
  if (!shown.empty()) PrintLine(shown);
  PrintLine(u"");
}

class RepairEvents : public DesktopEvents {
 public:
  void LogLine(const std::u16string& text, bool continueLine) override { log_.LogLine(text, continueLine); }
  void ProgressStep() override { log_.ProgressStep(); }

 private:
  ProbeEvents log_;
};

class RepairPrompts : public ProbePrompts {
 public:
  explicit RepairPrompts(bool resume) : resume_(resume) {}
  void ShowMessage(const std::u16string& text, int32_t kind) override {
    PrintNotice(kind == MSG_KIND_INVALID_FILE ? u"Invalid File" : u"Mendaro", text);
    ++shown;
  }
  bool AskResumeRepair() override { return resume_; }
  int shown = 0;

 private:
  bool resume_;
};

}  // namespace

int RunRepairCommand(int argc, char** argv) {
  bool resume = false;
  bool advanced = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--resume") == 0) {
      resume = true;
    } else if (std::strcmp(argv[i], "--advanced") == 0) {
      advanced = true;
    } else {
      std::fprintf(stderr, "repair: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  std::error_code error;
  std::filesystem::path file = std::filesystem::absolute(argv[0], error);
  AppState app;
  app.m_nScanMode = advanced ? 2 : 1;
  SelectDatabaseFile(app, text::Utf8ToUtf16(error ? std::string(argv[0]) : file.string()));
  RepairEvents events;
  RepairPrompts prompts(resume);
  TaskState state;
  CSqlRecoveryTool tool(app, &events, &prompts);
  app.m_pRecoveryTool = &tool;
  CRecoverThread(tool, events, prompts, state).Run(TASK_REPAIR);
  std::fputc('\n', stderr);

  if (!state.m_bRepairCompleted) {
    if (prompts.shown == 0) PrintNotice(u"Mendaro", u"The repair ended without a notice.");
    return 1;
  }
  PrintNotice(u"Repair Complete", RepairCompleteNotice(RepairOutcomeOf(app, state)));
  const std::u16string afterword = RepairAfterwordNotice(state);
  if (!afterword.empty()) PrintNotice(u"Repair Complete", afterword);
  return OutputLostSomething(app.m_losses, LossScope::kDatabase) ? 1 : 0;
}
