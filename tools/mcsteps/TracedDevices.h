// The runner's carriages and scanners: the host's "SimulatedCarriage" and
// "SimulatedScanner" behind a thin layer that prints each call when tracing
// is on (--trace). Everything else is the simulated device's own behaviour.
#pragma once

#include <atomic>
#include <string>

#include "MotionInterfaces.h"
#include "SmartPtr.h"

namespace mcsteps {

void SetDeviceTrace(bool trace);
bool DeviceTraceOn();

class TracedCarriage final : public ICarriage {
 public:
  // Takes a reference to carriage (which answers ICarriage).
  TracedCarriage(const std::string& name, ICarriage* carriage);
  LONG QueryInterface(const IID& iid, void** object) override;
  LONG AddRef() override { return ++m_References; }
  LONG Release() override;
  LONG get_JointCount(SHORT* count) override;
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Reserved8() override { return E_NOTIMPL; }
  LONG WorldToJoint(IDblVector* world, IDblVector* joints) override;
  LONG JointToWorld(IDblVector* joints, IDblVector** world) override;

 private:
  std::atomic<LONG> m_References{1};
  std::string m_Name;
  SmartPtr<ICarriage> m_Inner;
};

class TracedScanner final : public IMCScanner, public IMCScannerWrite {
 public:
  TracedScanner(const std::string& name, IMCScanner* scanner);
  LONG QueryInterface(const IID& iid, void** object) override;
  LONG AddRef() override { return ++m_References; }
  LONG Release() override;
  LONG Arm() override;
  LONG Read(SHORT pointFill, SHORT addZeros, IUnknown** points, IUnknown** raw, double* time, LONG* counter) override;
  LONG Write(IUnknown* object) override;

 private:
  std::atomic<LONG> m_References{1};
  std::string m_Name;
  SmartPtr<IMCScanner> m_Inner;
  SmartPtr<IMCScannerWrite> m_Writer;
};

}  // namespace mcsteps
