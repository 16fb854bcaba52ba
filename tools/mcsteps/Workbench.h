// The objects of one sequence: its devices and steps, created, configured,
// bound and checked before anything runs. Steps come from the motion-step
// module's CreateFunction; devices, strings, variants, collections, monikers
// and bindings from the host's component collection.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "HostFieldbus.h"
#include "HostLoader.h"
#include "Sequence.h"
#include "SequenceFile.h"
#include "SmartPtr.h"
#include "StepDescription.h"
#include "StepInterfaces.h"
#include "TimedController.h"

namespace mcsteps {

// The component names the motion-step module offers.
const std::vector<std::wstring>& StepComponentNames();

struct StepObject {
  const StepSetup* setup = nullptr;
  SmartPtr<IUnknown> object;
};

class Workbench {
 public:
  Workbench(const LoadedComponentModule& module, const Sequence& sequence);
  ~Workbench();

  // Creates devices and steps, checks every name and value against the
  // objects, then applies parameters, axis selections, saved state (when
  // loadPath is not empty) and bindings. False with the problems found;
  // nothing has run then.
  bool Build(const std::string& loadPath, std::vector<SequenceProblem>* problems);

  std::vector<StepObject>& Steps() { return m_Steps; }
  std::vector<TimedController*>& Controllers() { return m_Controllers; }
  // The controllers of CiA 402 drives (<drive-controller>).
  std::vector<SmartPtr<IDriveControllerSetup>>& DriveControllers() { return m_DriveControllers; }
  // The words of the last failure of each drive controller, "name: words"
  // joined by "; ", empty when none failed.
  std::string DriveErrors();
  // Calls the step's verbs, in file order; false when one failed.
  bool CallVerbs(const StepObject& step, std::string* message);

  // The saved state of every step: a folder-stream file (".steps") or an
  // XML file (".xml").
  bool Save(const std::string& path, std::string* message);
  bool Load(const std::string& path, std::string* message);

 private:
  void CreateDevices(std::vector<SequenceProblem>* problems);
  IUnknown* Device(const std::string& name) const;
  void CheckStep(size_t index, std::vector<SequenceProblem>* problems);
  bool ApplyParameters(std::vector<SequenceProblem>* problems);
  // Reads every value loaded from path again the way a sequence file's
  // value is read, against what each parameter was before the load (given,
  // per step): false with a problem for each value its parameter does not
  // take. Loaded text that reads as a number is stored as that number.
  bool CheckLoaded(const std::string& path, const std::vector<std::vector<ParameterInfo>>& given,
                   std::vector<SequenceProblem>* problems);
  // Binds every step's inputs and bound parameters: false with a problem
  // for each that the host could not make.
  bool BindAll(std::vector<SequenceProblem>* problems);

  const LoadedComponentModule& m_Module;
  const Sequence& m_Sequence;
  std::vector<TimedController*> m_Controllers;
  std::vector<SmartPtr<IDriveControllerSetup>> m_DriveControllers;
  std::vector<std::string> m_DriveControllerNames;
  std::map<std::string, SmartPtr<IUnknown>> m_Devices;
  std::vector<StepObject> m_Steps;
  SmartPtr<ISuperCollection> m_Context;
};

}  // namespace mcsteps
