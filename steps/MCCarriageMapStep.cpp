/*
 * Implements the carriage mapping step. FinalConstruct declares the "Carriage" input and the
 * parameters in the order of CarriageMapParameter. Execute first looks up every parameter by name
 * into places, then gathers NbAxis coordinates into a new vector and has the bound carriage
 * convert them in the direction JointToWorld chooses. It writes back at most eight results.
 * GetPages returns the shared parameter-step property pages.
 */
#include "MCCarriageMapStep.h"

#include "HostComponents.h"
#include "ModuleExport.h"
#include "MotionStepCommon.h"
#include "PropertyPages.h"

// The length 17 is the character count of "MCCarriageMapStep" and must change with the text.
template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCCarriageMapStep>::m_ObjectName = {17, L"MCCarriageMapStep"};

// IInputParameters is answered by the inner input-parameter object rather than by this class.
const InterfaceMapEntry<CMCCarriageMapStep>* CMCCarriageMapStep::InterfaceMap() {
  static const InterfaceMapEntry<CMCCarriageMapStep> kMap[] = {
      INTERFACE_ENTRY(CMCCarriageMapStep, IObjectInfo),
      INTERFACE_ENTRY(CMCCarriageMapStep, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCCarriageMapStep, IParameters),
      INTERFACE_ENTRY(CMCCarriageMapStep, IStep),
      INTERFACE_ENTRY(CMCCarriageMapStep, IBindableObject),
      INTERFACE_ENTRY(CMCCarriageMapStep, IDataPersist),
      INTERFACE_ENTRY(CMCCarriageMapStep, IReplicableObject),
      INTERFACE_DELEGATE(IInputParameters, &CMCCarriageMapStep::InputParametersInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

namespace {

const wchar_t kCarriageInput[] = L"Carriage";
const LONG kDirectionFlags = 0x10 | PARAMKIND_INTEGER;

IVariant* NewZeroInteger() { return NewIntegerValue(0); }

// 10 + 8 = 18 entries: NbAxis, JointToWorld, eight inputs and eight outputs.
const LONG CARRIAGEMAP_PARAMETERCOUNT = CARRIAGEMAP_OUTPUTPOS1 + CARRIAGEMAP_POSITIONS;

// The step's parameters, in the order of CarriageMapParameter.
const wchar_t* const kCarriageMapParameters[CARRIAGEMAP_PARAMETERCOUNT] = {
    L"NbAxis", L"JointToWorld", MOTION_FAMILY_NAMES(L"InputPos"), MOTION_FAMILY_NAMES(L"OutputPos"),
};

void AddZeroParameter(IParameters* parameters, const wchar_t* name, LONG flags) {
  SmartPtrAttach<IVariant> value(NewZeroInteger());
  AddStepParameter(parameters, name, value, nullptr, flags);
}

// The carriage bound to input 0, or null.
ICarriage* BoundCarriage(IInputParameters* inputs) {
  // The SmartPtrAttach releases the input value, while the reference QueryInterface added stays
  // with the carriage returned to the caller.
  if (!inputs) return nullptr;
  SmartPtrAttach<IUnknown> value;
  if (inputs->get_Input(0, &value) < 0 || !value) return nullptr;
  ICarriage* carriage = nullptr;
  if (value->QueryInterface(IID_ICarriage, reinterpret_cast<void**>(&carriage)) < 0) return nullptr;
  return carriage;
}

}  // namespace

LONG CMCCarriageMapStep::FinalConstruct() {
  HostCreationCheck construction;
  IInputParameters* inputs = InputParameters();
  if (inputs) {
    SmartPtrAttach<IString> name(ISCreate(kCarriageInput));
    AddStepInput(inputs, name, IID_ICarriage);
  }
  // The order of these calls fixes the collection order, which must match CarriageMapParameter.
  AddZeroParameter(this, kCarriageMapParameters[CARRIAGEMAP_NBAXIS], PARAMKIND_INTEGER);
  AddZeroParameter(this, kCarriageMapParameters[CARRIAGEMAP_JOINTTOWORLD], kDirectionFlags);
  AddStepParameterFamily(this, &kCarriageMapParameters[CARRIAGEMAP_INPUTPOS1], &NewZeroInteger, PARAMKIND_REAL);
  AddStepParameterFamily(this, &kCarriageMapParameters[CARRIAGEMAP_OUTPUTPOS1], &NewZeroInteger,
                         PARAMFLAG_TRANSIENT | PARAMKIND_REAL);
  return construction.Status();
}

LONG CMCCarriageMapStep::Execute(void*) {
  LONG places[CARRIAGEMAP_PARAMETERCOUNT];
  // Missing parameters are caught before the carriage is asked for anything, so no output is
  // touched.
  if (LocateStepParameters(this, kCarriageMapParameters, places) < 0) return STEPPARAMETER_MISSING;
  LONG count = ReadParameterLong(this, places[CARRIAGEMAP_NBAXIS], PARAMETERREAD_NOLOCK);
  SmartPtrAttach<ICarriage> carriage(BoundCarriage(InputParameters()));
  if (!carriage) return E_FAIL;

  // A negative NbAxis becomes an empty vector. For example, NbAxis 10 yields InputPos1..InputPos8
  // followed by two 0.0 values.
  if (count < 0) count = 0;
  SmartPtrAttach<IDblVector> input(BASEObject::CreateDBLVector());
  if (!input) return E_FAIL;
  LONG status = input->put_Count(count);
  if (status < 0) return status;
  for (LONG i = 0; i < count; ++i) {
    // Only the eight input positions are inputs: coordinates past them are
    // 0.0, never the outputs that follow them in the collection.
    double value = i < CARRIAGEMAP_POSITIONS
                       ? ReadParameterDouble(this, places[CARRIAGEMAP_INPUTPOS1 + i], PARAMETERREAD_NOLOCK)
                       : 0.0;
    input->put_Item(i, value);
  }

  // A conversion the carriage fails leaves the outputs as they were and
  // fails the run; so does an output that cannot be written.
  SmartPtrAttach<IDblVector> output;
  // For joint to world, the carriage creates the output vector. For world to joint, the caller
  // sizes it to the joint count first, and a negative count becomes 0.
  if (ReadParameterLong(this, places[CARRIAGEMAP_JOINTTOWORLD], PARAMETERREAD_NOLOCK) != 0) {
    status = carriage->JointToWorld(input, &output);
    if (status < 0) return status;
  } else {
    SHORT joints = 0;
    status = carriage->get_JointCount(&joints);
    if (status < 0) return status;
    output.Attach(BASEObject::CreateDBLVector());
    if (!output) return E_FAIL;
    output->put_Count(joints > 0 ? joints : 0);
    status = carriage->WorldToJoint(input, output);
    if (status < 0) return status;
  }
  // A successful joint-to-world call that returns no vector ends the run with nothing written.
  if (!output) return S_OK;

  LONG converted = 0;
  output->get_Count(&converted);
  // If the carriage yields 6 values, OutputPos1..OutputPos6 are written and OutputPos7 and
  // OutputPos8 keep their values.
  if (converted > CARRIAGEMAP_POSITIONS) converted = CARRIAGEMAP_POSITIONS;
  RunFailures failures;
  // A failed write does not stop the loop; later outputs are still written, and the noted failures
  // decide the status.
  for (LONG i = 0; i < converted; ++i) {
    double value = 0.0;
    output->get_Item(i, &value);
    failures.Note(WriteParameterDouble(this, places[CARRIAGEMAP_OUTPUTPOS1 + i], value));
  }
  return failures.Or(S_OK);
}

// Neither the reserved argument nor the extra output is used.
LONG CMCCarriageMapStep::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(CREFString::CreateCollection, kParameterStepPages, pages);
}
