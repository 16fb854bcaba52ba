// A motion controller for tests of the motion steps: it answers
// IMotionControl, IController and IProgrammableController (one object),
// records every call with its arguments in call order, and answers from a
// configuration the test sets: axis count, positions, axis status words,
// controller state, the status each operation returns and the result word of
// motion commands.
//
// A Move applies its target to the positions of the axes it selects (entry j
// to the j-th selected axis below the axis count, as a real controller
// does), plus an arrival error per axis the test may set, unless the test
// turns that off. Moves can be held: with holding on, Move records itself
// and then blocks until the test releases it, so that a step running Move
// on a worker thread can be observed while its move is under way. A Stop
// whose mask shares an axis with a held Move ends that Move at once, as a
// controller's waiting move returns when its axes are stopped; a move so
// ended leaves the positions as they were.
//
// Threads: any. Every call takes the object's one mutex (not held while a
// held Move waits). Counts its live instances.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CObject.h"
#include "MotionInterfaces.h"

// One recorded call.
struct RecordedCall {
  std::string operation;        // "Move", "Home", "get_AxisStatus", ...
  bool query = false;           // get_AxisCount, get_Position, get_AxisStatus, get_State
  SHORT mask = 0;               // Move, Jog, Home, Stop
  bool hasVector = false;       // Move, Jog: a vector was passed
  std::vector<double> vector;   // its entries at the time of the call
  LONG wait = 0;                // Move (long), Home (short, widened)
  SHORT axis = 0;               // get_AxisStatus, EnableAxis
  LONG value = 0;               // EnableAxis: the enable flag
  std::string text;             // e.g. "Move(0x0005,[11,32],1)", "EnableAxis(1,0)"
};

class CRecordingController final : public CObject<CRecordingController>,
                                   public IMotionControl,
                                   public IController,
                                   public IProgrammableController {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<CRecordingController>* InterfaceMap();

  // A new controller with one reference: 4 axes at 0.0, each enabled and
  // homed (status 3), state 1, every operation returning 0, result word 0.
  static CRecordingController* Create();

  CRecordingController();
  ~CRecordingController();

  // Configuration ------------------------------------------------------------
  void SetAxisCount(SHORT count);
  // Positions of axes 0, 1, ...; the axis count is not changed.
  void SetPositions(const std::vector<double>& positions);
  void SetAxisStatus(SHORT axis, LONG status);
  void SetAllAxisStatus(LONG status);
  void SetState(SHORT state);
  // The status operation (e.g. "Move", "Home", "Stop") returns; 0 unless set.
  void SetStatus(const std::string& operation, LONG status);
  // The result word Move, Jog and Home write.
  void SetResultWord(LONG result);
  // get_Position: with supply false no vector is handed out (null), and
  // the call returns status.
  void SetPositionAnswer(bool supply, LONG status);
  // Whether Move changes the positions (on by default).
  void SetMoveApplies(bool applies);
  // Added to the position an axis reaches by a Move.
  void SetArrivalError(SHORT axis, double error);
  // Whether get_AxisCount writes its output (on by default).
  void SetAnswersAxisCount(bool answers);

  // Holding moves --------------------------------------------------------------
  void HoldMoves(bool hold);
  // Blocks until a Move is being held; false after ten seconds.
  bool WaitUntilMoveHeld();
  // Kernel thread id of the thread last held in Move (0 before any).
  long HeldMoveThread();
  // Lets every held Move (and later ones) go on; turns holding off.
  void ReleaseMoves();

  // What was recorded ------------------------------------------------------------
  std::vector<RecordedCall> Calls();
  // Texts of the commands only (queries left out), in order.
  std::vector<std::string> CommandTexts();
  // Texts of every call, in order.
  std::vector<std::string> CallTexts();
  // Recorded calls of one operation.
  std::vector<RecordedCall> CallsOf(const std::string& operation);
  void ClearCalls();
  std::vector<double> Positions();

  static int Live() { return s_Live.load(); }

  // IMotionControl
  LONG get_AxisCount(SHORT* count) override;
  LONG Move(SHORT axisMask, IDblVector* target, LONG wait, LONG* result) override;
  LONG Jog(SHORT axisMask, IDblVector* speeds, LONG* result) override;
  LONG Home(SHORT axisMask, SHORT wait, LONG* result) override;
  LONG Stop(SHORT axisMask) override;
  LONG Reserved8() override { return E_NOTIMPL; }
  LONG get_Position(IDblVector** position) override;
  LONG Reserved10() override { return E_NOTIMPL; }
  LONG get_AxisStatus(SHORT axis, LONG* status) override;
  LONG EnableAxis(SHORT axis, LONG enable) override;

  // IController
  LONG Initialize() override;
  LONG Shutdown() override;
  LONG Reset() override;
  LONG get_State(SHORT* state) override;

  // IProgrammableController
  LONG RunRoutine(tagREFString routine, LONG waitTime, LONG flags) override;
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG LoadProgram(tagREFString program) override;

 private:
  // Appends call to the log; caller holds m_Mutex.
  void RecordNOLOCK(RecordedCall call);
  LONG StatusOfNOLOCK(const std::string& operation);
  static std::vector<double> EntriesOf(IDblVector* vector, bool* present);

  std::mutex m_Mutex;
  std::condition_variable m_MoveChanged;
  std::vector<RecordedCall> m_Calls;
  SHORT m_AxisCount = 4;
  std::vector<double> m_Positions;
  std::vector<double> m_ArrivalErrors;
  std::map<SHORT, LONG> m_AxisStatus;
  LONG m_DefaultAxisStatus = 3;
  SHORT m_State = 1;
  std::map<std::string, LONG> m_Statuses;
  LONG m_ResultWord = 0;
  bool m_SupplyPosition = true;
  LONG m_PositionStatus = 0;
  bool m_MoveApplies = true;
  bool m_AnswersAxisCount = true;
  bool m_HoldMoves = false;
  int m_HeldMoves = 0;
  long m_HeldMoveThread = 0;
  // Axes stopped since each Stop; a held Move compares the count of stops
  // with the one it started with.
  unsigned m_Stops = 0;
  SHORT m_LastStopMask = 0;

  static std::atomic<int> s_Live;
};
