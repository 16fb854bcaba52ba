/*
 * Gives the motion steps their shared plumbing: the settings component, the "MotionControl" input
 * and its controller, variant reads and writes of parameter slots, and locating a step's
 * parameters by name after the collection has been reordered. The same code copies the
 * controller's positions into a parameter family and persists the settings after the parameters. A
 * capture runs in a fixed order: locate the family, fetch the controller from input 0, read its
 * position vector, read the axis mask, then write one double per selected axis. Settings travel
 * only through their own Save and Load: into a folder-stream entry, an XML child element, or an
 * in-memory folder stream when a step is copied.
 */
#include "MotionStepCommon.h"

#include <wchar.h>

#include "HostComponents.h"

const wchar_t kMotionSettingsComponent[] = L"MotionSettings";
const wchar_t kMotionSettingsBaseComponent[] = L"MotionSettingsBase";
const wchar_t kMotionSettingsEntry[] = L"MotionSettings";

namespace {

const wchar_t kMotionControlInput[] = L"MotionControl";
// The host's folder stream, empty and in memory when created.
const wchar_t kMemoryFolderComponent[] = L"FolderStreamFile";

// Builds a counted reference without copying text: the length comes from wcslen, so text must be
// NUL-terminated and must outlive the result.
tagREFString RefOf(const wchar_t* text) { return {static_cast<LONG>(wcslen(text)), text}; }

// The current value of parameter index as a variant, or null.
IVariant* ReadParameterVariant(IParameters* parameters, LONG index, ParameterReadLock lock) {
  if (!parameters) return nullptr;
  IVariant* value = nullptr;
  // Anything other than PARAMETERREAD_LOCKING takes the NOLOCK read.
  LONG status = lock == PARAMETERREAD_LOCKING ? parameters->get_ItemVariant(index, &value)
                                              : parameters->get_ItemVariantNOLOCK(index, &value);
  // A variant handed out together with a failing status is released, so every failure reaches the
  // caller as null.
  if (status < 0) {
    if (value) value->Release();
    return nullptr;
  }
  return value;
}

LONG StoreParameterValue(IParameters* parameters, LONG index, IVariant* value) {
  if (!parameters) return E_POINTER;
  // The write helpers pass whatever their factory returned, so a failed allocation shows up here
  // as E_FAIL and the parameter keeps its old value.
  if (!value) return E_FAIL;
  return parameters->put_Item(index, value);
}

}  // namespace

LONG SelectedAxisCount(SHORT mask) {
  uint32_t bits = AxisSelectionBits(mask);
  LONG count = 0;
  // Each pass clears the lowest set bit, so the loop runs once per selected axis: mask 7 counts 3,
  // and mask -1 sign-extends to 0xFFFFFFFF and counts 32.
  for (; bits != 0; bits &= bits - 1) ++count;
  return count;
}

SHORT AxisMaskWithout(SHORT mask, uint32_t excluded) {
  // The low 16 excluded bits clear mask bits directly: mask 0x00FF with excluded 0x0006 keeps
  // 0x00F9, which is axes 0 and 3 to 7.
  uint32_t kept = static_cast<uint16_t>(mask) & ~(excluded & 0xFFFFu);
  // Axes 16 and above can only be dropped by clearing the sign bit, which drops axis 15 as well:
  // mask -1 with excluded 0x00010000 gives 0x7FFF, axes 0 to 14.
  if ((excluded & 0xFFFF0000u) != 0) kept &= 0x7FFFu;
  return static_cast<SHORT>(static_cast<uint16_t>(kept));
}

IUnknown* CreateMotionSettings(const wchar_t* component, const IID& iid) {
  return CreateOptionalObject(RefOf(component), &iid);
}

SHORT ReadAxisMask(IUnknown* settings, SHORT preset) {
  SHORT mask = preset;
  SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> base(settings);
  // The status is ignored, so when settings lack IMotionSettingsBase or the call writes nothing,
  // the preset is returned.
  if (base) base->get_AxisMask(&mask);
  return mask;
}

