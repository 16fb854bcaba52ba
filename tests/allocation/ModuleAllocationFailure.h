// Making the allocations of one loaded module fail, for tests.
//
// ModuleAllocationFailure.cpp replaces the global operator new and new[] (all
// forms: plain, nothrow, aligned, aligned nothrow) and operator delete of the
// test program it is linked into; it is not part of the test support library,
// so that only the program that asks for it gets it. Once a module is watched
// and a schedule armed, every allocation asked for by the module's own code,
// on any thread, is counted, and the k-th fails: the throwing forms throw
// std::bad_alloc, the nothrow forms return null. An allocation is the
// module's when the code that called operator new lies in the module, or,
// when that code is the C++ or C run-time library or a standard-library
// template of the test program (a std::wstring member the module called,
// say: the module may be bound to the copy the program exports), when the
// first frame up the stack outside such code does. Walking the stack needs unwind tables, which 32-bit ARM
// code lacks: there only direct callers are seen.
//
// Allocations of the host modules, of the test program and of the run-time
// libraries on their own behalf are never counted nor failed.
#pragma once

namespace module_allocation {

// Watches the loaded shared object whose file name (the part after the last
// '/') is fileName, such as "MotionSteps.so". False when none is loaded.
bool WatchModule(const char* fileName);

// Counts the watched module's allocations from now on; the k-th fails
// (k = 0: none does).
void Arm(long k);
// Stops counting; nothing fails until the next Arm or Resume.
void Disarm();
// Counts on from where Disarm stopped, with the same k.
void Resume();
// The module's allocations counted since Arm.
long Allocations();
// True when the k-th allocation was reached since Arm.
bool Fired();

}  // namespace module_allocation
