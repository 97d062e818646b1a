// The closed parts of one set of files (a table's export parts) put on the disk together,
// at the pace of the disk rather than one flush each. A part handed over starts on its way
// to the disk at once (its write-back is started, not waited for) while the writer goes on
// with the next part; a part handed over a while ago is then only checked: its bytes were
// written without an error. At the end the file system is synced once (syncfs), which puts
// every part's bytes and sizes for good on the disk with one journal commit and one flush
// of the disk's cache, where a sync of each part pays both for each part. Only when Finish
// returns true are all the parts on the disk: their names can then be given.
//
// One thread uses an object; nothing here starts a thread.
#pragma once

#include <cstddef>
#include <cstdio>
#include <deque>
#include <utility>

namespace platform {

class PartSyncs {
 public:
  // At most `held` parts stay open while their bytes go to the disk.
  static constexpr size_t kFinished = static_cast<size_t>(-1);
  explicit PartSyncs(size_t held = 64) : maxHeld_(held < 1 ? 1 : held) {}
  ~PartSyncs() { Abandon(); }
  PartSyncs(const PartSyncs&) = delete;
  PartSyncs& operator=(const PartSyncs&) = delete;

  // Takes `file`, whose bytes have all been handed to the system (fflush), and the number
  // the caller knows the part by; closes it. When `held` parts are open, the oldest one's
  // bytes are waited for first (the disk is behind the writer).
  void Add(std::FILE* file, size_t part);
  // Waits until every part's bytes are written, then syncs the parts' file system. True
  // when every part was written and the sync succeeded; false otherwise, with `part` the
  // lowest number of a part that failed (kFinished when only the file system's sync did)
  // and `error` its errno. The object is then ready for another set.
  bool Finish(size_t& part, int& error);
  // The set is given up: the parts still open are closed without waiting for them.
  void Abandon();

 private:
  // Waits for the oldest open part's bytes and closes it.
  void CloseOldest();
  void Failed(size_t part, int error);

  const size_t maxHeld_;
  std::deque<std::pair<std::FILE*, size_t>> held_;
  // A descriptor of the first part's file system, open since the set began: its sync
  // reports a write the file system lost since then.
  int fileSystem_ = -1;
  bool failed_ = false;
  size_t failedPart_ = 0;
  int failedError_ = 0;
};

}  // namespace platform
