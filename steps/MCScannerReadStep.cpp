#include "MCScannerReadStep.h"

#include "HostComponents.h"
#include "ModuleExport.h"
#include "MotionStepCommon.h"
#include "PropertyPages.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCSCannerReadStep>::m_ObjectName = {13, L"MCScannerRead"};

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

// The scanner bound to input 0, or null.
IMCScanner* BoundScanner(IInputParameters* inputs) {
  if (!inputs) return nullptr;
  SmartPtrAttach<IUnknown> value;
  if (inputs->get_Input(0, &value) < 0 || !value) return nullptr;
  IMCScanner* scanner = nullptr;
  if (value->QueryInterface(IID_IMCScanner, reinterpret_cast<void**>(&scanner)) < 0) return nullptr;
  return scanner;
}

}  // namespace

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
  IInputParameters* inputs = InputParameters();
  if (inputs) {
    SmartPtrAttach<IString> name(ISCreate(kScannerInput));
    if (name) inputs->AddInput(name, IID_IMCScanner, 0);
  }
  SmartPtrAttach<IString> choices(ISCreate(kPointFillChoices));
  AddIntegerParameter(this, L"ReadTimeout(ms)", 5000, nullptr, PARAMKIND_INTEGER);
  AddIntegerParameter(this, L"PointFill", 0, choices, PARAMFLAG_CHOICE | PARAMKIND_INTEGER);
  AddIntegerParameter(this, L"AddZeros", 0, nullptr, kAddZerosFlags);
  AddIntegerParameter(this, L"Points", 0, nullptr, kObjectResultFlags);
  AddIntegerParameter(this, L"PointCount", 0, nullptr, kIntegerResultFlags);
  AddIntegerParameter(this, L"Raw", 0, nullptr, kObjectResultFlags);
  AddIntegerParameter(this, L"Time", 0, nullptr, kRealResultFlags);
  AddIntegerParameter(this, L"Counter", 0, nullptr, kIntegerResultFlags);
  return S_OK;
}

LONG CMCSCannerReadStep::Execute(void*) {
  SmartPtrAttach<IMCScanner> scanner(BoundScanner(InputParameters()));
  if (!scanner) return E_FAIL;

  if (ReadParameterLong(this, SCANNERREAD_READTIMEOUT, PARAMETERREAD_NOLOCK) > 0) scanner->Arm();
  SHORT pointFill = static_cast<SHORT>(ReadParameterLong(this, SCANNERREAD_POINTFILL, PARAMETERREAD_NOLOCK));
  SHORT addZeros = static_cast<SHORT>(ReadParameterLong(this, SCANNERREAD_ADDZEROS, PARAMETERREAD_NOLOCK));

  SmartPtrAttach<IUnknown> points;
  SmartPtrAttach<IUnknown> raw;
  double time = 0.0;
  LONG counter = 0;
  scanner->Read(pointFill, addZeros, &points, &raw, &time, &counter);

  put_Item(SCANNERREAD_POINTS, points);
  WriteParameterLong(this, SCANNERREAD_POINTCOUNT, ScannerPointCount(points));
  put_Item(SCANNERREAD_RAW, raw);
  WriteParameterDouble(this, SCANNERREAD_TIME, time);
  WriteParameterLong(this, SCANNERREAD_COUNTER, counter);
  return S_OK;
}

LONG CMCSCannerReadStep::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(CREFString::CreateCollection, kScannerStepPages, pages);
}
