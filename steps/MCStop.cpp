/*
 * Implements the MCStop step: it owns a motion-settings object that gives the axis mask, and
 * Execute sends Stop for that mask to the controller bound to "MotionControl", then optionally
 * disables each selected axis. Save, Load and replication carry the settings object along with the
 * parameters.
 */
#include "MCStop.h"

#include "HostComponents.h"
#include "ModuleExport.h"
#include "MotionStepCommon.h"
#include "PropertyPages.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCStop>::m_ObjectName = {6, L"MCStop"};

const InterfaceMapEntry<CMCStop>* CMCStop::InterfaceMap() {
  static const InterfaceMapEntry<CMCStop> kMap[] = {
      INTERFACE_ENTRY(CMCStop, IObjectInfo),
      INTERFACE_ENTRY(CMCStop, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCStop, IParameters),
      INTERFACE_ENTRY(CMCStop, IStep),
      INTERFACE_ENTRY(CMCStop, IBindableObject),
      INTERFACE_ENTRY(CMCStop, IDataPersist),
      INTERFACE_ENTRY(CMCStop, IReplicableObject),
      INTERFACE_DELEGATE(IInputParameters, &CMCStop::InputParametersInner),
      INTERFACE_DELEGATE(IMotionSettingsBase, &CMCStop::MotionSettingsInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

namespace {
// STOP_PARAMETERCOUNT follows the last name, so it stays 1 while the table has one entry.
enum StopParameter { STOP_DISABLEAXIS = 0, STOP_PARAMETERCOUNT };

const wchar_t* const kStopParameters[STOP_PARAMETERCOUNT] = {L"DisableAxis"};
}  // namespace

LONG CMCStop::FinalConstruct() {
  HostCreationCheck construction;
  // Must precede Execute, Save, Load and replication, which all pass m_MotionSettings on;
  // MotionSettingsInner exposes it as IMotionSettingsBase.
  m_MotionSettings.Attach(CreateMotionSettings(kMotionSettingsBaseComponent, IID_IMotionSettingsBase));
  RegisterMotionControlInput(InputParameters());
  SmartPtrAttach<IVariant> disable(NewIntegerValue(0));
  AddStepParameter(this, kStopParameters[STOP_DISABLEAXIS], disable, nullptr, 0);
  return construction.Status();
}

LONG CMCStop::Execute(void*) {
  LONG places[STOP_PARAMETERCOUNT];
  if (LocateStepParameters(this, kStopParameters, places) < 0) return STEPPARAMETER_MISSING;
  // AXISMASK_ALL is the fallback given to ReadAxisMask.
  SHORT mask = ReadAxisMask(m_MotionSettings, AXISMASK_ALL);
  SmartPtrAttach<IMotionControl> controller(GetMotionController(InputParameters()));
  if (!controller) return E_INVALIDARG;

  // Stop's status is what Execute returns, whatever the disabling loop does; the EnableAxis
  // results are dropped.
  LONG status = controller->Stop(mask);
  // Read with the collection lock, unlike the scanner read step's PARAMETERREAD_NOLOCK.
  if (ReadParameterLong(this, places[STOP_DISABLEAXIS], PARAMETERREAD_LOCKING) != 0) {
    SHORT count = 0;
    controller->get_AxisCount(&count);
    // Axes are visited in ascending order, and only those in the mask are disabled (EnableAxis
    // with 0).
    for (LONG axis = 0; axis < AxesToVisit(count); ++axis) {
      if (IsAxisSelected(mask, axis)) controller->EnableAxis(static_cast<SHORT>(axis), 0);
    }
  }
  return status;
}

LONG CMCStop::Save(IDataStream* stream, LONG mode) { return SaveMotionStep(this, m_MotionSettings, stream, mode); }

LONG CMCStop::Load(IDataStream* stream, LONG mode) { return LoadMotionStep(this, m_MotionSettings, stream, mode); }

LONG CMCStop::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(BASEObject::CreateNamedCollection, kStopStepPages, pages);
}

// Only the settings are copied here; parameters and inputs are left to
// InputParametersImpl::Replicate.
LONG CMCStop::ReplicateOwnState(IUnknown* copy) { return ReplicateMotionSettings(m_MotionSettings, copy); }
