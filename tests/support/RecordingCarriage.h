// A carriage for tests of the carriage map step: it answers ICarriage,
// records every call with the vectors it was handed, and answers from a
// configuration the test sets: the joint count, the vector JointToWorld
// hands out (or none), the values WorldToJoint writes into the caller's
// vector, and the status of each operation.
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

struct CarriageCall {
  std::string operation;        // "get_JointCount", "WorldToJoint", "JointToWorld"
  bool hasInput = false;        // a vector was handed in
  std::vector<double> input;    // its entries at the time of the call
  LONG outputCount = -1;        // WorldToJoint: the count of the caller's vector
};

class CRecordingCarriage final : public CObject<CRecordingCarriage>, public ICarriage {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<CRecordingCarriage>* InterfaceMap();

  // A new carriage with one reference: 3 joints; JointToWorld hands out a
  // vector of (1, 2, 3); WorldToJoint writes (10, 20, 30); every status 0.
  static CRecordingCarriage* Create();

  CRecordingCarriage();
  ~CRecordingCarriage();

  void SetJointCount(SHORT count);
  // JointToWorld: with supply false no vector is handed out.
  void SetWorldResult(bool supply, const std::vector<double>& values);
  // WorldToJoint writes entry k of values into entry k of the caller's
  // vector, as far as both go.
  void SetJointResult(const std::vector<double>& values);
  // The status an operation returns; 0 unless set.
  void SetStatus(const std::string& operation, LONG status);

  std::vector<CarriageCall> Calls();
  // The operations called, in order.
  std::vector<std::string> Operations();

  static int Live() { return s_Live.load(); }

  // ICarriage
  LONG get_JointCount(SHORT* count) override;
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Reserved8() override { return E_NOTIMPL; }
  LONG WorldToJoint(IDblVector* world, IDblVector* joints) override;
  LONG JointToWorld(IDblVector* joints, IDblVector** world) override;

 private:
  LONG StatusOfNOLOCK(const std::string& operation);

  std::mutex m_Mutex;
  std::vector<CarriageCall> m_Calls;
  SHORT m_JointCount = 3;
  bool m_SupplyWorld = true;
  std::vector<double> m_WorldResult{1.0, 2.0, 3.0};
  std::vector<double> m_JointResult{10.0, 20.0, 30.0};
  std::map<std::string, LONG> m_Statuses;

  static std::atomic<int> s_Live;
};

// The entries of a host vector (empty for null).
std::vector<double> VectorEntries(IDblVector* vector);
