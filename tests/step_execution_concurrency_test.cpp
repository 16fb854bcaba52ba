// The step templates under contention: the host's calls racing the worker's
// end, many short runs, several host threads, releases during a run,
// exception lines from several workers at once, and synchronous runs on
// several threads whose timer another thread reads. Meant to run clean under
// ThreadSanitizer; every loop is bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "EventLogCapture.h"
#include "HostFixture.h"
#include "StepProbes.h"

namespace {

// Drives probe steps of the asynchronous and synchronous templates from several threads at once
// and checks the counts and statuses that come back. A Poller thread reads IsRunning and the
// execution time while runs start, stop and end; the probes' m_Work counts how many runs entered
// and finished. Concurrent TurnOn calls must start one run and refuse the rest with E_FAIL, and
// concurrent TurnOff calls must all return 0. Most tests end by waiting until the test holds the
// only reference, after which Release must return 0, so no worker keeps the step alive. kRuns
// bounds the loops.
const int kRuns = 200;

class StepExecutionConcurrency : public HostFixture {
 protected:
  // Called once before the suite's tests, so the exception test can read back, from a mark, the
  // lines its workers write.
  static void SetUpTestSuite() { EventLogCapture::UseTemporaryFile(); }
};

// Calls IsRunning and get_ExecutionTime on its own thread until stopped; an
// IsRunning other than 0 or 1, or a duration that is not a number, is odd.
class Poller {
 public:
  // The thread starts in the initialiser and reads m_Stop, m_Odd and m_Polls at once; this works
  // because those members are declared, and so built, before m_Thread.
  explicit Poller(IStep* step) : m_Thread([this, step] {
      while (!m_Stop.load()) {
        LONG running = step->IsRunning();
        if (running != 0 && running != 1) m_Odd.store(true);
        double milliseconds = 0.0;
        step->get_ExecutionTime(&milliseconds);
        if (!std::isfinite(milliseconds)) m_Odd.store(true);
        m_Polls.fetch_add(1);
      }
    }) {}
  // An ASSERT that leaves a test early still joins the thread here; destroying a joinable
  // std::thread would call std::terminate.
  ~Poller() { Stop(); }
  // Safe to call twice: after the first join, joinable is false.
  void Stop() {
    m_Stop.store(true);
    if (m_Thread.joinable()) m_Thread.join();
  }
  bool SawOddValue() const { return m_Odd.load(); }