IMotionSettings* MotionSettingsOf(IUnknown* settings) {
  if (!settings) return nullptr;
  IMotionSettings* prepared = nullptr;
  // The caller must release the reference QueryInterface added; a settings object answering only
  // IMotionSettingsBase gives null.
  if (settings->QueryInterface(IID_IMotionSettings, reinterpret_cast<void**>(&prepared)) < 0) return nullptr;
  return prepared;
}

LONG RegisterMotionControlInput(IInputParameters* inputs) {
  // No inputs object counts as success, so a step can still be built on a host without that
  // component.
  if (!inputs) return S_OK;
  SmartPtrAttach<IString> name(ISCreate(kMotionControlInput));
  return AddStepInput(inputs, name, IID_IMotionControl);
}

LONG AddStepInput(IInputParameters* inputs, IString* name, const IID& iid) {
  if (!inputs) return S_OK;
  if (!name) return E_FAIL;  // counted where the name was not made
  LONG status = inputs->AddInput(name, iid, 0);
  // Recording the refusal makes the step under construction fail its HostCreationCheck.
  if (status < 0) NoteConstructionFailure();
  return status;
}

IMotionControl* GetMotionController(IInputParameters* inputs) {
  if (!inputs) return nullptr;
  SmartPtrAttach<IUnknown> bound;
  // bound owns the reference get_Input hands out and drops it on return; only the QueryInterface
  // reference in controller survives.
  if (inputs->get_Input(0, &bound) < 0 || !bound) return nullptr;
  IMotionControl* controller = nullptr;
  if (bound->QueryInterface(IID_IMotionControl, reinterpret_cast<void**>(&controller)) < 0) return nullptr;
  return controller;
}

double ReadParameterDouble(IParameters* parameters, LONG index, ParameterReadLock lock) {
  SmartPtrAttach<IVariant> value(ReadParameterVariant(parameters, index, lock));
  // A failed read and a stored zero both reach the caller as 0.0.
  return value ? value->get_Double() : 0.0;
}

LONG ReadParameterLong(IParameters* parameters, LONG index, ParameterReadLock lock) {
  SmartPtrAttach<IVariant> value(ReadParameterVariant(parameters, index, lock));
  return value ? value->get_Long() : 0;
}

LONG WriteParameterDouble(IParameters* parameters, LONG index, double value) {
  SmartPtrAttach<IVariant> variant(NewRealValue(value));
  return StoreParameterValue(parameters, index, variant);
}

LONG WriteParameterLong(IParameters* parameters, LONG index, LONG value) {
  SmartPtrAttach<IVariant> variant(CREFString::CreateVariant());
  // put_Long is skipped when creation failed; the null then makes StoreParameterValue return
  // E_FAIL.
  if (variant) variant->put_Long(value);
  return StoreParameterValue(parameters, index, variant);
}

LONG WriteParameterInteger(IParameters* parameters, LONG index, LONG value) {
  SmartPtrAttach<IVariant> variant(IVCreate(value));
  return StoreParameterValue(parameters, index, variant);
}

IVariant* NewIntegerValue(LONG value) { return IVCreate(value); }

IVariant* NewRealValue(double value) {
  IVariant* variant = CREFString::CreateVariant();
  if (variant) variant->put_Double(value);
  return variant;
}

LONG AddStepParameter(IParameters* parameters, const wchar_t* name, IVariant* value, IUnknown* descriptor,
                      LONG flags) {
  if (!parameters) return E_POINTER;
  SmartPtrAttach<IString> text(ISCreate(name));
  // The NOLOCK add runs inside the collection's guard, and the unlock runs whatever the add
  // returned, keeping the bracket balanced.
  parameters->CollectionLock();
  LONG status = parameters->AddNOLOCK(text, value, descriptor, flags);
  parameters->CollectionUnlock();
  if (status < 0) NoteConstructionFailure();  // a step without it is not made
  return status;
}

LONG AddStepParameterFamily(IParameters* parameters, const wchar_t* const names[], IVariant* (*makeValue)(),
                            LONG flags) {
  // names must have MOTION_FAMILY_SIZE entries; each member gets a fresh variant, and the first
  // failure stops the loop with earlier members already appended.
  for (LONG member = 0; member < MOTION_FAMILY_SIZE; ++member) {
    SmartPtrAttach<IVariant> value(makeValue());
    LONG status = AddStepParameter(parameters, names[member], value, nullptr, flags);
    if (status < 0) return status;
  }
  return S_OK;
}

