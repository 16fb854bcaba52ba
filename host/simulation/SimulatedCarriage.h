// CSimulatedCarriage: the "SimulatedCarriage" component, a carriage without
// hardware. One object answers ICarriage, IObjectInfo and the test bench
// ISimulatedCarriage; the model is described with the latter in HostMotion.h
// and computed by CarriageKinematics.
//
// Threads: any thread may call any operation. The configuration is kept
// behind one mutex; a conversion copies it and then reads and writes the
// host vectors without the lock.
#pragma once

#include <mutex>

#include "CObject.h"
#include "CarriageKinematics.h"
#include "HostMotion.h"
#include "MotionInterfaces.h"
#include "ObjectInfoImpl.h"

class CSimulatedCarriage final : public CObject<CSimulatedCarriage>,
                                 public IObjectInfoImpl<CSimulatedCarriage>,
                                 public ICarriage,
                                 public ISimulatedCarriage {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CSimulatedCarriage>* InterfaceMap();

  // ICarriage
  LONG get_JointCount(SHORT* count) override;
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Reserved8() override { return E_NOTIMPL; }
  // E_POINTER for a null vector; the failing status of an unreadable world
  // vector; E_FAIL, joints untouched, out of reach.
  LONG WorldToJoint(IDblVector* world, IDblVector* joints) override;
  // E_POINTER for a null vector (and *world null); the failing status of an
  // unreadable joints vector; E_FAIL when no vector can be made.
  LONG JointToWorld(IDblVector* joints, IDblVector** world) override;

  // ISimulatedCarriage
  LONG SetJointCount(SHORT count) override;
  LONG SetLinkLengths(double first, double second) override;
  LONG GetLinkLengths(double* first, double* second) override;
  LONG SetElbow(LONG elbow) override;

 private:
  CarriageGeometry Geometry();

  std::mutex m_Mutex;
  CarriageGeometry m_Geometry;
};
