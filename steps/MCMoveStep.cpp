#include "MCMoveStep.h"

#include <math.h>

#include "HostComponents.h"
#include "ModuleExport.h"
#include "MotionStepCommon.h"
#include "PropertyPages.h"
#include "StepVerbs.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCMoveStep>::m_ObjectName = {10, L"MCMoveStep"};

const InterfaceMapEntry<CMCMoveStep>* CMCMoveStep::InterfaceMap() {
  static const InterfaceMapEntry<CMCMoveStep> kMap[] = {
      INTERFACE_ENTRY(CMCMoveStep, IObjectInfo),
      INTERFACE_ENTRY(CMCMoveStep, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCMoveStep, IParameters),
      INTERFACE_ENTRY(CMCMoveStep, IStep),
      INTERFACE_ENTRY(CMCMoveStep, IStepResult),
      INTERFACE_ENTRY(CMCMoveStep, IBindableObject),
      INTERFACE_ENTRY(CMCMoveStep, IDataPersist),
      INTERFACE_ENTRY(CMCMoveStep, IReplicableObject),
      INTERFACE_ENTRY(CMCMoveStep, IUIVerbCollectionSpecify),
      INTERFACE_DELEGATE(IInputParameters, &CMCMoveStep::InputParametersInner),
      INTERFACE_DELEGATE(IMotionSettings, &CMCMoveStep::MotionSettingsInner),
      INTERFACE_DELEGATE(IMotionSettingsBase, &CMCMoveStep::MotionSettingsInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

namespace {

// Parameter indexes.
enum MoveParameter {
  MOVE_POSITIONTOLERANCE = 0,
  MOVE_WAITTOCOMPLETE = 1,
  MOVE_POSITIONAXIS1 = 2,  // .. MOVE_POSITIONAXIS1 + 7: "PositionAxis8"
  MOVE_PARAMETERCOUNT = 10,
};

// The step's parameters, in the order of MoveParameter.
const wchar_t* const kMoveParameters[MOVE_PARAMETERCOUNT] = {
    L"PositionTolerance", L"WaitToComplete", MOTION_FAMILY_NAMES(L"PositionAxis"),
};

// True when the arrival at wanted, found at actual, is within tolerance.
// Anything not finite is no arrival: NaN compares false with everything and
// would pass a plain comparison.
bool Arrived(double wanted, double actual, double tolerance) {
  return isfinite(wanted) && isfinite(actual) && isfinite(tolerance) && fabs(wanted - actual) <= tolerance;
}

// Axes 0, 1 and 2: what a run moves when the step has no settings object.
const SHORT MOVE_DEFAULTMASK = 0x0007;

const wchar_t kDblVectorComponent[] = L"DblVector";

IVariant* NewZeroReal() { return NewRealValue(0.0); }

}  // namespace

CMCMoveStep::~CMCMoveStep() {
  if (m_TargetPosition) m_TargetPosition->Release();
}

LONG CMCMoveStep::FinalConstruct() {
  HostCreationCheck construction;
  m_MotionSettings.Attach(CreateMotionSettings(kMotionSettingsComponent, IID_IMotionSettings));
  RegisterMotionControlInput(InputParameters());
  SmartPtrAttach<IVariant> tolerance(NewRealValue(0.0));
  AddStepParameter(this, kMoveParameters[MOVE_POSITIONTOLERANCE], tolerance, nullptr, 5);
  SmartPtrAttach<IVariant> wait(NewIntegerValue(1));
  AddStepParameter(this, kMoveParameters[MOVE_WAITTOCOMPLETE], wait, nullptr, 0x10);
  AddStepParameterFamily(this, &kMoveParameters[MOVE_POSITIONAXIS1], &NewZeroReal, 5);
  return construction.Status();
}

IDblVector* CMCMoveStep::RunTargetVector() {
  {
    std::lock_guard<std::mutex> guard(m_TargetMutex);
    if (m_TargetPosition) {
      m_TargetPosition->AddRef();
      return m_TargetPosition;
    }
  }
  tagREFString name = {static_cast<LONG>(wcslen(kDblVectorComponent)), kDblVectorComponent};
  SmartPtrAttach<IDblVector> created(static_cast<IDblVector*>(CreateObject(name, &IID_IDblVector)));
  if (!created) return nullptr;
  std::lock_guard<std::mutex> guard(m_TargetMutex);
  // The host's thread may have given the step a vector meanwhile; it wins.
  if (!m_TargetPosition) {
    m_TargetPosition = created.Get();
    m_TargetPosition->AddRef();
  }
  m_TargetPosition->AddRef();
  return m_TargetPosition;
}

void CMCMoveStep::ReplaceTargetPosition(IDblVector* target) {
  if (target) target->AddRef();
  IDblVector* old;
  {
    std::lock_guard<std::mutex> guard(m_TargetMutex);
    old = m_TargetPosition;
    m_TargetPosition = target;
  }
  if (old) old->Release();
}

LONG CMCMoveStep::get_TargetPosition(IDblVector** target) {
  if (!target) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_TargetMutex);
  *target = m_TargetPosition;
  if (!m_TargetPosition) return E_FAIL;
  m_TargetPosition->AddRef();
  return S_OK;
}

LONG CMCMoveStep::put_TargetPosition(IDblVector* target) {
  ReplaceTargetPosition(target);
  return S_OK;
}

LONG CMCMoveStep::Execute(void* stopFlag) {
  LONG places[MOVE_PARAMETERCOUNT];
  if (LocateStepParameters(this, kMoveParameters, places) < 0) return STEPPARAMETER_MISSING;
  SHORT mask = MOVE_DEFAULTMASK;
  SmartPtrAttach<IMotionControl> controller(GetMotionController(InputParameters()));
  if (!controller) return E_INVALIDARG;
  if (m_MotionSettings) {
    mask = ReadAxisMask(m_MotionSettings, mask);
    SmartPtrAttach<IMotionSettings> settings(MotionSettingsOf(m_MotionSettings));
    if (settings) settings->PrepareMove(controller);
  }

  SmartPtrAttach<IDblVector> target(RunTargetVector());
  if (!target) return E_FAIL;
  LONG selected = SelectedAxisCount(mask);
  target->put_Count(selected);
  SHORT count = static_cast<SHORT>(selected);
  LONG countStatus = controller->get_AxisCount(&count);
  if (countStatus < 0) return countStatus;  // nothing sent on an unknown axis count

  // Entry j: the taught position of the j-th selected axis. Axes past the
  // family have none and are kept out of the move.
  uint32_t untaught = 0;
  LONG place = 0;
  for (LONG axis = 0; axis < AxesToVisit(count); ++axis) {
    if (!IsAxisSelected(mask, axis)) continue;
    LONG j = place++;
    double position = 0.0;
    if (j < MOTION_FAMILY_SIZE) {
      position = ReadParameterDouble(this, places[MOVE_POSITIONAXIS1 + j], PARAMETERREAD_LOCKING);
      if (!isfinite(position)) return E_FAIL;  // no place to send an axis to
    } else {
      untaught |= 1u << axis;
    }
    target->put_Item(j, position);
  }
  SHORT moveMask = AxisMaskWithout(mask, untaught);

  LONG wait = ReadParameterLong(this, places[MOVE_WAITTOCOMPLETE], PARAMETERREAD_NOLOCK) != 0 ? 1 : 0;
  LONG result = 0;
  MotionRunScope run(m_RunStop, controller, moveMask, stopFlag);
  if (run.Stopped()) return STEP_STOPPED_RESULT;
  LONG moveStatus = controller->Move(moveMask, target, wait, &result);
  if (run.Stopped()) return STEP_STOPPED_RESULT;
  // A move the controller refused or reports as failed is a failed run,
  // whether or not an arrival check follows.
  if (moveStatus < 0) return moveStatus;
  if (result < 0) return E_FAIL;

  double tolerance = ReadParameterDouble(this, places[MOVE_POSITIONTOLERANCE], PARAMETERREAD_LOCKING);
  if (tolerance == 0.0) return S_OK;
  if (!isfinite(tolerance)) return E_FAIL;  // no arrival can be within it

  SmartPtrAttach<IDblVector> positions;
  LONG read = ReadControllerPositions(controller, &positions);
  if (read < 0) return read;  // the arrival cannot be confirmed
  place = 0;
  for (LONG axis = 0; axis < AxesToVisit(count); ++axis) {
    if (!IsAxisSelected(mask, axis)) continue;
    LONG j = place++;
    if (!IsAxisSelected(moveMask, axis)) continue;  // not moved, nothing to check
    double wanted = 0.0;
    double actual = 0.0;
    target->get_Item(j, &wanted);
    if (positions->get_Item(axis, &actual) < 0) return E_FAIL;
    if (!Arrived(wanted, actual, tolerance)) return E_FAIL;
  }
  return S_OK;
}

LONG CMCMoveStep::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(CREFString::CreateCollection, kMotionStepPages, pages);
}

LONG CMCMoveStep::DoAction(LONG action, IUnknown*) { return DoTaughtStepAction(*this, action); }

LONG CMCMoveStep::Train() {
  LONG places[MOVE_PARAMETERCOUNT];
  if (LocateStepParameters(this, kMoveParameters, MOVE_POSITIONAXIS1, MOTION_FAMILY_SIZE, places) < 0) {
    return STEPPARAMETER_MISSING;
  }
  ReplaceTargetPosition(nullptr);
  SmartPtrAttach<IMotionControl> controller(GetMotionController(InputParameters()));
  if (!controller) return E_INVALIDARG;
  SmartPtrAttach<IDblVector> positions;
  LONG read = ReadControllerPositions(controller, &positions);
  if (read < 0) return read;

  SHORT mask = ReadAxisMask(m_MotionSettings, AXISMASK_ALL);
  LONG status = StoreSelectedPositions(this, positions, mask, &places[MOVE_POSITIONAXIS1]);
  if (status < 0) return status;  // not taught: no target kept, as after the failures above
  // Kept only now: a run started from here on fills this vector, and this
  // thread has finished reading it.
  ReplaceTargetPosition(positions);
  return S_OK;
}

LONG CMCMoveStep::Save(IDataStream* stream, LONG mode) {
  return SaveMotionStep(this, m_MotionSettings, stream, mode);
}

LONG CMCMoveStep::Load(IDataStream* stream, LONG mode) {
  return LoadMotionStep(this, m_MotionSettings, stream, mode);
}

LONG CMCMoveStep::ReplicateOwnState(IUnknown* copy) { return ReplicateMotionSettings(m_MotionSettings, copy); }

LONG CMCMoveStep::GetVerbs(LONG, IUnknown*, IUIVerbCollection** verbs) {
  static const StepVerb kOwnVerbs[] = {{L"Train", VERBACTION_TRAIN}};
  return CreateStepVerbs(kOwnVerbs, sizeof kOwnVerbs / sizeof kOwnVerbs[0], verbs);
}
