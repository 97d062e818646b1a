// The closed parts of one set of files (a table's export parts) put on the disk together,
// away from the thread that writes them. A part handed over starts on its way to the disk
// at once (its write-back is started, not waited for); a few threads of this object then
// sync its bytes (fdatasync) and close it while the writer goes on with the next part. Only
// when Finish returns true are all the parts handed over on the disk: their names can then
// be given. The syncs of many parts in flight together share the file system's journal
// commits, where one part synced after another pays a commit and a disk flush each.
//
// One thread (the writer) calls Add, Finish and Abandon; the object's own threads are
// joined before Finish or Abandon returns, and by the destructor.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class PartSyncs {
 public:
  // At most `threads` sync at once; the writer waits in Add while `held` parts wait for
  // theirs, so that the open files stay few however many parts a table has.
  explicit PartSyncs(size_t threads = 8, size_t held = 64);
  ~PartSyncs();
  PartSyncs(const PartSyncs&) = delete;
  PartSyncs& operator=(const PartSyncs&) = delete;

  // Takes `file`, whose bytes have all been handed to the system (fflush), and the number
  // the caller knows the part by; closes it once it is synced.
  void Add(std::FILE* file, size_t part);
  // Waits until every part handed over is synced and closed. True when each one was;
  // false otherwise, with `part` the lowest number of a part that failed and `error` its
  // errno. The object is then ready for another set.
  bool Finish(size_t& part, int& error);
  // The set is given up: the parts not yet synced are closed unsynced, the syncs under way
  // are waited for.
  void Abandon();

 private:
  void Sync();
  void JoinThreads();

  const size_t maxThreads_;
  const size_t maxHeld_;
  std::mutex mutex_;
  std::condition_variable work_;   // a part waits, or the threads are to end
  std::condition_variable room_;   // a part was taken by a thread
  std::deque<std::pair<std::FILE*, size_t>> waiting_;
  size_t syncing_ = 0;
  bool ending_ = false;
  bool failed_ = false;
  size_t failedPart_ = 0;
  int failedError_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace platform
