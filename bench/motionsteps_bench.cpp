// What a step costs, each measurement beside its floor in the same run.
//
// Every benchmark is registered as a pair "<measurement>/module" and
// "<measurement>/floor"; scripts/bench.sh runs the program with repetitions
// and prints the ratio of the medians. The module's code is linked in
// statically, as the tests link it; the host modules are loaded from
// ./_binARM32/ as a host loads them, so run the program from the build
// directory.
//
// Measurements:
//   Sync/<Step>     TurnOn of a synchronous step bound to a controller that
//                   answers at once; floor: the controller and collection
//                   calls of that step's run, issued directly; second floor
//                   ("clockfloor"): the same calls between the two readings
//                   of the real-time clock that a run's execution time needs.
//   AsyncStart      TurnOn of "MCMoveStep" until the controller's Move is
//                   entered on the worker; floor: a bare detached
//                   pthread_create until its thread function runs.
//   AsyncRun        TurnOn, the worker's run and IsRunning back to 0; floor:
//                   create, run and join a thread making the same Move call.
//   Param/<access>  IParameters reads and writes of a step's collection;
//                   floor: the same variants in a std::vector /
//                   std::unordered_map under one mutex.
//   XMLSave/XMLLoad 1,000 configured steps through the host's XML stream
//                   file; floor: libxml2 building, writing (flushed and
//                   renamed, as the host does) and parsing the same document.
//   XMLSave/pugixml, XMLLoad/pugixml  the XML floors with pugixml instead of
//                   libxml2, where it is installed (report only).
//   FolderSave/FolderLoad  the same through the host's folder-stream file;
//                   floor: SQLite writing and reading the same rows in one
//                   transaction.
//
// With --allocations the program prints, instead of timing, the heap
// allocations (operator new) per run, split into the module's and the
// host's, and exits.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#ifdef MOTIONSTEPS_BENCH_PUGIXML
#include <pugixml.hpp>
#endif
#include <pthread.h>
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cmath>

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "AllocationHook.h"
#include "BenchController.h"
#include "HostComponents.h"
#include "HostLoader.h"
#include "HostStreams.h"
#include "Inputs.h"
#include "MCHomeStep.h"
#include "MCInitialize.h"
#include "MCMoveStep.h"
#include "MCPosition.h"
#include "MCVerifyPos.h"
#include "ModuleEntry.h"
#include "MotionStepHarness.h"
#include "SmartPtr.h"
#include "StepInterfaces.h"
#include "Streams.h"

