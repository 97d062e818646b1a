// The program's message boxes: information and error with one OK button, a Yes/No
// question, and the refusal to close while a task runs. The caption follows the caption
// kind the caller gives (MSG_KIND_* of engine/prompts.h).
#pragma once

#include <QString>

#include "desktop/dialogs/look.h"
#include "desktop/tasks/message_captions.h"

struct MessageRequest {
  MessageType type = MessageType::kInformation;
  QString text;
  int32_t kind = 0;
  float dpi = 0;  // 0: the screen's
  QString caption;  // a notice of its own ("Resume Repair", ...) instead of the kind's caption
};

class MessageDialog : public MendaroDialog {
  Q_OBJECT
 public:
  explicit MessageDialog(const MessageRequest& request, QWidget* parent = nullptr);

  // Runs the box; true for OK or Yes, false for No.
  static bool Show(const MessageRequest& request, QWidget* parent = nullptr);
};
