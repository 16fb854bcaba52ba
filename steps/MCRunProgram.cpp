#include "MCRunProgram.h"

#include "Geometry.h"
#include "HostComponents.h"
#include "ModuleExport.h"
#include "MotionStepCommon.h"
#include "PropertyPages.h"

template <>
MODULE_EXPORT tagREFString IObjectInfoImpl<CMCRunProgram>::m_ObjectName = {12, L"MCRunProgram"};

const InterfaceMapEntry<CMCRunProgram>* CMCRunProgram::InterfaceMap() {
  static const InterfaceMapEntry<CMCRunProgram> kMap[] = {
      INTERFACE_ENTRY(CMCRunProgram, IObjectInfo),
      INTERFACE_ENTRY(CMCRunProgram, IUIPropertyPageSpecify),
      INTERFACE_ENTRY(CMCRunProgram, IParameters),
      INTERFACE_ENTRY(CMCRunProgram, IStep),
      INTERFACE_ENTRY(CMCRunProgram, IBindableObject),
      INTERFACE_ENTRY(CMCRunProgram, IDataPersist),
      INTERFACE_ENTRY(CMCRunProgram, IReplicableObject),
      INTERFACE_DELEGATE(IInputParameters, &CMCRunProgram::InputParametersInner),
      INTERFACE_MAP_END,
  };
  return kMap;
}

namespace {

const wchar_t kPointInput[] = L"Point";
const wchar_t kDefaultName[] = L"Name";
const LONG RUNPROGRAM_PARAMETERCOUNT = RUNPROGRAM_AUXILARYFLAGS + 1;

// The step's parameters, in the order of RunProgramParameter.
const wchar_t* const kRunProgramParameters[RUNPROGRAM_PARAMETERCOUNT] = {
    L"ProgramName", L"RoutineName", L"WaitTime", L"Auxilary Flags",
};

// The move to the point: x, y and z, for every axis, waiting.
const LONG kPointCoordinates = 3;
const LONG kMoveWaits = 1;

// Appends a parameter whose value is handed to the collection as it is (a
// string is wrapped in a variant by the collection), inside the collection
// bracket.
void AddParameterValue(IParameters* parameters, const wchar_t* name, IUnknown* value, LONG flags) {
  SmartPtrAttach<IString> text(ISCreate(name));
  parameters->CollectionLock();
  LONG status = parameters->AddNOLOCK(text, value, nullptr, flags);
  parameters->CollectionUnlock();
  if (status < 0) NoteConstructionFailure();  // a step without it is not made
}

// The variant of parameter index, read under the collection lock; null when
// the read fails.
IVariant* ReadNameVariant(IParameters* parameters, LONG index) {
  IVariant* value = nullptr;
  if (parameters->get_ItemVariant(index, &value) < 0 && value) {
    value->Release();
    value = nullptr;
  }
  return value;
}

// The string a name variant holds, or null.
IString* NameString(IVariant* value) {
  IString* text = nullptr;
  if (value) value->get_String(&text);
  return text;
}

// A view of the text of name: length 0 and a null pointer when there is
// none. Valid while name lives unchanged.
tagREFString NameText(IString* name) {
  tagREFString text = {0, nullptr};
  if (!name) return text;
  const wchar_t* characters = nullptr;
  LONG length = 0;
  if (name->GetText(&characters, &length) < 0 || length < 0 || (length > 0 && !characters)) return text;
  text.m_Length = length;
  text.m_Text = characters;
  return text;
}

// Moves every axis of controller to the point's coordinates and waits.
void MoveToPoint(IMotionControl* controller, IPoint* point) {
  double x = 0.0, y = 0.0, z = 0.0;
  point->get_Coordinates(&x, &y, &z);
  SmartPtrAttach<IDblVector> target(
      static_cast<IDblVector*>(CreateObject(tagREFString{9, L"DblVector"}, &IID_IDblVector)));
  if (!target) return;
  target->put_Count(kPointCoordinates);
  target->put_Item(0, x);
  target->put_Item(1, y);
  target->put_Item(2, z);
  LONG result = 0;
  controller->Move(AXISMASK_ALL, target, kMoveWaits, &result);
}

}  // namespace

