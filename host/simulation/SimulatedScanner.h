// CSimulatedScanner: the "SimulatedScanner" component, a profile scanner
// without hardware. One object answers IMCScanner, IMCScannerWrite,
// IObjectInfo and the test bench ISimulatedScanner; its behaviour is
// described with the latter in HostMotion.h.
//
// Threads: any thread may call any operation. The profile, the counts, the
// armed flag and the kept writes are behind one mutex; the objects of a
// reading are made, and released, outside it.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "CObject.h"
#include "HostMotion.h"
#include "MotionInterfaces.h"
#include "ObjectInfoImpl.h"
#include "ScannerProfile.h"
#include "SmartPtr.h"

class CSimulatedScanner final : public CObject<CSimulatedScanner>,
                                public IObjectInfoImpl<CSimulatedScanner>,
                                public IMCScanner,
                                public IMCScannerWrite,
                                public ISimulatedScanner {
 public:
  COMPONENT_IUNKNOWN()

  CSimulatedScanner();

  static const InterfaceMapEntry<CSimulatedScanner>* InterfaceMap();

  // IMCScanner
  LONG Arm() override;
  // E_POINTER when an output is null; E_INVALIDARG for another fill code;
  // E_FAIL when the reading's objects cannot be made (outputs null).
  LONG Read(SHORT pointFill, SHORT addZeros, IUnknown** points, IUnknown** raw, double* time,
            LONG* counter) override;

  // IMCScannerWrite
  LONG Write(IUnknown* object) override;

  // ISimulatedScanner
  LONG SetProfile(IDblVector* lateral, IDblVector* range) override;
  LONG GetCounts(LONG* arms, LONG* reads, LONG* writes) override;
  LONG GetWritten(LONG index, IUnknown** object) override;
  LONG get_Armed(LONG* armed) override;

 private:
  std::mutex m_Mutex;
  std::vector<ProfileSample> m_Profile;
  double m_CreatedSeconds;
  bool m_Armed = false;
  LONG m_Arms = 0;
  LONG m_Reads = 0;
  LONG m_Writes = 0;
  std::deque<SmartPtr<IUnknown>> m_Written;
};
