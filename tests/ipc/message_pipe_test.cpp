/*
 * Runs both ends of the report pipe against each other, mostly inside one process and once with a
 * forked child under another uid. Accepting and reading can block, so where messages are received
 * the server side runs on its own thread while the test's main thread is the client. The client's
 * Close ends the read loop, and the join after it makes the collected messages ready to compare.
 * The last test looks at file modes instead, with a second thread sampling the process umask.
 */
#include "platform/ipc/message_pipe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "platform/ipc/stop_event.h"
#include "platform/ipc/worker_protocol.h"
#include "support/fixtures.h"

using namespace platform::ipc;

namespace {

// The process id keeps parallel test runs apart and the random number keeps calls within one run
// apart. Widening char by char is right only because the name is plain ASCII.
std::u16string UniquePipe() {
  std::random_device random;
  std::string name = "\\\\.\\pipe\\TestPipe_" + std::to_string(getpid()) + "_" + std::to_string(random());
  return std::u16string(name.begin(), name.end());
}

}  // namespace

TEST(MessagePipe, ReportsArriveInOrderOneMessageEach) {
  std::u16string name = UniquePipe();
  MessagePipeServer server;
  ASSERT_TRUE(server.Listen(name));
  struct stat st;
  ASSERT_EQ(stat(server.SocketPath().c_str(), &st), 0);
  // 077 picks out the group and other bits: 0600 leaves 0, while 0640 would leave 040 and fail.
  EXPECT_EQ(st.st_mode & 077, 0u);

  std::vector<std::u16string> received;
  std::thread reader([&] {
    // A failed ASSERT here leaves only the lambda, so the thread still ends and can be joined.
    ASSERT_EQ(server.AcceptClient(), MessagePipeServer::Result::kOk);
    std::vector<uint8_t> message;
    while (server.ReadMessage(message) == MessagePipeServer::Result::kOk) received.push_back(DecodePipeMessage(message));
  });
  MessagePipeClient client;
  ASSERT_TRUE(client.Connect(name));
  const std::u16string reports[] = {u"4*3*0*1", u"4*3*0*2", u"4*3*120*50", u"1*3*240*100"};
  for (const std::u16string& r : reports) ASSERT_TRUE(client.Send(EncodePipeMessage(r)));
  // Without this close the reader would keep waiting for a fifth message and the join would not
  // return.
  client.Close();
  reader.join();
  ASSERT_EQ(received.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(received[i], reports[i]);
  EXPECT_EQ(server.RefusedClients(), 0);
}

TEST(MessagePipe, NoServerMeansNoClientAndAGoneServerMeansAFailedSend) {
  std::u16string name = UniquePipe();
  MessagePipeClient client;
  EXPECT_FALSE(client.Connect(name));
  EXPECT_FALSE(client.Send(EncodePipeMessage(u"1*0*0*100")));
  MessagePipeServer server;
  ASSERT_TRUE(server.Listen(name));
  // The server never accepts here: the listening socket queues the connection, which is enough for
  // Connect to succeed.
  ASSERT_TRUE(client.Connect(name));
  server.Close();
  EXPECT_FALSE(client.Send(EncodePipeMessage(u"1*0*0*100")));  // no SIGPIPE either
}

TEST(MessagePipe, AWaitingServerCanBeCancelled) {
  MessagePipeServer server;
  ASSERT_TRUE(server.Listen(UniquePipe()));
  std::thread waiter([&] { EXPECT_EQ(server.AcceptClient(), MessagePipeServer::Result::kCancelled); });
  // Gives the thread time to enter AcceptClient, so that Cancel most likely interrupts a wait
  // already under way.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  server.Cancel();
  waiter.join();
  std::vector<uint8_t> message;
  EXPECT_EQ(server.ReadMessage(message), MessagePipeServer::Result::kClosed);
}

TEST(MessagePipe, AClientOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "a client of another user needs root to become that user";
  // The private folder already keeps other users out; to reach the server's own check the
  // socket is put where anyone may connect.
  testing_support::ScratchFolder scratch;
  // After the child changes its uid it needs search permission on the folder, and write permission
  // on the socket itself, to connect.
  std::filesystem::permissions(scratch.Path(), std::filesystem::perms::all);
  std::string path = (scratch.Path() / "open.sock").string();
  MessagePipeServer server;
  ASSERT_TRUE(server.ListenAt(path));
  chmod(path.c_str(), 0777);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group has to change first, because after setuid the process no longer has the right to
    // change it. The exit codes 2 and 3 tell the parent which step failed.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    MessagePipeClient foreign;
    if (!foreign.ConnectAt(path)) _exit(3);
    foreign.Send(EncodePipeMessage(u"1*0*999*100"));
    // _exit skips destructors, so the child does not clean up the scratch folder and server that
    // the parent still uses.
    _exit(0);
  }
  int status = 0;
  // Once the child has been reaped its connection is already queued, so the server meets the
  // foreign client before its own.
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  // The server refuses that client and goes on waiting for one of its own user.
  std::vector<std::u16string> received;
  std::thread reader([&] {
    if (server.AcceptClient() != MessagePipeServer::Result::kOk) return;
    std::vector<uint8_t> message;
    while (server.ReadMessage(message) == MessagePipeServer::Result::kOk) received.push_back(DecodePipeMessage(message));
  });
  MessagePipeClient own;
  ASSERT_TRUE(own.ConnectAt(path));
  own.Send(EncodePipeMessage(u"1*0*5*100"));
  own.Close();
  reader.join();
  EXPECT_EQ(server.RefusedClients(), 1);
  EXPECT_EQ(server.LastRefusedUid(), 65534u);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], u"1*0*5*100");
}

