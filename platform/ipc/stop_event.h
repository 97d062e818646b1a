// The named stop event of one worker: a POSIX named semaphore of this user. Once set it
// stays set, so a worker that begins to wait only after the desktop set it still sees it.
#pragma once

#include <semaphore.h>

#include <string>
#include <string_view>

namespace platform::ipc {

class NamedEvent {
 public:
  NamedEvent() = default;
  ~NamedEvent() { Close(); }
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;

  // Creates the event of this name, not set. An event of the name that this user left
  // behind is replaced; one of another user is refused.
  bool Create(std::u16string_view name);
  // Opens the event of this name that a process of this user created; false when there is
  // none, or when another user's stands under the name.
  bool Open(std::u16string_view name);
  bool IsOpen() const { return sem_ != SEM_FAILED; }

  // Sets the event; it stays set.
  bool Set();
  bool IsSet();
  enum class WaitResult { kSet, kTimedOut, kFailed };
  // Waits at most `ms` milliseconds (forever when negative).
  WaitResult Wait(int ms);
  // True when the event is set within `ms` milliseconds.
  bool WaitFor(int ms) { return Wait(ms) == WaitResult::kSet; }
  void Close();
  // Removes the name; handles already open keep working. The creator does it when the
  // worker has ended.
  static void Remove(std::u16string_view name);

  // The semaphore name that stands for `name`: "/mendaro.<uid>." and its safe form.
  static std::string SemaphoreName(std::u16string_view name);

 private:
  sem_t* sem_ = SEM_FAILED;
};

}  // namespace platform::ipc
