#include "MCInitialize.h"

#include "HostComponents.h"
#include "ModuleExport.h"
#include "MotionStepCommon.h"
#include "PropertyPages.h"
#include "StepVerbs.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCInitialize>::m_ObjectName = {12, L"MCInitialize"};

const InterfaceMapEntry<CMCInitialize>* CMCInitialize::InterfaceMap() {
  static const InterfaceMapEntry<CMCInitialize> kMap[] = {
      INTERFACE_ENTRY(CMCInitialize, IObjectInfo),
      INTERFACE_ENTRY(CMCInitialize, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCInitialize, IParameters),
      INTERFACE_ENTRY(CMCInitialize, IStep),
      INTERFACE_ENTRY(CMCInitialize, IBindableObject),
      INTERFACE_ENTRY(CMCInitialize, IDataPersist),
      INTERFACE_ENTRY(CMCInitialize, IReplicableObject),
      INTERFACE_ENTRY(CMCInitialize, IUIVerbCollectionSpecify),
      INTERFACE_DELEGATE(IInputParameters, &CMCInitialize::InputParametersInner),
      INTERFACE_DELEGATE(IMotionSettingsBase, &CMCInitialize::MotionSettingsInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

namespace {

// Parameter indexes.
enum InitializeParameter {
  INIT_RUNMETHOD = 0,
  INIT_WAIT = 1,
  INIT_MACHINEERROR = 2,
  INIT_PARAMETERCOUNT = 3,
};

const wchar_t* const kInitializeParameters[INIT_PARAMETERCOUNT] = {L"RunMethod", L"Wait", L"MachineError"};

// The choices of "RunMethod": 0 ("Init", action 100) to 6 ("Status", 106).
const LONG INIT_RUNMETHODCHOICES = VERBACTION_STATUS - VERBACTION_INIT + 1;

// "RunMethod" holds the index of one of these words; its action is 100 + index.
const wchar_t kRunMethodChoices[] = L"Init|InitAndHome|Enable|Disable|Shutdown|Reset|Status";

// "MachineError" codes.
const LONG MACHINEERROR_NONE = 0;
const LONG MACHINEERROR_NOCONTROLLER = 1;  // also: a selected axis not enabled
const LONG MACHINEERROR_NOTENABLED = 1;
const LONG MACHINEERROR_NOTHOMED = 2;
const LONG MACHINEERROR_FAULT = static_cast<LONG>(0x80000000u);
const LONG MACHINEERROR_NOTREADY = -1;

// The first selected axis that is not enabled, faulted or not homed
// (tested in that order) decides the code; 0 when none does.
// A status word the controller fails to give ends the walk (failures holds
// the failure).
LONG AxisStatusCode(IMotionControl* controller, SHORT mask, SHORT count, RunFailures* failures) {
  for (LONG axis = 0; axis < AxesToVisit(count); ++axis) {
    if (!IsAxisSelected(mask, axis)) continue;
    LONG status = 0;
    if (failures->Note(controller->get_AxisStatus(static_cast<SHORT>(axis), &status)) < 0) {
      return MACHINEERROR_NONE;
    }
    if ((status & AXISSTATUS_ENABLED) == 0) return MACHINEERROR_NOTENABLED;
    if (status < 0) return MACHINEERROR_FAULT;
    if ((status & AXISSTATUS_HOMED) == 0) return MACHINEERROR_NOTHOMED;
  }
  return MACHINEERROR_NONE;
}

void EnableSelectedAxes(IMotionControl* controller, SHORT mask, SHORT count, LONG enable, RunFailures* failures) {
  for (LONG axis = 0; axis < AxesToVisit(count); ++axis) {
    if (IsAxisSelected(mask, axis)) failures->Note(controller->EnableAxis(static_cast<SHORT>(axis), enable));
  }
}

}  // namespace

LONG CMCInitialize::FinalConstruct() {
  HostCreationCheck construction;
  m_MotionSettings.Attach(CreateMotionSettings(kMotionSettingsBaseComponent, IID_IMotionSettingsBase));
  RegisterMotionControlInput(InputParameters());
  SmartPtrAttach<IString> choices(ISCreate(kRunMethodChoices));
  SmartPtrAttach<IVariant> runMethod(NewIntegerValue(0));
  AddStepParameter(this, kInitializeParameters[INIT_RUNMETHOD], runMethod, choices, 0x43);
  SmartPtrAttach<IVariant> wait(NewIntegerValue(0));
  AddStepParameter(this, kInitializeParameters[INIT_WAIT], wait, nullptr, 0x13);
  SmartPtrAttach<IVariant> machineError(NewIntegerValue(0));
  AddStepParameter(this, kInitializeParameters[INIT_MACHINEERROR], machineError, nullptr, 0x40003);
  return construction.Status();
}

LONG CMCInitialize::Execute(void*) {
  // The rule, every parameter at its own place, is settled for all three in
  // one pass; otherwise each is located as a verb would locate it.
  if (NamesAtOwnPlaces(kInitializeParameters, INIT_RUNMETHOD, INIT_PARAMETERCOUNT)) {
    const LONG places[INIT_PARAMETERCOUNT] = {INIT_RUNMETHOD, INIT_WAIT, INIT_MACHINEERROR};
    LONG choice = ReadParameterLong(this, places[INIT_RUNMETHOD], PARAMETERREAD_NOLOCK);
    if (choice < 0 || choice >= INIT_RUNMETHODCHOICES) return E_INVALIDARG;
    return DoLocatedAction(VERBACTION_INIT + choice, places);
  }
  LONG runMethod = LocateStepParameter(this, INIT_RUNMETHOD, kInitializeParameters[INIT_RUNMETHOD]);
  if (runMethod < 0) return STEPPARAMETER_MISSING;
  LONG choice = ReadParameterLong(this, runMethod, PARAMETERREAD_NOLOCK);
  // A choice the list does not have is refused, not run as some other code.
  if (choice < 0 || choice >= INIT_RUNMETHODCHOICES) return E_INVALIDARG;
  return DoAction(VERBACTION_INIT + choice, nullptr);
}

LONG CMCInitialize::Save(IDataStream* stream, LONG mode) {
  return SaveMotionStep(this, m_MotionSettings, stream, mode);
}

LONG CMCInitialize::Load(IDataStream* stream, LONG mode) {
  return LoadMotionStep(this, m_MotionSettings, stream, mode);
}

LONG CMCInitialize::ReplicateOwnState(IUnknown* copy) { return ReplicateMotionSettings(m_MotionSettings, copy); }

LONG CMCInitialize::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(CREFString::CreateCollection, kMotionStepPages, pages);
}

LONG CMCInitialize::DoAction(LONG action, IUnknown*) {
  LONG places[INIT_PARAMETERCOUNT];
  if (LocateStepParameters(this, kInitializeParameters, INIT_WAIT, INIT_PARAMETERCOUNT - INIT_WAIT, places) < 0) {
    return STEPPARAMETER_MISSING;
  }
  return DoLocatedAction(action, places);
}

LONG CMCInitialize::DoLocatedAction(LONG action, const LONG places[]) {
  SHORT count = 0;
  SmartPtrAttach<IMotionControl> controller(GetMotionController(InputParameters()));
  if (!controller) {
    WriteParameterInteger(this, places[INIT_MACHINEERROR], MACHINEERROR_NOCONTROLLER);
    return action;
  }
  // A controller call that fails does not stop the action (every axis it
  // can reach is still enabled or disabled), but the action then ends with
  // that failure instead of its code, and "MachineError" is left as it was.
  RunFailures failures;
  LONG countStatus = controller->get_AxisCount(&count);
  if (countStatus < 0) return countStatus;  // no axis can be addressed
  SmartPtrIID<IController, &IID_IController> machine(controller);
  SHORT mask = ReadAxisMask(m_MotionSettings, AXISMASK_ALL);

  switch (action) {
    case VERBACTION_INIT:
    case VERBACTION_INIT_AND_HOME: {
      if (machine) failures.Note(machine->Initialize());
      uint16_t notHomed = 0;
      for (LONG axis = 0; axis < AxesToVisit(count); ++axis) {
        if (!IsAxisSelected(mask, axis)) continue;
        failures.Note(controller->EnableAxis(static_cast<SHORT>(axis), 1));
        LONG status = 0;
        // An axis whose status is unknown is not homed blindly.
        if (failures.Note(controller->get_AxisStatus(static_cast<SHORT>(axis), &status)) < 0) continue;
        // A 16-bit mask has no bit of its own for axes 16 to 31.
        if ((status & AXISSTATUS_HOMED) == 0) notHomed |= static_cast<uint16_t>(1u << axis);
      }
      if (action == VERBACTION_INIT_AND_HOME && notHomed != 0) {
        SHORT wait = static_cast<SHORT>(ReadParameterLong(this, places[INIT_WAIT], PARAMETERREAD_NOLOCK));
        LONG result = 0;
        failures.Note(controller->Home(static_cast<SHORT>(notHomed), wait, &result));
      }
      break;
    }
    case VERBACTION_ENABLE:
      EnableSelectedAxes(controller, mask, count, 1, &failures);
      break;
    case VERBACTION_DISABLE:
      EnableSelectedAxes(controller, mask, count, 0, &failures);
      break;
    case VERBACTION_SHUTDOWN:
      if (machine) failures.Note(machine->Shutdown());
      break;
    case VERBACTION_RESET:
      if (machine) failures.Note(machine->Reset());
      EnableSelectedAxes(controller, mask, count, 1, &failures);
      break;
    default:
      break;
  }
  if (failures.Failed()) return failures.Or(S_OK);

  if (action < VERBACTION_INIT_AND_HOME || action > VERBACTION_STATUS) return action;

  if (machine) {
    SHORT state = 0;
    if (failures.Note(machine->get_State(&state)) < 0) return failures.Or(S_OK);
    if (state != CONTROLLERSTATE_READY) {
      failures.Note(WriteParameterInteger(this, places[INIT_MACHINEERROR], MACHINEERROR_NOTREADY));
      return failures.Or(S_OK);
    }
  }
  LONG code = AxisStatusCode(controller, mask, count, &failures);
  if (failures.Failed()) return failures.Or(S_OK);
  failures.Note(WriteParameterLong(this, places[INIT_MACHINEERROR], code));
  return failures.Or(S_OK);
}

LONG CMCInitialize::GetVerbs(LONG, IUnknown*, IUIVerbCollection** verbs) {
  static const StepVerb kOwnVerbs[] = {
      {L"Init", VERBACTION_INIT},         {L"Init_Hme", VERBACTION_INIT_AND_HOME},
      {L"Enable", VERBACTION_ENABLE},     {L"Disable", VERBACTION_DISABLE},
      {L"Shutdown", VERBACTION_SHUTDOWN}, {L"Reset", VERBACTION_RESET},
      {L"Status", VERBACTION_STATUS},
  };
  return CreateStepVerbs(kOwnVerbs, sizeof kOwnVerbs / sizeof kOwnVerbs[0], verbs);
}