namespace {

// The bench controller is created with this many axes, so the floors' loops over get_AxisCount run
// over axes 0 to 3.
const SHORT kAxes = 4;
// The number of configured Move steps written and read by each XML and folder persistence run.
const int kPersistedSteps = 1000;

// Set in main before any benchmark is registered, and released last, after the module has been
// given a null collection.
IComponentCollection* g_Collection = nullptr;
CBenchController* g_Controller = nullptr;

// Converting through IMotionControl picks that base as the IUnknown handed to steps, because the
// controller derives from three interfaces.
IUnknown* ControllerObject() { return static_cast<IMotionControl*>(g_Controller); }

// A new step bound to the bench controller.
SmartPtr<IUnknown> NewBoundStep(CREATEFUNCTION create) {
  // If NewStepObject fails, the pointer stays empty and no input is bound. Callers still build
  // StepSides from it.
  SmartPtr<IUnknown> step;
  step.Attach(NewStepObject(create));
  if (step) BindStepInput(step, 0, ControllerObject());
  return step;
}

// Interfaces of one step that the floors call directly.
struct StepSides {
  SmartPtrIID<IStep, &IID_IStep> step;
  SmartPtrIID<IParameters, &IID_IParameters> parameters;
  SmartPtrIID<IInputParameters, &IID_IInputParameters> inputs;
  SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> settings;
  // All four pointers are queried from the same object. Any of them is empty when the step lacks
  // that interface, and the floors dereference them without a check.
  explicit StepSides(IUnknown* object)
      : step(object), parameters(object), inputs(object), settings(object) {}
};

// The floors' parts: what a step's run asks of its input, its settings and
// its collection, issued directly.
IMotionControl* BoundController(IInputParameters* inputs) {
  // get_Input hands back the bound object with a reference, which is dropped once IMotionControl
  // has been queried. The result carries its own reference that the caller must Release, and it is
  // null when no input is bound or the interface is missing.
  IUnknown* bound = nullptr;
  inputs->get_Input(0, &bound);
  IMotionControl* controller = nullptr;
  if (bound) {
    bound->QueryInterface(IID_IMotionControl, reinterpret_cast<void**>(&controller));
    bound->Release();
  }
  return controller;
}

// mask keeps preset unless the settings yield IMotionSettingsBase and get_AxisMask writes it. The
// floors pass -1, which sign-extends in Selected to 0xFFFFFFFF, so that preset selects every axis.
SHORT AxisMaskOf(IMotionSettingsBase* settings, SHORT preset) {
  SHORT mask = preset;
  IMotionSettingsBase* base = nullptr;
  if (settings && settings->QueryInterface(IID_IMotionSettingsBase, reinterpret_cast<void**>(&base)) >= 0 && base) {
    base->get_AxisMask(&mask);
    base->Release();
  }
  return mask;
}

// nolock picks get_ItemVariantNOLOCK. A missing variant reads as 0.0, so a failed read gives the
// same result as a stored zero.
double ReadDouble(IParameters* parameters, LONG index, bool nolock) {
  IVariant* value = nullptr;
  if (nolock) parameters->get_ItemVariantNOLOCK(index, &value);
  else parameters->get_ItemVariant(index, &value);
  double result = value ? value->get_Double() : 0.0;
  if (value) value->Release();
  return result;
}

LONG ReadLong(IParameters* parameters, LONG index, bool nolock) {
  IVariant* value = nullptr;
  if (nolock) parameters->get_ItemVariantNOLOCK(index, &value);
  else parameters->get_ItemVariant(index, &value);
  LONG result = value ? value->get_Long() : 0;
  if (value) value->Release();
  return result;
}

// Each write makes a new variant, sets it, hands it to put_Item and drops this function's
// reference. The collection keeps whatever reference it takes itself.
void WriteDouble(IParameters* parameters, LONG index, double number) {
  IVariant* value = CREFString::CreateVariant();
  value->put_Double(number);
  parameters->put_Item(index, value);
  value->Release();
}

void WriteLong(IParameters* parameters, LONG index, LONG number) {
  IVariant* value = CREFString::CreateVariant();
  value->put_Long(number);
  parameters->put_Item(index, value);
  value->Release();
}

// The mask goes through int32_t so that a negative SHORT sign-extends, not zero-extends. For
// example, -1 becomes 0xFFFFFFFF and selects axes 0 to 31, while 0x0007 selects axes 0, 1 and 2.
// The range test keeps the shift under 32, where the shift is defined.
bool Selected(SHORT mask, LONG axis) {
  return axis >= 0 && axis < 32 && ((static_cast<uint32_t>(static_cast<int32_t>(mask)) >> axis) & 1u) != 0;
}

// Floors of the synchronous steps -------------------------------------------

LONG HomeFloor(StepSides& sides) {
  // Issues, in the same order, what the Home step's run asks for: PrepareHome on IMotionSettings
  // when the settings offer it, then Home with the axis mask and with the wait read from parameter
  // 0 without the lock. It returns Home's status.
  IMotionControl* controller = BoundController(sides.inputs);
  IMotionSettings* settings = nullptr;
  sides.settings->QueryInterface(IID_IMotionSettings, reinterpret_cast<void**>(&settings));
  if (settings) {
    settings->PrepareHome(controller);
    settings->Release();
  }
  SHORT mask = AxisMaskOf(sides.settings, -1);
  SHORT wait = static_cast<SHORT>(ReadLong(sides.parameters, 0, true));
  LONG result = 0;
  LONG status = controller->Home(mask, wait, &result);
  controller->Release();
  return status;
}

// Copies each axis position into parameters 0 to count-1, up to 8 of them. count starts at -1, so
// the loop is skipped if get_AxisCount leaves it unwritten, and axes whose get_Item fails are
// skipped.
LONG PositionFloor(StepSides& sides) {
  IMotionControl* controller = BoundController(sides.inputs);
  IDblVector* positions = nullptr;
  controller->get_Position(&positions);
  SHORT count = -1;
  controller->get_AxisCount(&count);
  for (LONG axis = 0; axis < count && axis < 8; ++axis) {
    double position = 0.0;
    if (positions->get_Item(axis, &position) < 0) continue;
    WriteDouble(sides.parameters, axis, position);
  }
  positions->Release();
  controller->Release();
  return S_OK;
}

// place numbers the selected axes, so the j-th selected axis is compared with parameter 2+j. For
// example, mask 0x0005 compares axis 0 with parameter 2 and axis 2 with parameter 3. Only the
// first 8 selected axes are compared. Status is read only until one axis is found not enabled; the
// bench controller always reports enabled, so it is read for every selected axis. The largest
// deviation goes to parameter 0 and the code goes to parameter 1.
LONG VerifyFloor(StepSides& sides) {
  IMotionControl* controller = BoundController(sides.inputs);
  SHORT mask = AxisMaskOf(sides.settings, -1);
  IDblVector* positions = nullptr;
  controller->get_Position(&positions);
  SHORT count = -1;
  controller->get_AxisCount(&count);
  double maxDeviation = 0.0;
  LONG code = 0;
  LONG place = 0;
  for (LONG axis = 0; axis < count; ++axis) {
    if (!Selected(mask, axis)) continue;
    LONG j = place++;
    double actual = 0.0;
    if (j < 8 && positions->get_Item(axis, &actual) >= 0) {
      double deviation = std::fabs(actual - ReadDouble(sides.parameters, 2 + j, false));
      if (deviation > maxDeviation) maxDeviation = deviation;
    }
    if (code == 0) {
      LONG word = 0;
      controller->get_AxisStatus(static_cast<SHORT>(axis), &word);
      code = (word & AXISSTATUS_ENABLED) ? 0 : 1;
    }
  }
  WriteDouble(sides.parameters, 0, maxDeviation);
  WriteLong(sides.parameters, 1, code);
  positions->Release();
  controller->Release();
  return S_OK;
}

LONG InitializeFloor(StepSides& sides) {
  // The choice is read before the controller is looked up, and it sets the return value: for
  // example, choice 2 returns 102.
  LONG choice = ReadLong(sides.parameters, 0, true);
  IMotionControl* controller = BoundController(sides.inputs);
  SHORT count = 0;
  controller->get_AxisCount(&count);
  IController* machine = nullptr;
  controller->QueryInterface(IID_IController, reinterpret_cast<void**>(&machine));
  SHORT mask = AxisMaskOf(sides.settings, -1);
  if (machine) machine->Initialize();
  // Each selected axis is enabled and then its status is read and discarded, so the floor pays for
  // both calls.
  for (LONG axis = 0; axis < count; ++axis) {
    if (!Selected(mask, axis)) continue;
    controller->EnableAxis(static_cast<SHORT>(axis), 1);
    LONG status = 0;
    controller->get_AxisStatus(static_cast<SHORT>(axis), &status);
  }
  if (machine) machine->Release();
  controller->Release();
  return 100 + choice;
}

// One synchronous step kind: the factory for the step and the floor that issues that step's run
// calls directly.
struct SyncCase {
  const char* name;
  CREATEFUNCTION create;
  LONG (*floor)(StepSides&);
};

// Drives both the Sync benchmarks and the allocation report. Its entries have static storage, so
// main can pass their addresses as benchmark arguments.
const SyncCase kSyncCases[] = {
    {"Home", &CMCHomeStep::_CreateInstance, &HomeFloor},
    {"Position", &CMCPosition::_CreateInstance, &PositionFloor},
    {"VerifyPos", &CMCVerifyPos::_CreateInstance, &VerifyFloor},
    {"Initialize", &CMCInitialize::_CreateInstance, &InitializeFloor},
};

// The step is created and bound outside the timed loop, so only TurnOn is measured. DoNotOptimize
// keeps each result alive.
void SyncModule(benchmark::State& state, const SyncCase* which) {
  SmartPtr<IUnknown> object = NewBoundStep(which->create);
  StepSides sides(object);
  for (auto _ : state) benchmark::DoNotOptimize(sides.step->TurnOn());
}

// Built exactly as in SyncModule, so the floor's calls reach the same controller and the same kind
// of collection.
void SyncFloor(benchmark::State& state, const SyncCase* which) {
  SmartPtr<IUnknown> object = NewBoundStep(which->create);
  StepSides sides(object);
  for (auto _ : state) benchmark::DoNotOptimize(which->floor(sides));
}

// The floor with the work a run must do besides its calls: its execution
// time is the difference of two readings of CLOCK_REALTIME, one before and
// one after (the run timer reads the clock exactly so).
void SyncClockFloor(benchmark::State& state, const SyncCase* which) {
  // Example of the millisecond value: start 5 s + 999000000 ns and end 6 s + 500000 ns give 1 ×
  // 1000 + (500000 − 999000000) / 1e6 = 1000 − 998.5 = 1.5 ms. A negative nanosecond difference is
  // made up by the seconds term.
  SmartPtr<IUnknown> object = NewBoundStep(which->create);
  StepSides sides(object);
  for (auto _ : state) {
    struct timespec start;
    clock_gettime(CLOCK_REALTIME, &start);
    benchmark::DoNotOptimize(which->floor(sides));
    struct timespec end;
    clock_gettime(CLOCK_REALTIME, &end);
    benchmark::DoNotOptimize(static_cast<double>(end.tv_sec - start.tv_sec) * 1000.0 +
                             static_cast<double>(end.tv_nsec - start.tv_nsec) / 1000000.0);
  }
}

// Asynchronous runs -----------------------------------------------------------

void WaitIdle(IStep* step) {
  while (step->IsRunning() != 0) sched_yield();
}

// Mask 0x0007 selects axes 0 to 2, the same mask and axis count that AsyncRunFloor's direct Move
// uses.
SmartPtr<IUnknown> NewMoveStep() {
  SmartPtr<IUnknown> object = NewBoundStep(&CMCMoveStep::_CreateInstance);
  SetStepAxisMask(object, 0x0007);
  return object;
}

// The timed part runs from TurnOn until the worker enters Move. Waiting for the step to go idle is
// paused, so the next TurnOn never finds a run still in progress.
void AsyncStartModule(benchmark::State& state) {
  SmartPtr<IUnknown> object = NewMoveStep();
  StepSides sides(object);
  for (auto _ : state) {
    // Cleared before TurnOn, because a true left from the previous iteration would end the wait at
    // once.
    g_Controller->m_MoveEntered.store(false);
    sides.step->TurnOn();
    while (!g_Controller->m_MoveEntered.load(std::memory_order_acquire)) sched_yield();
    state.PauseTiming();
    WaitIdle(sides.step);
    state.ResumeTiming();
  }
}

// entered ends the timed part. done tells the loop that the detached thread is finished with this
// struct before the flags are reset for the next iteration, or before the struct leaves scope.
struct BareThread {
  std::atomic<bool> entered{false};
  std::atomic<bool> done{false};
};

void* BareThreadBody(void* argument) {
  BareThread* thread = static_cast<BareThread*>(argument);
  thread->entered.store(true, std::memory_order_release);
  thread->done.store(true, std::memory_order_release);
  return nullptr;
}

// The thread is detached, so there is no join. The done flag takes the join's place, and
// destroying the attributes is kept out of the timing.
void AsyncStartFloor(benchmark::State& state) {
  BareThread thread;
  for (auto _ : state) {
    thread.entered.store(false);
    thread.done.store(false);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    pthread_create(&handle, &attributes, &BareThreadBody, &thread);
    while (!thread.entered.load(std::memory_order_acquire)) sched_yield();
    state.PauseTiming();
    pthread_attr_destroy(&attributes);
    while (!thread.done.load(std::memory_order_acquire)) sched_yield();
    state.ResumeTiming();
  }
}

// Times a whole run: TurnOn, the worker's Move and the wait until IsRunning reports 0.
void AsyncRunModule(benchmark::State& state) {
  SmartPtr<IUnknown> object = NewMoveStep();
  StepSides sides(object);
  for (auto _ : state) {
    sides.step->TurnOn();
    WaitIdle(sides.step);
  }
}

// Calls the bench controller's Move directly, with the same mask as the Move step and with wait 1.
void* MoveThreadBody(void* argument) {
  IDblVector* target = static_cast<IDblVector*>(argument);
  LONG result = 0;
  g_Controller->Move(0x0007, target, 1, &result);
  return nullptr;
}

// The three-element target is made once, outside the loop. Each iteration times creating the
// thread, its Move and the join, which includes the thread's exit.
void AsyncRunFloor(benchmark::State& state) {
  SmartPtrAttach<IDblVector> target(BASEObject::CreateDBLVector());
  target->put_Count(3);
  for (auto _ : state) {
    pthread_t handle;
    pthread_create(&handle, nullptr, &MoveThreadBody, target.Get());
    pthread_join(handle, nullptr);
  }
}

// Parameter access ---------------------------------------------------------------

// The Move step's collection: 10 parameters; index 5 is "PositionAxis4".
const LONG kParameterIndex = 5;
// The by-name benchmarks use the same parameter as the by-index ones, so the two kinds of access
// can be compared on one entry.
const wchar_t kParameterName[] = L"PositionAxis4";

// Members are initialized in declaration order, so object exists before parameters queries it. The
// variant is set to 2.5 once, and the same variant is put on every iteration.
struct ParameterFixture {
  SmartPtr<IUnknown> object = NewMoveStep();
  SmartPtrIID<IParameters, &IID_IParameters> parameters{object.Get()};
  SmartPtrAttach<IString> key{ISCreate(kParameterName)};
  SmartPtrAttach<IVariant> value{CREFString::CreateVariant()};
  ParameterFixture() { value->put_Double(2.5); }
};

// The floor's store: the same variants, by position and by name.
struct PlainStore {
  // A single mutex guards both containers. It stands for the one lock the collection's accessors
  // take.
  std::mutex guard;
  std::vector<IVariant*> byIndex;
  std::unordered_map<std::wstring, IVariant*> byName;
  std::wstring key = kParameterName;
  // The destructor releases once for each entry in each container, so each value is held twice
  // here: once with the value Iterate returns for byIndex, and once more with the AddRef for
  // byName.
  explicit PlainStore(IParameters* parameters) {
    LONG count = 0;
    parameters->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
      IString* name = nullptr;
      IVariant* value = nullptr;
      parameters->Iterate(i, &name, &value, nullptr, nullptr);
      const wchar_t* text = nullptr;
      LONG length = 0;
      if (name) name->GetText(&text, &length);
      byIndex.push_back(value);
      value->AddRef();
      byName[std::wstring(text, static_cast<size_t>(length))] = value;
      if (name) name->Release();
    }
  }
  ~PlainStore() {
    for (IVariant* value : byIndex) value->Release();
    for (auto& entry : byName) entry.second->Release();
  }
  // The index is not range-checked. Callers pass kParameterIndex, which lies within the ten
  // parameters.
  IVariant* Get(LONG index) {
    std::lock_guard<std::mutex> lock(guard);
    IVariant* value = byIndex[static_cast<size_t>(index)];
    value->AddRef();
    return value;
  }
  // The new value's reference is taken before the swap, and the old one is released after the lock
  // is dropped, so no Release runs while the mutex is held. Only byIndex changes; byName keeps its
  // own entry.
  void Put(LONG index, IVariant* value) {
    value->AddRef();
    IVariant* old;
    {
      std::lock_guard<std::mutex> lock(guard);
      old = byIndex[static_cast<size_t>(index)];
      byIndex[static_cast<size_t>(index)] = value;
    }
    old->Release();
  }
  // Returns null for a name that is not stored. Otherwise the caller gets a reference that it must
  // Release.
  IVariant* GetByName(const std::wstring& name) {
    std::lock_guard<std::mutex> lock(guard);
    auto found = byName.find(name);
    if (found == byName.end()) return nullptr;
    found->second->AddRef();
    return found->second;
  }
  // For a known name, the stored value is replaced and the old one is released outside the lock.
  // For an unknown name, the map is left as it was.
  void PutByName(const std::wstring& name, IVariant* value) {
    value->AddRef();
    IVariant* old = nullptr;
    {
      std::lock_guard<std::mutex> lock(guard);
      auto found = byName.find(name);
      if (found != byName.end()) {
        old = found->second;
        found->second = value;
      }
    }
    if (old) old->Release();
  }
};