namespace {

// The process's umask as the kernel reports it, read without changing it; -1 when unknown.
int UmaskSeen() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // For a line holding "Umask:", a tab and 0022, substr(6) leaves the tab and the digits; stol
  // skips the tab and reads them in base 8, giving 18.
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<int>(std::stol(line.substr(6), nullptr, 8));
  return -1;
}

// umask() sets the new mask and returns the old one, so one call does both. The destructor
// restores it even when an ASSERT leaves the test early.
struct UmaskGuard {
  mode_t before;
  explicit UmaskGuard(mode_t mask) : before(umask(mask)) {}
  ~UmaskGuard() { umask(before); }
};

}  // namespace

// Report sockets and stop events are made while other threads of the program create files
// (export parts, saved scans, logs): they take their mode from nothing but themselves, the
// umask stays the user's throughout, and the owner's own bits are there whatever the umask.
TEST(MessagePipe, SocketsAndEventsGetTheirModeWithoutTouchingTheUmask) {
  if (UmaskSeen() < 0) GTEST_SKIP() << "the kernel does not report the umask";
  // 0277 is the telling case: a mode of 0600 filtered through it would come out as 0400.
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    UmaskGuard guard(mask);
    std::atomic<bool> done{false};
    std::set<int> seen;
    std::thread watcher([&] {
      while (!done.load()) seen.insert(UmaskSeen());
    });
    // The watcher only samples, so many rounds are needed to give it a fair chance of catching a
    // brief change.
    for (int i = 0; i < 200; ++i) {
      MessagePipeServer server;
      ASSERT_TRUE(server.Listen(UniquePipe()));
      struct stat st;
      ASSERT_EQ(stat(server.SocketPath().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      std::string plain = "test_umask_" + std::to_string(getpid()) + "_" + std::to_string(i);
      std::u16string name(plain.begin(), plain.end());
      platform::ipc::NamedEvent event;
      ASSERT_TRUE(event.Create(name));
      // glibc keeps the semaphore "/x" as /dev/shm/sem.x, hence the dropped leading slash.
      std::string file = "/dev/shm/sem." + platform::ipc::NamedEvent::SemaphoreName(name).substr(1);
      ASSERT_EQ(stat(file.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      event.Close();
      platform::ipc::NamedEvent::Remove(name);
    }
    done = true;
    watcher.join();
    // A single sample of any other umask would add a second element and fail the comparison.
    EXPECT_EQ(seen, std::set<int>{static_cast<int>(mask)});
  }
}
