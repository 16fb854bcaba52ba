/*
 * Wraps a host carriage and scanner so that each call goes on to the inner device and, when the
 * shared trace flag is on, prints one line with the device name, the call's arguments and results,
 * and its status. Each wrapper keeps its own atomic reference count and deletes itself when
 * Release takes it to zero. The scanner wrapper also asks its inner scanner for the write
 * interface once, and offers that interface only when the inner scanner had it.
 */
#include "TracedDevices.h"

#include <stdio.h>

#include <vector>

#include "HostObjects.h"

namespace mcsteps {

namespace {

// One switch for every wrapper: SetDeviceTrace turns printing on or off for all carriages and
// scanners at once.
std::atomic<bool> gTrace{false};

// Formats a vector as "[a, b, c]" with NumberText. The statuses of get_Count and get_Item are not
// checked, so a count left at 0 prints "[]".
std::string VectorText(IDblVector* vector) {
  if (!vector) return "null";
  LONG count = 0;
  vector->get_Count(&count);
  std::string text = "[";
  for (LONG i = 0; i < count; ++i) {
    double value = 0.0;
    vector->get_Item(i, &value);
    text += (i ? ", " : "") + NumberText(value);
  }
  return text + "]";
}

// The status is printed as its unsigned 32-bit pattern in eight hex digits, so a negative failure
// code shows its high bit set instead of a minus sign.
void Trace(const std::string& device, const std::string& call, LONG status) {
  if (gTrace) printf("    %s: %s -> 0x%08X\n", device.c_str(), call.c_str(), static_cast<unsigned>(status));
}

}  // namespace

void SetDeviceTrace(bool trace) { gTrace = trace; }
bool DeviceTraceOn() { return gTrace; }

TracedCarriage::TracedCarriage(const std::string& name, ICarriage* carriage) : m_Name(name), m_Inner(carriage) {}

LONG TracedCarriage::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Only IUnknown and ICarriage are answered, and both get the same ICarriage pointer.
  if (!(iid == IID_IUnknown) && !(iid == IID_ICarriage)) return E_NOINTERFACE;
  *object = static_cast<ICarriage*>(this);
  AddRef();
  return S_OK;
}

LONG TracedCarriage::Release() {
  LONG count = --m_References;
  if (count == 0) delete this;
  return count;
}

LONG TracedCarriage::get_JointCount(SHORT* count) {
  LONG status = m_Inner->get_JointCount(count);
  // The count is read after the inner call so that the trace shows what the device returned; a
  // null count pointer traces as 0.
  Trace(m_Name, "get_JointCount() = " + std::to_string(count ? *count : 0), status);
  return status;
}

LONG TracedCarriage::WorldToJoint(IDblVector* world, IDblVector* joints) {
  // The input is formatted before the call, and joints (the vector the inner carriage fills) after
  // it, so the line shows both sides of the conversion.
  std::string call = "WorldToJoint(" + VectorText(world) + ")";
  LONG status = m_Inner->WorldToJoint(world, joints);
  Trace(m_Name, call + " = " + VectorText(joints), status);
  return status;
}

LONG TracedCarriage::JointToWorld(IDblVector* joints, IDblVector** world) {
  std::string call = "JointToWorld(" + VectorText(joints) + ")";
  LONG status = m_Inner->JointToWorld(joints, world);
  // The trace prints "null" when the caller passed no out pointer or the inner carriage left
  // *world null.
  Trace(m_Name, call + " = " + VectorText(world ? *world : nullptr), status);
  return status;
}

TracedScanner::TracedScanner(const std::string& name, IMCScanner* scanner) : m_Name(name), m_Inner(scanner) {
  // The write interface is asked for once, here. When the inner scanner has none, m_Writer stays
  // null, QueryInterface refuses IMCScannerWrite and Write fails with E_NOINTERFACE.
  if (scanner) scanner->QueryInterface(IID_IMCScannerWrite, reinterpret_cast<void**>(&m_Writer));
}

LONG TracedScanner::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_IMCScanner) {
    *object = static_cast<IMCScanner*>(this);
  } else if (iid == IID_IMCScannerWrite && m_Writer) {
    *object = static_cast<IMCScannerWrite*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

LONG TracedScanner::Release() {
  LONG count = --m_References;
  if (count == 0) delete this;
  return count;
}

LONG TracedScanner::Arm() {
  LONG status = m_Inner->Arm();
  Trace(m_Name, "Arm()", status);
  return status;
}

LONG TracedScanner::Read(SHORT pointFill, SHORT addZeros, IUnknown** points, IUnknown** raw, double* time, LONG* counter) {
  LONG status = m_Inner->Read(pointFill, addZeros, points, raw, time, counter);
  std::string call = "Read(" + std::to_string(pointFill) + ", " + std::to_string(addZeros) + ")";
  if (raw && *raw) {
    // The raw result is traced only when it answers IDblVector; otherwise the SmartPtrIID stays
    // null and VectorText prints "null".
    SmartPtrIID<IDblVector, &IID_IDblVector> ranges(*raw);
    call += " raw " + VectorText(ranges);
  }
  if (counter) call += " counter " + std::to_string(*counter);
  Trace(m_Name, call, status);
  return status;
}

LONG TracedScanner::Write(IUnknown* object) {
  // A call without a writer is still traced, with its E_NOINTERFACE status.
  LONG status = m_Writer ? m_Writer->Write(object) : E_NOINTERFACE;
  Trace(m_Name, std::string("Write(") + (object ? "object" : "null") + ")", status);
  return status;
}

}  // namespace mcsteps
