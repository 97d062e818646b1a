// The folders of this user's own things: one path per kind, under the runtime folder where
// it is set, and never a folder someone else made first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "platform/ipc/private_folder.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using platform::ipc::FreshFolder;
using platform::ipc::IsPrivateFolder;
using platform::ipc::UserFolder;

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedEnvironment {
 public:
  // The old value is copied into a std::string before setenv runs, because the pointer getenv
  // returns may not survive the change. A nullopt value unsets the variable for the scope.
  ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  // A variable that was absent before is unset again, not left as an empty string, which a reader
  // could take as set.
  ~ScopedEnvironment() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserFolders, EachKindHasAPathOfItsOwnUnderTheRuntimeFolderWhenItIsSet) {
  testing_support::ScratchFolder scratch;
  fs::path runtime = scratch.Path() / "run", temporary = scratch.Path() / "tmp";
  fs::create_directories(runtime);
  fs::create_directories(temporary);
  fs::permissions(runtime, fs::perms::owner_all);
  // TMPDIR is set in both rounds, so the first also shows that the runtime folder wins over it and
  // the second that TMPDIR takes over once it is unset.
  for (bool runtimeSet : {true, false}) {
    SCOPED_TRACE(runtimeSet);
    ScopedEnvironment xdg("XDG_RUNTIME_DIR", runtimeSet ? std::optional<std::string>(runtime.string()) : std::nullopt);
    ScopedEnvironment tmp("TMPDIR", temporary.string());
    std::set<std::string> folders;
    for (const char* kind : {"pipes", "reports", "values"}) {
      std::string folder, why;
      ASSERT_TRUE(UserFolder(kind, folder, &why)) << why;
      EXPECT_TRUE(IsPrivateFolder(folder)) << folder;
      EXPECT_EQ(fs::path(folder).parent_path(), runtimeSet ? runtime : temporary) << folder;
      folders.insert(folder);
    }
    // The set drops duplicates, so a size of 3 proves that no two kinds share a path.
    EXPECT_EQ(folders.size(), 3u);
    // Never the bare per-user name that other programs of this user may take for themselves.
    EXPECT_EQ(folders.count((temporary / ("mendaro-" + std::to_string(geteuid()))).string()), 0u);
  }
}

TEST(UserFolders, AFolderSomeoneElseMadeFirstIsNeverUsedAndSavesStillGetAPrivateOne) {
  // For user id 1000 this is mendaro-1000-reports. It has to match the name UserFolder tries
  // first: otherwise nothing collides and the checks below pass without proving anything.
  const std::string name = "mendaro-" + std::to_string(geteuid()) + "-reports";
  struct Squatter {
    const char* what;
    void (*make)(const fs::path& at, const fs::path& elsewhere);
  };
  const Squatter squatters[] = {
      {"a folder others may enter", [](const fs::path& at, const fs::path&) {
         // The mode is set by a separate chmod because the umask cuts the mode a new folder gets.
         fs::create_directory(at);
         chmod(at.c_str(), 0777);
       }},
      {"a link to a folder elsewhere", [](const fs::path& at, const fs::path& elsewhere) {
         // The target is itself private to this user, so the link is the only thing wrong with the
         // path.
         fs::create_directory(elsewhere);
         chmod(elsewhere.c_str(), 0700);
         fs::create_directory_symlink(elsewhere, at);
       }},
      {"a file", [](const fs::path& at, const fs::path&) { testing_support::WriteFile(at, "x"); }},
      {"a folder of another user", [](const fs::path& at, const fs::path&) {
         // With mode 0700 only the owner is wrong. Where chown fails, the folder gets group write
         // (0720) instead, so it is still unfit and the case still tests something.
         fs::create_directory(at);
         chmod(at.c_str(), 0700);
         // Only possible where the tests run with the right to give a file away.
         if (chown(at.c_str(), 65534, 65534) != 0) fs::permissions(at, fs::perms::owner_all | fs::perms::group_write);
       }},
  };
  for (const Squatter& squatter : squatters) {
    SCOPED_TRACE(squatter.what);
    // A new scratch folder for each case keeps one squatter from being met by the next.
    testing_support::ScratchFolder scratch;
    ScopedEnvironment xdg("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnvironment tmp("TMPDIR", scratch.Path().string());
    const fs::path squatted = scratch.Path() / name;
    squatter.make(squatted, scratch.Path() / "elsewhere");

    std::string folder, why;
    ASSERT_TRUE(UserFolder("reports", folder, &why)) << why;
    EXPECT_NE(fs::path(folder), squatted);
    EXPECT_TRUE(IsPrivateFolder(folder)) << folder;
    EXPECT_EQ(fs::path(folder).parent_path(), scratch.Path());
    // Two saves: two fresh folders, each of this user alone, inside it.
    std::string first, second;
    // Both calls pass the same prefix, so the difference between the names has to come from
    // FreshFolder.
    ASSERT_TRUE(FreshFolder("reports", "save-1-", first, &why)) << why;
    ASSERT_TRUE(FreshFolder("reports", "save-1-", second, &why)) << why;
    EXPECT_NE(first, second);
    for (const std::string& save : {first, second}) {
      EXPECT_TRUE(IsPrivateFolder(save)) << save;
      // FreshFolder must arrive at the same replacement folder that UserFolder returned, although
      // the squatted name is still taken.
      EXPECT_EQ(fs::path(save).parent_path(), fs::path(folder));
      // rfind with position 0 looks only at the start, so this is a prefix test.
      EXPECT_EQ(fs::path(save).filename().string().rfind("save-1-", 0), 0u);
    }
    platform::ipc::RemoveFolderTree(first);
    EXPECT_FALSE(fs::exists(first));
    // symlink_status looks at the link itself; a plain exists would follow it and report on the
    // target.
    EXPECT_TRUE(fs::exists(fs::symlink_status(squatted)));  // what stood there is left alone
  }
}

TEST(UserFolders, WithNoPlaceForAPrivateFolderTheReasonSaysWhy) {
  testing_support::ScratchFolder scratch;
  ScopedEnvironment xdg("XDG_RUNTIME_DIR", std::nullopt);
  // This folder is never created, and its last part is the word the first reason is searched for.
  ScopedEnvironment tmp("TMPDIR", (scratch.Path() / "missing").string());
  std::string folder, why;
  EXPECT_FALSE(UserFolder("reports", folder, &why));
  EXPECT_NE(why.find("missing"), std::string::npos) << why;
  EXPECT_FALSE(FreshFolder("reports", "save-", folder, &why));
  EXPECT_NE(why.find("cannot create a private folder"), std::string::npos) << why;
}

}  // namespace
