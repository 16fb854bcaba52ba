/*
 * Replaces the global operator new and delete forms of the program so that one module's
 * allocations can be made to fail on a schedule. WatchModule walks the loaded objects with
 * dl_iterate_phdr and stores the executable segments of the named module, of the C and C++
 * run-time libraries and of the program itself in fixed tables, which the hooks later read. Each
 * operator new hands its return address to FailsHere. While armed, an allocation whose caller is
 * in the module, or in run-time code whose first other frame up the stack is, takes the next
 * number from a shared atomic count. The allocation whose number equals the armed k throws
 * std::bad_alloc or yields null. WatchModule must come before Arm; Disarm and Resume only switch
 * the flag.
 */
#include "ModuleAllocationFailure.h"

#include <execinfo.h>
#include <link.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <initializer_list>
#include <dlfcn.h>
#include <new>

namespace module_allocation {
namespace {

// A half-open span of addresses: begin is inside and end is not, so a segment of p_memsz bytes
// covers exactly p_memsz addresses.
struct CodeRange {
  uintptr_t begin = 0;
  uintptr_t end = 0;
  bool Holds(uintptr_t address) const { return address >= begin && address < end; }
};

// Capacities of the three tables. Segments past a table's capacity are not recorded, and each
// count says how many entries are valid.
const int kMaxRanges = 32;
CodeRange g_Module[4];
int g_ModuleRanges = 0;
CodeRange g_Runtime[kMaxRanges];
int g_RuntimeRanges = 0;
CodeRange g_Program[4];
int g_ProgramRanges = 0;

std::atomic<bool> g_Armed{false};
// The armed k and the running number of counted allocations, shared by every thread. k = 0 never
// matches, since the first counted allocation is number 1.
std::atomic<long> g_FailAt{0};
std::atomic<long> g_Count{0};
thread_local bool t_Inside = false;  // the hook's own work is not looked at

const char* BaseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Matches by prefix of the base name: "libc.so.6" matches, while "libcrypto.so" does not, because
// the two libc forms need a '.' or '-' right after "libc".
bool IsRuntimeLibrary(const char* name) {
  return strncmp(name, "libstdc++", 9) == 0 || strncmp(name, "libc.", 5) == 0 || strncmp(name, "libc-", 5) == 0 ||
         strncmp(name, "libgcc", 6) == 0 || strncmp(name, "libasan", 7) == 0 || strncmp(name, "libtsan", 7) == 0 ||
         strncmp(name, "libubsan", 8) == 0;
}

// State carried across the callbacks of one dl_iterate_phdr walk: the wanted base name, whether it
// was met, and whether any object has been listed yet.
struct Search {
  const char* module;
  bool found;
  bool programSeen;
};

// The executable segments of the watched module and of the run-time
// libraries.
int CollectRanges(struct dl_phdr_info* info, size_t, void* data) {
  Search* search = static_cast<Search*>(data);
  const char* path = info->dlpi_name ? info->dlpi_name : "";
  const char* name = BaseName(path);
  bool program = path[0] == 0 && !search->programSeen;  // the first object listed
  search->programSeen = true;
  bool module = strcmp(name, search->module) == 0;
  // A module whose name also matches a run-time prefix is taken only as the module, so its code is
  // never skipped as run-time code.
  bool runtime = !module && IsRuntimeLibrary(name);
  // Returning 0 keeps dl_iterate_phdr going on to the next object; objects of no interest add no
  // ranges.
  if (!module && !runtime && !program) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    // Only loadable, executable segments hold code. Their run-time address is the object's load
    // bias plus the segment's virtual address.
    if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
    CodeRange range;
    range.begin = info->dlpi_addr + segment.p_vaddr;
    range.end = range.begin + segment.p_memsz;
    if (module && g_ModuleRanges < 4) g_Module[g_ModuleRanges++] = range;
    if (runtime && g_RuntimeRanges < kMaxRanges) g_Runtime[g_RuntimeRanges++] = range;
    if (program && g_ProgramRanges < 4) g_Program[g_ProgramRanges++] = range;
  }
  if (module) search->found = true;
  return 0;
}

bool InModule(uintptr_t address) {
  for (int i = 0; i < g_ModuleRanges; ++i)
    if (g_Module[i].Holds(address)) return true;
  return false;
}

bool InRuntime(uintptr_t address) {
  for (int i = 0; i < g_RuntimeRanges; ++i)
    if (g_Runtime[i].Holds(address)) return true;
  return false;
}

bool InProgram(uintptr_t address) {
  for (int i = 0; i < g_ProgramRanges; ++i)
    if (g_Program[i].Holds(address)) return true;
  return false;
}

bool IsStandardTemplate(const char* symbol) {
  if (!symbol) return false;
  for (const char* prefix : {"_ZNSt", "_ZNKSt", "_ZSt", "_ZN9__gnu_cxx", "_ZNK9__gnu_cxx"})
    if (strncmp(symbol, prefix, strlen(prefix)) == 0) return true;
  return false;
}

// Run-time code: the run-time libraries, and the copies of standard-library
// templates that the test program holds and exports (a module may be bound
// to the program's copy instead of its own).
bool IsRuntimeCode(uintptr_t address) {
  // Program addresses count as run-time code only when dladdr names a standard-library symbol
  // there. The program's own functions stay outside, so allocations they ask for are never
  // counted.
  if (InRuntime(address)) return true;
  if (!InProgram(address)) return false;
  Dl_info info = {};
  return dladdr(reinterpret_cast<void*>(address), &info) && IsStandardTemplate(info.dli_sname);
}

// True when the allocation whose operator new was called from caller was
// asked for by the module's code.
bool AskedForByModule(void* caller) {
  uintptr_t address = reinterpret_cast<uintptr_t>(caller);
  if (InModule(address)) return true;
  if (!IsRuntimeCode(address)) return false;
  // A run-time library allocating for its caller: the first frame above it
  // outside the run-time libraries decides.
  void* frames[24];
  // backtrace also lists this hook's own frames, so the walk starts just above the frame equal to
  // caller. When caller is not among the 24 frames, first reaches depth and the allocation is not
  // counted.
  int depth = backtrace(frames, 24);
  int first = 0;
  while (first < depth && frames[first] != caller) ++first;
  // Run-time frames are skipped and the first other frame decides; a stack made only of run-time
  // frames is not the module's.
  for (int i = first + 1; i < depth; ++i) {
    uintptr_t frame = reinterpret_cast<uintptr_t>(frames[i]);
    if (IsRuntimeCode(frame)) continue;
    return InModule(frame);
  }
  return false;
}

// True when this allocation is the one to fail.
bool FailsHere(void* caller) {
  // t_Inside makes any allocation done by backtrace or dladdr during the check return false at
  // once instead of re-entering it.
  if (!g_Armed.load(std::memory_order_acquire) || t_Inside) return false;
  t_Inside = true;
  bool counted = AskedForByModule(caller);
  t_Inside = false;
  if (!counted) return false;
  // The atomic increment gives each counted allocation on any thread its own number, so at most
  // one can equal k. With k = 3, the third counted allocation fails and the fourth succeeds.
  long count = ++g_Count;
  return count == g_FailAt.load();
}

void* Allocate(size_t size, void* caller) {
  if (FailsHere(caller)) throw std::bad_alloc();
  // A zero-byte request still gets its own block: size 0 is turned into 1.
  void* block = malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  return block;
}

void* AllocateNoThrow(size_t size, void* caller) noexcept {
  if (FailsHere(caller)) return nullptr;
  return malloc(size ? size : 1);
}

void* AllocateAligned(size_t size, std::align_val_t alignment, void* caller) {
  if (FailsHere(caller)) throw std::bad_alloc();
  void* block = nullptr;
  size_t align = static_cast<size_t>(alignment);
  // posix_memalign rejects alignments below sizeof(void*), so on a 64-bit target a request for 4
  // is raised to 8.
  if (align < sizeof(void*)) align = sizeof(void*);
  if (posix_memalign(&block, align, size ? size : 1) != 0) throw std::bad_alloc();
  return block;
}

void* AllocateAlignedNoThrow(size_t size, std::align_val_t alignment, void* caller) noexcept {
  if (FailsHere(caller)) return nullptr;
  void* block = nullptr;
  size_t align = static_cast<size_t>(alignment);
  if (align < sizeof(void*)) align = sizeof(void*);
  if (posix_memalign(&block, align, size ? size : 1) != 0) return nullptr;
  return block;
}

// backtrace() loads the unwinder on its first call, which allocates; do it
// before anything is armed.
const bool kUnwinderReady = [] {
  void* frames[2];
  backtrace(frames, 2);
  return true;
}();

}  // namespace

