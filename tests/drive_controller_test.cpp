// The "DriveController" component (module Fieldbus) against the drive
// simulator over Modbus TCP on 127.0.0.1: the motion steps run unchanged on
// it, the simulator receives the drive profile's controlword sequences,
// every failure ends with a negative result in bounded time and the next
// command connects again, and an independent Modbus client (mbpoll) reads
// what the controller wrote in the configured word order.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "DriveSimServer.h"
#include "HostComponents.h"
#include "HostFieldbus.h"
#include "MCHomeStep.h"
#include "MCInitialize.h"
#include "MCJog.h"
#include "MCMoveOffsetStep.h"
#include "MCMoveStep.h"
#include "MCPosition.h"
#include "MCRunProgram.h"
#include "MCStop.h"
#include "MCVerifyPos.h"
#include "MotionInterfaces.h"
#include "MotionStepHarness.h"
#include "SimulatedMotion.h"
#include "SmartPtr.h"
#include "TextOf.h"

namespace {

// Results that Move reports in its last argument: kDriveFault when the drive reports a fault,
// kNotReady when the controller is not in its ready state (the failure cases expect it after a
// failed Initialize).
const LONG kDriveFault = -14, kNotReady = -1;

// Casts each wide character to char, so only ASCII text, such as the controller's error messages,
// comes through unchanged.
std::string Narrow(const std::wstring& wide) { return std::string(wide.begin(), wide.end()); }

// Each test gets one drive controller in module Fieldbus, usually talking to a DriveSimServer on
// loopback; the tests that loop over cases call TearDown and HostFixture::SetUp themselves to
// start from nothing for each case.
class DriveControllerTest : public HostFixture {
 protected:
  void TearDown() override {
    // The component's three interface references are dropped before the simulator stops and before
    // the host fixture is torn down, so the simulator and host still exist while the component
    // releases.
    m_Setup.Release();
    m_Controller.Release();
    m_Motion.Release();
    m_Sim.Stop();
    HostFixture::TearDown();
  }

  // Starts the simulator with arguments (unless port is given) and a
  // controller of axes drives configured with extra lines.
  void StartWith(const std::vector<std::string>& simArguments, int axes, const std::string& extra = "",
                 int port = 0) {
    // A nonzero port skips the simulator: the controller then talks to whatever listens there, the
    // pymodbus peer or nothing at all for the refused connection.
    if (port == 0) {
      std::string error;
      ASSERT_TRUE(m_Sim.Start(simArguments, &error)) << error;
      port = m_Sim.Port();
    }
    m_Motion.Attach(static_cast<IMotionControl*>(CreateObject(RefOf(L"DriveController"), &IID_IMotionControl)));
    ASSERT_NE(m_Motion.Get(), nullptr) << "module Fieldbus does not offer DriveController";
    // One object answers all three interfaces; the setup interface is what takes the configuration
    // text and reports the last error.
    m_Motion->QueryInterface(IID_IController, reinterpret_cast<void**>(&m_Controller));
    m_Motion->QueryInterface(IID_IDriveControllerSetup, reinterpret_cast<void**>(&m_Setup));
    ASSERT_NE(m_Controller.Get(), nullptr);
    ASSERT_NE(m_Setup.Get(), nullptr);
    // Answers slower than timeout=200 fail the call, which the "--slow 400" case relies on; each
    // axis line gets scale=1000, so 70 units become 70000 increments on the drive.
    std::string text = "address=127.0.0.1 port=" + std::to_string(port) + " timeout=200 motion-timeout=5000 poll=1\n" + extra;
    for (int unit = 1; unit <= axes; ++unit)
      text += "\naxis unit=" + std::to_string(unit) + " scale=1000 speed=2000 acceleration=200000";
    std::wstring wide(text.begin(), text.end());
    // Configure gets the text as a length in wide characters plus a pointer.
    ASSERT_EQ(m_Setup->Configure({static_cast<LONG>(wide.size()), wide.c_str()}), S_OK) << LastError();
  }

