#include "MCVerifyPos.h"

#include <math.h>

#include "HostComponents.h"
#include "ModuleExport.h"
#include "MotionStepCommon.h"
#include "PropertyPages.h"
#include "StepVerbs.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCVerifyPos>::m_ObjectName = {11, L"MCVerifyPos"};

const InterfaceMapEntry<CMCVerifyPos>* CMCVerifyPos::InterfaceMap() {
  static const InterfaceMapEntry<CMCVerifyPos> kMap[] = {
      INTERFACE_ENTRY(CMCVerifyPos, IObjectInfo),
      INTERFACE_ENTRY(CMCVerifyPos, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCVerifyPos, IParameters),
      INTERFACE_ENTRY(CMCVerifyPos, IStep),
      INTERFACE_ENTRY(CMCVerifyPos, IBindableObject),
      INTERFACE_ENTRY(CMCVerifyPos, IDataPersist),
      INTERFACE_ENTRY(CMCVerifyPos, IReplicableObject),
      INTERFACE_ENTRY(CMCVerifyPos, IUIVerbCollectionSpecify),
      INTERFACE_DELEGATE(IInputParameters, &CMCVerifyPos::InputParametersInner),
      INTERFACE_DELEGATE(IMotionSettingsBase, &CMCVerifyPos::MotionSettingsInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

namespace {

// Flags of the two outputs: a real written by Execute.
const LONG kOutputFlags = PARAMFLAG_TRANSIENT | PARAMKIND_REAL;

IVariant* NewZeroInteger() { return NewIntegerValue(0); }

const LONG VERIFYPOS_PARAMETERCOUNT = VERIFYPOS_POSITIONAXIS1 + MOTION_FAMILY_SIZE;

// The step's parameters, in the order of VerifyPosParameter.
const wchar_t* const kVerifyParameters[VERIFYPOS_PARAMETERCOUNT] = {
    L"MaxPositionError", L"mcNotReady", MOTION_FAMILY_NAMES(L"PositionAxis"),
};

// The controller's axis count; the number of positions it gave when it does
// not say, so that axes are not passed unseen.
LONG AxisCountOf(IMotionControl* controller, IDblVector* positions, RunFailures* failures) {
  const SHORT kNotReported = -1;
  SHORT count = kNotReported;
  if (failures->Note(controller->get_AxisCount(&count)) < 0) return 0;
  if (count != kNotReported) return count;
  LONG entries = 0;
  positions->get_Count(&entries);
  return entries;
}

}  // namespace

LONG AxisReadinessCode(LONG statusWord) {
  uint32_t bits = static_cast<uint32_t>(statusWord);
  if ((bits & static_cast<uint32_t>(AXISSTATUS_ENABLED)) == 0) return VERIFYPOS_NOTENABLED;
  if ((bits & static_cast<uint32_t>(AXISSTATUS_HOMED)) == 0) return VERIFYPOS_NOTHOMED;
  if ((bits & static_cast<uint32_t>(AXISSTATUS_FAULT)) != 0) return VERIFYPOS_FAULT;
  return VERIFYPOS_READY;
}

LONG CMCVerifyPos::FinalConstruct() {
  HostCreationCheck construction;
  m_MotionSettings.Attach(CreateMotionSettings(kMotionSettingsBaseComponent, IID_IMotionSettingsBase));
  RegisterMotionControlInput(InputParameters());
  SmartPtrAttach<IVariant> maxError(NewIntegerValue(0));
  AddStepParameter(this, kVerifyParameters[VERIFYPOS_MAXPOSITIONERROR], maxError, nullptr, kOutputFlags);
  SmartPtrAttach<IVariant> notReady(NewIntegerValue(0));
  AddStepParameter(this, kVerifyParameters[VERIFYPOS_NOTREADY], notReady, nullptr, kOutputFlags);
  AddStepParameterFamily(this, &kVerifyParameters[VERIFYPOS_POSITIONAXIS1], &NewZeroInteger, PARAMKIND_REAL);
  return construction.Status();
}

LONG CMCVerifyPos::Execute(void*) {
  LONG places[VERIFYPOS_PARAMETERCOUNT];
  if (LocateStepParameters(this, kVerifyParameters, places) < 0) return STEPPARAMETER_MISSING;
  SHORT mask = AXISMASK_ALL;
  SmartPtrAttach<IMotionControl> controller(GetMotionController(InputParameters()));
  if (!controller) return E_INVALIDARG;
  mask = ReadAxisMask(m_MotionSettings, mask);

  SmartPtrAttach<IDblVector> positions;
  // Without positions there is nothing to verify; reporting a deviation of
  // 0 would pass axes that were never looked at.
  LONG read = ReadControllerPositions(controller, &positions);
  if (read < 0) return read;
  // A controller question that fails leaves the outputs as they were and
  // fails the run; so does an output that cannot be written.
  RunFailures failures;
  LONG count = AxisCountOf(controller, positions, &failures);
  if (failures.Failed()) return failures.Or(S_OK);

  double maxDeviation = 0.0;
  LONG code = VERIFYPOS_READY;
  LONG place = 0;
  for (LONG axis = 0; axis < AxesToVisit(count); ++axis) {
    if (!IsAxisSelected(mask, axis)) continue;
    LONG j = place++;
    // Only the first eight selected axes have a reference. A position the
    // vector does not hold, or a position or reference that is not finite,
    // is an infinite deviation: NaN compares false with everything and
    // would leave the largest deviation as it was.
    if (j < MOTION_FAMILY_SIZE) {
      double reference = ReadParameterDouble(this, places[VERIFYPOS_POSITIONAXIS1 + j], PARAMETERREAD_LOCKING);
      double actual = 0.0;
      double deviation = HUGE_VAL;
      if (positions->get_Item(axis, &actual) >= 0 && isfinite(actual) && isfinite(reference)) {
        deviation = fabs(actual - reference);
      }
      if (deviation > maxDeviation) maxDeviation = deviation;
    }
    if (code == VERIFYPOS_READY) {
      LONG statusWord = 0;
      if (failures.Note(controller->get_AxisStatus(static_cast<SHORT>(axis), &statusWord)) < 0) {
        return failures.Or(S_OK);
      }
      code = AxisReadinessCode(statusWord);
    }
  }

  failures.Note(WriteParameterDouble(this, places[VERIFYPOS_MAXPOSITIONERROR], maxDeviation));
  failures.Note(WriteParameterLong(this, places[VERIFYPOS_NOTREADY], code));
  return failures.Or(S_OK);
}

LONG CMCVerifyPos::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(CreateSuperCollectionByName, kMotionStepPages, pages);
}

LONG CMCVerifyPos::DoAction(LONG action, IUnknown*) { return DoTaughtStepAction(*this, action); }

LONG CMCVerifyPos::Train() {
  return CaptureTaughtPositions(this, InputParameters(), m_MotionSettings, kVerifyParameters,
                                VERIFYPOS_POSITIONAXIS1);
}

LONG CMCVerifyPos::GetVerbs(LONG, IUnknown*, IUIVerbCollection** verbs) {
  static const StepVerb kOwnVerbs[] = {{L"Train", VERBACTION_TRAIN}};
  return CreateStepVerbs(kOwnVerbs, sizeof kOwnVerbs / sizeof kOwnVerbs[0], verbs);
}

LONG CMCVerifyPos::Save(IDataStream* stream, LONG mode) {
  return SaveMotionStep(this, m_MotionSettings, stream, mode);
}

LONG CMCVerifyPos::Load(IDataStream* stream, LONG mode) {
  return LoadMotionStep(this, m_MotionSettings, stream, mode);
}

LONG CMCVerifyPos::ReplicateOwnState(IUnknown* copy) { return ReplicateMotionSettings(m_MotionSettings, copy); }
