// RecordGuard: the lock of a parameter collection's records.
//
// It is held around a few pointer copies and reference counts, and taken
// once or twice by every parameter access, so its uncontended path matters
// more than anything else about it: lock and unlock are one atomic
// instruction each, in line, with no call. A thread that finds it taken
// sleeps in the kernel (a private futex) instead of spinning; the machines
// this runs on may have fewer cores than running threads.
//
// The word is 0 when free, 1 when held with no thread asleep on it, 2 when
// held and a thread may be asleep. A thread that has to wait sets 2 before it
// sleeps, and keeps 2 when it then takes the lock, since it cannot know
// whether others still sleep; an unlock that finds 2 wakes one sleeper. At
// worst that costs one needless wake. Every access to the word is atomic,
// acquire when taking and release when giving back, so ThreadSanitizer sees
// the ordering it gives.
//
// Not recursive. Neither copied nor moved (the word's address is what the
// kernel waits on). lock(), unlock() and try_lock() make it usable with
// std::lock_guard and std::unique_lock.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

class RecordGuard {
 public:
  RecordGuard() noexcept = default;
  RecordGuard(const RecordGuard&) = delete;
  RecordGuard& operator=(const RecordGuard&) = delete;

  void lock() noexcept {
    int seen = kFree;
    if (m_State.compare_exchange_strong(seen, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) return;
    LockContended(seen);
  }

  bool try_lock() noexcept {
    int seen = kFree;
    return m_State.compare_exchange_strong(seen, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
  }

  void unlock() noexcept {
    if (m_State.exchange(kFree, std::memory_order_release) == kHeldWithWaiters) WakeOne();
  }

  // True while the lock is held and a thread may be waiting for it (for
  // tests and diagnostics; the answer may be stale as soon as it is read).
  bool MayHaveWaiters() const noexcept { return m_State.load(std::memory_order_relaxed) == kHeldWithWaiters; }

 private:
  enum : int { kFree = 0, kHeld = 1, kHeldWithWaiters = 2 };

  static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
                "the kernel waits on the atomic word itself");

  int* Word() noexcept { return reinterpret_cast<int*>(&m_State); }

  // seen: what the failed compare-exchange of lock() found.
  __attribute__((noinline, cold)) void LockContended(int seen) noexcept {
    // A few more tries while the holder has no waiters: the lock is held for
    // a handful of instructions, so it is often free again at once.
    for (int tries = 0; tries < 3 && seen == kHeld; ++tries) {
      seen = m_State.load(std::memory_order_relaxed);
      if (seen == kFree) {
        if (m_State.compare_exchange_strong(seen, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) return;
      }
    }
    // Announce a waiter; the exchange takes the lock if it was free.
    while (m_State.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree) {
      // Returns at once if the word is no longer 2 (EAGAIN), on a wake, or
      // on a signal (EINTR); each is followed by another try.
      syscall(SYS_futex, Word(), FUTEX_WAIT_PRIVATE, kHeldWithWaiters, nullptr, nullptr, 0);
    }
  }

  __attribute__((noinline, cold)) void WakeOne() noexcept {
    // The word may belong to a lock already destroyed by the thread that took
    // it after the exchange above; waking on that address is harmless, a
    // waiter of any futex there retries.
    syscall(SYS_futex, Word(), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }

  std::atomic<int> m_State{kFree};
};
