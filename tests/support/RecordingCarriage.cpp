/*
 * Implements the recording carriage. The setters, the readers and the ICarriage methods all share
 * one mutex; each ICarriage method appends a CarriageCall to m_Calls and answers from the
 * configured results. WorldToJoint and JointToWorld read the caller's vector and write their
 * output outside the lock. They take the call record and a copy of the configuration together in
 * one locked block. Every operation returns S_OK unless SetStatus gave it another status, and a
 * null output pointer gives E_POINTER after the call has been recorded.
 */
#include "RecordingCarriage.h"

#include "HostComponents.h"
#include "SmartPtr.h"

std::atomic<int> CRecordingCarriage::s_Live{0};

// Reads the count once and then each item in turn, so a vector of count 3 gives three entries. The
// statuses of get_Count and get_Item are not checked, and an item that is not written stays 0.0.
std::vector<double> VectorEntries(IDblVector* vector) {
  std::vector<double> entries;
  if (!vector) return entries;
  LONG count = 0;
  vector->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    double value = 0.0;
    vector->get_Item(i, &value);
    entries.push_back(value);
  }
  return entries;
}

const InterfaceMapEntry<CRecordingCarriage>* CRecordingCarriage::InterfaceMap() {
  static const InterfaceMapEntry<CRecordingCarriage> kMap[] = {
      INTERFACE_ENTRY(CRecordingCarriage, ICarriage),
      INTERFACE_MAP_END,
  };
  return kMap;
}

CRecordingCarriage* CRecordingCarriage::Create() { return new CRecordingCarriage(); }

CRecordingCarriage::CRecordingCarriage() { ++s_Live; }

CRecordingCarriage::~CRecordingCarriage() { --s_Live; }

void CRecordingCarriage::SetJointCount(SHORT count) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_JointCount = count;
}

void CRecordingCarriage::SetWorldResult(bool supply, const std::vector<double>& values) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_SupplyWorld = supply;
  m_WorldResult = values;
}

void CRecordingCarriage::SetJointResult(const std::vector<double>& values) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_JointResult = values;
}

void CRecordingCarriage::SetStatus(const std::string& operation, LONG status) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_Statuses[operation] = status;
}

std::vector<CarriageCall> CRecordingCarriage::Calls() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return m_Calls;
}

std::vector<std::string> CRecordingCarriage::Operations() {
  std::vector<std::string> operations;
  for (const CarriageCall& call : Calls()) operations.push_back(call.operation);
  return operations;
}

// The caller holds m_Mutex. An operation with no entry in m_Statuses answers S_OK.
LONG CRecordingCarriage::StatusOfNOLOCK(const std::string& operation) {
  auto found = m_Statuses.find(operation);
  return found == m_Statuses.end() ? S_OK : found->second;
}

LONG CRecordingCarriage::get_JointCount(SHORT* count) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  CarriageCall call;
  call.operation = "get_JointCount";
  m_Calls.push_back(call);
  if (!count) return E_POINTER;
  *count = m_JointCount;
  return StatusOfNOLOCK(call.operation);
}

LONG CRecordingCarriage::WorldToJoint(IDblVector* world, IDblVector* joints) {
  CarriageCall call;
  call.operation = "WorldToJoint";
  call.hasInput = world != nullptr;
  call.input = VectorEntries(world);
  // outputCount stays -1 when joints is null, because the count is only read from a vector that
  // was given.
  if (joints) joints->get_Count(&call.outputCount);
  std::vector<double> result;
  LONG status;
  {
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_Calls.push_back(call);
    result = m_JointResult;
    status = StatusOfNOLOCK(call.operation);
  }
  if (!joints) return E_POINTER;
  // Writes as many entries as both the caller's count and the result allow. With the default (10,
  // 20, 30) and a caller vector of count 2, entries 0 and 1 get 10 and 20. With count 5, entries 3
  // and 4 keep what they held.
  for (LONG k = 0; k < call.outputCount && static_cast<size_t>(k) < result.size(); ++k) {
    joints->put_Item(k, result[static_cast<size_t>(k)]);
  }
  return status;
}

LONG CRecordingCarriage::JointToWorld(IDblVector* joints, IDblVector** world) {
  CarriageCall call;
  call.operation = "JointToWorld";
  call.hasInput = joints != nullptr;
  call.input = VectorEntries(joints);
  bool supply;
  std::vector<double> result;
  LONG status;
  {
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_Calls.push_back(call);
    supply = m_SupplyWorld;
    result = m_WorldResult;
    status = StatusOfNOLOCK(call.operation);
  }
  if (!world) return E_POINTER;
  *world = nullptr;
  // With supply off, *world stays null and the configured status is still returned.
  if (!supply) return status;
  // The new vector is sized to the result, filled entry by entry, then stored in *world and not
  // released here.
  IDblVector* vector = BASEObject::CreateDBLVector();
  if (!vector) return E_FAIL;
  vector->put_Count(static_cast<LONG>(result.size()));
  for (size_t i = 0; i < result.size(); ++i) vector->put_Item(static_cast<LONG>(i), result[i]);
  *world = vector;
  return status;
}
