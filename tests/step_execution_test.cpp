// Starting, stopping and timing a step: the synchronous and asynchronous step
// templates, their timer, and the event-log line for an exception, written
// through the real host.
#include <gtest/gtest.h>
#include <limits.h>

#include <chrono>
#include <thread>

#include "EventLogCapture.h"
#include "HostFixture.h"
#include "SmartPtr.h"
#include "StepProbes.h"

namespace {

// ---------------------------------------------------------------------------
// Timer

struct DurationCase {
  TimerInstant start;
  TimerInstant end;
  double milliseconds;
};

// Each row is traced through the rule in the test name: (end seconds − start seconds) × 1000 +
// (end ns − start ns) / 1 000 000. In row two, (11 − 10) × 1000 + (100 000 000 − 900 000 000) /
// 1e6 = 1000 − 800 = 200, so a negative nanosecond part borrows from the seconds. In row four,
// INT32_MIN − INT32_MAX wraps to 1 in 32 bits, giving 1000 + 0.5.
TEST(StepTimer, DurationIsWholeSecondsTimesThousandPlusNanosecondsInMilliseconds) {
  // The last row expects 3 000 000 × 1000 = 3 000 000 000 as it comes out of a 32-bit signed
  // integer, which is a negative value, not the true product.
  const DurationCase cases[] = {
      {{10, 0}, {10, 20000000}, 20.0},
      {{10, 900000000}, {11, 100000000}, 200.0},  // a negative nanosecond difference
      {{10, 5}, {10, 5}, 0.0},
      {{INT32_MAX, 0}, {INT32_MIN, 500000}, 1000.5},  // the 32-bit seconds wrap
      // Seconds times 1000 is formed as a 32-bit integer: 3 000 000 s wrap.
      {{0, 0}, {3000000, 0}, static_cast<double>(static_cast<int32_t>(3000000000u))},
  };
  for (const DurationCase& c : cases) {
    // EXPECT_DOUBLE_EQ allows only a few units in the last place. The message prints both instants
    // as seconds.nanoseconds so a failing row can be told apart.
    EXPECT_DOUBLE_EQ(CTimer::MillisecondsBetween(c.start, c.end), c.milliseconds)
        << c.start.m_Seconds << "." << c.start.m_Nanoseconds << " -> " << c.end.m_Seconds << "."
        << c.end.m_Nanoseconds;
  }
}

// The start instant is read during construction, so it must lie between two Now readings taken
// just around it. Duration reads 0 before anything else is done with the timer.
TEST(StepTimer, StartsAtCreationWithNoDuration) {
  TimerInstant before = CTimer::Now();
  CTimer timer;
  TimerInstant after = CTimer::Now();
  EXPECT_EQ(timer.Duration(), 0.0);
  // MillisecondsBetween(a, b) is non-negative only when b is not earlier than a, so these two
  // checks bracket StartInstant between before and after.
  EXPECT_GE(CTimer::MillisecondsBetween(before, timer.StartInstant()), 0.0);
  EXPECT_GE(CTimer::MillisecondsBetween(timer.StartInstant(), after), 0.0);
}

// ---------------------------------------------------------------------------
// Fixture: the real host, its event log in a temporary file.

class StepExecution : public HostFixture {
 protected:
  // This runs once for the suite, so every test writes to the same temporary log. LinesWrittenBy
  // separates one call's lines from earlier ones with a mark.
  static void SetUpTestSuite() { EventLogCapture::UseTemporaryFile(); }

