/*
 * Starts small system programs and checks how they are fed, waited for, killed and found by name;
 * the last test covers the private folder and the local names used in it. Where a child has to
 * judge something itself, its exit code carries the verdict back.
 */
#include "platform/ipc/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "platform/ipc/private_folder.h"

using namespace platform::ipc;

namespace {

SpawnRequest Shell(const std::string& script) {
  SpawnRequest r;
  r.path = "/bin/sh";
  r.args = {"-c", script};
  return r;
}

bool Contains(const std::vector<pid_t>& pids, pid_t pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); }

}  // namespace

TEST(Processes, StandardInputExitCodeAndNoOtherDescriptors) {
  ChildProcess child;
  // Exit code 5 proves that the line arrived intact, since any other input ends the script with 6.
  ASSERT_EQ(Spawn(Shell("read line; [ \"$line\" = hello ] || exit 6; exit 5"), child), 0);
  ASSERT_TRUE(child.WriteInput("hello\n", 6));
  child.CloseInput();
  EXPECT_EQ(child.Wait(), 5);
  EXPECT_FALSE(child.Running());

  // A descriptor of ours that is not close-on-exec still does not reach the child.
  int leaked = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);
  // dup2 leaves close-on-exec off on the copy, so descriptor 57 would survive an exec unless Spawn
  // deals with it. In the script, 7 means that 57 leaked and 8 that the first descriptor did.
  int high = dup2(leaked, 57);
  ASSERT_EQ(high, 57);
  ASSERT_EQ(Spawn(Shell("[ -e /proc/$$/fd/57 ] && exit 7; [ -e /proc/$$/fd/" + std::to_string(leaked) +
                        " ] && exit 8; exit 0"),
                  child),
            0);
  EXPECT_EQ(child.Wait(), 0);
  close(high);
  close(leaked);
}

TEST(Processes, AChildThatHasGoneDoesNotHurtTheWriter) {
  ChildProcess child;
  SpawnRequest r = Shell("exit 0");
  ASSERT_EQ(Spawn(r, child), 0);
  // Waiting first makes sure nobody is left to read when the write begins.
  EXPECT_EQ(child.Wait(), 0);
  std::string big(1 << 20, 'x');
  EXPECT_FALSE(child.WriteInput(big.data(), big.size()));  // no SIGPIPE: the test goes on
  // A program that does not exist is an error number, not a child.
  r.path = "/nonexistent/pagesift";
  EXPECT_NE(Spawn(r, child), 0);
  EXPECT_EQ(child.Pid(), -1);
}

TEST(Processes, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  ChildProcess child;
  SpawnRequest r;
  r.path = "/usr/bin/test";
  // The program compares its first and third arguments, so it exits with 0 only if both arrive
  // whole. A shell would have split them, or run the exit 9.
  r.args = {"a; exit 9 $(x) \"'", "=", "a; exit 9 $(x) \"'"};
  r.inputChannel = false;
  ASSERT_EQ(Spawn(r, child), 0);
  EXPECT_EQ(child.Wait(), 0);
}

TEST(Processes, RunningProcessesByName) {
  ChildProcess child;
  SpawnRequest r;
  r.path = "/bin/sleep";
  r.args = {"30"};
  ASSERT_EQ(Spawn(r, child), 0);
  EXPECT_TRUE(Contains(ProcessesNamed("sleep"), child.Pid()));
  EXPECT_GE(CountProcessesByName("sleep"), 1);
  // Matching is on the whole name and is case-sensitive: neither a prefix nor a different capital
  // finds the child.
  EXPECT_FALSE(Contains(ProcessesNamed("slee"), child.Pid()));
  EXPECT_FALSE(Contains(ProcessesNamed("Sleep"), child.Pid()));
  child.Kill();
  int code = 0;
  EXPECT_TRUE(child.WaitFor(5000, code));
  // A child ended by a signal is reported as 128 plus the signal number, as shells do: SIGKILL is
  // 9, giving 137.
  EXPECT_EQ(code, 128 + 9);
  EXPECT_FALSE(Contains(ProcessesNamed("sleep"), child.Pid()));
}

TEST(PrivateFolder, OnlyThisUserCanEnterIt) {
  std::string folder, why;
  ASSERT_TRUE(PrivateFolder(folder, &why)) << why;
  EXPECT_TRUE(IsPrivateFolder(folder));
  // The pipe prefix is dropped and the rest is kept, because it contains only plain characters.
  EXPECT_EQ(LocalName(u"\\\\.\\pipe\\ProgressBarPipe_$_Mailbox_$_12"), "ProgressBarPipe_$_Mailbox_$_12");
  EXPECT_EQ(LocalName(u"pagesift_3_7_2024_14_5_9"), "pagesift_3_7_2024_14_5_9");
  // Names that could leave the folder or are not plain become a hash of themselves.
  for (const char16_t* name : {u"../../etc/passwd", u".hidden", u"a/b", u"", u"x y", u"Ünï",
                               u"very-long-name-very-long-name-very-long-name-very-long-name-very-long"}) {
    std::string local = LocalName(name);
    // The 33 characters are the '~' mark and 32 more, whatever the length of the name, even for an
    // empty one.
    EXPECT_EQ(local.size(), 33u);
    EXPECT_EQ(local[0], '~');
    EXPECT_EQ(local.find('/'), std::string::npos);
  }
  // Replaced names must still differ from each other, or two of them would share one file.
  EXPECT_NE(LocalName(u"a/b"), LocalName(u"a/c"));
}
