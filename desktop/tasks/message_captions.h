// What the program's message boxes show besides their text: the caption for a caption
// kind (MSG_KIND_* of engine/prompts.h) and the size of the picture for the screen's DPI.
#pragma once

#include <cstdint>
#include <string>

enum class MessageType {
  kInformation,  // one OK button
  kError,        // one OK button, captioned "Error"
  kQuestion,     // Yes and No
  kExitRefused,  // the refusal to close while a task runs, captioned "Exit"
};

// The question before a running task is stopped (caption kind MSG_KIND_STOP).
inline constexpr char16_t kStopQuestion[] =
    u"This process can not be resumed from current state and has \nto be restarted.\n\n"
    u"Do you want to stop the current process?";

// A kind that a box does not know shows the product name.
std::u16string MessageCaption(MessageType type, int32_t kind);

// Side of the square picture in pixels: 67 below 120 DPI, 83 up to 143, 100 from 144.
int MessagePictureSize(float dpi);