namespace {

// True when the parameter at index is called name (length characters).
bool ParameterCalled(IParameters* parameters, LONG index, const wchar_t* name, LONG length) {
  IString* actual = nullptr;
  // A failed name read or a null name counts as no match; a name handed out with a failure is
  // still released.
  if (parameters->get_ItemNameNOLOCK(index, &actual) < 0 || !actual) {
    if (actual) actual->Release();
    return false;
  }
  const wchar_t* text = nullptr;
  LONG textLength = 0;
  // An empty name may come with a null text pointer; a non-empty one needs text before it is
  // compared.
  bool same = actual->GetText(&text, &textLength) >= 0 && (textLength == 0 || text) &&
              ParameterNamesMatch(text, textLength, name, length);
  actual->Release();
  return same;
}

}  // namespace

LONG LocateStepParameter(IParameters* parameters, LONG expected, const wchar_t* name) {
  if (!parameters || !name) return -1;
  const LONG length = static_cast<LONG>(wcslen(name));
  if (ParameterCalled(parameters, expected, name, length)) return expected;
  // Moved or gone: the lowest index that carries the name, as a lookup by
  // name finds it.
  LONG count = 0;
  if (parameters->get_Count(&count) < 0) return -1;
  // The expected index is skipped because it already failed; a failing get_Count gives -1, the
  // same as a missing name.
  for (LONG index = 0; index < count; ++index) {
    if (index != expected && ParameterCalled(parameters, index, name, length)) return index;
  }
  return -1;
}

LONG LocateStepParameters(IParameters* parameters, const wchar_t* const names[], LONG first, LONG count,
                          LONG places[]) {
  // places is indexed by k itself, so, like names, it needs at least first + count entries;
  // entries after the first missing name stay unwritten.
  for (LONG k = first; k < first + count; ++k) {
    places[k] = LocateStepParameter(parameters, k, names[k]);
    if (places[k] < 0) return STEPPARAMETER_MISSING;
  }
  return S_OK;
}

LONG ReadControllerPositions(IMotionControl* controller, IDblVector** positions) {
  if (!positions) return E_POINTER;
  *positions = nullptr;
  if (!controller) return E_INVALIDARG;
  IDblVector* vector = nullptr;
  LONG status = controller->get_Position(&vector);
  if (status < 0) {
    if (vector) vector->Release();
    return status;
  }
  if (!vector) return E_FAIL;
  *positions = vector;
  return status;
}

LONG StoreSelectedPositions(IParameters* parameters, IDblVector* positions, SHORT mask, const LONG family[]) {
  if (!parameters || !positions) return E_POINTER;
  LONG count = 0;
  LONG status = positions->get_Count(&count);
  if (status < 0) return status;
  LONG place = 0;
  // Example: count 4 and mask 0x000A select axes 1 and 3; axis 1 goes to family[0] and axis 3 to
  // family[1].
  for (LONG axis = 0; axis < AxesToVisit(count); ++axis) {
    if (!IsAxisSelected(mask, axis)) continue;
    LONG j = place++;
    // This is reached only when more than eight selected axes lie below the vector's count.
    if (j >= MOTION_FAMILY_SIZE) break;  // the family has no member for it
    double value = 0.0;
    status = positions->get_Item(axis, &value);
    if (status < 0) return status;  // no position read: nothing stored for it
    status = WriteParameterDouble(parameters, family[j], value);
    if (status < 0) return status;
  }
  return S_OK;
}

