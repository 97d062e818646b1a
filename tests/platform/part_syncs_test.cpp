#include "platform/part_syncs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/durable_file.h"
#include "support/fixtures.h"

namespace fs = std::filesystem;
using testing_support::ScratchFolder;

namespace {

size_t OpenDescriptors() {
  size_t n = 0;
  for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it) ++n;
  return n;
}

// Each check of a part's bytes and each file system sync is noted with how many
// descriptors are open; the parts named in `failing` fail their check.
struct Watch {
  static inline std::vector<std::string> calls;
  static inline std::set<std::string> failing;
  static inline bool failFileSystem = false;
  static inline size_t mostOpen = 0;

  Watch() : before(platform::SyncCallsInUse()) {
    calls.clear();
    failing.clear();
    failFileSystem = false;
    mostOpen = 0;
    platform::SyncCallsInUse().written = Written;
    platform::SyncCallsInUse().fileSystem = FileSystem;
  }
  ~Watch() { platform::SyncCallsInUse() = before; }
  static int Written(int fd) {
    std::string name = fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).filename().string();
    calls.push_back(name);
    mostOpen = std::max(mostOpen, OpenDescriptors());
    if (!failing.count(name)) return 0;
    errno = EIO;
    return -1;
  }
  static int FileSystem(int) {
    calls.push_back("file system");
    if (!failFileSystem) return 0;
    errno = ENOSPC;
    return -1;
  }
  platform::SyncCalls before;
};

std::FILE* NewPart(const fs::path& folder, size_t i) {
  std::FILE* file = std::fopen((folder / std::to_string(i)).c_str(), "wb");
  std::fputs("part", file);
  std::fflush(file);
  return file;
}

// Many more parts than may stay open: each part's bytes are checked once, in order, and
// the part closed, with never more than four open; the file system is synced once, after
// them; the first part that failed is the one named.
TEST(PartSyncs, EveryPartIsCheckedOnceWithFewFilesOpenThenTheFileSystemSynced) {
  ScratchFolder folder;
  Watch watch;
  Watch::failing = {"250", "120"};
  const size_t before = OpenDescriptors();
  platform::PartSyncs syncs(4);
  std::vector<std::string> expected;
  for (size_t i = 0; i < 300; ++i) {
    syncs.Add(NewPart(folder.Path(), i), i);
    expected.push_back(std::to_string(i));
  }
  expected.push_back("file system");
  size_t part = 0;
  int error = 0;
  EXPECT_FALSE(syncs.Finish(part, error));
  EXPECT_EQ(part, 120u);
  EXPECT_EQ(error, EIO);
  // A failed part makes the file system's sync needless.
  expected.pop_back();
  EXPECT_EQ(Watch::calls, expected);
  // Four parts held and the fifth just added, the file system's descriptor, the count's own.
  EXPECT_LE(Watch::mostOpen, before + 4 + 1 + 1 + 1);
  EXPECT_EQ(OpenDescriptors(), before);

  // Ready for the next set; a file system whose sync fails fails it.
  Watch::failing.clear();
  Watch::calls.clear();
  Watch::failFileSystem = true;
  syncs.Add(NewPart(folder.Path(), 300), 0);
  EXPECT_FALSE(syncs.Finish(part, error));
  EXPECT_EQ(part, platform::PartSyncs::kFinished);
  EXPECT_EQ(error, ENOSPC);
  EXPECT_EQ(Watch::calls, (std::vector<std::string>{"300", "file system"}));
  Watch::failFileSystem = false;
  syncs.Add(NewPart(folder.Path(), 301), 0);
  EXPECT_TRUE(syncs.Finish(part, error));
  EXPECT_EQ(OpenDescriptors(), before);
}

// A set given up is closed without its parts being waited for or the file system synced.
TEST(PartSyncs, AnAbandonedSetIsClosedUnsynced) {
  ScratchFolder folder;
  Watch watch;
  const size_t before = OpenDescriptors();
  {
    platform::PartSyncs syncs(50);
    for (size_t i = 0; i < 40; ++i) syncs.Add(NewPart(folder.Path(), i), i);
    syncs.Abandon();
    EXPECT_EQ(OpenDescriptors(), before);
    syncs.Add(NewPart(folder.Path(), 40), 0);
  }  // and by its end
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_TRUE(Watch::calls.empty());
}

}  // namespace
