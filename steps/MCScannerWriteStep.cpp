/*
 * Implements the MCScannerWrite step: FinalConstruct declares the "Scanner" and "Object" inputs
 * and one integer parameter, and Execute looks both inputs up by index and passes the object to
 * the scanner's Write. The input indexes follow the order of the AddStepInput calls.
 */
#include "MCScannerWriteStep.h"

#include "HostComponents.h"
#include "ModuleExport.h"
#include "MotionStepCommon.h"
#include "PropertyPages.h"

// 14 is the number of characters in "MCScannerWrite".
template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCSCannerWriteStep>::m_ObjectName = {14, L"MCScannerWrite"};

const InterfaceMapEntry<CMCSCannerWriteStep>* CMCSCannerWriteStep::InterfaceMap() {
  static const InterfaceMapEntry<CMCSCannerWriteStep> kMap[] = {
      INTERFACE_ENTRY(CMCSCannerWriteStep, IObjectInfo),
      INTERFACE_ENTRY(CMCSCannerWriteStep, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCSCannerWriteStep, IParameters),
      INTERFACE_ENTRY(CMCSCannerWriteStep, IStep),
      INTERFACE_ENTRY(CMCSCannerWriteStep, IBindableObject),
      INTERFACE_ENTRY(CMCSCannerWriteStep, IDataPersist),
      INTERFACE_ENTRY(CMCSCannerWriteStep, IReplicableObject),
      INTERFACE_DELEGATE(IInputParameters, &CMCSCannerWriteStep::InputParametersInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

namespace {

const wchar_t kScannerInput[] = L"Scanner";
const wchar_t kObjectInput[] = L"Object";
const LONG kDefaultReadTimeout = 5000;

// The object bound to input index (one reference), or null.
IUnknown* BoundObject(IInputParameters* inputs, LONG index) {
  if (!inputs) return nullptr;
  IUnknown* value = nullptr;
  // When get_Input fails but still hands back a value, that reference is released so the caller
  // gets null; on success the caller owns the returned reference.
  if (inputs->get_Input(index, &value) < 0 && value) {
    value->Release();
    value = nullptr;
  }
  return value;
}

}  // namespace

LONG CMCSCannerWriteStep::FinalConstruct() {
  HostCreationCheck construction;
  IInputParameters* inputs = InputParameters();
  if (inputs) {
    SmartPtrAttach<IString> scanner(ISCreate(kScannerInput));
    AddStepInput(inputs, scanner, IID_IMCScannerWrite);
    SmartPtrAttach<IString> object(CREFString::CreateString());
    if (object) {
      // The length is the array size without its terminator: 7 - 1 = 6 for "Object".
      object->SetText(tagREFString{static_cast<LONG>(sizeof kObjectInput / sizeof kObjectInput[0] - 1), kObjectInput});
      // Typed IUnknown, so any object can be bound here.
      AddStepInput(inputs, object, IID_IUnknown);
    }
  }
  SmartPtrAttach<IVariant> timeout(CREFString::CreateVariant());
  if (timeout) timeout->put_Long(kDefaultReadTimeout);
  // Execute never reads this parameter.
  AddStepParameter(this, L"ReadTimeout(ms)", timeout, nullptr, PARAMKIND_INTEGER);
  return construction.Status();
}

LONG CMCSCannerWriteStep::Execute(void*) {
  SmartPtrAttach<IUnknown> bound(BoundObject(InputParameters(), SCANNERWRITE_INPUT_SCANNER));
  SmartPtrIID<IMCScannerWrite, &IID_IMCScannerWrite> scanner(bound.Get());
  // The bound object's holder is released once the IMCScannerWrite interface has been taken from
  // it.
  bound.Release();
  if (!scanner) return E_FAIL;

  SmartPtrAttach<IUnknown> object(BoundObject(InputParameters(), SCANNERWRITE_INPUT_OBJECT));
  // Write's result is ignored and the object may be null.
  scanner->Write(object);
  return S_OK;
}

LONG CMCSCannerWriteStep::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(CREFString::CreateCollection, kScannerStepPages, pages);
}
