/*
 * Implements a step that homes the selected axes of the motion controller bound to its
 * "MotionControl" input. FinalConstruct creates the motion-settings object and the step's one
 * parameter, "WaitToComplete". Execute finds that parameter, lets the settings prepare for homing,
 * reads the axis mask from the settings and then calls Home. Save, Load and replication pass
 * m_MotionSettings to the shared motion-step helpers, and the interface map exposes the same
 * object as IMotionSettings and IMotionSettingsBase.
 */
#include "MCHomeStep.h"

#include "HostComponents.h"
#include "ModuleExport.h"
#include "MotionStepCommon.h"
#include "PropertyPages.h"

// The count 10 is the character length of L"MCHomeStep".
template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCHomeStep>::m_ObjectName = {10, L"MCHomeStep"};

const InterfaceMapEntry<CMCHomeStep>* CMCHomeStep::InterfaceMap() {
  static const InterfaceMapEntry<CMCHomeStep> kMap[] = {
      INTERFACE_ENTRY(CMCHomeStep, IObjectInfo),
      INTERFACE_ENTRY(CMCHomeStep, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCHomeStep, IParameters),
      INTERFACE_ENTRY(CMCHomeStep, IStep),
      INTERFACE_ENTRY(CMCHomeStep, IBindableObject),
      INTERFACE_ENTRY(CMCHomeStep, IDataPersist),
      INTERFACE_ENTRY(CMCHomeStep, IReplicableObject),
      INTERFACE_DELEGATE(IInputParameters, &CMCHomeStep::InputParametersInner),
      INTERFACE_DELEGATE(IMotionSettings, &CMCHomeStep::MotionSettingsInner),
      INTERFACE_DELEGATE(IMotionSettingsBase, &CMCHomeStep::MotionSettingsInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

namespace {
// HOME_PARAMETERCOUNT sizes both the name table and Execute's places array, so a new parameter
// needs an enum value before it and a name at the same index.
enum HomeParameter { HOME_WAITTOCOMPLETE = 0, HOME_PARAMETERCOUNT };

const wchar_t* const kHomeParameters[HOME_PARAMETERCOUNT] = {L"WaitToComplete"};
}  // namespace

LONG CMCHomeStep::FinalConstruct() {
  HostCreationCheck construction;
  m_MotionSettings.Attach(CreateMotionSettings(kMotionSettingsComponent, IID_IMotionSettings));
  RegisterMotionControlInput(InputParameters());
  SmartPtrAttach<IVariant> wait(NewIntegerValue(1));
  AddStepParameter(this, kHomeParameters[HOME_WAITTOCOMPLETE], wait, nullptr, 0x10);
  return construction.Status();
}

LONG CMCHomeStep::Execute(void*) {
  LONG places[HOME_PARAMETERCOUNT];
  // A negative return means a name was not found, and the step ends before any controller is
  // fetched.
  if (LocateStepParameters(this, kHomeParameters, places) < 0) return STEPPARAMETER_MISSING;
  SHORT mask = AXISMASK_ALL;
  SmartPtrAttach<IMotionControl> controller(GetMotionController(InputParameters()));
  SmartPtrAttach<IMotionSettings> settings(MotionSettingsOf(m_MotionSettings));
  if (settings) settings->PrepareHome(controller);
  // The mask is read only after PrepareHome has run.
  mask = ReadAxisMask(m_MotionSettings, mask);
  if (!controller) return E_INVALIDARG;

  // The cast keeps only the low 16 bits, so a stored 65536 reaches Home as 0.
  SHORT wait = static_cast<SHORT>(ReadParameterLong(this, places[HOME_WAITTOCOMPLETE], PARAMETERREAD_NOLOCK));
  // Home's out value is not examined; only Home's status is returned.
  LONG result = 0;
  return controller->Home(mask, wait, &result);
}

LONG CMCHomeStep::Save(IDataStream* stream, LONG mode) {
  return SaveMotionStep(this, m_MotionSettings, stream, mode);
}

LONG CMCHomeStep::Load(IDataStream* stream, LONG mode) {
  return LoadMotionStep(this, m_MotionSettings, stream, mode);
}

LONG CMCHomeStep::ReplicateOwnState(IUnknown* copy) { return ReplicateMotionSettings(m_MotionSettings, copy); }

LONG CMCHomeStep::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(CREFString::CreateCollection, kMotionStepPages, pages);
}
