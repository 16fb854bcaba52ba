// Counting heap allocations by whose code asked for them.
//
// AllocationHook.cpp replaces the global operator new of the program it is
// linked into. While a count is open on a thread (ScopedAllocationCount),
// every operator new on that thread is counted, and attributed to the first
// frame of its call stack that lies outside the C and C++ run-time
// libraries: a frame in the program itself (which links the module's code
// statically) counts as the module's, a frame in a host module (Brindal.so,
// Quorvel.so, ...) as the host's. Nothing is counted outside an open count,
// so the hook costs one thread-local test per allocation elsewhere.
//
// Only operator new is seen: malloc and calloc called directly are not.
#pragma once

struct AllocationCounts {
  long module = 0;  // asked for by code linked into this program
  long host = 0;    // asked for by a host module
  long total() const { return module + host; }
};

class ScopedAllocationCount {
 public:
  // Opens a count on this thread; counts is filled when the count closes.
  explicit ScopedAllocationCount(AllocationCounts* counts);
  ~ScopedAllocationCount();
  ScopedAllocationCount(const ScopedAllocationCount&) = delete;
  ScopedAllocationCount& operator=(const ScopedAllocationCount&) = delete;

 private:
  AllocationCounts* m_Counts;
};

// Counts allocations on every thread until the returned snapshot is taken
// with StopCountingAllThreads; for the worker thread of an asynchronous
// step. Only one such count at a time.
void StartCountingAllThreads();
AllocationCounts StopCountingAllThreads();
