// A host whose calls fail on demand, for tests: the global component
// collection, the component descriptors it hands out, folder and XML streams
// and a motion device (controller, carriage, scanner) that forward every call
// to a real object but fail the k-th call counted since the schedule was
// armed. A failing call returns E_UNEXPECTED (a failure of the host, not
// the E_FAIL with which the host's streams answer a lookup that finds
// nothing there) and leaves its outputs null (an in-and-out object slot as
// it was). A device's QueryInterface fails with E_NOINTERFACE.
//
// While the schedule is armed, every object created through the failing
// collection or one of its descriptors is tracked: the test host holds
// kGuardReferences references of its own on it, so that an object released
// once too often by the code under test is not destroyed under it, and
// counts at the end how many references the code under test still holds.
//
// One schedule per program; counting is thread safe (a worker thread of an
// asynchronous step calls the host too).
#pragma once

#include <string>
#include <vector>

#include "ComponentCollection.h"
#include "MotionInterfaces.h"
#include "Streams.h"

namespace failing_host {

// Starts counting calls; the k-th fails (k = 0: none fails). Tracking of
// created objects starts afresh.
void Arm(long k);
// Stops counting (nothing fails until the next Arm or Resume).
void Disarm();
// Counts on from where Disarm stopped, with the same k and tracking.
void Resume();
// Calls counted since Arm.
long Calls();
// True when the k-th call was reached since Arm.
bool Fired();
// The operation that failed ("" when none did).
std::string FailedOperation();

// Counts one call named operation; true when it is the one to fail.
bool FailHere(const char* operation);

// What the code under test holds of the objects tracked since Arm, once it
// has given back everything it should: one line per object that it still
// holds (leaked) or released too often, e.g. "leaked 1 of #12". Gives the
// host's guard references back. Call after Disarm, when the code under test
// has released everything.
std::vector<std::string> TakeLiveReferences();
// Objects tracked since Arm.
long TrackedObjects();

// A new failing collection over real, with one reference.
IComponentCollection* NewFailingCollection(IComponentCollection* real);
// A failing stream over a real one, with one reference (null for null).
IFolderStream* NewFailingFolderStream(IFolderStream* real);
IXMLStream* NewFailingXMLStream(IXMLStream* real);
// A failing device answering the controller interfaces of controller, the
// carriage interface of carriage and the scanner interfaces of scanner (each
// may be null), with one reference.
IUnknown* NewFailingDevice(IUnknown* controller, IUnknown* carriage, IUnknown* scanner);

}  // namespace failing_host