  std::string LastError() {
    SmartPtrAttach<IString> text;
    // Returns an empty string when there is no setup interface yet or get_LastError fails, so
    // failure messages can stream it at any point.
    if (!m_Setup || m_Setup->get_LastError(&text) < 0) return "";
    return Narrow(TextOf(text));
  }

  // Creates a step bound at input 0 to the controller under test; a mask of -1 keeps the step's
  // own axis mask, otherwise bit n selects zero-based axis n, so 3 means both axes and 2 only the
  // second.
  SmartPtr<IUnknown> Step(CREATEFUNCTION create, SHORT mask = -1) {
    SmartPtr<IUnknown> step;
    step.Attach(NewStepObject(create));
    EXPECT_GE(BindStepInput(step, 0, m_Motion.Get()), 0);
    if (mask != -1) {
      EXPECT_GE(SetStepAxisMask(step, mask), 0);
    }
    return step;
  }

  // Controlwords of unit received since line first of the simulator's log.
  std::vector<unsigned> Controlwords(int unit, size_t first = 0) {
    std::vector<unsigned> words;
    std::vector<std::string> lines = m_Sim.LogLines();
    std::string tag = " unit " + std::to_string(unit) + " controlword ";
    for (size_t i = first; i < lines.size(); ++i) {
      size_t at = lines[i].find(tag);
      // The hex number after the tag is the controlword, so a log line containing " unit 1
      // controlword 0f" yields 0x0F; the caller passes the log size taken before a command to see
      // only that command's words.
      if (at != std::string::npos) words.push_back(static_cast<unsigned>(std::stoul(lines[i].substr(at + tag.size()), nullptr, 16)));
    }
    return words;
  }