// Rescans from scratch on each call, so ranges of an earlier watched module are dropped. Returns
// false when no object with that base name was listed, or when it had no executable segment.
bool WatchModule(const char* fileName) {
  g_ModuleRanges = 0;
  g_RuntimeRanges = 0;
  g_ProgramRanges = 0;
  Search search = {fileName, false, false};
  dl_iterate_phdr(&CollectRanges, &search);
  return search.found && g_ModuleRanges > 0;
}

// The count and k are stored before the flag is raised with release order, so a thread that sees
// the flag armed also sees the reset count.
void Arm(long k) {
  g_Count = 0;
  g_FailAt = k;
  g_Armed.store(true, std::memory_order_release);
}

void Disarm() { g_Armed.store(false, std::memory_order_release); }

// Leaves the count and k as they were, so counting continues from where Disarm stopped.
void Resume() { g_Armed.store(true, std::memory_order_release); }

long Allocations() { return g_Count.load(); }

// With k = 0 this is always false. Otherwise it holds once k counted allocations have happened,
// the k-th being the one that failed.
bool Fired() {
  long k = g_FailAt.load();
  return k > 0 && g_Count.load() >= k;
}

}  // namespace module_allocation

using module_allocation::Allocate;
using module_allocation::AllocateAligned;
using module_allocation::AllocateAlignedNoThrow;
using module_allocation::AllocateNoThrow;

// The return address of this frame lies in the code that called operator new, and that address
// decides whether the allocation is the module's.
void* operator new(size_t size) { return Allocate(size, __builtin_return_address(0)); }
void* operator new[](size_t size) { return Allocate(size, __builtin_return_address(0)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size, __builtin_return_address(0));
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size, __builtin_return_address(0));
}
void* operator new(size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment, __builtin_return_address(0));
}
void* operator new[](size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment, __builtin_return_address(0));
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAlignedNoThrow(size, alignment, __builtin_return_address(0));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAlignedNoThrow(size, alignment, __builtin_return_address(0));
}
// Every block comes from malloc or posix_memalign, and both are released with free, so each delete
// form, sized or aligned, ends in free.
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { free(block); }
void operator delete(void* block, std::align_val_t) noexcept { free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { free(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { free(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { free(block); }
