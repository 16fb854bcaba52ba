#include "MCMoveOffsetStep.h"

#include <math.h>

#include "HostComponents.h"
#include "ModuleExport.h"
#include "MotionStepCommon.h"
#include "PropertyPages.h"
#include "StepVerbs.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCMoveOffsetStep>::m_ObjectName = {16, L"MCMoveOffsetStep"};

const InterfaceMapEntry<CMCMoveOffsetStep>* CMCMoveOffsetStep::InterfaceMap() {
  static const InterfaceMapEntry<CMCMoveOffsetStep> kMap[] = {
      INTERFACE_ENTRY(CMCMoveOffsetStep, IObjectInfo),
      INTERFACE_ENTRY(CMCMoveOffsetStep, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCMoveOffsetStep, IParameters),
      INTERFACE_ENTRY(CMCMoveOffsetStep, IStep),
      INTERFACE_ENTRY(CMCMoveOffsetStep, IStepResult),
      INTERFACE_ENTRY(CMCMoveOffsetStep, IBindableObject),
      INTERFACE_ENTRY(CMCMoveOffsetStep, IDataPersist),
      INTERFACE_ENTRY(CMCMoveOffsetStep, IReplicableObject),
      INTERFACE_ENTRY(CMCMoveOffsetStep, IUIVerbCollectionSpecify),
      INTERFACE_DELEGATE(IInputParameters, &CMCMoveOffsetStep::InputParametersInner),
      INTERFACE_DELEGATE(IMotionSettings, &CMCMoveOffsetStep::MotionSettingsInner),
      INTERFACE_DELEGATE(IMotionSettingsBase, &CMCMoveOffsetStep::MotionSettingsInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

namespace {

// Parameter indexes.
enum MoveOffsetParameter {
  OFFSET_POSITIONTOLERANCE = 0,
  OFFSET_WAIT = 1,
  OFFSET_MCBAD = 2,
  OFFSET_OFFSETAXIS1 = 3,  // .. + 7: "OffsetAxis8"
  OFFSET_USEREFERENCE = 11,
  OFFSET_REFERENCE1 = 12,  // .. + 7: "Reference8"
  OFFSET_PARAMETERCOUNT = 20,
};

// The step's parameters, in the order of MoveOffsetParameter.
const wchar_t* const kOffsetParameters[OFFSET_PARAMETERCOUNT] = {
    L"PositionTolerance", L"Wait", L"mcBad", MOTION_FAMILY_NAMES(L"OffsetAxis"),
    L"UseReference", MOTION_FAMILY_NAMES(L"Reference"),
};

// The axes that get a computed target: 0 to 7.
const LONG OFFSET_MAXAXES = 8;

IVariant* NewZeroInteger() { return NewIntegerValue(0); }

}  // namespace

LONG CMCMoveOffsetStep::FinalConstruct() {
  HostCreationCheck construction;
  m_MotionSettings.Attach(CreateMotionSettings(kMotionSettingsComponent, IID_IMotionSettings));
  RegisterMotionControlInput(InputParameters());
  SmartPtrAttach<IVariant> tolerance(NewRealValue(0.0));
  AddStepParameter(this, kOffsetParameters[OFFSET_POSITIONTOLERANCE], tolerance, nullptr, 5);
  SmartPtrAttach<IVariant> wait(NewIntegerValue(1));
  AddStepParameter(this, kOffsetParameters[OFFSET_WAIT], wait, nullptr, 0x10);
  SmartPtrAttach<IVariant> bad(NewIntegerValue(0));
  AddStepParameter(this, kOffsetParameters[OFFSET_MCBAD], bad, nullptr, 0x10);
  AddStepParameterFamily(this, &kOffsetParameters[OFFSET_OFFSETAXIS1], &NewZeroInteger, 5);
  SmartPtrAttach<IVariant> useReference(NewIntegerValue(0));
  AddStepParameter(this, kOffsetParameters[OFFSET_USEREFERENCE], useReference, nullptr, 0x10);
  AddStepParameterFamily(this, &kOffsetParameters[OFFSET_REFERENCE1], &NewZeroInteger, 5);
  return construction.Status();
}

LONG CMCMoveOffsetStep::Execute(void* stopFlag) {
  LONG places[OFFSET_PARAMETERCOUNT];
  if (LocateStepParameters(this, kOffsetParameters, places) < 0) {
    // "mcBad" reports the failed run when it is there.
    LONG bad = LocateStepParameter(this, OFFSET_MCBAD, kOffsetParameters[OFFSET_MCBAD]);
    if (bad >= 0) WriteParameterInteger(this, bad, 1);
    return STEPPARAMETER_MISSING;
  }
  SmartPtrAttach<IDblVector> target(BASEObject::CreateDBLVector());
  SmartPtrAttach<IMotionControl> controller(GetMotionController(InputParameters()));
  double tolerance = ReadParameterDouble(this, places[OFFSET_POSITIONTOLERANCE], PARAMETERREAD_NOLOCK);
  LONG wait = ReadParameterLong(this, places[OFFSET_WAIT], PARAMETERREAD_NOLOCK);
  WriteParameterInteger(this, places[OFFSET_MCBAD], 1);
  if (!controller) return E_FAIL;
  if (!target) return E_FAIL;  // nothing to send the move with

  SHORT controllerAxes = 0;
  LONG countStatus = controller->get_AxisCount(&controllerAxes);
  if (countStatus < 0) return countStatus;  // nothing sent on an unknown axis count
  LONG count = controllerAxes > OFFSET_MAXAXES ? OFFSET_MAXAXES : controllerAxes;

  SHORT mask = ReadAxisMask(m_MotionSettings, AXISMASK_ALL);
  double offsets[OFFSET_MAXAXES] = {};
  LONG place = 0;
  for (LONG axis = 0; axis < AxesToVisit(count); ++axis) {
    if (!IsAxisSelected(mask, axis)) continue;
    LONG j = place++;
    offsets[j] = ReadParameterDouble(this, places[OFFSET_OFFSETAXIS1 + j], PARAMETERREAD_NOLOCK);
  }
  SHORT moveMask = ReadAxisMask(m_MotionSettings, AXISMASK_ALL);
  LONG useReference = ReadParameterLong(this, places[OFFSET_USEREFERENCE], PARAMETERREAD_NOLOCK);

  target->put_Count(SelectedAxisCount(mask));
  SmartPtrAttach<IDblVector> current;
  if (useReference == 0) {
    LONG status = ReadControllerPositions(controller, &current);
    if (status < 0) return status;
  }
  place = 0;
  for (LONG axis = 0; axis < AxesToVisit(count); ++axis) {
    if (!IsAxisSelected(mask, axis)) continue;
    LONG j = place++;
    double from = 0.0;
    if (useReference != 0) {
      from = ReadParameterDouble(this, places[OFFSET_REFERENCE1 + j], PARAMETERREAD_NOLOCK);
    } else if (current->get_Item(axis, &from) < 0) {
      return E_FAIL;  // an offset from an unknown position would be a guess
    }
    // An offset from, or to, a place that is not a number is no target.
    if (!isfinite(from + offsets[j])) return E_FAIL;
    target->put_Item(j, from + offsets[j]);
  }

  // Selected axes from the ninth up to the controller's count have no
  // computed target and stay where they are.
  uint32_t uncomputed = 0;
  for (LONG axis = OFFSET_MAXAXES; axis < AxesToVisit(controllerAxes); ++axis) {
    if (IsAxisSelected(moveMask, axis)) uncomputed |= 1u << axis;
  }
  moveMask = AxisMaskWithout(moveMask, uncomputed);

  LONG result = 0;
  MotionRunScope run(m_RunStop, controller, moveMask, stopFlag);
  if (run.Stopped()) return STEP_STOPPED_RESULT;
  LONG moveStatus = controller->Move(moveMask, target, wait, &result);
  if (run.Stopped()) return STEP_STOPPED_RESULT;
  if (result < 0) moveStatus = E_FAIL;
  // A refused or failed move fails the run ("mcBad" stays 1), waited for or not.
  if (moveStatus < 0 || wait == 0) return moveStatus;
  // A tolerance that is not a number, or infinite, admits no verified
  // arrival (NaN would also slip past "0.0 or less").
  if (!isfinite(tolerance)) return E_FAIL;
  // A success that "mcBad" cannot show is not reported as one.
  if (tolerance <= 0.0) {
    LONG written = WriteParameterInteger(this, places[OFFSET_MCBAD], 0);
    return written < 0 ? written : S_OK;
  }

  SmartPtrAttach<IDblVector> arrived;
  LONG status = ReadControllerPositions(controller, &arrived);
  if (status < 0) return status;
  place = 0;
  for (LONG axis = 0; axis < AxesToVisit(count); ++axis) {
    if (!IsAxisSelected(mask, axis)) continue;
    LONG j = place++;
    double wanted = 0.0;
    double actual = 0.0;
    // Not finite, target or position, is no arrival: NaN compares false
    // with everything and would pass a plain comparison.
    if (target->get_Item(j, &wanted) < 0 || arrived->get_Item(axis, &actual) < 0 || !isfinite(wanted) ||
        !isfinite(actual) || !(fabs(wanted - actual) <= tolerance)) {
      status = E_FAIL;
    }
  }
  if (status != 0) return status;
  LONG written = WriteParameterInteger(this, places[OFFSET_MCBAD], 0);
  return written < 0 ? written : S_OK;
}

LONG CMCMoveOffsetStep::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(CreateSuperCollectionByName, kMotionStepPages, pages);
}

LONG CMCMoveOffsetStep::DoAction(LONG action, IUnknown*) { return DoTaughtStepAction(*this, action); }

LONG CMCMoveOffsetStep::Train() {
  return CaptureTaughtPositions(this, InputParameters(), m_MotionSettings, kOffsetParameters, OFFSET_REFERENCE1);
}

LONG CMCMoveOffsetStep::Save(IDataStream* stream, LONG mode) {
  return SaveMotionStep(this, m_MotionSettings, stream, mode);
}

LONG CMCMoveOffsetStep::Load(IDataStream* stream, LONG mode) {
  return LoadMotionStep(this, m_MotionSettings, stream, mode);
}

LONG CMCMoveOffsetStep::ReplicateOwnState(IUnknown* copy) { return ReplicateMotionSettings(m_MotionSettings, copy); }

LONG CMCMoveOffsetStep::GetVerbs(LONG, IUnknown*, IUIVerbCollection** verbs) {
  static const StepVerb kOwnVerbs[] = {{L"TrainReference", VERBACTION_TRAIN}};
  return CreateStepVerbs(kOwnVerbs, sizeof kOwnVerbs / sizeof kOwnVerbs[0], verbs);
}
