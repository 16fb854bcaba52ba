// Long runs of every step against the host's simulated devices (module
// MotionSimulation): each synchronous step is run again and again, each asynchronous
// step too (stopped with TurnOff at a random moment in about a tenth of its
// runs), and every 1,000 runs its parameters are saved into a folder-stream
// file and an XML file and loaded back. After a warm-up (a tenth of the
// runs, at least 1,000), neither the process's resident memory nor the
// number of live objects (of the host modules and of the module under test)
// may grow.
//
// The number of runs comes from the environment: MOTIONSTEPS_SOAK_SYNC_RUNS
// per synchronous step (default 1,000) and MOTIONSTEPS_SOAK_ASYNC_RUNS per
// asynchronous step (default 500), about 10^4 runs in all;
// scripts/soak.sh asks for 10^6 and 10^5. Resident memory is only held to
// its limit (1 MiB of growth) in a build without sanitizers, whose
// allocators keep freed memory aside on purpose; it is reported always.
#include <gtest/gtest.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "CObject.h"
#include "HostComponents.h"
#include "HostMotion.h"
#include "HostStreams.h"
#include "Streams.h"
#include "HostObjectCensus.h"
#include "MCCarriageMapStep.h"
#include "MCHomeStep.h"
#include "MCInitialize.h"
#include "MCJog.h"
#include "MCMoveOffsetStep.h"
#include "MCMoveStep.h"
#include "MCPosition.h"
#include "MCRunProgram.h"
#include "MCScannerReadStep.h"
#include "MCScannerWriteStep.h"
#include "MCStop.h"
#include "MCVerifyPos.h"
#include "MotionStepHarness.h"
#include "SimulatedMotion.h"
#include "TextOf.h"

// The sanitizers keep freed memory in quarantine: resident size says
// nothing there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SOAK_MEMORY_UNMEASURED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SOAK_MEMORY_UNMEASURED 1
#endif
#endif
// Under qemu-arm the resident size grows with every thread the program
// starts (about 170 KiB per worker run, flat when the same test runs
// natively): it measures the emulator, not the module.
#ifdef MOTIONSTEPS_TESTS_UNDER_EMULATOR
#define SOAK_MEMORY_UNMEASURED 1
#endif
#ifndef SOAK_MEMORY_UNMEASURED
#define SOAK_MEMORY_UNMEASURED 0
#endif

namespace {

const long kSaveEvery = 1000;
const long kMemoryGrowthLimit = 1024 * 1024;

long RunsFromEnvironment(const char* name, long fallback) {
  const char* text = getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  long value = strtol(text, &end, 10);
  return (end && *end == '\0' && value > 0) ? value : fallback;
}

// The resident memory, counted page by page (smaps_rollup): the summary in
// statm is kept per thread and per processor and lags by up to a few
// hundred KiB. statm when smaps_rollup is missing.
long ResidentBytes() {
  if (FILE* file = fopen("/proc/self/smaps_rollup", "r")) {
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, file)) {
      if (sscanf(line, "Rss: %ld kB", &kib) == 1) break;
    }
    fclose(file);
    if (kib >= 0) return kib * 1024;
  }
  FILE* file = fopen("/proc/self/statm", "r");
  if (!file) return -1;
  long size = 0, resident = 0;
  int read = fscanf(file, "%ld %ld", &size, &resident);
  fclose(file);
  return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

void SetStepText(IUnknown* step, const wchar_t* name, const wchar_t* text) {
  SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
  LONG index = StepParameterIndex(step, name);
  ASSERT_TRUE(parameters && index >= 0);
  SmartPtrAttach<IString> string(ISCreate(text));
  SmartPtrAttach<IVariant> variant(IVCreate(string.Get()));
  ASSERT_EQ(parameters->put_Item(index, variant), S_OK);
}

IStreamFile* OpenStreamFile(const wchar_t* component, const std::string& path, LONG mode) {
  SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateObject(RefOf(component), &IID_IStreamFile)));
  std::wstring wide(path.begin(), path.end());
  if (!file || file->Open(wide.c_str(), mode) < 0) return nullptr;
  return file.Detach();
}