  // Drive simulator; its Port() is only read after a successful Start.
  DriveSimServer m_Sim;
  SmartPtr<IMotionControl> m_Motion;
  SmartPtr<IController> m_Controller;
  SmartPtr<IDriveControllerSetup> m_Setup;
};

TEST_F(DriveControllerTest, MotionStepsDriveTheSimulatedDrives) {
  StartWith({"--drives", "2"}, 2);
  if (HasFatalFailure()) return;

  SmartPtr<IUnknown> init = Step(&CMCInitialize::_CreateInstance);
  // RunMethod 1 (InitAndHome) enables and homes both axes before any move.
  SetStepLong(init, L"RunMethod", 1);  // InitAndHome
  SetStepLong(init, L"Wait", 1);
  EXPECT_EQ(TurnOnStep(init), S_OK);
  EXPECT_EQ(StepLong(init, L"MachineError"), 0) << LastError();

  SmartPtr<IUnknown> move = Step(&CMCMoveStep::_CreateInstance, 3);
  SetStepDouble(move, L"PositionAxis1", 10.0);
  SetStepDouble(move, L"PositionAxis2", -5.25);
  SetStepLong(move, L"WaitToComplete", 1);
  SetStepDouble(move, L"PositionTolerance", 0.001);
  ASSERT_GE(TurnOnStep(move), 0);
  ASSERT_TRUE(WaitUntilStepIdle(move));
  // Exact comparison holds because 10.0 and -5.25 are whole multiples of 1/1000 and scale=1000
  // stores them as 10000 and -5250 increments.
  EXPECT_EQ(ControllerPositions(m_Motion), (std::vector<double>{10.0, -5.25})) << LastError();

  // Mask 1 moves only the first axis: 10.0 + 2.5 = 12.5, the second stays at -5.25.
  SmartPtr<IUnknown> offset = Step(&CMCMoveOffsetStep::_CreateInstance, 1);
  SetStepDouble(offset, L"OffsetAxis1", 2.5);
  SetStepLong(offset, L"Wait", 1);
  SetStepDouble(offset, L"PositionTolerance", 0.001);
  ASSERT_GE(TurnOnStep(offset), 0);
  ASSERT_TRUE(WaitUntilStepIdle(offset));
  EXPECT_EQ(StepLong(offset, L"mcBad"), 0);
  EXPECT_EQ(ControllerPositions(m_Motion), (std::vector<double>{12.5, -5.25}));

  SmartPtr<IUnknown> verify = Step(&CMCVerifyPos::_CreateInstance, 3);
  SetStepDouble(verify, L"PositionAxis1", 12.0);
  SetStepDouble(verify, L"PositionAxis2", -5.25);
  EXPECT_EQ(TurnOnStep(verify), S_OK);
  // The verify target of 12.0 against the actual 12.5 gives a largest error of 0.5, but the
  // controller stays ready.
  EXPECT_DOUBLE_EQ(StepDouble(verify, L"MaxPositionError"), 0.5);
  EXPECT_EQ(StepLong(verify, L"mcNotReady"), 0);

  SmartPtr<IUnknown> position = Step(&CMCPosition::_CreateInstance);
  EXPECT_EQ(TurnOnStep(position), S_OK);
  EXPECT_EQ(StepDouble(position, L"PositionAxis1"), 12.5);
  EXPECT_EQ(StepDouble(position, L"PositionAxis2"), -5.25);

  SmartPtr<IUnknown> jog = Step(&CMCJog::_CreateInstance, 2);
  SetStepDouble(jog, L"SpeedAxis2", 40.0);
  EXPECT_EQ(TurnOnStep(jog), S_OK);
  LONG status = 0;
  // Zero-based axis 1 is the second axis, the one mask 2 jogs; status bit 0x4 marks jogging.
  ASSERT_EQ(m_Motion->get_AxisStatus(1, &status), S_OK);
  EXPECT_EQ(status & 0x4, 0x4) << "axis 1 jogs";
  // Until axis 1 has left -5.25 (bounded: 40 units/s is an increment in
  // 25 microseconds).
  for (int reads = 0; reads < 100000 && ControllerPositions(m_Motion)[1] == -5.25; ++reads) {
  }
  SmartPtr<IUnknown> stop = Step(&CMCStop::_CreateInstance, 2);
  EXPECT_EQ(TurnOnStep(stop), S_OK);
  std::vector<double> stopped = ControllerPositions(m_Motion);
  EXPECT_GT(stopped[1], -5.25);
  // Waiting 20 ms and reading the same positions shows the axis came to rest at Stop rather than
  // drifting on.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ControllerPositions(m_Motion), stopped) << "a halted axis stands";

  SmartPtr<IUnknown> disable = Step(&CMCStop::_CreateInstance, 2);
  SetStepLong(disable, L"DisableAxis", 1);
  EXPECT_EQ(TurnOnStep(disable), S_OK);
  ASSERT_EQ(m_Motion->get_AxisStatus(1, &status), S_OK);
  // Bit 0x1 is the enabled bit and 0x2 homed; disabling axis 1 leaves axis 0 with both.
  EXPECT_EQ(status & 0x1, 0) << "axis 1 disabled";
  ASSERT_EQ(m_Motion->get_AxisStatus(0, &status), S_OK);
  EXPECT_EQ(status & 0x3, 0x3) << "axis 0 enabled and homed";

  SmartPtr<IUnknown> home = Step(&CMCHomeStep::_CreateInstance, 1);
  SetStepLong(home, L"WaitToComplete", 1);
  EXPECT_EQ(TurnOnStep(home), S_OK);
  EXPECT_EQ(ControllerPositions(m_Motion)[0], 0.0);
}

TEST_F(DriveControllerTest, TheDrivesReceiveTheProfilesControlwordSequences) {
  StartWith({"--drives", "1"}, 1);
  if (HasFatalFailure()) return;
  // Initialize sends 0x06, 0x07, 0x0F in that order, each a step in the drive profile's state
  // machine towards operation enabled.
  ASSERT_EQ(m_Controller->Initialize(), S_OK) << LastError();
  EXPECT_EQ(Controlwords(1), (std::vector<unsigned>{0x06, 0x07, 0x0F}));

  size_t mark = m_Sim.LogLines().size();
  SmartPtrAttach<IDblVector> target(NewDblVector({3.0}));
  LONG result = 1;
  ASSERT_EQ(m_Motion->Move(1, target, 1, &result), S_OK) << LastError();
  EXPECT_EQ(result, 0);
  // A move raises bits 4 and 5 on top of 0x0F (0x3F) to hand over the set-point and then drops
  // them back to 0x0F.
  EXPECT_EQ(Controlwords(1, mark), (std::vector<unsigned>{0x3F, 0x0F}));

  mark = m_Sim.LogLines().size();
  ASSERT_EQ(m_Motion->Home(1, 1, &result), S_OK) << LastError();
  // Homing raises bit 4 (0x1F) between two 0x0F words to start the homing run.
  EXPECT_EQ(Controlwords(1, mark), (std::vector<unsigned>{0x0F, 0x1F, 0x0F}));

  mark = m_Sim.LogLines().size();
  ASSERT_EQ(m_Motion->EnableAxis(0, 0), S_OK) << LastError();
  EXPECT_EQ(Controlwords(1, mark), (std::vector<unsigned>{0x02, 0x00})) << "quick stop, then disable voltage";
  ASSERT_EQ(m_Controller->Shutdown(), S_OK);
  SHORT state = 1;
  m_Controller->get_State(&state);
  // After Shutdown the controller reports state 0, the same state the failure cases expect.
  EXPECT_EQ(state, 0);
}

// A Stop from another thread halts the axes of a waited move, which ends
// with result -6 where they stand.
TEST_F(DriveControllerTest, AStopFromAnotherThreadEndsAWaitedMove) {
  StartWith({"--drives", "1"}, 1);
  if (HasFatalFailure()) return;
  ASSERT_EQ(m_Controller->Initialize(), S_OK) << LastError();
  // At speed=2000 the move would take 50 s, so it is surely still running when Stop arrives.
  SmartPtrAttach<IDblVector> target(NewDblVector({100000.0}));  // 50 s at 2000 units/s
  LONG status = S_OK, result = 0;
  // status and result are only read after join, so the mover thread writes them without further
  // locking.
  std::thread mover([&] { status = m_Motion->Move(1, target, 1, &result); });
  double position = 0.0;
  // Waits until the move has started (position above zero), bounded at 100000 reads so a move that
  // never starts cannot hang the test.
  for (int reads = 0; reads < 100000 && position <= 0.0; ++reads) position = ControllerPositions(m_Motion)[0];
  EXPECT_EQ(m_Motion->Stop(1), S_OK) << LastError();
  mover.join();
  EXPECT_EQ(status, E_FAIL);
  EXPECT_EQ(result, -6);
  EXPECT_NE(LastError().find("stopped"), std::string::npos) << LastError();
  double stood = ControllerPositions(m_Motion)[0];
  EXPECT_GT(stood, 0.0);
  EXPECT_LT(stood, 100000.0);
}

TEST_F(DriveControllerTest, ADriveFaultFailsTheMoveAndResetClearsIt) {
  // With this injected fault the first move still succeeds and the second fails, as the two Move
  // calls below expect.
  StartWith({"--drives", "1", "--fault", "1#2"}, 1);
  if (HasFatalFailure()) return;
  ASSERT_EQ(m_Controller->Initialize(), S_OK) << LastError();
  SmartPtrAttach<IDblVector> target(NewDblVector({1.0}));
  LONG result = 1;
  ASSERT_EQ(m_Motion->Move(1, target, 1, &result), S_OK);
  EXPECT_EQ(m_Motion->Move(1, target, 1, &result), E_FAIL);
  EXPECT_EQ(result, kDriveFault);
  EXPECT_NE(LastError().find("fault"), std::string::npos) << LastError();
  LONG status = 0;
  ASSERT_EQ(m_Motion->get_AxisStatus(0, &status), S_OK);
  // A faulted axis reports a negative status word.
  EXPECT_LT(status, 0);

  SmartPtr<IUnknown> init = Step(&CMCInitialize::_CreateInstance);
  SetStepLong(init, L"RunMethod", 6);  // Status
  EXPECT_EQ(TurnOnStep(init), S_OK);
  EXPECT_EQ(StepLong(init, L"MachineError"), 1) << "a faulted drive is not enabled";

  size_t mark = m_Sim.LogLines().size();
  ASSERT_EQ(m_Controller->Reset(), S_OK) << LastError();
  // Reset clears the fault with 0x00 then bit 7 (0x80), then repeats Initialize's 0x06, 0x07, 0x0F
  // to re-enable.
  EXPECT_EQ(Controlwords(1, mark), (std::vector<unsigned>{0x00, 0x80, 0x06, 0x07, 0x0F}));
  EXPECT_EQ(m_Motion->Move(1, target, 1, &result), S_OK) << LastError();
  EXPECT_EQ(result, 0);
}

// A fault file for the simulator: unit 1 in fault from the start.
std::string FaultFile() {
  // The temporary std::ofstream is flushed and closed at the end of the statement, so the file is
  // complete before the simulator reads it.
  std::string path = TestFilePath("faults.txt");
  std::ofstream(path) << "; injected faults\nfault 1@0\n";
  return path;
}

// Each failure ends the call with its words; none hangs.
TEST_F(DriveControllerTest, FailuresGiveNegativeResultsAndTheNextCommandReconnects) {
  // FaultFile() runs when this array is built, so the fault file exists before any case starts.
  const struct {
    const char* name;
    std::vector<std::string> simArguments;  // empty: no simulator at all
    std::string extra;
    const char* words;
  } kCases[] = {
      {"connection refused", {}, "", "no connection"},
      {"slow answers", {"--slow", "400"}, "", "did not answer in time"},
      {"exception answer", {"--drives", "1"}, "map statusword=300", "Modbus exception"},
      {"never enabled", {"--never-enable", "1"}, "", "did not change state"},
      {"fault from a file", {"--faults", FaultFile()}, "", "reports a fault"},
      {"dropped connection", {"--drop-after", "2"}, "", "connection to the drive broke"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Every case starts with a fresh fixture and simulator, so one case's connection or error text
    // cannot leak into the next.
    TearDown();
    HostFixture::SetUp();
    // With no simulator arguments nothing is started and the controller dials an unused loopback
    // port, giving a refused connection.
    StartWith(c.simArguments, 1, c.extra, c.simArguments.empty() ? UnusedLoopbackPort() : 0);
    if (HasFatalFailure()) return;
    EXPECT_EQ(m_Controller->Initialize(), E_FAIL);
    EXPECT_NE(LastError().find(c.words), std::string::npos) << LastError();
    SHORT state = 1;
    m_Controller->get_State(&state);
    EXPECT_EQ(state, 0);
    SmartPtrAttach<IDblVector> target(NewDblVector({1.0}));
    LONG result = 0;
    // After a failed Initialize a move is refused with kNotReady rather than sent to the drive.
    EXPECT_EQ(m_Motion->Move(1, target, 1, &result), E_FAIL);
    EXPECT_EQ(result, kNotReady);
  }
  // The dropped connection was one request: the next command connects again.
  EXPECT_EQ(m_Controller->Initialize(), S_OK) << LastError();
}

// The simulator never lets the drive reach operation enabled, so Initialize waits for a state
// change that does not come.
TEST_F(DriveControllerTest, ATransitionThatNeverComesFailsTheInitializeStep) {
  StartWith({"--never-enable", "1"}, 1);
  if (HasFatalFailure()) return;
  SmartPtr<IUnknown> init = Step(&CMCInitialize::_CreateInstance);
  SetStepLong(init, L"RunMethod", 0);  // Init, and the status is read after it
  SetStepLong(init, L"Wait", 1);
  // The Init step's own result is not checked; the Status step after it is what must report the
  // failure.
  TurnOnStep(init);
  SmartPtr<IUnknown> status = Step(&CMCInitialize::_CreateInstance);
  SetStepLong(status, L"RunMethod", 6);
  EXPECT_EQ(TurnOnStep(status), S_OK);
  // -1 is the not-ready result, unlike the 1 a faulted drive gives in the fault test.
  EXPECT_EQ(StepLong(status, L"MachineError"), -1) << "the controller is not ready";
  EXPECT_NE(LastError().find("operation enabled"), std::string::npos) << LastError();
}

TEST_F(DriveControllerTest, ProgramsAreNotOfferedSoTheRunProgramStepSaysSo) {
  StartWith({"--drives", "1"}, 1);
  if (HasFatalFailure()) return;
  SmartPtr<IProgrammableController> programs;
  // The controller offers no program interface, and CMCRunProgram passes that E_NOINTERFACE back
  // as its step result.
  EXPECT_EQ(m_Motion->QueryInterface(IID_IProgrammableController, reinterpret_cast<void**>(&programs)), E_NOINTERFACE);
  SmartPtr<IUnknown> run = Step(&CMCRunProgram::_CreateInstance);
  EXPECT_EQ(TurnOnStep(run), E_NOINTERFACE);
}

// mbpoll, an independent Modbus client, reads the target position the
// controller wrote: 70 units at scale 1000 = 70000 = 0x00011170.
TEST_F(DriveControllerTest, AnIndependentClientReadsTheWordsInTheConfiguredOrder) {
  if (access("/usr/bin/mbpoll", X_OK) != 0) GTEST_SKIP() << "mbpoll is not installed (scripts/setup.sh installs it)";
  const struct {
    const char* order;
    const char* first;
    const char* second;
  } kCases[] = {{"high-first", "[4]: \t1", "[5]: \t4464"}, {"low-first", "[4]: \t4464", "[5]: \t1"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.order);
    TearDown();
    HostFixture::SetUp();
    // Simulator and controller get the same word order, so the move itself succeeds either way and
    // only the register layout differs.
    StartWith({"--drives", "1", "--word-order", c.order}, 1, std::string("word-order=") + c.order);
    if (HasFatalFailure()) return;
    ASSERT_EQ(m_Controller->Initialize(), S_OK) << LastError();
    SmartPtrAttach<IDblVector> target(NewDblVector({70.0}));
    LONG result = 1;
    ASSERT_EQ(m_Motion->Move(1, target, 1, &result), S_OK) << LastError();
    std::string output;
    // mbpoll polls once (-1), zero-based (-0), two holding registers (-t 4 -c 2) from register 4
    // of unit 1.
    int exit = RunCaptured({"/usr/bin/mbpoll", "-m", "tcp", "-p", std::to_string(m_Sim.Port()), "-a", "1", "-r", "4", "-c",
                            "2", "-t", "4", "-0", "-1", "127.0.0.1"},
                           &output);
    // 127 is the exit code when the program could not be started, which is treated as mbpoll being
    // absent.
    if (exit == 127) GTEST_SKIP() << "mbpoll does not run here";
    EXPECT_EQ(exit, 0) << output;
    EXPECT_NE(output.find(c.first), std::string::npos) << output;
    EXPECT_NE(output.find(c.second), std::string::npos) << output;
    EXPECT_EQ(ControllerPositions(m_Motion), std::vector<double>{70.0});
  }
}

// Debian's pymodbus as a Modbus server (tests/support/modbus_peer.py), with
// a pipe to its standard input and one from its standard output.
class PymodbusPeer {
 public:
  ~PymodbusPeer() {
    Finish();
  }
  // Returns true only after the peer has printed a line containing "ready", so the controller
  // connects only to a listening server.
  bool Start(int port) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    m_Pid = fork();
    if (m_Pid == 0) {
      // The child's stdin is read from the in pipe and its stdout goes into the out pipe; its
      // stderr is silenced.
      dup2(in[0], 0);
      dup2(out[1], 1);
      int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) dup2(quiet, 2);
      close(in[1]);
      close(out[0]);
      execl("/usr/bin/python3", "python3", MODBUS_PEER_SCRIPT, std::to_string(port).c_str(), static_cast<char*>(nullptr));
      // Reached only if execl fails; the parent then reads end of file and Start returns false.
      _exit(127);
    }
    // The parent closes the child's pipe ends so that reads on m_Output see end of file once the
    // child exits.
    close(in[0]);
    close(out[1]);
    m_Input = in[1];
    m_Output = out[0];
    return ReadAll(true).find("ready") != std::string::npos;
  }
  // Closes its input and reads the registers it prints.
  std::map<int, unsigned> Registers() {
    std::map<int, unsigned> registers;
    // Closing the peer's input is its signal to print its registers and exit; they arrive as
    // "address value" pairs until end of file.
    if (m_Input >= 0) close(m_Input);
    m_Input = -1;
    std::istringstream lines(ReadAll(false));
    int address = 0;
    unsigned value = 0;
    while (lines >> address >> value) registers[address] = value;
    Finish();
    return registers;
  }

