#include "MCPosition.h"

#include "HostComponents.h"
#include "ModuleExport.h"
#include "MotionStepCommon.h"
#include "PropertyPages.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCPosition>::m_ObjectName = {10, L"MCPosition"};

const InterfaceMapEntry<CMCPosition>* CMCPosition::InterfaceMap() {
  static const InterfaceMapEntry<CMCPosition> kMap[] = {
      INTERFACE_ENTRY(CMCPosition, IObjectInfo),
      INTERFACE_ENTRY(CMCPosition, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCPosition, IParameters),
      INTERFACE_ENTRY(CMCPosition, IStep),
      INTERFACE_ENTRY(CMCPosition, IBindableObject),
      INTERFACE_ENTRY(CMCPosition, IDataPersist),
      INTERFACE_DELEGATE(IInputParameters, &CMCPosition::InputParametersInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

namespace {

IVariant* NewZeroInteger() { return NewIntegerValue(0); }

const LONG POSITION_PARAMETERCOUNT = POSITION_POSITIONAXIS1 + MOTION_FAMILY_SIZE;

// The step's parameters, in index order.
const wchar_t* const kPositionParameters[POSITION_PARAMETERCOUNT] = {MOTION_FAMILY_NAMES(L"PositionAxis")};

// The controller's axis count; the number of positions it gave when it does
// not say. A failing question is the run's failure.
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

LONG CMCPosition::FinalConstruct() {
  HostCreationCheck construction;
  RegisterMotionControlInput(InputParameters());
  AddStepParameterFamily(this, &kPositionParameters[POSITION_POSITIONAXIS1], &NewZeroInteger,
                         PARAMFLAG_TRANSIENT | PARAMFLAG_NOSAVE);
  return construction.Status();
}

LONG CMCPosition::Execute(void*) {
  LONG places[POSITION_PARAMETERCOUNT];
  if (LocateStepParameters(this, kPositionParameters, places) < 0) return STEPPARAMETER_MISSING;
  SmartPtrAttach<IMotionControl> controller(GetMotionController(InputParameters()));
  if (!controller) return E_INVALIDARG;

  SmartPtrAttach<IDblVector> positions;
  LONG read = ReadControllerPositions(controller, &positions);
  if (read < 0) return read;
  RunFailures failures;
  LONG count = AxisCountOf(controller, positions, &failures);
  if (failures.Failed()) return failures.Or(S_OK);

  // Axis K-1 goes to "PositionAxisK"; there is no parameter past the eighth.
  // A position that could not be published fails the run.
  for (LONG axis = 0; axis < count && axis < MOTION_FAMILY_SIZE; ++axis) {
    double position = 0.0;
    if (positions->get_Item(axis, &position) < 0) continue;  // no entry: nothing to publish
    failures.Note(WriteParameterDouble(this, places[POSITION_POSITIONAXIS1 + axis], position));
  }
  return failures.Or(S_OK);
}

LONG CMCPosition::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(CREFString::CreateCollection, kParameterStepPages, pages);
}