// The parameters alone in an XML file, in <Parameters>, and back.
LONG SaveParametersToXMLFile(IUnknown* step, const std::string& path) {
  SmartPtrAttach<IStreamFile> file(OpenStreamFile(L"XMLStreamFile", path, STREAMFILE_WRITE));
  SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(file.Get());
  SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
  if (!xml || !parameters) return E_FAIL;
  SmartPtrAttach<IString> element(ISCreate(L"Parameters"));
  LONG status = xml->BeginElement(element, 0, 0);
  if (status >= 0) status = parameters->Params_SaveXML(xml, PERSIST_COMPACT);
  if (status >= 0) status = xml->EndElement();
  return status < 0 ? status : file->Commit();
}

LONG LoadParametersFromXMLFile(IUnknown* step, const std::string& path) {
  SmartPtrAttach<IStreamFile> file(OpenStreamFile(L"XMLStreamFile", path, STREAMFILE_READ));
  SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(file.Get());
  SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
  if (!xml || !parameters) return E_FAIL;
  SmartPtrAttach<IXMLStream> element;
  LONG status = xml->OpenElement(RefOf(L"Parameters"), nullptr, &element, 0);
  if (status < 0 || !element) return E_FAIL;
  return parameters->Params_LoadXML(element, 0, 0);
}

struct SoakCase {
  const char* name;
  CREATEFUNCTION create;
  bool asynchronous;
};

const SoakCase kCases[] = {
    {"MCHomeStep", &CMCHomeStep::_CreateInstance, false},
    {"MCVerifyPos", &CMCVerifyPos::_CreateInstance, false},
    {"MCPosition", &CMCPosition::_CreateInstance, false},
    {"MCJog", &CMCJog::_CreateInstance, false},
    {"MCStop", &CMCStop::_CreateInstance, false},
    {"MCInitialize", &CMCInitialize::_CreateInstance, false},
    {"MCRunProgram", &CMCRunProgram::_CreateInstance, false},
    {"MCCarriageMapStep", &CMCCarriageMapStep::_CreateInstance, false},
    {"MCScannerRead", &CMCSCannerReadStep::_CreateInstance, false},
    {"MCScannerWrite", &CMCSCannerWriteStep::_CreateInstance, false},
    {"MCMoveStep", &CMCMoveStep::_CreateInstance, true},
    {"MCMoveOffsetStep", &CMCMoveOffsetStep::_CreateInstance, true},
};

class SoakTest : public HostFixture, public ::testing::WithParamInterface<SoakCase> {
 protected:
  // One allocator arena for every thread: a new worker thread that starts
  // while the previous one is still ending would otherwise, now and then,
  // make the C library open a further arena (their number is bounded by
  // the library, eight per processor), a step in resident memory that says
  // nothing about what the steps and the host keep.
  static void SetUpTestSuite() {
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
#endif
  }

  void SetUp() override {
    HostFixture::SetUp();
    if (HasFatalFailure()) return;
    m_Controller.Attach(static_cast<IUnknown*>(CreateObject(RefOf(L"SimulatedController"), &IID_IUnknown)));
    m_Carriage.Attach(static_cast<IUnknown*>(CreateObject(RefOf(L"SimulatedCarriage"), &IID_IUnknown)));
    m_Scanner.Attach(static_cast<IUnknown*>(CreateObject(RefOf(L"SimulatedScanner"), &IID_IUnknown)));
    ASSERT_TRUE(m_Controller && m_Carriage && m_Scanner) << "module MotionSimulation lacks a simulated device";
    // The routine MCRunProgram runs.
    SmartPtrIID<ISimulatedController, &IID_ISimulatedController> bench(m_Controller.Get());
    ASSERT_TRUE(bench);
    SmartPtrAttach<IDblVector> target(NewDblVector({10.0, 20.0}));
    ASSERT_EQ(bench->DefineRoutine(RefOf(L"Seam"), 0x0003, target), S_OK);
  }
  void TearDown() override {
    m_Scanner.Release();
    m_Carriage.Release();
    m_Controller.Release();
    HostFixture::TearDown();
  }

