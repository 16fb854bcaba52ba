// Driving a motion step the way a host does, for tests: create it through
// its creation function, bind its "MotionControl" input directly to an
// object (the host "InputParameters" binding, put_Source), set the axis mask
// of its settings object (the host's IMotionSettingsEdit), read and write
// its parameters by name, run it, and save or load it through files of the
// host's streams (module Streams).
//
// MotionStepTest is a HostFixture with one CRecordingController and a check
// at the end that every controller was given back.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "CObject.h"
#include "HostFixture.h"
#include "RecordingController.h"
#include "SmartPtr.h"
#include "StepInterfaces.h"

// A new step as IUnknown with one reference, or null.
IUnknown* NewStepObject(CREATEFUNCTION create);

// Binds the step's input index directly to source (null unbinds). The
// status of put_Source, or the failure that kept it from being called.
LONG BindStepInput(IUnknown* step, LONG index, IUnknown* source);

// Sets the mask of the step's settings object; E_NOINTERFACE when the step
// has none.
LONG SetStepAxisMask(IUnknown* step, SHORT mask);
// The mask the step's settings object reports; 0x1234 when there is none.
SHORT StepAxisMask(IUnknown* step);

// Parameters by name (-1 / 0 / empty when there is no such parameter).
LONG StepParameterIndex(IUnknown* step, const wchar_t* name);
double StepDouble(IUnknown* step, const wchar_t* name);
LONG StepLong(IUnknown* step, const wchar_t* name);
// "i:5", "d:2.5", "s:text", "empty", "<none>" (no such parameter).
std::wstring StepValue(IUnknown* step, const wchar_t* name);
void SetStepDouble(IUnknown* step, const wchar_t* name, double value);
void SetStepLong(IUnknown* step, const wchar_t* name, LONG value);

// The step's parameters, in order: name, value (as StepValue), flags, and
// the descriptor's text when it is a string ("" when there is none).
struct StepParameter {
  std::wstring name;
  std::wstring value;
  LONG flags;
  std::wstring descriptor;
  bool operator==(const StepParameter& other) const {
    return name == other.name && value == other.value && flags == other.flags && descriptor == other.descriptor;
  }
};
std::vector<StepParameter> StepParameters(IUnknown* step);
void PrintTo(const StepParameter& parameter, std::ostream* out);

// IStep of the step.
LONG TurnOnStep(IUnknown* step);
LONG StepIsRunning(IUnknown* step);
// Polls IsRunning until 0; false after ten seconds.
bool WaitUntilStepIdle(IUnknown* step);

// Saves the step through IDataPersist into a new folder-stream file at path
// / loads it from that file. The status of Save / Load, or of the file.
LONG SaveStepToFolderFile(IUnknown* step, const std::string& path);
LONG LoadStepFromFolderFile(IUnknown* step, const std::string& path);
// An XML file holding the step's parameters (Params_SaveXML, compact) in
// <Parameters> and its settings object, saving itself, in an element of its
// own / read back into the step's parameters and its settings object.
LONG SaveStepToXMLFile(IUnknown* step, const std::string& path);
LONG LoadStepFromXMLFile(IUnknown* step, const std::string& path);

// A path for a test file in a fresh directory of the build tree.
std::string TestFilePath(const std::string& name);

// While it lives, the module's host collection refuses to create the named
// components (RefusingCollection) with status: by default E_FAIL, the host
// not having them; the given collection is handed back to the module at the
// end.
class ScopedRefusedComponents {
 public:
  ScopedRefusedComponents(IComponentCollection* collection, const std::set<std::wstring>& refused,
                          LONG status = E_FAIL);
  ~ScopedRefusedComponents();
  ScopedRefusedComponents(const ScopedRefusedComponents&) = delete;
  ScopedRefusedComponents& operator=(const ScopedRefusedComponents&) = delete;

 private:
  IComponentCollection* m_Collection;
  IComponentCollection* m_Refusing;
};

// The settings components, for steps made without a settings object.
const std::set<std::wstring>& MotionSettingsComponents();

class MotionStepTest : public HostFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new step bound to m_Controller.
  SmartPtr<IUnknown> NewBoundStep(CREATEFUNCTION create);
  // A new unbound step.
  SmartPtr<IUnknown> NewStep(CREATEFUNCTION create);

  CRecordingController* Controller() { return m_Controller; }
  IUnknown* ControllerObject() { return static_cast<IMotionControl*>(m_Controller); }

  CRecordingController* m_Controller = nullptr;
  int m_LiveControllersBefore = 0;
};