LONG CaptureTaughtPositions(IParameters* parameters, IInputParameters* inputs, IUnknown* settings,
                            const wchar_t* const names[], LONG base) {
  // places is indexed by j, not base + j, matching the selection-order indexing of
  // StoreSelectedPositions.
  LONG places[MOTION_FAMILY_SIZE];
  for (LONG j = 0; j < MOTION_FAMILY_SIZE; ++j) {
    // Every member is located before the controller is asked, so a missing member leaves all
    // parameters untouched.
    places[j] = LocateStepParameter(parameters, base + j, names[base + j]);
    if (places[j] < 0) return STEPPARAMETER_MISSING;
  }
  SmartPtrAttach<IMotionControl> controller(GetMotionController(inputs));
  if (!controller) return E_INVALIDARG;
  SmartPtrAttach<IDblVector> positions;
  LONG status = ReadControllerPositions(controller, &positions);
  if (status < 0) return status;
  // With no settings, every axis below the vector's count is selected, and at most eight are
  // stored.
  SHORT mask = ReadAxisMask(settings, AXISMASK_ALL);
  return StoreSelectedPositions(parameters, positions, mask, places);
}

LONG WriteMotionSettingsEntry(IFolderStream* folder, IUnknown* settings) {
  if (!folder) return E_POINTER;
  SmartPtrAttach<IString> name(ISCreate(kMotionSettingsEntry));
  return folder->WriteObject(name, settings, 0);
}

LONG ReadMotionSettingsEntry(IFolderStream* folder, SmartPtr<IUnknown>& settings) {
  if (!folder) return E_POINTER;
  SmartPtrAttach<IString> name(ISCreate(kMotionSettingsEntry));
  // The slot is in and out: the stream loads into the object it is given or
  // puts a new one in its place, releasing the reference it was handed.
  IUnknown* slot = settings.Get();
  // The extra reference is the one the stream either keeps or releases when it puts a new object
  // in slot; Attach then adopts whatever slot holds.
  if (slot) slot->AddRef();
  LONG status = folder->ReadObject(name, &slot, 0);
  settings.Attach(slot);
  return status;
}

LONG WriteMotionSettingsElement(IXMLStream* xml, IUnknown* settings, LONG mode) {
  if (!xml) return E_POINTER;
  SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(settings);
  if (!persist) return S_FALSE;
  SmartPtrAttach<IString> name(ISCreate(kMotionSettingsEntry));
  if (!name) return E_FAIL;
  // The element is opened only after persist and name exist, so those failures write nothing.
  LONG status = xml->BeginElement(name, 0, 0);
  if (status < 0) return status;
  status = persist->Save(xml, mode);
  // Closing the element even after a failed Save keeps the stream's nesting balanced; Save's
  // failure still wins over the close's.
  LONG closed = xml->EndElement();
  if (status < 0) return status;
  return closed < 0 ? closed : S_OK;
}

LONG ReadMotionSettingsElement(IXMLStream* xml, IUnknown* settings) {
  if (!xml) return E_POINTER;
  SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(settings);
  if (!persist) return S_FALSE;
  tagREFString attributes = {0, nullptr};
  SmartPtrAttach<IXMLStream> element;
  LONG status = xml->OpenElement(RefOf(kMotionSettingsEntry), &attributes, &element, 1);
  // A missing element, or a success without one, gives S_FALSE, which LoadMotionStep does not
  // report as an error.
  if (FoundNothing(status) || (status >= 0 && !element)) return S_FALSE;
  if (status < 0) return status;
  return persist->Load(element, 0);
}

LONG ReplicateMotionSettings(IUnknown* settings, IUnknown* copy) {
  if (!settings) return S_OK;
  if (!copy) return E_POINTER;
  SmartPtrIID<IDataPersist, &IID_IDataPersist> source(settings);
  SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> copySettings(copy);
  // The target is reached through the copy's IMotionSettingsBase side, so a copy without it yields
  // E_FAIL.
  SmartPtrIID<IDataPersist, &IID_IDataPersist> target(copySettings.Get());
  if (!source || !target) return E_FAIL;
  SmartPtrAttach<IFolderStream> memory(
      static_cast<IFolderStream*>(CreateObject(RefOf(kMemoryFolderComponent), &IID_IFolderStream)));
  if (!memory) return E_FAIL;
  LONG status = source->Save(memory, 0);
  if (status < 0) return status;
  status = target->Load(memory, 0);
  // Positive Load statuses are flattened to S_OK.
  return status < 0 ? status : S_OK;
}
