// One mcsteps sequence against a host whose calls fail: the runner's
// in-process entry (mcsteps::RunSequence) runs examples/pick-and-place.xml
// and saves its steps, with the host's component collection replaced by a
// failing one (tests/support/FailingHost.*) that fails its k-th call, for
// k = 1, 2, ... until a run completes without reaching the k-th call. The
// module (MotionSteps.so, loaded as a host loads it) is handed the failing
// collection through InitializeModule, and the runner creates everything of
// its own through the same collection (mcsteps::SetHostCollection): its
// strings, variants, input parameters, the simulated controller and the
// stream file it saves to. So the creation of every runner-side device and
// stream fails in turn; the calls into a created device or stream are not
// failed here (the failing-host scenarios cover a step against those).
//
// For every k: nothing crashes; nothing created through the collection is
// left held or released too often; and the run either reports a failure
// (a non-zero exit status) or is the very run without failure (every step's
// status, outputs and simulated times, the controllers' times and the saved
// file). A run that never reached the k-th call gives exactly the plain
// run's result.
//
// Every k is tried under AddressSanitizer; under ThreadSanitizer and
// qemu-arm about 40 of them, spread over the run (each run there costs
// about as much as a whole step scenario of the failing-host scenarios);
// FAILING_HOST_EVERY_CALL=1 tries every k there too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

const SaveCase kSaves[] = {
    {"XmlSave", "mcsteps_failing_host_saved.xml"},
    {"FolderSave", "mcsteps_failing_host_saved.steps"},
};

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
    mcsteps::SetHostCollection(m_Failing);
  }
  void TearDown() override {
    failing_host::Disarm();
    mcsteps::SetHostCollection(nullptr);
    if (m_Module.initializeModule) m_Module.initializeModule(nullptr, nullptr);
    if (m_Failing) m_Failing->Release();
    if (m_Collection) m_Collection->Release();
    remove(GetParam().savePath);
  }

  RunResult Run() {
    remove(GetParam().savePath);
    mcsteps::RunReport report;
    mcsteps::RunOptions options;
    options.quiet = true;
    options.report = &report;
    options.savePath = GetParam().savePath;
    RunResult result;
    result.status = mcsteps::RunSequence(m_Module, MCSTEPS_EXAMPLES_DIR "/pick-and-place.xml", options);
    result.report = ReportText(report);
    result.saved = FileText(GetParam().savePath);
    return result;
  }

  IComponentCollection* m_Collection = nullptr;
  IComponentCollection* m_Failing = nullptr;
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
  long fired = 0;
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
    if (result.status == 0) {
      EXPECT_TRUE(result == plain) << where << ": the run reported success but "
                                   << FirstDifference(result, plain);
    }
    ASSERT_LT(k, counted + 1000) << "the failing run never ends";
  }
  EXPECT_GT(fired, 0);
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
