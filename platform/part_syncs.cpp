#include "platform/part_syncs.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/durable_file.h"

namespace platform {

PartSyncs::PartSyncs(size_t threads, size_t held) : maxThreads_(threads < 1 ? 1 : threads), maxHeld_(held < 1 ? 1 : held) {}

PartSyncs::~PartSyncs() { Abandon(); }

void PartSyncs::Add(std::FILE* file, size_t part) {
  // Only a start: the pages go to the disk while the writer fills the next part, and the
  // sync that follows finds little left to wait for. A file system that cannot do this
  // loses nothing: the sync writes what is left.
  sync_file_range(fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [&] { return waiting_.size() < maxHeld_; });
  waiting_.emplace_back(file, part);
  if (threads_.size() < maxThreads_ && waiting_.size() + syncing_ > threads_.size())
    threads_.emplace_back([this] { Sync(); });
  work_.notify_one();
}

void PartSyncs::Sync() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return ending_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    auto [file, part] = waiting_.front();
    waiting_.pop_front();
    ++syncing_;
    room_.notify_one();
    lock.unlock();
    int error = 0;
    if (SyncCallsInUse().fileData(fileno(file)) != 0) error = errno;
    // Some file systems report a write that did not reach the disk only at the close.
    if (std::fclose(file) != 0 && error == 0) error = errno;
    lock.lock();
    --syncing_;
    if (error != 0 && (!failed_ || part < failedPart_)) {
      failed_ = true;
      failedPart_ = part;
      failedError_ = error;
    }
  }
}

void PartSyncs::JoinThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  ending_ = false;
}

bool PartSyncs::Finish(size_t& part, int& error) {
  // The threads take every waiting part before they end.
  JoinThreads();
  bool synced = !failed_;
  part = failedPart_;
  error = failedError_;
  failed_ = false;
  failedPart_ = 0;
  failedError_ = 0;
  return synced;
}

void PartSyncs::Abandon() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [file, part] : waiting_) std::fclose(file);
    waiting_.clear();
  }
  JoinThreads();
  failed_ = false;
  failedPart_ = 0;
  failedError_ = 0;
}

}  // namespace platform
