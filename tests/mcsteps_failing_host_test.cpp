// One mcsteps sequence against a host whose calls fail: the runner's
// in-process entry (mcsteps::RunSequence) runs examples/pick-and-place.xml
// (nine steps: initialize, moves, verifies, a taught step's Train verb, a
// bound parameter) and saves its steps to an XML stream file, with the
// host's component collection replaced by a failing one
// (tests/support/FailingHost.*) that fails its k-th call, for k = 1, 2, ...
// until a run completes without reaching the k-th call. The module
// (MotionSteps.so, loaded as a host loads it) is handed the failing
// collection through InitializeModule, and the runner creates everything of
// its own through the same schedule (mcsteps::SetHostCollection): its
// strings, variants, monikers, input parameters, the steps' context, the
// simulated controller and the stream file it saves to. So the creation of
// every runner-side device and stream fails in turn; the calls into a
// created device or stream are not failed here (the failing-host scenarios
// cover a step against those).
//
// For every k: nothing crashes; nothing created through the collection is
// left held or released too often; a run that never reached the k-th call
// gives exactly the plain run's result (every step's status, outputs and
// simulated times, the controllers' times and the saved file), and so does
// a run once the host stops failing. Whichever call failed, the runner's own
// or one the module made, the run reports the failure (a non-zero exit
// status) or gives exactly the plain run's result: a run that reports
// success with anything else (a step made without the motion settings or
// the inputs object the host has, a Train that stored fewer positions) is
// a failure of this test, named with its k, the failed call and the first
// difference.
//
// Every k is tried under AddressSanitizer; under ThreadSanitizer and
// qemu-arm about 40 of them, spread over the run (a run there costs about
// as much as a whole step scenario of the failing-host scenarios);
// FAILING_HOST_EVERY_CALL=1 tries every k there too.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CObject.h"
#include "ComponentCollection.h"
#include "FailingHost.h"
#include "HostLoader.h"
#include "HostObjects.h"
#include "RunReport.h"
#include "SequenceRunner.h"

namespace {

bool EveryK() {
#if defined(__SANITIZE_THREAD__) || defined(MOTIONSTEPS_TESTS_UNDER_EMULATOR)
  return getenv("FAILING_HOST_EVERY_CALL") != nullptr;
#else
  return true;
#endif
}
const long kSampledK = 40;

struct SaveCase {
  const char* name;
  const char* savePath;  // relative to the build directory; ".xml" saves an XML stream
};

// A folder stream file is an SQLite file whose bytes differ from run to
// run, so the saved file compared is an XML one.
const SaveCase kSaves[] = {
    {"XmlSave", "mcsteps_failing_host_saved.xml"},
};

// The runner's view of the failing collection: notes whether the call that
// failed was one the runner made itself.
bool g_RunnerCallFailed = false;

class RunnerCollection final : public CObject<RunnerCollection>, public IComponentCollection {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<RunnerCollection>* InterfaceMap() {
    static const InterfaceMapEntry<RunnerCollection> kMap[] = {
        INTERFACE_ENTRY(RunnerCollection, IComponentCollection),
        INTERFACE_MAP_END,
    };
    return kMap;
  }
  static IComponentCollection* Create(IComponentCollection* failing) {
    RunnerCollection* self = new RunnerCollection();
    self->m_Failing = failing;
    failing->AddRef();
    return self;
  }
  ~RunnerCollection() { m_Failing->Release(); }

  LONG Reserved3() override { return m_Failing->Reserved3(); }
  LONG get_Item(LONG index, IUnknown** item) override {
    return Noted([&] { return m_Failing->get_Item(index, item); });
  }
  LONG get_Index(IUnknown* key, LONG* index) override {
    return Noted([&] { return m_Failing->get_Index(key, index); });
  }
  LONG Reserved6() override { return m_Failing->Reserved6(); }
  LONG Reserved7() override { return m_Failing->Reserved7(); }
  LONG Reserved8() override { return m_Failing->Reserved8(); }
  LONG Reserved9() override { return m_Failing->Reserved9(); }
  LONG Reserved10() override { return m_Failing->Reserved10(); }
  LONG Reserved11() override { return m_Failing->Reserved11(); }
  LONG Reserved12() override { return m_Failing->Reserved12(); }
  LONG Reserved13() override { return m_Failing->Reserved13(); }
  LONG Reserved14() override { return m_Failing->Reserved14(); }
  LONG Reserved15() override { return m_Failing->Reserved15(); }
  LONG CreateComponent(tagREFString name, const IID* iid, void** object) override {
    return Noted([&] { return m_Failing->CreateComponent(name, iid, object); });
  }