LONG CMCRunProgram::FinalConstruct() {
  HostCreationCheck construction;
  IInputParameters* inputs = InputParameters();
  RegisterMotionControlInput(inputs);
  if (inputs) {
    SmartPtrAttach<IString> point(ISCreate(kPointInput));
    AddStepInput(inputs, point, IID_IPoint);
  }
  SmartPtrAttach<IString> program(ISCreate(kDefaultName));
  AddParameterValue(this, kRunProgramParameters[RUNPROGRAM_PROGRAMNAME], program, PARAMKIND_FILENAME);
  SmartPtrAttach<IString> routine(ISCreate(kDefaultName));
  AddParameterValue(this, kRunProgramParameters[RUNPROGRAM_ROUTINENAME], routine, PARAMKIND_FILENAME);
  SmartPtrAttach<IVariant> waitTime(NewIntegerValue(0));
  AddParameterValue(this, kRunProgramParameters[RUNPROGRAM_WAITTIME], waitTime, PARAMKIND_INTEGER);
  SmartPtrAttach<IVariant> flags(NewIntegerValue(0));
  AddParameterValue(this, kRunProgramParameters[RUNPROGRAM_AUXILARYFLAGS], flags, 0);
  return construction.Status();
}

IMotionControl* CMCRunProgram::BoundController() {
  IInputParameters* inputs = InputParameters();
  if (!inputs) return nullptr;
  SmartPtrAttach<IUnknown> item;
  if (inputs->get_Item(RUNPROGRAM_INPUT_MOTIONCONTROL, &item) < 0 || !item) return nullptr;
  SmartPtrIID<IInputParameter, &IID_IInputParameter> binding(item.Get());
  if (!binding) return nullptr;
  SmartPtrAttach<IUnknown> value;
  if (binding->get_Value(&value) < 0 || !value) return nullptr;
  IMotionControl* controller = nullptr;
  if (value->QueryInterface(IID_IMotionControl, reinterpret_cast<void**>(&controller)) < 0) return nullptr;
  return controller;
}

IPoint* CMCRunProgram::BoundPoint() {
  IInputParameters* inputs = InputParameters();
  if (!inputs) return nullptr;
  SmartPtrAttach<IUnknown> value;
  if (inputs->get_Input(RUNPROGRAM_INPUT_POINT, &value) < 0 || !value) return nullptr;
  IPoint* point = nullptr;
  if (value->QueryInterface(IID_IPoint, reinterpret_cast<void**>(&point)) < 0) return nullptr;
  return point;
}

LONG CMCRunProgram::Execute(void*) {
  LONG places[RUNPROGRAM_PARAMETERCOUNT];
  if (LocateStepParameters(this, kRunProgramParameters, places) < 0) return STEPPARAMETER_MISSING;
  SmartPtrAttach<IMotionControl> controller(BoundController());
  SmartPtrAttach<IPoint> point(BoundPoint());
  if (controller && point) MoveToPoint(controller, point);

  SmartPtrAttach<IVariant> programName(ReadNameVariant(this, places[RUNPROGRAM_PROGRAMNAME]));
  SmartPtrAttach<IVariant> routineName(ReadNameVariant(this, places[RUNPROGRAM_ROUTINENAME]));
  LONG auxiliaryFlags = ReadParameterLong(this, places[RUNPROGRAM_AUXILARYFLAGS], PARAMETERREAD_NOLOCK);

  if (!controller) return E_INVALIDARG;
  SmartPtrIID<IProgrammableController, &IID_IProgrammableController> programs(controller.Get());
  if (!programs) return E_NOINTERFACE;

  {
    SmartPtrAttach<IString> program(NameString(programName));
    // A program that did not load leaves whichever program was there
    // before: running the routine would run that program's routine.
    LONG status = programs->LoadProgram(NameText(program));
    if (status < 0) return status;
  }
  SmartPtrAttach<IString> routine(NameString(routineName));
  LONG waitTime = ReadParameterLong(this, places[RUNPROGRAM_WAITTIME], PARAMETERREAD_NOLOCK);
  LONG status = programs->RunRoutine(NameText(routine), waitTime, auxiliaryFlags);
  return status < 0 ? status : S_OK;
}

LONG CMCRunProgram::GetPages(LONG, INamedCollection** pages, IUnknown**) {
  return CreatePropertyPages(CreateSuperCollectionByName, kParameterStepPages, pages);
}
