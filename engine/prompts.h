// Modal questions that a task thread asks the user. The desktop runs the dialog on its GUI
// thread and returns the answer; tests script the answers; the worker never asks.
#pragma once

#include <cstdint>
#include <string>

struct AppState;

// Caption kinds of the message box.
constexpr int32_t MSG_KIND_DEFAULT = 0;
constexpr int32_t MSG_KIND_EXIT = 1;
constexpr int32_t MSG_KIND_STOP = 2;
constexpr int32_t MSG_KIND_SEARCH_COMPLETED = 12;
constexpr int32_t MSG_KIND_SAVE_COMPLETE = 13;
constexpr int32_t MSG_KIND_PROCESS_ABORTED = 14;
constexpr int32_t MSG_KIND_INVALID_FILE = 15;
constexpr int32_t MSG_KIND_CLEAR_LOG = 20;
constexpr int32_t MSG_KIND_CONNECT = 21;
constexpr int32_t MSG_KIND_PRODUCT_CAPTION = 110;

// The answers of the manual version chooser: one per version profile the user can pick,
// OK pressed without picking one, or the chooser closed.
enum class VersionChoice {
  kCancelled,
  kConfirmedWithoutChoice,
  kVersion70,
  kVersion2000,
  kVersion2005,
  kVersion2008,
  kVersion2012,
  kConverted2000To2005,
  kConverted2000To2008,
  kConverted2000To2012,
  kConverted2005To2008,
};

class Prompts {
 public:
  virtual ~Prompts() = default;

  // The program's message box: `text` under the caption that `kind` selects.
  virtual void ShowMessage(const std::u16string& text, int32_t kind) {}
  // "Resume Repair": true when the user chose to load the saved scan.
  virtual bool AskResumeRepair() { return false; }
  // "Select Database Version": asked when the boot page's version numbers do not settle
  // the on-disk layout. The engine applies the chosen profile to the application state.
  virtual VersionChoice ChooseDatabaseVersion() { return VersionChoice::kCancelled; }
};