  void TearDown() override {
    // s_FailThreadCreation is static. It is cleared after every test so that a test which stops
    // early with the flag set cannot make a later test's TurnOn fail.
    CAsyncProbeStep::s_FailThreadCreation = false;
    HostFixture::TearDown();
  }
};

// The lines a call wrote to the event log.
template <class Call>
std::vector<std::string> LinesWrittenBy(Call call) {
  // The mark is taken before the call, so LinesSince returns only the lines written while the call
  // ran.
  size_t mark = EventLogCapture::Mark();
  call();
  return EventLogCapture::LinesSince(mark);
}

double ExecutionTime(IStep* step) {
  // This starts at -1, so a call that returns 0 without writing shows up as -1 rather than as a
  // plausible time.
  double milliseconds = -1.0;
  EXPECT_EQ(step->get_ExecutionTime(&milliseconds), 0);
  return milliseconds;
}

// ---------------------------------------------------------------------------
// Synchronous steps

TEST_F(StepExecution, SynchronousTurnOnReturnsTheStatusOfExecute) {
  CSyncProbeStep* probe = new CSyncProbeStep();
  // The statuses include positive values and HRESULT failures. Each one must come back unchanged
  // from TurnOn, so a synchronous TurnOn passes Execute's status straight through.
  const LONG statuses[] = {0, 5, 1, E_INVALIDARG, E_FAIL};
  for (LONG status : statuses) {
    ProbeWork::Plan plan;
    plan.result = status;
    probe->m_Work.SetPlan(plan);
    EXPECT_EQ(probe->TurnOn(), status);
  }
  // Five statuses give five entries: one Execute for each TurnOn.
  EXPECT_EQ(probe->m_Work.Entered(), 5);
  EXPECT_EQ(probe->m_Work.LastStopFlag(), nullptr);  // no stop flag for a synchronous run
  EXPECT_EQ(probe->IsRunning(), 0);
  // A synchronous step has nothing to stop, and its TurnOff reports E_NOTIMPL.
  EXPECT_EQ(probe->TurnOff(), E_NOTIMPL);
  // The probe is made with one reference. Release returning 0 shows the runs left no extra
  // reference behind.
  EXPECT_EQ(probe->Release(), 0);
}

TEST_F(StepExecution, SynchronousExceptionGivesMinus999AndOneLogLine) {
  CSyncProbeStep* probe = new CSyncProbeStep();
  ProbeWork::Plan plan;
  // The planned result 3 must not reach the caller once Execute raises: the exception replaces it.
  plan.result = 3;
  plan.raise = true;
  probe->m_Work.SetPlan(plan);

  LONG status = 0;
  std::vector<std::string> lines = LinesWrittenBy([&] { status = probe->TurnOn(); });
  EXPECT_EQ(status, STEP_EXCEPTION_RESULT);
  // The constant is also checked against the literal, so a change to its value fails here.
  EXPECT_EQ(status, -999);
  ASSERT_EQ(lines.size(), 1u);
  EventLogLine line = EventLogCapture::Parse(lines[0]);
  // wellFormed is false when the line does not match the log's format. The raw line is printed in
  // that case.
  ASSERT_TRUE(line.wellFormed) << lines[0];
  EXPECT_EQ(line.source, "SyncProbeStep");
  EXPECT_EQ(line.text, "Exception 0");

  // The step stays usable.
  plan.raise = false;
  // A normal run after the exception returns its own 7, so the exception left no state behind.
  plan.result = 7;
  probe->m_Work.SetPlan(plan);
  EXPECT_EQ(probe->TurnOn(), 7);
  EXPECT_EQ(probe->Release(), 0);
}

TEST_F(StepExecution, SynchronousExecutionTime) {
  CSyncProbeStep* probe = new CSyncProbeStep();
  // A null out-pointer is accepted with status 0, and the time before any run reads 0.0.
  EXPECT_EQ(probe->get_ExecutionTime(nullptr), 0);
  EXPECT_EQ(ExecutionTime(probe), 0.0);

  ProbeWork::Plan plan;
  plan.sleepMilliseconds = 20;
  probe->m_Work.SetPlan(plan);
  ASSERT_EQ(probe->TurnOn(), 0);
  double measured = ExecutionTime(probe);
  // The lower bound is one millisecond under the 20 ms sleep, to allow for timer granularity. The
  // upper bound leaves room for a slow machine.
  EXPECT_GE(measured, 19.0);
  EXPECT_LT(measured, 2000.0);
  EXPECT_EQ(probe->get_ExecutionTime(nullptr), 0);

  // A later run replaces it.
  plan.sleepMilliseconds = 0;
  probe->m_Work.SetPlan(plan);
  ASSERT_EQ(probe->TurnOn(), 0);
  // The zero-sleep run reads less than the 20 ms one, so the stored time is replaced, not added to
  // or kept as a maximum.
  EXPECT_LT(ExecutionTime(probe), measured);
  EXPECT_EQ(probe->Release(), 0);
}

// ---------------------------------------------------------------------------
// Asynchronous steps

TEST_F(StepExecution, AsynchronousRunRunsOnAWorkerAndEndsIdle) {
  CAsyncProbeStep* probe = new CAsyncProbeStep();
  ProbeWork::Plan plan;
  plan.result = 9;
  // The run both waits in the probe until m_Work.Release and sleeps 20 ms, so its measured time is
  // at least about 20 ms.
  plan.hold = true;
  plan.sleepMilliseconds = 20;
  probe->m_Work.SetPlan(plan);

  // TurnOn returns while Execute is still held.
  ASSERT_EQ(probe->TurnOn(), 0);
  // The ASSERT stops the test if the worker thread never reaches Execute.
  ASSERT_TRUE(probe->m_Work.WaitUntilEntered(1));
  EXPECT_EQ(probe->IsRunning(), 1);
  // Unlike the synchronous run, the worker hands Execute a stop flag that TurnOff can set.
  EXPECT_NE(probe->m_Work.LastStopFlag(), nullptr);
  EXPECT_EQ(probe->ReferenceCount(), 2);  // the host's and the worker's
  EXPECT_EQ(probe->IsRunning(), 1);

  // This lets the held Execute return, after which the worker stores its result and tears down.
  probe->m_Work.Release();
  ASSERT_TRUE(WaitUntilIdle(probe));
  EXPECT_EQ(probe->m_Work.Finished(), 1);
  EXPECT_EQ(probe->LastRunResult(), 9);
  // The per-run worker state is gone once the run has ended.
  EXPECT_FALSE(probe->HasWorkerState());
  // The worker gives back its reference after the step turns idle. The count is therefore waited
  // for rather than read once.
  EXPECT_TRUE(WaitUntilOnlyReference(probe));
  double measured = ExecutionTime(probe);
  EXPECT_GE(measured, 19.0);
  EXPECT_LT(measured, 10000.0);
  EXPECT_EQ(probe->get_ExecutionTime(nullptr), 0);
  // Checked once more just before Release, so that Release returning 0 proves this call destroyed
  // the object.
  ASSERT_TRUE(WaitUntilOnlyReference(probe));
  EXPECT_EQ(probe->Release(), 0);
}

TEST_F(StepExecution, AsynchronousTurnOnFailsWhileARunExistsAndWorksAfter) {
  CAsyncProbeStep* probe = new CAsyncProbeStep();
  // With this short limit, TurnOff stops waiting for the held worker and returns with the step
  // still Stopping.
  probe->SetStopWaitLimit(2);  // let TurnOff give up quickly to reach Stopping
  ProbeWork::Plan plan;
  plan.hold = true;
  probe->m_Work.SetPlan(plan);

  ASSERT_EQ(probe->TurnOn(), 0);
  ASSERT_TRUE(probe->m_Work.WaitUntilEntered(1));
  EXPECT_EQ(probe->TurnOn(), static_cast<LONG>(0x80004005u));  // Running
  // TurnOff still returns 0 when its wait runs out. The step keeps running in the Stopping state.
  EXPECT_EQ(probe->TurnOff(), 0);                                // gives up waiting: Stopping
  EXPECT_EQ(probe->IsRunning(), 1);
  EXPECT_EQ(probe->TurnOn(), E_FAIL);                            // Stopping
  EXPECT_EQ(probe->m_Work.Entered(), 1);

  probe->m_Work.Release();
  ASSERT_TRUE(WaitUntilIdle(probe));
  // No second m_Work.Release is made: the second run finishes on its own, so the earlier Release
  // has left the hold open.
  ASSERT_EQ(probe->TurnOn(), 0);
  ASSERT_TRUE(probe->m_Work.WaitUntilEntered(2));
  ASSERT_TRUE(WaitUntilIdle(probe));
  EXPECT_EQ(probe->m_Work.Finished(), 2);
  ASSERT_TRUE(WaitUntilOnlyReference(probe));
  EXPECT_EQ(probe->Release(), 0);
}

TEST_F(StepExecution, TurnOffOnAnIdleStepChangesNothing) {
  CAsyncProbeStep* probe = new CAsyncProbeStep();
  // TurnOff before any run returns 0 and leaves the stored time at 0.0.
  EXPECT_EQ(probe->TurnOff(), 0);  // before any run
  EXPECT_EQ(ExecutionTime(probe), 0.0);

  ProbeWork::Plan plan;
  plan.sleepMilliseconds = 5;
  probe->m_Work.SetPlan(plan);
  ASSERT_EQ(probe->TurnOn(), 0);
  ASSERT_TRUE(probe->m_Work.WaitUntilEntered(1));
  ASSERT_TRUE(WaitUntilIdle(probe));
  double measured = ExecutionTime(probe);
  EXPECT_GT(measured, 0.0);

  EXPECT_EQ(probe->TurnOff(), 0);  // after the run
  // An idle TurnOff must not touch the stored time: it must read exactly what the run left.
  EXPECT_EQ(ExecutionTime(probe), measured);
  EXPECT_EQ(probe->IsRunning(), 0);
  ASSERT_TRUE(WaitUntilOnlyReference(probe));
  EXPECT_EQ(probe->Release(), 0);
}

TEST_F(StepExecution, TurnOffWhileRunningStopsAndWaitsForTheWorker) {
  CAsyncProbeStep* probe = new CAsyncProbeStep();
  ProbeWork::Plan plan;
  plan.hold = true;
  // With leaveOnStop, Execute returns once the stop flag is set, so TurnOff's wait can end within
  // its default limit.
  plan.leaveOnStop = true;  // this Execute reads the stop flag
  plan.result = 4;
  probe->m_Work.SetPlan(plan);

  ASSERT_EQ(probe->TurnOn(), 0);
  ASSERT_TRUE(probe->m_Work.WaitUntilHolding());
  // WaitUntilHolding has put Execute inside its hold. A flag of 0 shows no stop has been asked for
  // yet.
  EXPECT_EQ(probe->m_Work.HeldRunStopFlag(), 0);
  EXPECT_EQ(probe->TurnOff(), 0);
  // TurnOff came back only after the worker's tear-down.
  EXPECT_EQ(probe->IsRunning(), 0);
  EXPECT_EQ(probe->m_Work.Finished(), 1);
  // A run that left on the stop flag still stores the result Execute returned.
  EXPECT_EQ(probe->LastRunResult(), 4);
  EXPECT_FALSE(probe->HasWorkerState());
  EXPECT_GE(ExecutionTime(probe), 0.0);
  EXPECT_EQ(probe->TurnOff(), 0);  // and once more, idle
  ASSERT_TRUE(WaitUntilOnlyReference(probe));
  EXPECT_EQ(probe->Release(), 0);
}

TEST_F(StepExecution, TurnOffWhoseWaitRunsOutLeavesTheStepStopping) {
  CAsyncProbeStep* probe = new CAsyncProbeStep();
  probe->SetStopWaitLimit(3);
  ProbeWork::Plan plan;
  plan.hold = true;  // ignores the stop flag
  probe->m_Work.SetPlan(plan);

  ASSERT_EQ(probe->TurnOn(), 0);
  ASSERT_TRUE(probe->m_Work.WaitUntilHolding());
  EXPECT_EQ(probe->TurnOff(), 0);
  // TurnOff set the flag before its three-unit wait ran out.
  EXPECT_EQ(probe->m_Work.HeldRunStopFlag(), 1);  // the stop was asked for
  EXPECT_EQ(probe->IsRunning(), 1);               // but the worker goes on
  // The time read mid-run is only bounded below. The final time, stored by the worker's tear-down,
  // must be at least this value.
  double interim = ExecutionTime(probe);
  EXPECT_GE(interim, 0.0);

  probe->m_Work.Release();
  ASSERT_TRUE(WaitUntilIdle(probe));
  // The worker's tear-down stored the whole run's duration.
  EXPECT_GE(ExecutionTime(probe), interim);
  ASSERT_TRUE(WaitUntilOnlyReference(probe));
  EXPECT_EQ(probe->Release(), 0);
}

TEST_F(StepExecution, SecondTurnOffDuringStoppingReturnsAtOnce) {
  CAsyncProbeStep* probe = new CAsyncProbeStep();  // default wait: about ten seconds
  ProbeWork::Plan plan;
  plan.hold = true;
  probe->m_Work.SetPlan(plan);
  ASSERT_EQ(probe->TurnOn(), 0);
  ASSERT_TRUE(probe->m_Work.WaitUntilHolding());

  LONG firstStatus = -1;
  // The first TurnOff blocks while the worker is held, so it runs on its own thread.
  std::thread first([&] { firstStatus = probe->TurnOff(); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Spin until the first TurnOff has set the flag. The deadline turns a hang into a failed ASSERT
  // instead of a blocked test.
  while (probe->m_Work.HeldRunStopFlag() != 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_EQ(probe->m_Work.HeldRunStopFlag(), 1);

  // The first TurnOff is still waiting for the held worker; the second one
  // must not wait at all (waiting would take ten seconds).
  auto begin = std::chrono::steady_clock::now();
  // A second TurnOff while the first one waits must return at once. Five seconds, half the default
  // wait, tells returning at once from waiting the limit out.
  EXPECT_EQ(probe->TurnOff(), 0);
  auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(probe->IsRunning(), 1);

  probe->m_Work.Release();
  // The join waits for the first TurnOff, which ends only after the released worker has finished.
  first.join();
  EXPECT_EQ(firstStatus, 0);
  EXPECT_EQ(probe->IsRunning(), 0);  // the first TurnOff saw the worker end
  ASSERT_TRUE(WaitUntilOnlyReference(probe));
  EXPECT_EQ(probe->Release(), 0);
}

TEST_F(StepExecution, AsynchronousExceptionWritesOneLineAndEndsTheRunWithMinus999) {
  CAsyncProbeStep* probe = new CAsyncProbeStep();
  ProbeWork::Plan plan;
  plan.result = 6;
  plan.raise = true;
  probe->m_Work.SetPlan(plan);

  // An ASSERT inside this lambda returns only from the lambda, so a failure there still leads on
  // to the size check. The waits sit inside so the worker's line is written before LinesSince
  // reads the log.
  std::vector<std::string> lines = LinesWrittenBy([&] {
    ASSERT_EQ(probe->TurnOn(), 0);
    ASSERT_TRUE(probe->m_Work.WaitUntilEntered(1));
    ASSERT_TRUE(WaitUntilIdle(probe));
  });
  ASSERT_EQ(lines.size(), 1u);
  EventLogLine line = EventLogCapture::Parse(lines[0]);
  ASSERT_TRUE(line.wellFormed) << lines[0];
  EXPECT_EQ(line.source, "AsyncProbeStep");
  // The asynchronous line has its own text, distinct from the synchronous "Exception 0".
  EXPECT_EQ(line.text, "Exception Async 0");
  // Like a synchronous step's: the run failed, whatever the line says.
  EXPECT_EQ(probe->LastRunResult(), STEP_EXCEPTION_RESULT);
  LONG status = 0;
  // S_OK means a run has ended, and its status is the exception result rather than the planned 6.
  EXPECT_EQ(probe->get_LastResult(&status), S_OK);
  EXPECT_EQ(status, STEP_EXCEPTION_RESULT);
  EXPECT_TRUE(WaitUntilOnlyReference(probe));

  // Usable again.
  plan.raise = false;
  probe->m_Work.SetPlan(plan);
  ASSERT_EQ(probe->TurnOn(), 0);
  ASSERT_TRUE(probe->m_Work.WaitUntilEntered(2));
  ASSERT_TRUE(WaitUntilIdle(probe));
  // With raise off, the same plan's 6 comes back as the run's result.
  EXPECT_EQ(probe->LastRunResult(), 6);
  ASSERT_TRUE(WaitUntilOnlyReference(probe));
  EXPECT_EQ(probe->Release(), 0);
}

// ---------------------------------------------------------------------------
// IStepResult: the outcome of the last run that ended

TEST_F(StepExecution, StepResultReportsEachRunsStatusOnceItHasEnded) {
  IStepResult* result = nullptr;
  CAsyncProbeStep* probe = new CAsyncProbeStep();
  ASSERT_EQ(probe->QueryInterface(IID_IStepResult, reinterpret_cast<void**>(&result)), S_OK);
  ASSERT_NE(result, nullptr);

  LONG status = 77;
  // With no ended run, the call answers S_FALSE and writes 0 over the 77. A null out-pointer gives
  // E_POINTER.
  EXPECT_EQ(result->get_LastResult(&status), S_FALSE) << "no run has ended";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(result->get_LastResult(nullptr), E_POINTER);

  struct RunCase {
    const char* label;
    LONG result;
    bool raise;
    LONG reported;
  };
  // Each row gives the status Execute returns, whether it raises, and what get_LastResult must
  // report once that run has ended.
  const RunCase cases[] = {
      {"success", 0, false, 0},
      {"failure", static_cast<LONG>(0x80070057u), false, static_cast<LONG>(0x80070057u)},
      {"second success value", 1, false, 1},
      {"exception", 6, true, STEP_EXCEPTION_RESULT},
      {"failure after an exception", E_FAIL, false, E_FAIL},
  };
  // previous holds the status of the last run that ended; it is 0 before any run.
  LONG previous = 0;
  int runs = 0;
  for (const RunCase& c : cases) {
    ProbeWork::Plan plan;
    plan.result = c.result;
    plan.raise = c.raise;
    plan.hold = true;
    probe->m_Work.SetPlan(plan);
    // Close sets the hold again after the previous row's Release, so each run stops in Execute and
    // get_LastResult can be read while it is under way.
    probe->m_Work.Close();
    ASSERT_EQ(probe->TurnOn(), S_OK) << c.label;
    ASSERT_TRUE(probe->m_Work.WaitUntilHolding()) << c.label;
    status = 77;
    // While a run is under way, the answer is S_FALSE together with the status of the run before
    // it.
    EXPECT_EQ(result->get_LastResult(&status), S_FALSE) << c.label << ": under way";
    EXPECT_EQ(status, previous) << c.label << ": the previous run's";
    probe->m_Work.Release();
    ASSERT_TRUE(WaitUntilIdle(probe)) << c.label;
    // The entered count must equal the number of rows so far, so the reported status belongs to
    // this run.
    ASSERT_TRUE(probe->m_Work.WaitUntilEntered(++runs));
    status = 77;
    EXPECT_EQ(result->get_LastResult(&status), S_OK) << c.label;
    EXPECT_EQ(status, c.reported) << c.label;
    previous = c.reported;
  }
  result->Release();
  ASSERT_TRUE(WaitUntilOnlyReference(probe));
  EXPECT_EQ(probe->Release(), 0);
}

TEST_F(StepExecution, StepResultIsAnsweredBySameObjectAsIStep) {
  // A host asks the step it runs through IStep for IStepResult.
  IStep* step = nullptr;
  // The step is created through its factory with no outer object, asking for IStep, as a host
  // would.
  ASSERT_EQ(CAsyncProbeStep::_CreateInstance(nullptr, &IID_IStep, reinterpret_cast<void**>(&step)), 0);
  // Constructing from the IStep pointer queries IStepResult. The pointer tests false if the
  // interface is not supported.
  SmartPtrIID<IStepResult, &IID_IStepResult> result(step);
  ASSERT_TRUE(result);
  // Under COM identity, IUnknown queried from both interfaces is the same pointer only when both
  // belong to one object.
  SmartPtrIID<IUnknown, &IID_IUnknown> identityOfResult(result.Get());
  SmartPtrIID<IUnknown, &IID_IUnknown> identityOfStep(step);
  EXPECT_EQ(identityOfResult.Get(), identityOfStep.Get());
  ASSERT_EQ(step->TurnOn(), S_OK);
  ASSERT_TRUE(WaitUntilIdle(step));
  LONG status = 77;
  EXPECT_EQ(result->get_LastResult(&status), S_OK);
  EXPECT_EQ(status, 0);
  // Every reference taken here is given back before step->Release, so the live count can reach
  // zero once the worker has let go.
  identityOfResult.Release();
  identityOfStep.Release();
  result.Release();
  step->Release();
  EXPECT_TRUE(WaitUntilNoneAlive(CAsyncProbeStep::s_Live));
}

TEST_F(StepExecution, ReleasingTheLastHostReferenceDuringARunKeepsTheStepUntilTheWorkerEnds) {
  // Starting from zero live probes shows no earlier test left an object behind.
  ASSERT_EQ(CAsyncProbeStep::s_Live.load(), 0);
  CAsyncProbeStep* probe = new CAsyncProbeStep();
  ProbeWork::Plan plan;
  plan.hold = true;
  probe->m_Work.SetPlan(plan);
  ASSERT_EQ(probe->TurnOn(), 0);
  ASSERT_TRUE(probe->m_Work.WaitUntilEntered(1));

  // The host's last reference is gone, yet the count is 1 and the object is still alive: the
  // worker's reference keeps it.
  EXPECT_EQ(probe->Release(), 1);  // the worker's reference remains
  EXPECT_EQ(CAsyncProbeStep::s_Live.load(), 1);
  probe->m_Work.Release();  // the object is still alive: the worker holds it
  EXPECT_TRUE(WaitUntilNoneAlive(CAsyncProbeStep::s_Live));
}

TEST_F(StepExecution, ReleasingRightAfterTurnOnStillRunsTheStep) {
  // The worker's reference exists before its thread does, so a release at
  // once cannot destroy the step under the worker.
  int runsBefore = CAsyncProbeStep::s_Runs.load();
  CAsyncProbeStep* probe = new CAsyncProbeStep();
  ASSERT_EQ(probe->TurnOn(), 0);
  probe->Release();
  EXPECT_TRUE(WaitUntilNoneAlive(CAsyncProbeStep::s_Live));
  // s_Runs counts runs across all probes, so exactly one more shows Execute ran even though
  // Release came right after TurnOn.
  EXPECT_EQ(CAsyncProbeStep::s_Runs.load(), runsBefore + 1);
}

TEST_F(StepExecution, FailedThreadCreationReportsFailureAndStaysIdle) {
  CAsyncProbeStep* probe = new CAsyncProbeStep();
  CAsyncProbeStep::s_FailThreadCreation = true;
  // With thread creation failing, TurnOn returns E_FAIL and the step stays idle with no worker
  // state.
  EXPECT_EQ(probe->TurnOn(), E_FAIL);
  EXPECT_EQ(probe->IsRunning(), 0);
  EXPECT_FALSE(probe->HasWorkerState());
  // Only the host's reference is left, because the one taken for the worker was given back when
  // the thread could not start.
  EXPECT_EQ(probe->ReferenceCount(), 1);  // the worker's reference was given back
  EXPECT_EQ(probe->TurnOff(), 0);
  EXPECT_EQ(probe->m_Work.Entered(), 0);

  CAsyncProbeStep::s_FailThreadCreation = false;
  // Once the flag is cleared, the same object runs normally. TearDown also clears the flag in case
  // this test stops early.
  ASSERT_EQ(probe->TurnOn(), 0);
  ASSERT_TRUE(probe->m_Work.WaitUntilEntered(1));
  ASSERT_TRUE(WaitUntilIdle(probe));
  ASSERT_TRUE(WaitUntilOnlyReference(probe));
  EXPECT_EQ(probe->Release(), 0);
}

TEST_F(StepExecution, StepIsReachedThroughItsIStepInterface) {
  // The host sees only IStep: creation through the factory and calls
  // through the interface pointer reach the same run.
  IStep* step = nullptr;
  ASSERT_EQ(CAsyncProbeStep::_CreateInstance(nullptr, &IID_IStep, reinterpret_cast<void**>(&step)), 0);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->TurnOn(), 0);
  EXPECT_TRUE(WaitUntilIdle(step));
  double milliseconds = -1.0;
  EXPECT_EQ(step->get_ExecutionTime(&milliseconds), 0);
  // The time read through the interface is at least 0 after a real run.
  EXPECT_GE(milliseconds, 0.0);
  step->Release();
  EXPECT_TRUE(WaitUntilNoneAlive(CAsyncProbeStep::s_Live));
}

}  // namespace