  // A new step of the case, bound to its devices and given settings under
  // which every run succeeds.
  SmartPtr<IUnknown> NewConfiguredStep(const SoakCase& c) {
    SmartPtr<IUnknown> step;
    step.Attach(NewStepObject(c.create));
    EXPECT_NE(step.Get(), nullptr);
    if (!step) return step;
    std::string name = c.name;
    if (name == "MCCarriageMapStep") {
      EXPECT_EQ(BindStepInput(step, 0, m_Carriage), S_OK);
      SetStepLong(step, L"NbAxis", 3);
      SetStepLong(step, L"JointToWorld", 1);
      SetStepDouble(step, L"InputPos1", 90);
      SetStepDouble(step, L"InputPos2", -90);
      SetStepDouble(step, L"InputPos3", 25);
    } else if (name == "MCScannerRead") {
      EXPECT_EQ(BindStepInput(step, 0, m_Scanner), S_OK);
      SetStepLong(step, L"PointFill", 1);
    } else if (name == "MCScannerWrite") {
      EXPECT_EQ(BindStepInput(step, 0, m_Scanner), S_OK);
      SmartPtrAttach<IDblVector> object(NewDblVector({1.0, 2.0, 3.0}));
      EXPECT_EQ(BindStepInput(step, 1, object), S_OK);
    } else {
      EXPECT_EQ(BindStepInput(step, 0, m_Controller), S_OK);
      SetStepAxisMask(step, 0x0003);  // steps without settings ignore it
    }
    if (name == "MCInitialize") SetStepLong(step, L"RunMethod", 1);  // InitAndHome
    if (name == "MCRunProgram") {
      SetStepText(step, L"ProgramName", L"Weld");
      SetStepText(step, L"RoutineName", L"Seam");
    }
    if (name == "MCJog") {
      SetStepDouble(step, L"SpeedAxis1", 10);
      SetStepDouble(step, L"SpeedAxis2", -4);
    }
    if (name == "MCMoveStep") {
      SetStepDouble(step, L"PositionAxis1", 12.5);
      SetStepDouble(step, L"PositionAxis2", -7.25);
    }
    if (name == "MCMoveOffsetStep") {
      SetStepDouble(step, L"OffsetAxis1", 0.5);
      SetStepDouble(step, L"OffsetAxis2", -0.5);
    }
    return step;
  }

  // One run; false (with a failure recorded) when it failed.
  bool RunOnce(IUnknown* step, bool asynchronous, long run) {
    SmartPtrIID<IStep, &IID_IStep> control(step);
    LONG status = control->TurnOn();
    if (status < 0) {
      ADD_FAILURE() << "run " << run << " failed with 0x" << std::hex << status;
      return false;
    }
    if (!asynchronous) return true;
    if (m_Random() % 10 == 0) {
      // A stop at a random moment: at once, after a few polls, or after
      // the run may already have ended.
      unsigned polls = m_Random() % 64;
      for (unsigned i = 0; i < polls; ++i) control->IsRunning();
      if (m_Random() % 2) usleep(m_Random() % 200);
      if (control->TurnOff() != S_OK) {
        ADD_FAILURE() << "TurnOff of run " << run << " failed";
        return false;
      }
    }
    if (!WaitUntilStepIdle(step)) {
      ADD_FAILURE() << "run " << run << " did not end";
      return false;
    }
    return true;
  }

