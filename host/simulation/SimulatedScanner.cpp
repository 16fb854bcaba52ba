/*
 * Runs a scanner without hardware: SetProfile stores a list of samples, Read builds a point object
 * and a vector of raw ranges from a copy of them, and Write keeps the most recent objects handed
 * in for GetWritten to return. Arm, Read and Write bump counters that GetCounts reports, and Arm
 * sets the flag that the next Read clears. Shared state changes only under m_Mutex, while objects
 * are made and released after it is let go.
 */
#include "SimulatedScanner.h"

#include <math.h>

#include <utility>

#include "DblVectorAccess.h"
#include "HostComponentRegistry.h"
#include "ScanPoints.h"
#include "SimulationClock.h"

HOST_COMPONENT(L"SimulatedScanner", CSimulatedScanner);

// 16 is the length in characters of the name that follows.
template <>
tagREFString IObjectInfoImpl<CSimulatedScanner>::m_ObjectName = {16, L"SimulatedScanner"};

namespace {

// Samples read from a profile handed in.
const size_t kProfileReadLimit = 100000;

}  // namespace

const InterfaceMapEntry<CSimulatedScanner>* CSimulatedScanner::InterfaceMap() {
  static const InterfaceMapEntry<CSimulatedScanner> kMap[] = {
      INTERFACE_ENTRY(CSimulatedScanner, IMCScanner),
      INTERFACE_ENTRY(CSimulatedScanner, IMCScannerWrite),
      INTERFACE_ENTRY(CSimulatedScanner, ISimulatedScanner),
      INTERFACE_ENTRY(CSimulatedScanner, IObjectInfo),
      INTERFACE_MAP_END,
  };
  return kMap;
}

// The creation time is read once and never changed, so Read uses it without the lock.
CSimulatedScanner::CSimulatedScanner()
    : m_Profile(DefaultScannerProfile()), m_CreatedSeconds(SimulationClock::SteadySeconds()) {}

LONG CSimulatedScanner::Arm() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  ++m_Arms;
  m_Armed = true;
  return S_OK;
}

LONG CSimulatedScanner::Read(SHORT pointFill, SHORT addZeros, IUnknown** points, IUnknown** raw, double* time,
                             LONG* counter) {
  // All four outputs are checked before any is written; on every later failure points and raw stay
  // null.
  if (!points || !raw || !time || !counter) return E_POINTER;
  *points = nullptr;
  *raw = nullptr;
  if (!IsPointFill(pointFill)) return E_INVALIDARG;

  std::vector<ProfileSample> profile;
  LONG reading = 0;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The profile is copied under the lock so that the objects are built without holding it; a
    // concurrent SetProfile affects only the next reading.
    profile = m_Profile;
    // Readings are numbered from 1, so the first Read reports counter 1.
    reading = ++m_Reads;
    m_Armed = false;
  }
  // Time is wall time in milliseconds since construction, taken from the steady clock and not from
  // a scaled simulation clock.
  double milliseconds = (SimulationClock::SteadySeconds() - m_CreatedSeconds) * 1000.0;

  // Each wrapper holds its new object until Detach hands it to the caller, so on E_FAIL whichever
  // object was made is released on return.
  SmartPtrAttach<IUnknown> laid(CScanPoints::Create(LayScanPoints(profile, pointFill, addZeros != 0)));
  SmartPtrAttach<IDblVector> ranges(NewDblVector(RawRanges(profile)));
  if (!laid || !ranges) return E_FAIL;
  *points = laid.Detach();
  *raw = ranges.Detach();
  *time = milliseconds;
  *counter = reading;
  return S_OK;
}

LONG CSimulatedScanner::Write(IUnknown* object) {
  // Declared before the lock, so it is destroyed after the lock is released and the dropped
  // object's release runs outside the mutex.
  SmartPtr<IUnknown> dropped;  // released after the lock
  std::lock_guard<std::mutex> lock(m_Mutex);
  // Counts every call, including one whose store fails.
  ++m_Writes;
  try {
    m_Written.push_back(SmartPtr<IUnknown>(object));
  } catch (...) {
    return E_FAIL;
  }
  // Keeps only the last SIMULATEDSCANNER_WRITELIMIT objects; dropping the oldest shifts every
  // index down by one, so index 0 is always the oldest kept.
  if (m_Written.size() > static_cast<size_t>(SIMULATEDSCANNER_WRITELIMIT)) {
    dropped = m_Written.front();
    m_Written.pop_front();
  }
  return S_OK;
}

LONG CSimulatedScanner::SetProfile(IDblVector* lateral, IDblVector* range) {
  if (!lateral || !range) return E_POINTER;
  std::vector<double> positions;
  std::vector<double> ranges;
  bool truncated = false;
  LONG status = ReadDblVector(lateral, kProfileReadLimit, &positions, &truncated);
  if (status < 0) return status;
  // A vector longer than kProfileReadLimit is refused, not cut short.
  if (truncated) return E_INVALIDARG;
  status = ReadDblVector(range, kProfileReadLimit, &ranges, &truncated);
  if (status < 0) return status;
  if (truncated || ranges.size() != positions.size()) return E_INVALIDARG;
  std::vector<ProfileSample> samples;
  for (size_t i = 0; i < positions.size(); ++i) {
    // Only positions must be finite; ranges are stored as given.
    if (!isfinite(positions[i])) return E_INVALIDARG;
    samples.push_back({positions[i], ranges[i]});
  }
  // Only the swap happens under the lock; the old profile ends up in samples and is freed after
  // the lock is released.
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Profile.swap(samples);
  return S_OK;
}

LONG CSimulatedScanner::GetCounts(LONG* arms, LONG* reads, LONG* writes) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (arms) *arms = m_Arms;
  if (reads) *reads = m_Reads;
  if (writes) *writes = m_Writes;
  return S_OK;
}

LONG CSimulatedScanner::GetWritten(LONG index, IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  SmartPtr<IUnknown> kept;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // A null object that Write stored counts as an entry here and yields S_FALSE below.
    if (index < 0 || static_cast<size_t>(index) >= m_Written.size()) return E_INVALIDARG;
    kept = m_Written[static_cast<size_t>(index)];
  }
  if (!kept) return S_FALSE;
  *object = kept.Detach();
  return S_OK;
}

LONG CSimulatedScanner::get_Armed(LONG* armed) {
  if (!armed) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_Mutex);
  *armed = m_Armed ? 1 : 0;
  return S_OK;
}
