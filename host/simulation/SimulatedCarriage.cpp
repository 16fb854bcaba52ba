/*
 * Implements the simulated carriage. Joint count, link lengths and elbow live in one
 * CarriageGeometry behind a mutex. Each setter validates its input before taking the lock and
 * writing. Each conversion takes a copy through Geometry(), then reads the host vectors, runs
 * WorldToJoints or JointsToWorld and writes results without holding the lock.
 */
#include "SimulatedCarriage.h"

#include <math.h>

#include <vector>

#include "DblVectorAccess.h"
#include "HostComponentRegistry.h"

HOST_COMPONENT(L"SimulatedCarriage", CSimulatedCarriage);

template <>
tagREFString IObjectInfoImpl<CSimulatedCarriage>::m_ObjectName = {17, L"SimulatedCarriage"};

namespace {

// Entries read from a vector handed in: every joint, whatever else it holds.
const size_t kVectorReadLimit = static_cast<size_t>(SIMULATEDCARRIAGE_MAXJOINTS);

}  // namespace

const InterfaceMapEntry<CSimulatedCarriage>* CSimulatedCarriage::InterfaceMap() {
  static const InterfaceMapEntry<CSimulatedCarriage> kMap[] = {
      INTERFACE_ENTRY(CSimulatedCarriage, ICarriage),
      INTERFACE_ENTRY(CSimulatedCarriage, ISimulatedCarriage),
      INTERFACE_ENTRY(CSimulatedCarriage, IObjectInfo),
      INTERFACE_MAP_END,
  };
  return kMap;
}

// Returns a copy, so a conversion works on one consistent configuration even if a setter runs
// while it is converting.
CarriageGeometry CSimulatedCarriage::Geometry() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Geometry;
}

LONG CSimulatedCarriage::get_JointCount(SHORT* count) {
  if (!count) return E_POINTER;
  *count = static_cast<SHORT>(Geometry().joints);
  return S_OK;
}

LONG CSimulatedCarriage::WorldToJoint(IDblVector* world, IDblVector* joints) {
  if (!world || !joints) return E_POINTER;
  CarriageGeometry geometry = Geometry();
  std::vector<double> coordinates;
  bool truncated = false;
  // At most kVectorReadLimit entries are read and any beyond are dropped. A failing read's status
  // is passed straight back.
  LONG status = ReadDblVector(world, kVectorReadLimit, &coordinates, &truncated);
  if (status < 0) return status;
  std::vector<double> solved;
  // Nothing has been written to joints yet, so an unreachable point leaves the caller's vector
  // unchanged.
  if (!WorldToJoints(geometry, coordinates, &solved)) return E_FAIL;

  LONG room = 0;
  status = joints->get_Count(&room);
  if (status < 0) return status;
  // Writes only as many entries as both sides have. For example, a joints vector with 2 slots and
  // 3 solved values receives the first two, and a vector with 4 slots keeps its last slot as it
  // was.
  for (LONG k = 0; k < room && static_cast<size_t>(k) < solved.size(); ++k) {
    status = joints->put_Item(k, solved[static_cast<size_t>(k)]);
    // A failing put returns at once; the entries written before it stay written.
    if (status < 0) return status;
  }
  return S_OK;
}

LONG CSimulatedCarriage::JointToWorld(IDblVector* joints, IDblVector** world) {
  if (!world) return E_POINTER;
  *world = nullptr;
  // *world is cleared before joints is checked, so even a null joints argument leaves a defined
  // output.
  if (!joints) return E_POINTER;
  CarriageGeometry geometry = Geometry();
  std::vector<double> values;
  bool truncated = false;
  LONG status = ReadDblVector(joints, kVectorReadLimit, &values, &truncated);
  if (status < 0) return status;
  *world = NewDblVector(JointsToWorld(geometry, values));
  return *world ? S_OK : E_FAIL;
}

LONG CSimulatedCarriage::SetJointCount(SHORT count) {
  // An out-of-range count is refused before locking and changes nothing.
  if (count < SIMULATEDCARRIAGE_MINJOINTS || count > SIMULATEDCARRIAGE_MAXJOINTS) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Geometry.joints = count;
  return S_OK;
}

LONG CSimulatedCarriage::SetLinkLengths(double first, double second) {
  // NaN <= 0.0 is false, so without isfinite a NaN length would pass. Infinities are refused the
  // same way.
  if (!isfinite(first) || !isfinite(second) || first <= 0.0 || second <= 0.0) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Geometry.first = first;
  m_Geometry.second = second;
  return S_OK;
}

// Either output may be null and is then skipped; the call always returns S_OK.
LONG CSimulatedCarriage::GetLinkLengths(double* first, double* second) {
  CarriageGeometry geometry = Geometry();
  if (first) *first = geometry.first;
  if (second) *second = geometry.second;
  return S_OK;
}

LONG CSimulatedCarriage::SetElbow(LONG elbow) {
  // Only the two named elbow codes are accepted; any other value leaves the geometry unchanged.
  if (elbow != SIMULATEDCARRIAGE_ELBOW_POSITIVE && elbow != SIMULATEDCARRIAGE_ELBOW_NEGATIVE) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Geometry.elbow = static_cast<int>(elbow);
  return S_OK;
}
