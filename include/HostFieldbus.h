// Host-side configuration of the drive controller (module Fieldbus): a
// motion controller whose axes are CiA 402 drives reached over Modbus TCP.
// Steps never call this interface; hosts, tools and tests do. Its
// identifier belongs to the host alone, like those of HostMotion.h.
//
// The "DriveController" object answers IMotionControl, IController and this
// interface. It does not answer IProgrammableController: a drive profile
// has no stored programs.
//
// Configuration text, one setting group a line, words KEY=VALUE:
//   address=127.0.0.1 port=502 timeout=500 motion-timeout=60000
//   word-order=high-first|low-first
//   map OBJECT=REGISTER ...        OBJECT as 0x6040 or controlword etc.
//   axis unit=1 scale=1000 speed=100 acceleration=1000 homing-method=35
// One "axis" line per axis, in axis order. timeout (milliseconds) bounds
// every request and every state change; motion-timeout every waited
// motion. Units: positions in user units, drive increments = units * scale;
// speed in units per second, acceleration in units per second squared.
#pragma once

#include "InterfaceIds.h"
#include "StringsAndVariants.h"

class IDriveControllerSetup : public IUnknown {
 public:
  // Slot 3. Replaces the configuration; E_INVALIDARG with the reason in
  // get_LastError when a line does not read. Drops the connection.
  virtual LONG Configure(tagREFString text) = 0;
  // Slot 4. A new string: the words of the last failure, empty when none.
  virtual LONG get_LastError(IString** text) = 0;
  // Slot 5. 1: print one line per Modbus transaction to standard output,
  // with the seconds since the controller was configured; 0: quiet.
  virtual LONG SetTrace(LONG on) = 0;
};

inline const IID IID_IDriveControllerSetup = __IIDOfc("IDriveControllerSetup");