// Each iteration takes the variant under the collection's lock, reads it as a double and drops the
// reference it was given.
void ParamGetIndexModule(benchmark::State& state) {
  ParameterFixture fixture;
  for (auto _ : state) {
    IVariant* value = nullptr;
    fixture.parameters->get_ItemVariant(kParameterIndex, &value);
    benchmark::DoNotOptimize(value->get_Double());
    value->Release();
  }
}

// The store is filled from the fixture's own collection, so the floor reads the same variant
// object.
void ParamGetIndexFloor(benchmark::State& state) {
  ParameterFixture fixture;
  PlainStore store(fixture.parameters);
  for (auto _ : state) {
    IVariant* value = store.Get(kParameterIndex);
    benchmark::DoNotOptimize(value->get_Double());
    value->Release();
  }
}

// Puts the one prepared variant at the same index on every iteration, so no variant is created
// inside the loop.
void ParamPutIndexModule(benchmark::State& state) {
  ParameterFixture fixture;
  for (auto _ : state) benchmark::DoNotOptimize(fixture.parameters->put_Item(kParameterIndex, fixture.value));
}

void ParamPutIndexFloor(benchmark::State& state) {
  ParameterFixture fixture;
  PlainStore store(fixture.parameters);
  for (auto _ : state) store.Put(kParameterIndex, fixture.value);
}

