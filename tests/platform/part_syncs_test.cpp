#include "platform/part_syncs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include <unistd.h>

#include "platform/durable_file.h"
#include "support/fixtures.h"

namespace fs = std::filesystem;
using testing_support::ScratchFolder;

namespace {

size_t OpenDescriptors() {
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

// Each sync notes its file and how many descriptors are open; the parts named in `failing`
// fail.
struct Watch {
  static inline std::mutex lock;
  static inline std::multiset<std::string> synced;
  static inline std::set<std::string> failing;
  static inline size_t mostOpen = 0;

  Watch() : before(platform::SyncCallsInUse()) {
    synced.clear();
    failing.clear();
    mostOpen = 0;
    platform::SyncCallsInUse().fileData = Sync;
  }
  ~Watch() { platform::SyncCallsInUse() = before; }
  static int Sync(int fd) {
    std::string name = fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).filename().string();
    std::lock_guard<std::mutex> guard(lock);
    synced.insert(name);
    mostOpen = std::max(mostOpen, OpenDescriptors());
    if (failing.count(name)) {
      errno = EIO;
      return -1;
    }
    return 0;
  }
  platform::SyncCalls before;
};

std::FILE* NewPart(const fs::path& folder, size_t i) {
  std::FILE* file = std::fopen((folder / std::to_string(i)).c_str(), "wb");
  std::fputs("part", file);
  std::fflush(file);
  return file;
}

// Many more parts than may wait at once: each is synced once and closed, the writer waits
// rather than holding more files open, and the first part that failed is the one named,
// whatever order the threads met the failures in.
TEST(PartSyncs, EveryPartIsSyncedOnceWithFewFilesOpen) {
  ScratchFolder folder;
  Watch watch;
  Watch::failing = {"250", "120"};
  const size_t before = OpenDescriptors();
  platform::PartSyncs syncs(2, 4);
  for (size_t i = 0; i < 300; ++i) syncs.Add(NewPart(folder.Path(), i), i);
  size_t part = 0;
  int error = 0;
  EXPECT_FALSE(syncs.Finish(part, error));
  EXPECT_EQ(part, 120u);
  EXPECT_EQ(error, EIO);
  EXPECT_EQ(Watch::synced.size(), 300u);
  for (size_t i = 0; i < 300; ++i) EXPECT_EQ(Watch::synced.count(std::to_string(i)), 1u) << i;
  // Two syncing, four waiting, one in the writer's hand, and the count's own descriptor.
  EXPECT_LE(Watch::mostOpen, before + 2 + 4 + 1 + 1);
  EXPECT_EQ(OpenDescriptors(), before);

  // Ready for the next set, whose parts all reach the disk.
  Watch::failing.clear();
  syncs.Add(NewPart(folder.Path(), 300), 0);
  EXPECT_TRUE(syncs.Finish(part, error));
  EXPECT_EQ(OpenDescriptors(), before);
}

// A set given up is closed without its waiting parts being synced.
TEST(PartSyncs, AnAbandonedSetIsClosed) {
  ScratchFolder folder;
  Watch watch;
  const size_t before = OpenDescriptors();
  {
    platform::PartSyncs syncs(1, 50);
    for (size_t i = 0; i < 40; ++i) syncs.Add(NewPart(folder.Path(), i), i);
    syncs.Abandon();
    EXPECT_EQ(OpenDescriptors(), before);
    syncs.Add(NewPart(folder.Path(), 40), 0);
  }  // and by its end
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_LE(Watch::synced.size(), 41u);
}

}  // namespace
