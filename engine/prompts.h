// Modal questions that a task thread asks the user. The desktop runs the dialog on its GUI
// thread and returns the answer; tests script the answers; the worker never asks.
#pragma once

#include <cstdint>
#include <string>

struct AppState;

// Caption kinds of the message box.
constexpr int32_t MSG_KIND_DEFAULT = 0;
constexpr int32_t MSG_KIND_INVALID_FILE = 15;

class Prompts {
 public:
  virtual ~Prompts() = default;

  // The program's message box: `text` under the caption that `kind` selects.
  virtual void ShowMessage(const std::u16string& text, int32_t kind) {}
  // "Resume Repair": true when the user chose to load the saved scan.
  virtual bool AskResumeRepair() { return false; }
};
