#include "platform/ipc/stop_event.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/ipc/private_folder.h"

namespace platform::ipc {

namespace {

// Where glibc keeps named semaphores.
std::string SemaphoreFile(const std::string& semaphoreName) { return "/dev/shm/sem." + semaphoreName.substr(1); }

// The owner of the file is the owner of the event.
bool OwnedByThisUser(const std::string& semaphoreName) {
  struct stat st;
  std::string path = SemaphoreFile(semaphoreName);
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::string NamedEvent::SemaphoreName(std::u16string_view name) {
  return "/mendaro." + std::to_string(geteuid()) + "." + LocalName(name);
}

bool NamedEvent::Create(std::u16string_view name) {
  Close();
  std::string semaphore = SemaphoreName(name);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Created with the owner's bits only (the umask can take bits away, never add any); the
    // process's umask is left alone, since other threads create files meanwhile.
    sem_ = sem_open(semaphore.c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (sem_ != SEM_FAILED) {
      // A umask that took the owner's own bits away would leave an event the worker
      // cannot open: its mode is set whole on its file.
      chmod(SemaphoreFile(semaphore).c_str(), 0600);
      return true;
    }
    if (errno != EEXIST || !OwnedByThisUser(semaphore)) return false;
    sem_unlink(semaphore.c_str());
  }
  return false;
}

bool NamedEvent::Open(std::u16string_view name) {
  Close();
  std::string semaphore = SemaphoreName(name);
  if (!OwnedByThisUser(semaphore)) return false;
  sem_ = sem_open(semaphore.c_str(), 0);
  return sem_ != SEM_FAILED;
}

bool NamedEvent::Set() {
  if (!IsOpen()) return false;
  int value = 0;
  if (sem_getvalue(sem_, &value) == 0 && value > 0) return true;
  return sem_post(sem_) == 0;
}

bool NamedEvent::IsSet() {
  int value = 0;
  return IsOpen() && sem_getvalue(sem_, &value) == 0 && value > 0;
}

NamedEvent::WaitResult NamedEvent::Wait(int ms) {
  if (!IsOpen()) return WaitResult::kFailed;
  int r;
  if (ms < 0) {
    do r = sem_wait(sem_);
    while (r != 0 && errno == EINTR);
  } else {
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
      until.tv_sec += 1;
      until.tv_nsec -= 1000000000L;
    }
    do r = sem_timedwait(sem_, &until);
    while (r != 0 && errno == EINTR);
  }
  if (r != 0) return errno == ETIMEDOUT ? WaitResult::kTimedOut : WaitResult::kFailed;
  // Put the count back: the event stays set for every other waiter and later waits.
  sem_post(sem_);
  return WaitResult::kSet;
}

void NamedEvent::Close() {
  if (sem_ != SEM_FAILED) sem_close(sem_);
  sem_ = SEM_FAILED;
}

void NamedEvent::Remove(std::u16string_view name) { sem_unlink(SemaphoreName(name).c_str()); }

}  // namespace platform::ipc