// Looks the parameter up through the prepared IString key. The returned IUnknown reference is
// dropped on each iteration.
void ParamGetNameModule(benchmark::State& state) {
  ParameterFixture fixture;
  for (auto _ : state) {
    IUnknown* value = nullptr;
    benchmark::DoNotOptimize(fixture.parameters->Get(fixture.key, &value, nullptr, nullptr, 0));
    value->Release();
  }
}

// The key is a std::wstring that already exists, so the floor's loop builds no string; it only
// hashes and compares.
void ParamGetNameFloor(benchmark::State& state) {
  ParameterFixture fixture;
  PlainStore store(fixture.parameters);
  for (auto _ : state) {
    IVariant* value = store.GetByName(store.key);
    benchmark::DoNotOptimize(value);
    value->Release();
  }
}

// By name costs two calls on the module's side: get_Index resolves the name, then put_Item stores
// by index. The floor does one map lookup.
void ParamPutNameModule(benchmark::State& state) {
  ParameterFixture fixture;
  for (auto _ : state) {
    LONG index = -1;
    fixture.parameters->get_Index(fixture.key, &index);
    benchmark::DoNotOptimize(fixture.parameters->put_Item(index, fixture.value));
  }
}

// The store is replaced on each iteration by the same variant, so each old value released is that
// same variant.
void ParamPutNameFloor(benchmark::State& state) {
  ParameterFixture fixture;
  PlainStore store(fixture.parameters);
  for (auto _ : state) store.PutByName(store.key, fixture.value);
}

// Persistence of 1,000 steps ----------------------------------------------------

struct PersistedSteps {
  // Each step gets values that depend on its number. For example, step 3 gets PositionAxis1 103.0,
  // PositionAxis2 -23.5 and PositionAxis3 0.375, and it is named "step3". The names run from
  // "step0" to "step999".
  std::vector<SmartPtr<IUnknown>> steps;
  std::vector<std::wstring> names;
  PersistedSteps() {
    for (int i = 0; i < kPersistedSteps; ++i) {
      SmartPtr<IUnknown> step = NewMoveStep();
      SetStepDouble(step, L"PositionTolerance", 0.01);
      SetStepDouble(step, L"PositionAxis1", 100.0 + i);
      SetStepDouble(step, L"PositionAxis2", -20.5 - i);
      SetStepDouble(step, L"PositionAxis3", 0.125 * i);
      steps.push_back(step);
      names.push_back(L"step" + std::to_wstring(i));
    }
  }
};

// Filled lazily by Steps() and deleted in main before the module is given a null collection.
PersistedSteps* g_Steps = nullptr;

// Made on first use; released before the module lets go of the host.
PersistedSteps& Steps() {
  // Building 1,000 steps is slow, so the module benchmarks call this before their loop, and the
  // build is never timed.
  if (!g_Steps) g_Steps = new PersistedSteps();
  return *g_Steps;
}

