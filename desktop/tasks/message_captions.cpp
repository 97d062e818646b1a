/*
 * Picks captions and picture sizes from fixed tables, keeping no state between calls.
 */
#include "desktop/tasks/message_captions.h"

#include "engine/prompts.h"

std::u16string MessageCaption(MessageType type, int32_t kind) {
  const std::u16string product = u"Mendaro";
  switch (type) {
    case MessageType::kError:
      return kind == MSG_KIND_PRODUCT_CAPTION ? product : u"Error";
    case MessageType::kExitRefused:
      return u"Exit";
    case MessageType::kQuestion:
      switch (kind) {
        case MSG_KIND_EXIT: return u"Exit";
        case MSG_KIND_STOP: return u"Stop";
        case MSG_KIND_CLEAR_LOG: return u"Clear Log";
        default: return product;
      }
    case MessageType::kInformation:
      switch (kind) {
        case MSG_KIND_SEARCH_COMPLETED: return u"Search Completed";
        case MSG_KIND_SAVE_COMPLETE: return u"Save Complete";
        case MSG_KIND_PROCESS_ABORTED: return u"Process Aborted";
        case MSG_KIND_INVALID_FILE: return u"Invalid File";
        case MSG_KIND_CONNECT: return u"Connect to Server";
        default: return product;
      }
  }
  // Every listed type has returned by now; this serves only a value cast from outside the
  // enumeration.
  return product;
}

int MessagePictureSize(float dpi) {
  // The sizes equal 100 * dpi / 144, rounded, at 96, 120 and 144 DPI (67, 83, 100); a value in
  // between takes the lower size, so 119 still gives 67.
  if (dpi < 120.0f) return 67;
  if (dpi < 144.0f) return 83;
  return 100;
}
