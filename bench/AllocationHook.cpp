#include "AllocationHook.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <initializer_list>
#include <new>

namespace {

thread_local AllocationCounts* t_Counts = nullptr;
thread_local bool t_Inside = false;  // the hook's own work is not counted
std::atomic<bool> g_AllThreads{false};
std::atomic<long> g_AllModule{0};
std::atomic<long> g_AllHost{0};

bool IsRuntimeLibrary(const char* path) {
  const char* name = strrchr(path, '/');
  name = name ? name + 1 : path;
  return strncmp(name, "libstdc++", 9) == 0 || strncmp(name, "libc.", 5) == 0 ||
         strncmp(name, "libc-", 5) == 0 || strncmp(name, "libgcc", 6) == 0 ||
         strncmp(name, "libasan", 7) == 0 || strncmp(name, "libtsan", 7) == 0 ||
         strncmp(name, "libubsan", 8) == 0;
}

bool IsStandardTemplate(const char* symbol) {
  if (!symbol) return false;
  for (const char* prefix : {"_ZNSt", "_ZNKSt", "_ZSt", "_ZN9__gnu_cxx", "_ZNK9__gnu_cxx"})
    if (strncmp(symbol, prefix, strlen(prefix)) == 0) return true;
  return false;
}

// True when the allocation was asked for by code of this program. caller is
// the return address of operator new: the code that called it.
bool FromProgram(void* caller) {
  void* frames[16];
  int depth = backtrace(frames, 16);
  static Dl_info program = [] {
    Dl_info info = {};
    dladdr(reinterpret_cast<void*>(&IsRuntimeLibrary), &info);
    return info;
  }();
  // The frames of the hook itself come first: start at operator new's caller.
  int first = 0;
  while (first < depth && frames[first] != caller) ++first;
  if (first == depth) {
    frames[0] = caller;
    first = 0;
    depth = 1;
  }
  for (int i = first; i < depth; ++i) {
    Dl_info info = {};
    if (!dladdr(frames[i], &info) || !info.dli_fname) continue;
    if (info.dli_fbase == program.dli_fbase) {
      // A standard-library template that this program happens to hold a
      // copy of is run-time code too: the caller further up decides.
      if (IsStandardTemplate(info.dli_sname)) continue;
      return true;
    }
    if (!IsRuntimeLibrary(info.dli_fname)) return false;
  }
  return false;
}

void Count(void* caller) {
  bool all = g_AllThreads.load(std::memory_order_relaxed);
  if ((!t_Counts && !all) || t_Inside) return;
  t_Inside = true;
  bool module = FromProgram(caller);
  if (t_Counts) {
    ++(module ? t_Counts->module : t_Counts->host);
  } else {
    ++(module ? g_AllModule : g_AllHost);
  }
  t_Inside = false;
}

void* Allocate(size_t size, void* caller) {
  Count(caller);
  void* block = malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  return block;
}

void* AllocateNoThrow(size_t size, void* caller) noexcept {
  Count(caller);
  return malloc(size ? size : 1);
}

// backtrace() loads the unwinder on its first call, which allocates; do it
// before any count is open.
const bool kUnwinderReady = [] {
  void* frames[2];
  backtrace(frames, 2);
  return true;
}();

}  // namespace

ScopedAllocationCount::ScopedAllocationCount(AllocationCounts* counts) : m_Counts(counts) {
  *counts = AllocationCounts();
  t_Counts = counts;
}

ScopedAllocationCount::~ScopedAllocationCount() { t_Counts = nullptr; }

void StartCountingAllThreads() {
  g_AllModule = 0;
  g_AllHost = 0;
  g_AllThreads = true;
}

AllocationCounts StopCountingAllThreads() {
  g_AllThreads = false;
  AllocationCounts counts;
  counts.module = g_AllModule.load();
  counts.host = g_AllHost.load();
  return counts;
}

void* operator new(size_t size) { return Allocate(size, __builtin_return_address(0)); }
void* operator new[](size_t size) { return Allocate(size, __builtin_return_address(0)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size, __builtin_return_address(0)); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size, __builtin_return_address(0)); }
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { free(block); }