// Each char becomes one wchar_t. The paths used here are ASCII, so they keep their meaning.
std::wstring WideOf(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Creates the stream-file component by its name. It returns null if creation fails or Open reports
// a negative status; otherwise the caller owns the reference that Detach hands over.
IStreamFile* OpenFile(const wchar_t* component, const std::string& path, LONG mode) {
  SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(
      CreateObject({static_cast<LONG>(wcslen(component)), component}, &IID_IStreamFile)));
  if (!file || file->Open(WideOf(path).c_str(), mode) < 0) return nullptr;
  return file.Detach();
}

// Each step is written as an element with its name, holding a Parameters element and then an
// object element for the motion settings. Each BeginElement and BeginObject is matched by one
// EndElement. The first negative status returns false without Commit, so nothing is committed for
// a failed run.
__attribute__((noinline)) bool SaveXML(const std::string& path) {
  SmartPtrAttach<IStreamFile> file(OpenFile(L"XMLStreamFile", path, STREAMFILE_WRITE));
  SmartPtrIID<IXMLStream, &IID_IXMLStream> stream(file.Get());
  if (!stream) return false;
  PersistedSteps& all = Steps();
  SmartPtrAttach<IString> parametersName(ISCreate(L"Parameters"));
  for (size_t i = 0; i < all.steps.size(); ++i) {
    SmartPtrAttach<IString> name(ISCreate(all.names[i].c_str()));
    SmartPtrIID<IParameters, &IID_IParameters> parameters(all.steps[i].Get());
    SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> settings(all.steps[i].Get());
    SmartPtrIID<IDataPersist, &IID_IDataPersist> settingsPersist(settings.Get());
    LONG status = stream->BeginElement(name, 0, 0);
    if (status >= 0) status = stream->BeginElement(parametersName, 0, 0);
    if (status >= 0) status = parameters->Params_SaveXML(stream, PERSIST_COMPACT);
    if (status >= 0) status = stream->EndElement();
    if (status >= 0) status = stream->BeginObject(settingsPersist, 0, 0);
    if (status >= 0) status = settingsPersist->Save(stream, 0);
    if (status >= 0) status = stream->EndElement();
    if (status >= 0) status = stream->EndElement();
    if (status < 0) return false;
  }
  return file->Commit() >= 0;
}

// Loads into the same step objects that were saved. The lengths passed with "Parameters" (10) and
// "MotionSettings" (14) must match the literals. A missing step or Parameters element fails the
// run, while a missing settings element is skipped. The result of Params_LoadXML is not checked.
__attribute__((noinline)) bool LoadXML(const std::string& path) {
  SmartPtrAttach<IStreamFile> file(OpenFile(L"XMLStreamFile", path, STREAMFILE_READ));
  SmartPtrIID<IXMLStream, &IID_IXMLStream> stream(file.Get());
  if (!stream) return false;
  PersistedSteps& all = Steps();
  for (size_t i = 0; i < all.steps.size(); ++i) {
    const std::wstring& name = all.names[i];
    SmartPtrAttach<IXMLStream> element;
    if (stream->OpenElement({static_cast<LONG>(name.size()), name.c_str()}, nullptr, &element, 0) < 0 || !element)
      return false;
    SmartPtrIID<IParameters, &IID_IParameters> parameters(all.steps[i].Get());
    SmartPtrAttach<IXMLStream> values;
    if (element->OpenElement({10, L"Parameters"}, nullptr, &values, 0) < 0 || !values) return false;
    parameters->Params_LoadXML(values, 0, 0);
    SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> settings(all.steps[i].Get());
    SmartPtrIID<IDataPersist, &IID_IDataPersist> settingsPersist(settings.Get());
    SmartPtrAttach<IXMLStream> object;
    if (element->OpenElement({14, L"MotionSettings"}, nullptr, &object, 0) >= 0 && object)
      settingsPersist->Load(object, 0);
  }
  return true;
}

// Writes each whole step as one named object and commits only after all 1,000 writes have
// succeeded.
__attribute__((noinline)) bool SaveFolder(const std::string& path) {
  SmartPtrAttach<IStreamFile> file(OpenFile(L"FolderStreamFile", path, STREAMFILE_WRITE));
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file.Get());
  if (!folder) return false;
  PersistedSteps& all = Steps();
  for (size_t i = 0; i < all.steps.size(); ++i) {
    SmartPtrAttach<IString> name(ISCreate(all.names[i].c_str()));
    if (folder->WriteObject(name, all.steps[i], 0) < 0) return false;
  }
  return file->Commit() >= 0;
}

// into holds its own reference for the call. Whatever pointer ReadObject leaves in it is released
// afterwards, which balances the AddRef when the same object comes back.
__attribute__((noinline)) bool LoadFolder(const std::string& path) {
  SmartPtrAttach<IStreamFile> file(OpenFile(L"FolderStreamFile", path, STREAMFILE_READ));
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file.Get());
  if (!folder) return false;
  PersistedSteps& all = Steps();
  for (size_t i = 0; i < all.steps.size(); ++i) {
    SmartPtrAttach<IString> name(ISCreate(all.names[i].c_str()));
    IUnknown* into = all.steps[i].Get();
    into->AddRef();
    LONG status = folder->ReadObject(name, &into, 0);
    if (into) into->Release();
    if (status < 0) return false;
  }
  return true;
}

// Writes bytes to path the way the host's stream files do: a temporary file
// beside it, flushed, then renamed over it.
bool ReplaceDurably(const std::string& path, const void* bytes, size_t size) {
  // The file is closed whether or not the write and fsync succeeded. On failure, the rename is
  // skipped and the temporary file stays.
  std::string temporary = path + ".tmp";
  int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (descriptor < 0) return false;
  bool written = write(descriptor, bytes, size) == static_cast<ssize_t>(size) && fsync(descriptor) == 0;
  close(descriptor);
  return written && rename(temporary.c_str(), path.c_str()) == 0;
}

// Returns an empty string when the file cannot be opened. Otherwise it reads the file in 64 KiB
// chunks until fread returns 0.
std::string ReadAll(const std::string& path) {
  std::string bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return bytes;
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  fclose(file);
  return bytes;
}

