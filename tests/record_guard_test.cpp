// RecordGuard, the lock of the parameter collection's records: mutual
// exclusion among several threads, try_lock, and the waking of threads that
// sleep on it. Meant for every build; under ThreadSanitizer a lock that let
// two threads in would also show as a race on the plain fields below.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "RecordGuard.h"

namespace {

static_assert(!std::is_copy_constructible<RecordGuard>::value && !std::is_move_constructible<RecordGuard>::value &&
                  !std::is_copy_assignable<RecordGuard>::value && !std::is_move_assignable<RecordGuard>::value,
              "the kernel waits on the lock's own address");

// Waits until done() holds, yielding; false if it still does not after a
// minute (a thread that was never woken), so that a fault fails the test
// instead of hanging it.
template <class Done>
bool EventuallyTrue(Done done) {
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
  return true;
}

// State that only the holder of the lock touches, in plain fields.
struct Guarded {
  RecordGuard guard;
  long first = 0;
  long second = 0;  // always equal to first outside the lock
  std::atomic<int> inside{0};
};

TEST(RecordGuard, ExcludesEveryOtherThreadUnderContention) {
  const int kThreads = 4;
  const int kRounds = 20000;
  Guarded shared;
  std::atomic<int> overlaps{0};
  std::atomic<int> tornReads{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) {
        std::lock_guard<RecordGuard> hold(shared.guard);
        if (shared.inside.fetch_add(1) != 0) overlaps++;
        if (shared.first != shared.second) tornReads++;
        ++shared.first;
        // Now and then the holder gives up the processor inside, so that
        // the others find the lock taken and go to sleep on it.
        if ((round + t) % 64 == 0) std::this_thread::yield();
        ++shared.second;
        shared.inside.fetch_sub(1);
      }
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(tornReads.load(), 0);
  EXPECT_EQ(shared.first, long{kThreads} * kRounds);
  EXPECT_EQ(shared.second, long{kThreads} * kRounds);
  EXPECT_FALSE(shared.guard.MayHaveWaiters());
}

TEST(RecordGuard, TryLockTakesOnlyAFreeLock) {
  RecordGuard guard;
  ASSERT_TRUE(guard.try_lock());
  EXPECT_FALSE(guard.try_lock()) << "not recursive";
  bool otherThreadTook = true;
  std::thread([&] { otherThreadTook = guard.try_lock(); }).join();
  EXPECT_FALSE(otherThreadTook);
  guard.unlock();

  std::thread([&] {
    otherThreadTook = guard.try_lock();
    if (otherThreadTook) guard.unlock();
  }).join();
  EXPECT_TRUE(otherThreadTook);

  {
    std::unique_lock<RecordGuard> attempt(guard, std::try_to_lock);
    EXPECT_TRUE(attempt.owns_lock());
    std::unique_lock<RecordGuard> second(guard, std::try_to_lock);
    EXPECT_FALSE(second.owns_lock());
  }
  EXPECT_TRUE(guard.try_lock()) << "unique_lock gave it back";
  guard.unlock();
}

TEST(RecordGuard, TryLockFailsWhileThreadsWait) {
  static RecordGuard guard;  // static: see WakesEverySleeperInTurn
  static std::atomic<bool> acquired{false};
  guard.lock();
  std::thread waiter([] {
    guard.lock();
    acquired = true;
    guard.unlock();
  });
  if (!EventuallyTrue([] { return guard.MayHaveWaiters(); })) {
    waiter.detach();
    FAIL() << "the waiter never showed as waiting";
  }
  EXPECT_FALSE(guard.try_lock());
  EXPECT_FALSE(acquired.load());
  guard.unlock();
  if (!EventuallyTrue([] { return acquired.load(); })) {
    waiter.detach();
    FAIL() << "the waiter was not woken";
  }
  waiter.join();
  EXPECT_TRUE(guard.try_lock());
  guard.unlock();
}

// Several threads asleep on the lock at once: each unlock must wake the next,
// including the unlock of a thread that was itself woken (it cannot know
// whether others still sleep). A lock that lost a wake leaves a thread asleep
// for good; the test then fails after its wait instead of hanging, and leaves
// the sleepers behind (the lock is static, so they never touch freed memory).
TEST(RecordGuard, WakesEverySleeperInTurn) {
  static RecordGuard guard;
  static long holders = 0;  // plain: only the holder touches it
  static std::atomic<int> started{0};
  static std::atomic<int> finished{0};
  const int kSleepers = 3;

  guard.lock();
  std::vector<std::thread> sleepers;
  for (int i = 0; i < kSleepers; ++i) {
    sleepers.emplace_back([] {
      started++;
      guard.lock();
      ++holders;
      std::this_thread::yield();  // hold it a moment so the others stay asleep
      guard.unlock();
      finished++;
    });
  }
  if (!EventuallyTrue([] { return started.load() == kSleepers && guard.MayHaveWaiters(); })) {
    for (std::thread& sleeper : sleepers) sleeper.detach();
    FAIL() << "the sleepers never showed as waiting";
  }
  // Give every sleeper the chance to reach the kernel before the first wake.
  for (int i = 0; i < 100; ++i) std::this_thread::yield();
  EXPECT_EQ(finished.load(), 0) << "a thread got past a held lock";
  guard.unlock();

  bool allWoken = EventuallyTrue([] { return finished.load() == kSleepers; });
  if (!allWoken) {
    for (std::thread& sleeper : sleepers) sleeper.detach();
    FAIL() << finished.load() << " of " << kSleepers << " sleepers woke";
  }
  for (std::thread& sleeper : sleepers) sleeper.join();
  guard.lock();
  EXPECT_EQ(holders, kSleepers);
  guard.unlock();
}

}  // namespace