 private:
  // One line (firstLine), or everything up to the end.
  std::string ReadAll(bool firstLine) {
    std::string text;
    char c;
    // Reads one byte at a time so that in first-line mode nothing after the newline is taken from
    // the pipe.
    while (m_Output >= 0 && read(m_Output, &c, 1) == 1) {
      text += c;
      if (firstLine && c == '\n') break;
    }
    return text;
  }
  // Safe to call twice: descriptors and pid are reset to -1. A child that has not exited yet is
  // sent SIGTERM and then reaped.
  void Finish() {
    if (m_Input >= 0) close(m_Input);
    if (m_Output >= 0) close(m_Output);
    m_Input = m_Output = -1;
    if (m_Pid > 0) {
      int status = 0;
      if (waitpid(m_Pid, &status, WNOHANG) == 0) {
        kill(m_Pid, SIGTERM);
        waitpid(m_Pid, &status, 0);
      }
    }
    m_Pid = -1;
  }
  pid_t m_Pid = -1;
  int m_Input = -1, m_Output = -1;
};

// pymodbus holds what the controller wrote: the profile of 2000 units/s and
// 200000 units/s² at scale 1000, profile position mode, the target 70 units
// (0x00011170 increments, high word first) and the controlword after the
// set-point handshake.
TEST_F(DriveControllerTest, AnIndependentServerHoldsWhatTheControllerWrote) {
  std::string check;
  // check gathers the import error so the skip message shows why pymodbus is unusable.
  if (access("/usr/bin/python3", X_OK) != 0 ||
      RunCaptured({"/usr/bin/python3", "-c", "import pymodbus.server"}, &check) != 0)
    GTEST_SKIP() << "Debian's python3-pymodbus is not usable (scripts/setup.sh installs it): " << check;
  int port = UnusedLoopbackPort();
  PymodbusPeer peer;
  ASSERT_TRUE(peer.Start(port));
  // An empty argument list with a nonzero port starts no simulator; the controller talks to the
  // pymodbus peer.
  StartWith({}, 1, "", port);
  if (HasFatalFailure()) return;
  ASSERT_EQ(m_Controller->Initialize(), S_OK) << LastError();
  SmartPtrAttach<IDblVector> target(NewDblVector({70.0}));
  LONG result = 1;
  ASSERT_EQ(m_Motion->Move(1, target, 1, &result), S_OK) << LastError();
  // Reading the registers ends the peer, so this is the last point at which it can be queried.
  std::map<int, unsigned> registers = peer.Registers();
  const std::map<int, unsigned> kExpected = {
      {0, 0x000F}, {2, 1},       {4, 0x0001},  {5, 0x1170},  {8, 0x001E},  {9, 0x8480},
      {10, 0x0BEB}, {11, 0xC200}, {12, 0x0BEB}, {13, 0xC200}, {14, 0}, {16, 0},
  };
  // operator[] inserts 0 for an address the peer did not print, so the zero entries also pass when
  // those registers are missing.
  for (const auto& expected : kExpected) EXPECT_EQ(registers[expected.first], expected.second) << "register " << expected.first;
}

}  // namespace
