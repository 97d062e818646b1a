#include "platform/part_syncs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/durable_file.h"

namespace platform {

void PartSyncs::Failed(size_t part, int error) {
  if (failed_ && part >= failedPart_) return;
  failed_ = true;
  failedPart_ = part;
  failedError_ = error;
}

void PartSyncs::Add(std::FILE* file, size_t part) {
  if (fileSystem_ < 0 && held_.empty() && !failed_) {
    fileSystem_ = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
    if (fileSystem_ < 0) Failed(part, errno);  // the parts could not be synced
  }
  // Only a start: the pages go to the disk while the writer fills the next part.
  sync_file_range(fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
  held_.emplace_back(file, part);
  if (held_.size() > maxHeld_) CloseOldest();
}

void PartSyncs::CloseOldest() {
  auto [file, part] = held_.front();
  held_.pop_front();
  // Reports a write of this file that failed since it was opened.
  if (SyncCallsInUse().written(fileno(file)) != 0) Failed(part, errno);
  // Some file systems report a write that did not reach the disk only at the close.
  if (std::fclose(file) != 0) Failed(part, errno);
}

bool PartSyncs::Finish(size_t& part, int& error) {
  while (!held_.empty()) CloseOldest();
  if (fileSystem_ >= 0) {
    if (!failed_ && SyncCallsInUse().fileSystem(fileSystem_) != 0) Failed(kFinished, errno);
    ::close(fileSystem_);
    fileSystem_ = -1;
  }
  bool synced = !failed_;
  part = failedPart_;
  error = failedError_;
  failed_ = false;
  failedPart_ = 0;
  failedError_ = 0;
  return synced;
}

void PartSyncs::Abandon() {
  for (auto& held : held_) std::fclose(held.first);
  held_.clear();
  if (fileSystem_ >= 0) ::close(fileSystem_);
  fileSystem_ = -1;
  failed_ = false;
  failedPart_ = 0;
  failedError_ = 0;
}

}  // namespace platform
