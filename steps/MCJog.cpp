/*
 * Builds, runs, saves and replicates the jog step. Execute finds every parameter by name and reads
 * the axis mask from the motion settings. It then either stops the selected axes or builds a speed
 * vector sized from the controller's reported axis count and sends it with Jog. Persistence and
 * replication go through the shared motion-step helpers with m_MotionSettings.
 */
#include "MCJog.h"

#include "HostComponents.h"
#include "ModuleExport.h"
#include "MotionStepCommon.h"
#include "PropertyPages.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCJog>::m_ObjectName = {5, L"MCJog"};

const InterfaceMapEntry<CMCJog>* CMCJog::InterfaceMap() {
  static const InterfaceMapEntry<CMCJog> kMap[] = {
      INTERFACE_ENTRY(CMCJog, IObjectInfo),
      INTERFACE_ENTRY(CMCJog, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCJog, IParameters),
      INTERFACE_ENTRY(CMCJog, IStep),
      INTERFACE_ENTRY(CMCJog, IBindableObject),
      INTERFACE_ENTRY(CMCJog, IDataPersist),
      INTERFACE_ENTRY(CMCJog, IReplicableObject),
      INTERFACE_DELEGATE(IInputParameters, &CMCJog::InputParametersInner),
      INTERFACE_DELEGATE(IMotionSettings, &CMCJog::MotionSettingsInner),
      INTERFACE_DELEGATE(IMotionSettingsBase, &CMCJog::MotionSettingsInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

namespace {

// Default-value factory that AddStepParameterFamily uses for the speed parameters.
IVariant* NewZeroReal() { return NewRealValue(0.0); }

// "Turn On" plus one name per family member; JOG_SPEEDAXIS1 being 1 keeps kJogParameters aligned
// with the JogParameter indexes.
const LONG JOG_PARAMETERCOUNT = JOG_SPEEDAXIS1 + MOTION_FAMILY_SIZE;

// The step's parameters, in the order of JogParameter.
const wchar_t* const kJogParameters[JOG_PARAMETERCOUNT] = {L"Turn On", MOTION_FAMILY_NAMES(L"SpeedAxis")};

}  // namespace

LONG CMCJog::FinalConstruct() {
  HostCreationCheck construction;
  m_MotionSettings.Attach(CreateMotionSettings(kMotionSettingsComponent, IID_IMotionSettings));
  RegisterMotionControlInput(InputParameters());
  SmartPtrAttach<IVariant> turnOn(NewIntegerValue(1));
  AddStepParameter(this, kJogParameters[JOG_TURNON], turnOn, nullptr, 0);
  AddStepParameterFamily(this, &kJogParameters[JOG_SPEEDAXIS1], &NewZeroReal, 0);
  return construction.Status();
}

LONG CMCJog::Execute(void*) {
  LONG places[JOG_PARAMETERCOUNT];
  if (LocateStepParameters(this, kJogParameters, places) < 0) return STEPPARAMETER_MISSING;
  SHORT mask = AXISMASK_ALL;
  SmartPtrAttach<IMotionControl> controller(GetMotionController(InputParameters()));
  if (!controller) return E_INVALIDARG;
  // With no settings object the mask stays AXISMASK_ALL.
  if (m_MotionSettings) mask = ReadAxisMask(m_MotionSettings, mask);

  // Stop is sent before the axis count is asked for, so stopping does not depend on get_AxisCount.
  if (ReadParameterLong(this, places[JOG_TURNON], PARAMETERREAD_NOLOCK) == 0) return controller->Stop(mask);

  // One entry per controller axis. A controller that does not say how many
  // axes it has gets one entry per selected axis, and then every axis the
  // mask can reach is looked at.
  const SHORT kNotReported = -1;
  SHORT reported = kNotReported;
  LONG countStatus = controller->get_AxisCount(&reported);
  if (countStatus < 0) return countStatus;  // nothing sent on an unknown axis count
  // Example: the mask selects axes 0 and 2. With no reported count there are 2 entries and
  // MOTION_MASK_AXES axes are visited. With a count of 4 there are 4 entries, and entries 2 and 3
  // keep what put_Count gave them.
  LONG entries = reported == kNotReported ? SelectedAxisCount(mask) : reported;
  LONG axesToVisit = reported == kNotReported ? MOTION_MASK_AXES : AxesToVisit(reported);
  SmartPtrAttach<IDblVector> speeds(BASEObject::CreateDBLVector());
  if (!speeds) return E_FAIL;
  // A negative count other than -1 gives an empty vector, and the fill loop below does not run.
  speeds->put_Count(entries > 0 ? entries : 0);

  LONG place = 0;
  // The place < entries test keeps put_Item from writing past the vector's last entry.
  for (LONG axis = 0; axis < axesToVisit && place < entries; ++axis) {
    if (!IsAxisSelected(mask, axis)) continue;
    // "SpeedAxisK" is the speed of axis K-1; axes past the eighth have none.
    double speed = axis < MOTION_FAMILY_SIZE
                       ? ReadParameterDouble(this, places[JOG_SPEEDAXIS1 + axis], PARAMETERREAD_NOLOCK)
                       : 0.0;
    // place counts only selected axes, so speeds are packed in selection order rather than by axis
    // number.
    speeds->put_Item(place++, speed);
  }

  LONG result = 0;
  // Jog's out value is ignored; only Jog's status is returned.
  return controller->Jog(mask, speeds, &result);
}

LONG CMCJog::Save(IDataStream* stream, LONG mode) { return SaveMotionStep(this, m_MotionSettings, stream, mode); }

LONG CMCJog::Load(IDataStream* stream, LONG mode) { return LoadMotionStep(this, m_MotionSettings, stream, mode); }

LONG CMCJog::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  // The jog step uses its own page set, kJogStepPages, rather than kMotionStepPages.
  return CreatePropertyPages(CREFString::CreateCollection, kJogStepPages, pages);
}

LONG CMCJog::ReplicateOwnState(IUnknown* copy) { return ReplicateMotionSettings(m_MotionSettings, copy); }
