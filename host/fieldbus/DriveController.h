// CDriveController: the "DriveController" component, a motion controller
// whose axes are CiA 402 drives on a Modbus TCP server (one unit id per
// axis). Three layers: the transport (ModbusTcpTransport), one drive
// profile per axis (Cia402Drive) and this component, which turns the
// motion-control calls into drive operations.
//
// Every failure gives a status E_FAIL and a negative DRIVE_* result word
// within the configured timeouts, with its words in get_LastError; the next
// command connects again. Motion needs Initialize (or Reset) first.
//
// Threads: any thread may call any operation; one mutex serialises the
// requests on the connection. A waited Move or Home takes it only for each
// round of statusword reads, so a Stop from another thread halts its axes
// meanwhile; the wait then ends with result DRIVE_STOPPED.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CObject.h"
#include "Cia402Drive.h"
#include "HostFieldbus.h"
#include "ModbusTcpTransport.h"
#include "MotionInterfaces.h"
#include "ObjectInfoImpl.h"
#include "RegisterMap.h"

// The configuration text (see HostFieldbus.h) read into settings.
struct DriveControllerConfig {
  std::string address = "127.0.0.1";
  int port = 502;
  fieldbus::DriveTiming timing;
  fieldbus::RegisterMap map;
  std::vector<fieldbus::DriveSetup> axes;
};
// False with the reason in *error.
bool ReadDriveControllerConfig(const std::string& text, DriveControllerConfig* config, std::string* error);

class CDriveController final : public CObject<CDriveController>,
                               public IObjectInfoImpl<CDriveController>,
                               public IMotionControl,
                               public IController,
                               public IDriveControllerSetup {
 public:
  COMPONENT_IUNKNOWN()

  CDriveController();
  ~CDriveController();

  static const InterfaceMapEntry<CDriveController>* InterfaceMap();

  // IMotionControl
  LONG get_AxisCount(SHORT* count) override;
  LONG Move(SHORT axisMask, IDblVector* target, LONG wait, LONG* result) override;
  LONG Jog(SHORT axisMask, IDblVector* speeds, LONG* result) override;
  LONG Home(SHORT axisMask, SHORT wait, LONG* result) override;
  LONG Stop(SHORT axisMask) override;
  LONG Reserved8() override { return E_NOTIMPL; }
  LONG get_Position(IDblVector** position) override;
  LONG Reserved10() override { return E_NOTIMPL; }
  // Bit 0 enabled (operation enabled), bit 1 homed, bit 2 moving, bit 31
  // fault; E_FAIL when the drive does not answer.
  LONG get_AxisStatus(SHORT axis, LONG* status) override;
  LONG EnableAxis(SHORT axis, LONG enable) override;

  // IController
  LONG Initialize() override;  // every drive to operation enabled; state 1
  LONG Shutdown() override;    // every drive to ready to switch on; state 0
  LONG Reset() override;       // fault reset, then as Initialize
  LONG get_State(SHORT* state) override;

  // IDriveControllerSetup
  LONG Configure(tagREFString text) override;
  LONG get_LastError(IString** text) override;
  LONG SetTrace(LONG on) override;

 private:
  std::vector<int> SelectedNOLOCK(SHORT mask) const;
  // E_FAIL with the result word and the drive's words when result < 0.
  LONG OutcomeNOLOCK(int32_t result, size_t axis, LONG* resultWord);
  LONG EnableAllNOLOCK(bool resetFault);
  // Waits, lock held on entry and on return, until axes arrive (or are
  // homed), a Stop halts one of them, a failure, or the motion timeout.
  LONG WaitAxes(std::unique_lock<std::mutex>& lock, const std::vector<int>& axes, bool homing, LONG* result);
  void ApplyTraceNOLOCK();

  std::mutex m_Mutex;
  DriveControllerConfig m_Config;
  std::unique_ptr<fieldbus::ModbusTcpTransport> m_Transport;
  std::vector<std::unique_ptr<fieldbus::Cia402Drive>> m_Drives;
  std::vector<uint64_t> m_Stops;  // per axis: Stop calls so far
  int m_Waiting = 0;              // waits in progress (the lock released)
  SHORT m_State = 0;
  bool m_Trace = false;
  std::chrono::steady_clock::time_point m_Start;
  std::string m_LastError;
};
