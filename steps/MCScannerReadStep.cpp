/*
 * Implements the MCScannerRead step: FinalConstruct declares the "Scanner" input and eight
 * parameters, and Execute resolves them by name into places[], reads once from the bound
 * IMCScanner and writes the five results. kScannerReadParameters and ScannerReadParameter index
 * one another, so a slot in places[] is always addressed by its enum value.
 */
#include "MCScannerReadStep.h"

#include "HostComponents.h"
#include "ModuleExport.h"
#include "MotionStepCommon.h"
#include "PropertyPages.h"

// The count 13 is the number of characters in "MCScannerRead".
template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCSCannerReadStep>::m_ObjectName = {13, L"MCScannerRead"};

// Unlike the write and stop steps, this map has no IReplicableObject entry; IInputParameters is
// answered by the inner object InputParametersInner returns.
const InterfaceMapEntry<CMCSCannerReadStep>* CMCSCannerReadStep::InterfaceMap() {
  static const InterfaceMapEntry<CMCSCannerReadStep> kMap[] = {
      INTERFACE_ENTRY(CMCSCannerReadStep, IObjectInfo),
      INTERFACE_ENTRY(CMCSCannerReadStep, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCSCannerReadStep, IParameters),
      INTERFACE_ENTRY(CMCSCannerReadStep, IStep),
      INTERFACE_ENTRY(CMCSCannerReadStep, IBindableObject),
      INTERFACE_ENTRY(CMCSCannerReadStep, IDataPersist),
      INTERFACE_DELEGATE(IInputParameters, &CMCSCannerReadStep::InputParametersInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

namespace {

const wchar_t kScannerInput[] = L"Scanner";
const wchar_t kPointFillChoices[] = L"xy|xz|yz";

// Flags of the parameters: inputs, then the transient results, never saved
// except as the compact save keeps the integer and real ones.
const LONG kAddZerosFlags = 0x10 | PARAMKIND_INTEGER;
const LONG kObjectKind = 7;
const LONG kObjectResultFlags = PARAMFLAG_NOSAVE | PARAMFLAG_TRANSIENT | 0x20 | kObjectKind;
const LONG kIntegerResultFlags = PARAMFLAG_NOSAVE | PARAMFLAG_TRANSIENT | PARAMKIND_INTEGER;
const LONG kRealResultFlags = PARAMFLAG_NOSAVE | PARAMFLAG_TRANSIENT | PARAMKIND_REAL;

void AddIntegerParameter(IParameters* parameters, const wchar_t* name, LONG value, IUnknown* descriptor,
                         LONG flags) {
  SmartPtrAttach<IVariant> initial(NewIntegerValue(value));
  AddStepParameter(parameters, name, initial, descriptor, flags);
}

// The last index plus one, so eight names.
const LONG SCANNERREAD_PARAMETERCOUNT = SCANNERREAD_COUNTER + 1;

// The step's parameters, in the order of ScannerReadParameter.
const wchar_t* const kScannerReadParameters[SCANNERREAD_PARAMETERCOUNT] = {
    L"ReadTimeout(ms)", L"PointFill", L"AddZeros", L"Points", L"PointCount", L"Raw", L"Time", L"Counter",
};

// The scanner bound to input 0, or null.
IMCScanner* BoundScanner(IInputParameters* inputs) {
  // Each failure (no inputs, no bound value, no IMCScanner interface) returns null, so Execute
  // sees one case.
  if (!inputs) return nullptr;
  SmartPtrAttach<IUnknown> value;
  if (inputs->get_Input(0, &value) < 0 || !value) return nullptr;
  IMCScanner* scanner = nullptr;
  if (value->QueryInterface(IID_IMCScanner, reinterpret_cast<void**>(&scanner)) < 0) return nullptr;
  return scanner;
}

}  // namespace

// The collection interface is tried first, so an object that answers both is counted as a
// collection.
LONG ScannerPointCount(IUnknown* points) {
  if (!points) return 0;
  LONG count = 0;
  SmartPtrIID<ISimpleCollection, &IID_ISimpleCollection> collection(points);
  if (collection) {
    collection->get_Count(&count);
    return count;
  }
  SmartPtrIID<IDblVector, &IID_IDblVector> vector(points);
  if (vector) vector->get_Count(&count);
  return count;
}

LONG CMCSCannerReadStep::FinalConstruct() {
  HostCreationCheck construction;
  IInputParameters* inputs = InputParameters();
  if (inputs) {
    SmartPtrAttach<IString> name(ISCreate(kScannerInput));
    AddStepInput(inputs, name, IID_IMCScanner);
  }
  SmartPtrAttach<IString> choices(ISCreate(kPointFillChoices));
  const wchar_t* const* names = kScannerReadParameters;
  // The default 5000 is positive, so a run with default settings arms the scanner before reading.
  AddIntegerParameter(this, names[SCANNERREAD_READTIMEOUT], 5000, nullptr, PARAMKIND_INTEGER);
  // 0 selects the first choice, "xy".
  AddIntegerParameter(this, names[SCANNERREAD_POINTFILL], 0, choices, PARAMFLAG_CHOICE | PARAMKIND_INTEGER);
  AddIntegerParameter(this, names[SCANNERREAD_ADDZEROS], 0, nullptr, kAddZerosFlags);
  // The result parameters start as integer 0; Execute replaces "Points" and "Raw" with objects
  // through put_Item.
  AddIntegerParameter(this, names[SCANNERREAD_POINTS], 0, nullptr, kObjectResultFlags);
  AddIntegerParameter(this, names[SCANNERREAD_POINTCOUNT], 0, nullptr, kIntegerResultFlags);
  AddIntegerParameter(this, names[SCANNERREAD_RAW], 0, nullptr, kObjectResultFlags);
  AddIntegerParameter(this, names[SCANNERREAD_TIME], 0, nullptr, kRealResultFlags);
  AddIntegerParameter(this, names[SCANNERREAD_COUNTER], 0, nullptr, kIntegerResultFlags);
  return construction.Status();
}

LONG CMCSCannerReadStep::Execute(void*) {
  LONG places[SCANNERREAD_PARAMETERCOUNT];
  // Any missing name returns here, before the scanner is looked up or any parameter is written.
  if (LocateStepParameters(this, kScannerReadParameters, places) < 0) return STEPPARAMETER_MISSING;
  SmartPtrAttach<IMCScanner> scanner(BoundScanner(InputParameters()));
  if (!scanner) return E_FAIL;

  // The value is only compared with 0: 5000 arms the scanner, while 0 or -1 skip Arm; it is never
  // passed on as a timeout.
  if (ReadParameterLong(this, places[SCANNERREAD_READTIMEOUT], PARAMETERREAD_NOLOCK) > 0) scanner->Arm();
  SHORT pointFill = static_cast<SHORT>(ReadParameterLong(this, places[SCANNERREAD_POINTFILL], PARAMETERREAD_NOLOCK));
  SHORT addZeros = static_cast<SHORT>(ReadParameterLong(this, places[SCANNERREAD_ADDZEROS], PARAMETERREAD_NOLOCK));

  SmartPtrAttach<IUnknown> points;
  SmartPtrAttach<IUnknown> raw;
  double time = 0.0;
  LONG counter = 0;
  // Read's status is not checked: the outputs are written from whatever it left, so a null points
  // object gives "PointCount" 0.
  scanner->Read(pointFill, addZeros, &points, &raw, &time, &counter);

  // Every output is written; one that cannot be fails the run.
  RunFailures failures;
  // Each write is noted instead of returned, so all five are attempted even after one fails.
  failures.Note(put_Item(places[SCANNERREAD_POINTS], points));
  // The count is taken from the same points object just stored in "Points".
  failures.Note(WriteParameterLong(this, places[SCANNERREAD_POINTCOUNT], ScannerPointCount(points)));
  failures.Note(put_Item(places[SCANNERREAD_RAW], raw));
  failures.Note(WriteParameterDouble(this, places[SCANNERREAD_TIME], time));
  failures.Note(WriteParameterLong(this, places[SCANNERREAD_COUNTER], counter));
  return failures.Or(S_OK);
}

// The same page list as the write step.
LONG CMCSCannerReadStep::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(CREFString::CreateCollection, kScannerStepPages, pages);
}