 private:
  template <class F>
  LONG Noted(F call) {
    bool before = failing_host::Fired();
    LONG status = call();
    if (!before && failing_host::Fired()) g_RunnerCallFailed = true;
    return status;
  }
  IComponentCollection* m_Failing = nullptr;
};

// Threads of this process.
long ThreadCount() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  long count = 0;
  while (dirent* entry = readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  closedir(tasks);
  return count;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<no file>";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Everything a run gives but its wall-clock times.
struct RunResult {
  int status = -1;
  std::string report;
  std::string saved;
  bool operator==(const RunResult& other) const {
    return status == other.status && report == other.report && saved == other.saved;
  }
};

// The first line in which two results differ, for a failure message.
std::string FirstDifference(const RunResult& got, const RunResult& expected) {
  if (got.status != expected.status)
    return "exit status " + std::to_string(got.status) + ", not " + std::to_string(expected.status);
  std::istringstream a(got.report + "saved:\n" + got.saved), b(expected.report + "saved:\n" + expected.saved);
  std::string lineA, lineB;
  while (true) {
    bool moreA = static_cast<bool>(std::getline(a, lineA)), moreB = static_cast<bool>(std::getline(b, lineB));
    if (!moreA && !moreB) return "";
    if (!moreA) lineA = "<end>";
    if (!moreB) lineB = "<end>";
    if (lineA != lineB) return "got \"" + lineA + "\" where the plain run gives \"" + lineB + "\"";
  }
}

std::string ReportText(const mcsteps::RunReport& report) {
  std::ostringstream text;
  text << "ran " << report.ran << " anyFailed " << report.anyFailed << "\n";
  for (const mcsteps::StepRow& row : report.steps) {
    text << row.name << " " << row.component << " ran " << row.ran << " status " << mcsteps::StatusHex(row.status)
         << " failed " << row.failed << " start " << row.simulatedStart << " sim " << row.simulatedSeconds;
    for (const auto& output : row.outputs) text << " " << output.first << "=" << output.second;
    if (!row.note.empty()) text << " note " << row.note;
    text << "\n";
  }
  for (const mcsteps::ControllerTime& controller : report.controllers)
    text << "controller " << controller.name << " " << controller.simulatedSeconds << "\n";
  return text.str();
}

class McstepsFailingHostTest : public ::testing::TestWithParam<SaveCase> {
 protected:
  void SetUp() override {
    std::string error;
    m_Collection = CreateHostComponentCollection(&error);
    ASSERT_NE(m_Collection, nullptr) << error;
    m_Failing = failing_host::NewFailingCollection(m_Collection);
    ASSERT_TRUE(LoadComponentModule("MotionSteps", &m_Module, &error)) << error;
    ASSERT_NE(m_Module.initializeModule, nullptr);
    m_Module.initializeModule(nullptr, m_Failing);
    m_Runner = RunnerCollection::Create(m_Failing);
    mcsteps::SetHostCollection(m_Runner);
  }
  void TearDown() override {
    failing_host::Disarm();
    mcsteps::SetHostCollection(nullptr);
    if (m_Module.initializeModule) m_Module.initializeModule(nullptr, nullptr);
    if (m_Runner) m_Runner->Release();
    if (m_Failing) m_Failing->Release();
    if (m_Collection) m_Collection->Release();
    remove(GetParam().savePath);
  }

  RunResult Run() {
    remove(GetParam().savePath);
    g_RunnerCallFailed = false;
    mcsteps::RunReport report;
    mcsteps::RunOptions options;
    options.quiet = true;
    options.report = &report;
    options.savePath = GetParam().savePath;
    RunResult result;
    long threads = ThreadCount();
    result.status = mcsteps::RunSequence(m_Module, MCSTEPS_EXAMPLES_DIR "/pick-and-place.xml", options);
    // A step's worker drops the step (and what it holds) a moment after the
    // step reports idle, and then ends.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ThreadCount() > threads && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    result.report = ReportText(report);
    result.saved = FileText(GetParam().savePath);
    return result;
  }

  IComponentCollection* m_Collection = nullptr;
  IComponentCollection* m_Failing = nullptr;
  IComponentCollection* m_Runner = nullptr;  // over m_Failing
  LoadedComponentModule m_Module;
};

TEST_P(McstepsFailingHostTest, EveryFailingHostCallFailsTheRunOrGivesThePlainRunAndLeavesNothingBehind) {
  // The plain run, counting the host calls it makes.
  failing_host::Arm(0);
  RunResult plain = Run();
  failing_host::Disarm();
  long counted = failing_host::Calls();
  EXPECT_EQ(failing_host::TakeLiveReferences(), std::vector<std::string>{});
  ASSERT_EQ(plain.status, 0) << plain.report;
  ASSERT_NE(plain.saved, "<no file>");
  ASSERT_GT(counted, 0);

  long stride = EveryK() ? 1 : std::max(1L, counted / kSampledK);
  long fired = 0, runnerFailed = 0;
  for (long k = 1;; k += (k < counted ? stride : 1)) {
    failing_host::Arm(k);
    RunResult result = Run();
    failing_host::Disarm();
    std::string where = "k=" + std::to_string(k) + " (" + failing_host::FailedOperation() + ")";
    EXPECT_EQ(failing_host::TakeLiveReferences(), std::vector<std::string>{}) << where;
    if (!failing_host::Fired()) {
      EXPECT_TRUE(result == plain) << where << ": a run without failure differs from the plain run: "
                                   << FirstDifference(result, plain);
      break;
    }
    ++fired;
    if (result.status == 0 && !(result == plain)) {
      ADD_FAILURE() << where << ": the " << (g_RunnerCallFailed ? "runner's" : "module's")
                    << " call failed, the run reported success but " << FirstDifference(result, plain);
    }
    if (g_RunnerCallFailed) ++runnerFailed;
    ASSERT_LT(k, counted + 1000) << "the failing run never ends";
  }
  EXPECT_GT(fired, 0);
  EXPECT_GT(runnerFailed, 0);
  // Once the host stops failing, the runner and the module run as before.
  failing_host::Arm(0);
  RunResult after = Run();
  failing_host::Disarm();
  EXPECT_EQ(failing_host::TakeLiveReferences(), std::vector<std::string>{});
  EXPECT_TRUE(after == plain) << FirstDifference(after, plain);
}

INSTANTIATE_TEST_SUITE_P(Saves, McstepsFailingHostTest, ::testing::ValuesIn(kSaves),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

}  // namespace
