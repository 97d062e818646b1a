#include "platform/ipc/stop_event.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

using platform::ipc::NamedEvent;

namespace {

std::u16string UniqueName(const char* what) {
  std::random_device random;
  std::string name = std::string("test_") + what + "_" + std::to_string(getpid()) + "_" + std::to_string(random());
  return std::u16string(name.begin(), name.end());
}

// Removes the event's name when the test ends.
struct NameGuard {
  std::u16string name;
  ~NameGuard() { NamedEvent::Remove(name); }
};

}  // namespace

TEST(StopEvent, SetBeforeTheWaitStaysSet) {
  NameGuard guard{UniqueName("before")};
  NamedEvent desktop, worker;
  ASSERT_TRUE(desktop.Create(guard.name));
  ASSERT_TRUE(worker.Open(guard.name));
  EXPECT_FALSE(worker.IsSet());
  EXPECT_EQ(worker.Wait(20), NamedEvent::WaitResult::kTimedOut);
  ASSERT_TRUE(desktop.Set());
  ASSERT_TRUE(desktop.Set());  // setting twice is the same as once
  EXPECT_TRUE(worker.WaitFor(0));
  EXPECT_TRUE(worker.WaitFor(-1));
  EXPECT_TRUE(worker.IsSet());
  // A late opener sees it too.
  NamedEvent late;
  ASSERT_TRUE(late.Open(guard.name));
  EXPECT_TRUE(late.WaitFor(0));
}

TEST(StopEvent, SetWhileAWorkerWaits) {
  NameGuard guard{UniqueName("during")};
  NamedEvent desktop, worker;
  ASSERT_TRUE(desktop.Create(guard.name));
  ASSERT_TRUE(worker.Open(guard.name));
  std::thread waiter([&] { EXPECT_EQ(worker.Wait(-1), NamedEvent::WaitResult::kSet); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  desktop.Set();
  waiter.join();
  EXPECT_TRUE(desktop.IsSet());
}

TEST(StopEvent, NamesThatDoNotExistOrAreNotPlain) {
  NamedEvent event;
  EXPECT_FALSE(event.Open(UniqueName("missing")));
  EXPECT_EQ(event.Wait(0), NamedEvent::WaitResult::kFailed);
  EXPECT_FALSE(event.Set());
  // A table name with slashes and quotes still names one event of its own.
  NameGuard guard{u"pagesift_[dbo].[a/b]'\"_" + UniqueName("odd")};
  NamedEvent desktop, worker;
  ASSERT_TRUE(desktop.Create(guard.name));
  ASSERT_TRUE(worker.Open(guard.name));
  desktop.Set();
  EXPECT_TRUE(worker.WaitFor(0));
  // The name is taken: a second creation replaces this user's own leftover.
  NamedEvent again;
  EXPECT_TRUE(again.Create(guard.name));
  EXPECT_FALSE(again.IsSet());
}

TEST(StopEvent, AnEventOfAnotherUserIsNotOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "handing a semaphore to another user needs root";
  NameGuard guard{UniqueName("foreign")};
  NamedEvent desktop;
  ASSERT_TRUE(desktop.Create(guard.name));
  std::string file = "/dev/shm/sem." + NamedEvent::SemaphoreName(guard.name).substr(1);
  ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
  NamedEvent worker;
  EXPECT_FALSE(worker.Open(guard.name));
  // Nor is it taken over by a new creation under that name.
  NamedEvent again;
  EXPECT_FALSE(again.Create(guard.name));
}
