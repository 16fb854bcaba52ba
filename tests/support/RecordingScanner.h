// A scanner for tests of the scanner steps: it answers IMCScanner and
// IMCScannerWrite (either can be left out), records every call with its
// arguments in call order, keeps the objects it was given to write, and
// hands out the reading the test sets: points object, raw object, time
// stamp and counter, and the status of each operation.
//
// Threads: any; every call takes the object's one mutex. Counts its live
// instances.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CObject.h"
#include "MotionInterfaces.h"
#include "SmartPtr.h"

struct ScannerCall {
  std::string operation;        // "Arm", "Read", "Write"
  SHORT pointFill = 0;          // Read
  SHORT addZeros = 0;           // Read
  SmartPtr<IUnknown> object;    // Write: the object given (may be null)
  std::string text;             // "Arm()", "Read(2,1)", "Write(object)", "Write(null)"
};

// Which interfaces a recording scanner answers.
enum RecordingScannerSides {
  SCANNER_READS = 1,   // IMCScanner
  SCANNER_WRITES = 2,  // IMCScannerWrite
  SCANNER_BOTH = 3,
};

class CRecordingScanner final : public CObject<CRecordingScanner>, public IMCScanner, public IMCScannerWrite {
 public:
  static const InterfaceMapEntry<CRecordingScanner>* InterfaceMap();

  // A new scanner with one reference answering the given sides; its reading
  // has no points and no raw object, time 0.0, counter 0; every status 0.
  static CRecordingScanner* Create(int sides = SCANNER_BOTH);

  explicit CRecordingScanner(int sides);
  ~CRecordingScanner();

  // The interface map, less the sides the scanner was made without.
  LONG QueryInterface(const IID& iid, void** out) override;
  LONG AddRef() override { return InternalAddRef(); }
  LONG Release() override { return InternalRelease(); }

  // The reading Read hands out (each object with a new reference; null
  // allowed).
  void SetReading(IUnknown* points, IUnknown* raw, double time, LONG counter);
  // The status an operation returns; 0 unless set.
  void SetStatus(const std::string& operation, LONG status);

  std::vector<ScannerCall> Calls();
  // The texts of the calls, in order.
  std::vector<std::string> CallTexts();

  static int Live() { return s_Live.load(); }

  // IMCScanner
  LONG Arm() override;
  LONG Read(SHORT pointFill, SHORT addZeros, IUnknown** points, IUnknown** raw, double* time,
            LONG* counter) override;

  // IMCScannerWrite
  LONG Write(IUnknown* object) override;

 private:
  LONG StatusOfNOLOCK(const std::string& operation);

  int m_Sides;
  std::mutex m_Mutex;
  std::vector<ScannerCall> m_Calls;
  SmartPtr<IUnknown> m_Points;
  SmartPtr<IUnknown> m_Raw;
  double m_Time = 0.0;
  LONG m_Counter = 0;
  std::map<std::string, LONG> m_Statuses;

  static std::atomic<int> s_Live;
};