  // Saves the step into both kinds of file and loads it back; its
  // parameters must come back as they were.
  bool SaveAndLoad(IUnknown* step, long run) {
    std::vector<StepParameter> before = StepParameters(step);
    // Steps with a settings object save it beside their parameters.
    bool settings = StepAxisMask(step) != 0x1234;
    if (SaveStepToFolderFile(step, m_FolderPath) != S_OK || LoadStepFromFolderFile(step, m_FolderPath) != S_OK ||
        (settings ? SaveStepToXMLFile(step, m_XMLPath) : SaveParametersToXMLFile(step, m_XMLPath)) != S_OK ||
        (settings ? LoadStepFromXMLFile(step, m_XMLPath) : LoadParametersFromXMLFile(step, m_XMLPath)) != S_OK) {
      ADD_FAILURE() << "saving and loading failed after run " << run;
      return false;
    }
    // An object-valued result comes back from XML as its component name
    // (the XML form of parameters stores objects so); every other value
    // comes back as it was.
    std::vector<StepParameter> after = StepParameters(step);
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
      if (before[i].value == L"object") before[i].value = after[i].value;
    }
    if (after != before) {
      EXPECT_EQ(after, before) << "the parameters changed through saving and loading after run " << run;
      return false;
    }
    return true;
  }

  // Long runs report their resident memory ten times on the way, so that a
  // slow growth shows as a trend.
  bool RunMany(IUnknown* step, bool asynchronous, long first, long count) {
    long report = count >= 100000 ? count / 10 : 0;
    for (long run = first; run < first + count; ++run) {
      if (!RunOnce(step, asynchronous, run)) return false;
      if ((run + 1) % kSaveEvery == 0 && !SaveAndLoad(step, run + 1)) return false;
      if (report && (run + 1 - first) % report == 0)
        printf("  after %ld runs: resident memory %ld KiB\n", run + 1 - first, ResidentBytes() / 1024);
    }
    return true;
  }

  SmartPtr<IUnknown> m_Controller;
  SmartPtr<IUnknown> m_Carriage;
  SmartPtr<IUnknown> m_Scanner;
  std::mt19937 m_Random{20261213};
  std::string m_FolderPath = TestFilePath("soak.steps");
  std::string m_XMLPath = TestFilePath("soak.xml");
};

TEST_P(SoakTest, RunsSavesAndLoadsWithoutGrowing) {
  const SoakCase& c = GetParam();
  long runs = c.asynchronous ? RunsFromEnvironment("MOTIONSTEPS_SOAK_ASYNC_RUNS", 500)
                             : RunsFromEnvironment("MOTIONSTEPS_SOAK_SYNC_RUNS", 1000);

  long hostBefore = LiveHostObjects();
  long moduleBefore = gCObjectsAlive.load();
  ASSERT_GE(hostBefore, 0) << LiveHostObjectsText();
  {
    SmartPtr<IUnknown> step = NewConfiguredStep(c);
    ASSERT_TRUE(step);
    // Warm up: whatever is made once (cached descriptors, the target
    // vector, the files) exists before the counts are taken, and the C
    // library's allocator has its per-thread arenas and cached thread
    // stacks (workers of one run and the next can overlap for a moment):
    // a tenth of the runs, at least 1,000.
    long warmUp = std::max(kSaveEvery, runs / 10 / kSaveEvery * kSaveEvery);
    ASSERT_TRUE(RunMany(step, c.asynchronous, 0, warmUp));

    long hostStart = LiveHostObjects();
    long moduleStart = gCObjectsAlive.load();
    long memoryStart = ResidentBytes();
    ASSERT_TRUE(RunMany(step, c.asynchronous, warmUp, runs));
    long hostEnd = LiveHostObjects();
    long moduleEnd = gCObjectsAlive.load();
    long memoryEnd = ResidentBytes();

    printf("%s: %ld runs; resident memory %ld KiB at the start, %ld KiB at the end; live host objects %ld, "
           "then %ld (%s); live module objects %ld, then %ld\n",
           c.name, runs, memoryStart / 1024, memoryEnd / 1024, hostStart, hostEnd, LiveHostObjectsText().c_str(),
           moduleStart, moduleEnd);
    EXPECT_EQ(hostEnd, hostStart) << "host objects were left over by the runs";
    EXPECT_EQ(moduleEnd, moduleStart) << "module objects were left over by the runs";
    if (!SOAK_MEMORY_UNMEASURED) {
      EXPECT_LE(memoryEnd - memoryStart, kMemoryGrowthLimit) << "resident memory grew by more than 1 MiB";
    }
  }
  // The step is gone: every object it made has been given back, apart from
  // what the module caches for good (component descriptors).
  long hostAfter = LiveHostObjects();
  long moduleAfter = gCObjectsAlive.load();
  printf("%s: after release, live host objects %ld (before the step %ld), live module objects %ld (before %ld)\n",
         c.name, hostAfter, hostBefore, moduleAfter, moduleBefore);
  EXPECT_EQ(moduleAfter, moduleBefore) << "module objects outlived the step";
}

INSTANTIATE_TEST_SUITE_P(EveryStep, SoakTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SoakCase>& info) { return std::string(info.param.name); });

}  // namespace