 private:
  std::atomic<bool> m_Stop{false};
  std::atomic<bool> m_Odd{false};
  std::atomic<long> m_Polls{0};
  std::thread m_Thread;
};

TEST_F(StepExecutionConcurrency, ManyShortRunsWhileAnotherThreadPolls) {
  CAsyncProbeStep* probe = new CAsyncProbeStep();
  {
    Poller poller(probe);
    for (int run = 1; run <= kRuns; ++run) {
      ASSERT_EQ(probe->TurnOn(), 0) << "run " << run;
      // The run must have ended before the next TurnOn, since a TurnOn during a run is refused.
      ASSERT_TRUE(WaitUntilIdle(probe)) << "run " << run;
    }
    poller.Stop();
    EXPECT_FALSE(poller.SawOddValue());
  }
  EXPECT_EQ(probe->m_Work.Finished(), kRuns);
  // The worker may still hold a reference after IsRunning reads 0, so the final Release is made
  // only once the test's reference is the last.
  EXPECT_TRUE(WaitUntilOnlyReference(probe));
  EXPECT_EQ(probe->Release(), 0);
}

TEST_F(StepExecutionConcurrency, SynchronousRunsOnTwoThreadsWhileAThirdReadsTheTime) {
  // The synchronous template's timer takes no lock: runs on two threads
  // store start and duration while a third thread reads the duration.
  CSyncProbeStep* probe = new CSyncProbeStep();
  ProbeWork::Plan plan;
  // The synchronous TurnOn returns the work's result, so every one of the 2 × 200 = 400 calls must
  // return 5.
  plan.result = 5;
  probe->m_Work.SetPlan(plan);
  std::atomic<int> wrongResults{0};
  {
    Poller poller(probe);
    std::vector<std::thread> runners;
    for (int t = 0; t < 2; ++t) {
      runners.emplace_back([&] {
        for (int run = 0; run < kRuns; ++run)
          if (probe->TurnOn() != 5) wrongResults.fetch_add(1);
      });
    }
    for (std::thread& runner : runners) runner.join();
    poller.Stop();
    EXPECT_FALSE(poller.SawOddValue());
  }
  EXPECT_EQ(wrongResults.load(), 0);
  EXPECT_EQ(probe->m_Work.Finished(), 2 * kRuns);
  double milliseconds = -1.0;
  EXPECT_EQ(probe->get_ExecutionTime(&milliseconds), S_OK);
  EXPECT_TRUE(std::isfinite(milliseconds));
  EXPECT_EQ(probe->Release(), 0);
}

TEST_F(StepExecutionConcurrency, TurnOffRacingTheEndOfTheWorker) {
  CAsyncProbeStep* probe = new CAsyncProbeStep();
  {
    Poller poller(probe);
    for (int run = 1; run <= kRuns; ++run) {
      ASSERT_EQ(probe->TurnOn(), 0) << "run " << run;
      // Execute returns at once: TurnOff meets the worker anywhere from
      // before Execute to after its tear-down, and always waits it out.
      ASSERT_EQ(probe->TurnOff(), 0) << "run " << run;
      // TurnOff has already waited for the worker, so no wait is needed before IsRunning reads 0.
      ASSERT_EQ(probe->IsRunning(), 0) << "run " << run;
    }
  }
  EXPECT_EQ(probe->m_Work.Finished(), kRuns);
  ASSERT_TRUE(WaitUntilOnlyReference(probe));
  EXPECT_EQ(probe->Release(), 0);
}

TEST_F(StepExecutionConcurrency, TwoTurnOffsRacingTheWorker) {
  CAsyncProbeStep* probe = new CAsyncProbeStep();
  for (int run = 1; run <= kRuns / 2; ++run) {
    ASSERT_EQ(probe->TurnOn(), 0);
    LONG other = -1;
    // Both TurnOff calls, whichever meets the worker first, must return 0.
    std::thread second([&] { other = probe->TurnOff(); });
    LONG mine = probe->TurnOff();
    second.join();
    EXPECT_EQ(mine, 0);
    EXPECT_EQ(other, 0);
    ASSERT_TRUE(WaitUntilIdle(probe));
  }
  ASSERT_TRUE(WaitUntilOnlyReference(probe));
  EXPECT_EQ(probe->Release(), 0);
}

TEST_F(StepExecutionConcurrency, OnlyOneOfSeveralConcurrentTurnOnsStartsARun) {
  const int kThreads = 4;
  CAsyncProbeStep* probe = new CAsyncProbeStep();
  ProbeWork::Plan plan;
  // The worker stays inside its work until m_Work.Release, so the run started by one thread is
  // still running while the other three call TurnOn.
  plan.hold = true;
  probe->m_Work.SetPlan(plan);
  for (int round = 1; round <= 25; ++round) {
    probe->m_Work.Close();
    std::atomic<int> ready{0};
    std::atomic<int> started{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        LONG status = probe->TurnOn();
        if (status == 0) started.fetch_add(1);
        if (status == E_FAIL) refused.fetch_add(1);
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(started.load(), 1) << "round " << round;
    EXPECT_EQ(refused.load(), kThreads - 1) << "round " << round;
    probe->m_Work.Release();
    ASSERT_TRUE(WaitUntilIdle(probe));
  }
  // One run per round: 25 rounds, 25 entries.
  EXPECT_EQ(probe->m_Work.Entered(), 25);
  ASSERT_TRUE(WaitUntilOnlyReference(probe));
  EXPECT_EQ(probe->Release(), 0);
}

TEST_F(StepExecutionConcurrency, HostReleasesRightAfterTurnOn) {
  // s_Runs is static and shared with other tests, so only the growth from this test is checked.
  int runsBefore = CAsyncProbeStep::s_Runs.load();
  for (int run = 0; run < kRuns; ++run) {
    CAsyncProbeStep* probe = new CAsyncProbeStep();
    ASSERT_EQ(probe->TurnOn(), 0);
    // The test's reference goes while the run goes on; the object must live until its worker ends,
    // then s_Live must reach none.
    probe->Release();
  }
  EXPECT_TRUE(WaitUntilNoneAlive(CAsyncProbeStep::s_Live));
  EXPECT_EQ(CAsyncProbeStep::s_Runs.load(), runsBefore + kRuns);
}

TEST_F(StepExecutionConcurrency, ExceptionLinesFromSeveralWorkersAtOnce) {
  const int kSteps = 8;
  // Lines are counted only from this mark, leaving out those of earlier tests.
  size_t mark = EventLogCapture::Mark();
  std::vector<CAsyncProbeStep*> probes;
  ProbeWork::Plan plan;
  plan.hold = true;
  plan.raise = true;
  for (int i = 0; i < kSteps; ++i) {
    probes.push_back(new CAsyncProbeStep());
    probes.back()->m_Work.SetPlan(plan);
    ASSERT_EQ(probes.back()->TurnOn(), 0);
  }
  for (CAsyncProbeStep* probe : probes) ASSERT_TRUE(probe->m_Work.WaitUntilHolding());
  // Every worker is held first, so the eight exceptions are thrown and logged as nearly at once as
  // possible.
  for (CAsyncProbeStep* probe : probes) probe->m_Work.Release();  // all throw together
  for (CAsyncProbeStep* probe : probes) {
    ASSERT_TRUE(WaitUntilIdle(probe));
    EXPECT_EQ(probe->LastRunResult(), STEP_EXCEPTION_RESULT);
    ASSERT_TRUE(WaitUntilOnlyReference(probe));
    EXPECT_EQ(probe->Release(), 0);
  }
  std::vector<std::string> lines = EventLogCapture::LinesSince(mark);
  // Exactly one whole line per worker: writes from several workers at once must not merge or be
  // lost.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kSteps));
  for (const std::string& text : lines) {
    EventLogLine line = EventLogCapture::Parse(text);
    EXPECT_TRUE(line.wellFormed) << text;
    EXPECT_EQ(line.source, "AsyncProbeStep");
    EXPECT_EQ(line.text, "Exception Async 0");
  }
}

}  // namespace