// Copies the element tree below from into a new node of document.
xmlNodePtr CopyTree(xmlDocPtr document, xmlNodePtr from) {
  // Only element and text nodes are copied, so comments, processing instructions and CDATA
  // sections below the root are dropped. Attribute values are copied by value and then freed.
  if (from->type == XML_TEXT_NODE) return xmlNewDocText(document, from->content);
  xmlNodePtr node = xmlNewDocNode(document, nullptr, from->name, nullptr);
  for (xmlAttrPtr attribute = from->properties; attribute; attribute = attribute->next) {
    xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute));
    xmlNewProp(node, attribute->name, value);
    xmlFree(value);
  }
  for (xmlNodePtr child = from->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE && child->type != XML_TEXT_NODE) continue;
    xmlAddChild(node, CopyTree(document, child));
  }
  return node;
}

// Visits every node and reads every text and attribute, as a loader does.
size_t WalkTree(xmlNodePtr node) {
  // Counts one for each node plus the length of each text and attribute value. For example, <a
  // x="12">hi</a> gives 1 + 2 for a and 1 + 2 for its text, 6 in all. The total goes to
  // DoNotOptimize, so the reads cannot be optimized away.
  size_t seen = 0;
  for (; node; node = node->next) {
    ++seen;
    if (node->type == XML_TEXT_NODE && node->content) seen += strlen(reinterpret_cast<const char*>(node->content));
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
      xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute));
      seen += value ? strlen(reinterpret_cast<const char*>(value)) : 0;
      xmlFree(value);
    }
    seen += WalkTree(node->children);
  }
  return seen;
}

// All four files lie under bench_files, which main creates. The floors write to their own paths
// but read the module's files.
const std::string kXMLPath = "bench_files/steps.xml";
const std::string kXMLFloorPath = "bench_files/steps-floor.xml";
const std::string kFolderPath = "bench_files/steps.steps";
const std::string kFolderFloorPath = "bench_files/steps-floor.steps";

// One run of each XML floor, kept out of line so that a profiler can count
// it alone (valgrind --toggle-collect).
__attribute__((noinline)) void SaveXMLFloorOnce(xmlDocPtr source) {
  // The tree is copied from the parsed source on every run, so the floor pays for building the
  // document. The formatted dump (format 1) indents the output, and the bytes are then replaced
  // durably.
  xmlDocPtr document = xmlNewDoc(BAD_CAST "1.0");
  xmlDocSetRootElement(document, CopyTree(document, xmlDocGetRootElement(source)));
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(document, &text, &size, "UTF-8", 1);
  ReplaceDurably(kXMLFloorPath, text, static_cast<size_t>(size));
  xmlFree(text);
  xmlFreeDoc(document);
}

__attribute__((noinline)) void LoadXMLFloorOnce() {
  std::string bytes = ReadAll(kXMLPath);
  // Parses the module's own file from memory. XML_PARSE_NONET blocks network fetches, and
  // XML_PARSE_NOCDATA turns CDATA into text.
  xmlDocPtr document = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOCDATA);
  benchmark::DoNotOptimize(WalkTree(xmlDocGetRootElement(document)));
  xmlFreeDoc(document);
}

#ifdef MOTIONSTEPS_BENCH_PUGIXML
// The same floors with pugixml, a faster DOM parser, for comparison (report
// only): is libxml2 what bounds the host's XML stream?

// Copies the element tree below from (libxml2) into to (pugixml).
void CopyTree(xmlNodePtr from, pugi::xml_node to) {
  // Attributes come first, then only text and element children, matching the node kinds that the
  // libxml2 CopyTree keeps.
  for (xmlAttrPtr attribute = from->properties; attribute; attribute = attribute->next) {
    xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute));
    to.append_attribute(reinterpret_cast<const char*>(attribute->name)).set_value(reinterpret_cast<const char*>(value));
    xmlFree(value);
  }
  for (xmlNodePtr child = from->children; child; child = child->next) {
    if (child->type == XML_TEXT_NODE) {
      to.append_child(pugi::node_pcdata).set_value(reinterpret_cast<const char*>(child->content));
    } else if (child->type == XML_ELEMENT_NODE) {
      CopyTree(child, to.append_child(reinterpret_cast<const char*>(child->name)));
    }
  }
}

// Counts in the same way as the libxml2 WalkTree, so both parsers do the same reading work.
size_t WalkTree(pugi::xml_node node) {
  size_t seen = 0;
  for (; node; node = node.next_sibling()) {
    ++seen;
    if (node.type() == pugi::node_pcdata) seen += strlen(node.value());
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
      seen += strlen(attribute.value());
    }
    seen += WalkTree(node.first_child());
  }
  return seen;
}

// Collects the serialized document in memory, so the file is written once through ReplaceDurably,
// as in the libxml2 floor.
struct StringWriter : pugi::xml_writer {
  void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
  std::string bytes;
};

// The libxml2 floor's document as pugixml keeps it: built element by element
// (the text nodes without the layout whitespace, which pugixml drops by
// default), written indented and replaced durably.
__attribute__((noinline)) void SaveXMLPugixmlOnce(xmlDocPtr source) {
  // A document built from scratch has no declaration, so one is added to match the libxml2 output.
  // The ".pugixml" suffix keeps this file apart from the libxml2 floor's file.
  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");
  xmlNodePtr root = xmlDocGetRootElement(source);
  CopyTree(root, document.append_child(reinterpret_cast<const char*>(root->name)));
  StringWriter writer;
  document.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
  ReplaceDurably(kXMLFloorPath + ".pugixml", writer.bytes.data(), writer.bytes.size());
}

__attribute__((noinline)) void LoadXMLPugixmlOnce() {
  // load_buffer_inplace parses within bytes' own storage. bytes is declared before document, so it
  // is destroyed after it and outlives every node.
  std::string bytes = ReadAll(kXMLPath);
  pugi::xml_document document;
  document.load_buffer_inplace(&bytes[0], bytes.size(), pugi::parse_default, pugi::encoding_utf8);
  benchmark::DoNotOptimize(WalkTree(document.first_child()));
}

void XMLSavePugixml(benchmark::State& state) {
  if (!SaveXML(kXMLPath)) state.SkipWithError("saving failed");
  // XML_PARSE_NOBLANKS drops the whitespace-only text nodes, which pugixml would drop by default,
  // so both floors copy the same nodes.
  xmlDocPtr source = xmlReadFile(kXMLPath.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
  for (auto _ : state) SaveXMLPugixmlOnce(source);
  xmlFreeDoc(source);
}

void XMLLoadPugixml(benchmark::State& state) {
  if (!SaveXML(kXMLPath)) state.SkipWithError("saving failed");
  for (auto _ : state) LoadXMLPugixmlOnce();
}
#endif

void XMLSaveModule(benchmark::State& state) {
  // Builds the steps before timing starts, so the first iteration does not pay for them.
  Steps();
  for (auto _ : state)
    if (!SaveXML(kXMLPath)) state.SkipWithError("saving failed");
}

void XMLLoadModule(benchmark::State& state) {
  // Saves once before the loop, so there is a file to load. A failed save or load ends the
  // benchmark with an error.
  if (!SaveXML(kXMLPath)) state.SkipWithError("saving failed");
  for (auto _ : state)
    if (!LoadXML(kXMLPath)) state.SkipWithError("loading failed");
}

void XMLSaveFloor(benchmark::State& state) {
  if (!SaveXML(kXMLPath)) state.SkipWithError("saving failed");
  // Parsed once, outside the timing, without NOBLANKS, so the layout whitespace is kept and copied
  // into every document the floor writes.
  xmlDocPtr source = xmlReadFile(kXMLPath.c_str(), nullptr, XML_PARSE_NONET);
  for (auto _ : state) SaveXMLFloorOnce(source);
  xmlFreeDoc(source);
}

void XMLLoadFloor(benchmark::State& state) {
  if (!SaveXML(kXMLPath)) state.SkipWithError("saving failed");
  for (auto _ : state) LoadXMLFloorOnce();
}

void FolderSaveModule(benchmark::State& state) {
  Steps();
  for (auto _ : state)
    if (!SaveFolder(kFolderPath)) state.SkipWithError("saving failed");
}

void FolderLoadModule(benchmark::State& state) {
  if (!SaveFolder(kFolderPath)) state.SkipWithError("saving failed");
  for (auto _ : state)
    if (!LoadFolder(kFolderPath)) state.SkipWithError("loading failed");
}

// One row of the host's folder-stream table.
struct FolderRow {
  // valueType and hasComponent record SQL NULLs, so writing a row back can tell NULL apart from an
  // empty blob or empty text.
  sqlite3_int64 id, parent, position, kind;
  std::string name, component;
  std::string value;
  int valueType;
  bool hasComponent;
};

std::vector<FolderRow> ReadRows(const std::string& path) {
  std::vector<FolderRow> rows;
  sqlite3* db = nullptr;
  // sqlite3_close runs on the failure path too, because sqlite3_open_v2 can return a handle even
  // when it fails. An unreadable database yields no rows.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT id, parent, position, name, kind, value, component FROM entry ORDER BY id", -1,
                     &select, nullptr);
  // Rows come in id order. The value column is read as a blob whatever its stored type, and
  // valueType keeps that type.
  while (select && sqlite3_step(select) == SQLITE_ROW) {
    FolderRow row;
    row.id = sqlite3_column_int64(select, 0);
    row.parent = sqlite3_column_int64(select, 1);
    row.position = sqlite3_column_int64(select, 2);
    row.name = reinterpret_cast<const char*>(sqlite3_column_text(select, 3));
    row.kind = sqlite3_column_int64(select, 4);
    row.valueType = sqlite3_column_type(select, 5);
    const void* value = sqlite3_column_blob(select, 5);
    row.value.assign(static_cast<const char*>(value), static_cast<size_t>(sqlite3_column_bytes(select, 5)));
    row.hasComponent = sqlite3_column_type(select, 6) != SQLITE_NULL;
    if (row.hasComponent) row.component = reinterpret_cast<const char*>(sqlite3_column_text(select, 6));
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  return rows;
}

__attribute__((noinline)) void SaveFolderFloorOnce(const std::vector<FolderRow>& rows) {
  std::string temporary = kFolderFloorPath + ".tmp";
  // The old temporary file is removed first, so the CREATE TABLE starts from an empty database.
  unlink(temporary.c_str());
  sqlite3* db = nullptr;
  sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // With the journal and syncing off, all inserts run in one transaction. Durability comes instead
  // from the fsync and rename at the end, as ReplaceDurably does.
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
                   "CREATE TABLE entry(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, position INTEGER NOT NULL, "
                   "name TEXT NOT NULL, kind INTEGER NOT NULL, value, component TEXT);",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO entry(id, parent, position, name, kind, value, component) "
                         "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)", -1, &insert, nullptr);
  for (const FolderRow& row : rows) {
    sqlite3_bind_int64(insert, 1, row.id);
    sqlite3_bind_int64(insert, 2, row.parent);
    sqlite3_bind_int64(insert, 3, row.position);
    // SQLITE_STATIC is enough because rows outlives every step of the statement.
    sqlite3_bind_text(insert, 4, row.name.data(), static_cast<int>(row.name.size()), SQLITE_STATIC);
    sqlite3_bind_int64(insert, 5, row.kind);
    if (row.valueType == SQLITE_NULL) sqlite3_bind_null(insert, 6);
    else sqlite3_bind_blob(insert, 6, row.value.data(), static_cast<int>(row.value.size()), SQLITE_STATIC);
    if (row.hasComponent)
      sqlite3_bind_text(insert, 7, row.component.data(), static_cast<int>(row.component.size()), SQLITE_STATIC);
    else sqlite3_bind_null(insert, 7);
    sqlite3_step(insert);
    // The reset lets the statement run again. All seven parameters are bound again for each row,
    // so no value carries over.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  int descriptor = open(temporary.c_str(), O_RDONLY);
  fsync(descriptor);
  close(descriptor);
  rename(temporary.c_str(), kFolderFloorPath.c_str());
}

// The rows come from the module's own saved file, so the floor writes exactly the rows the host
// wrote.
void FolderSaveFloor(benchmark::State& state) {
  if (!SaveFolder(kFolderPath)) state.SkipWithError("saving failed");
  std::vector<FolderRow> rows = ReadRows(kFolderPath);
  for (auto _ : state) SaveFolderFloorOnce(rows);
}

// Reading and copying every row is the floor of a load, and the row count keeps the work from
// being optimized away.
__attribute__((noinline)) size_t LoadFolderFloorOnce() { return ReadRows(kFolderPath).size(); }

void FolderLoadFloor(benchmark::State& state) {
  if (!SaveFolder(kFolderPath)) state.SkipWithError("saving failed");
  for (auto _ : state) benchmark::DoNotOptimize(LoadFolderFloorOnce());
}

// Allocation counts ----------------------------------------------------------------

void PrintCounts(const char* what, const AllocationCounts& counts) {
  // Each line has a label padded to 28 columns, then the module's and the host's counts.
  printf("%-28s module %4ld  host %4ld\n", what, counts.module, counts.host);
}

int CountAllocations() {
  printf("Heap allocations (operator new) per operation, after one warm-up run:\n");
  // Each step runs once before counting, so allocations made only on a first run are left out.
  for (const SyncCase& which : kSyncCases) {
    SmartPtr<IUnknown> object = NewBoundStep(which.create);
    StepSides sides(object);
    sides.step->TurnOn();
    AllocationCounts counts;
    {
      // The constructor zeroes counts, and the destructor closes the count at the end of the
      // block, before anything is printed.
      ScopedAllocationCount count(&counts);
      sides.step->TurnOn();
    }
    PrintCounts((std::string("sync run ") + which.name).c_str(), counts);
  }
  {
    // The worker runs on another thread, so the thread-local count would miss it, and the
    // all-threads count is used instead. The warm-up run is awaited, so no earlier worker is still
    // running when counting starts.
    SmartPtr<IUnknown> object = NewMoveStep();
    StepSides sides(object);
    sides.step->TurnOn();
    WaitIdle(sides.step);
    StartCountingAllThreads();
    sides.step->TurnOn();
    WaitIdle(sides.step);
    // The worker's last Release may still be running; give it a moment.
    usleep(20000);
    // The value printed is the snapshot taken after counting stopped.
    PrintCounts("async run Move", StopCountingAllThreads());
  }
  // The parameter measurements have no warm-up run. counts is reused, and each
  // ScopedAllocationCount zeroes it again.
  ParameterFixture fixture;
  AllocationCounts counts;
  {
    ScopedAllocationCount count(&counts);
    IVariant* value = nullptr;
    fixture.parameters->get_ItemVariant(kParameterIndex, &value);
    value->Release();
  }
  PrintCounts("parameter get by index", counts);
  {
    ScopedAllocationCount count(&counts);
    fixture.parameters->put_Item(kParameterIndex, fixture.value);
  }
  PrintCounts("parameter put by index", counts);
  {
    ScopedAllocationCount count(&counts);
    IUnknown* value = nullptr;
    fixture.parameters->Get(fixture.key, &value, nullptr, nullptr, 0);
    if (value) value->Release();
  }
  PrintCounts("parameter get by name", counts);
  {
    ScopedAllocationCount count(&counts);
    LONG index = -1;
    fixture.parameters->get_Index(fixture.key, &index);
    fixture.parameters->put_Item(index, fixture.value);
  }
  PrintCounts("parameter put by name", counts);
  return 0;
}

// Registers "<name>/module" and "<name>/floor", the pair that the script divides.
void RegisterPair(const std::string& name, void (*module)(benchmark::State&), void (*floor)(benchmark::State&)) {
  benchmark::RegisterBenchmark((name + "/module").c_str(), module);
  benchmark::RegisterBenchmark((name + "/floor").c_str(), floor);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  // Loads the host modules. On failure, the message and exit status 2 come before anything else is
  // set up.
  g_Collection = CreateHostComponentCollection(&error);
  if (!g_Collection) {
    fprintf(stderr, "motionsteps_bench: %s (run it from the build directory)\n", error.c_str());
    return 2;
  }
  // The module is given the collection before any step is created; main hands it null again before
  // releasing the collection.
  InitializeModule(nullptr, g_Collection);
  mkdir("bench_files", 0755);
  g_Controller = CBenchController::Create(kAxes);

  bool allocations = false;
  // "--allocations" may appear anywhere among the arguments. In that mode, benchmark::Initialize
  // never sees the arguments.
  for (int i = 1; i < argc; ++i)
    if (strcmp(argv[i], "--allocations") == 0) allocations = true;

  int status = 0;
  if (allocations) {
    status = CountAllocations();
  } else {
    for (const SyncCase& which : kSyncCases) {
      // Each case is registered three times, with the address of its table entry as the argument.
      benchmark::RegisterBenchmark((std::string("Sync/") + which.name + "/module").c_str(), &SyncModule, &which);
      benchmark::RegisterBenchmark((std::string("Sync/") + which.name + "/floor").c_str(), &SyncFloor, &which);
      benchmark::RegisterBenchmark((std::string("Sync/") + which.name + "/clockfloor").c_str(), &SyncClockFloor,
                                   &which);
    }
    RegisterPair("AsyncStart", &AsyncStartModule, &AsyncStartFloor);
    RegisterPair("AsyncRun", &AsyncRunModule, &AsyncRunFloor);
    RegisterPair("Param/GetByIndex", &ParamGetIndexModule, &ParamGetIndexFloor);
    RegisterPair("Param/PutByIndex", &ParamPutIndexModule, &ParamPutIndexFloor);
    RegisterPair("Param/GetByName", &ParamGetNameModule, &ParamGetNameFloor);
    RegisterPair("Param/PutByName", &ParamPutNameModule, &ParamPutNameFloor);
    RegisterPair("XMLSave", &XMLSaveModule, &XMLSaveFloor);
    RegisterPair("XMLLoad", &XMLLoadModule, &XMLLoadFloor);
#ifdef MOTIONSTEPS_BENCH_PUGIXML
    benchmark::RegisterBenchmark("XMLSave/pugixml", &XMLSavePugixml);
    benchmark::RegisterBenchmark("XMLLoad/pugixml", &XMLLoadPugixml);
#endif
    RegisterPair("FolderSave", &FolderSaveModule, &FolderSaveFloor);
    RegisterPair("FolderLoad", &FolderLoadModule, &FolderLoadFloor);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }

  // The steps go first while the module still holds the host, then the controller. Then the module
  // is given a null collection, and finally the collection is released. Deleting a null g_Steps
  // does nothing.
  delete g_Steps;
  g_Controller->Release();
  InitializeModule(nullptr, nullptr);
  g_Collection->Release();
  return status;
}
