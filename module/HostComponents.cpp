// CreateObject, GetComponentString, the six cached factories, ISCreate and
// IVCreate.
#include "HostComponents.h"

#include <string.h>

#include "CachedDescriptor.h"
#include "ModuleLoader.h"
#include "SmartPtr.h"

namespace {

// Host objects this thread asked for and did not get.
thread_local unsigned long tMissedHostObjects = 0;
// Of those, the ones a base's constructor missed (CreateOptionalBasePart)
// and the next HostCreationCheck has not counted yet: 0 or 1.
thread_local unsigned long tHeldBaseMisses = 0;

tagREFString TextOf(const wchar_t* text) { return {static_cast<LONG>(wcslen(text)), text}; }

// A new instance from the descriptor as *iid, or null.
void* CreateFromDescriptor(IComponentString* descriptor, const IID* iid) {
  void* object = nullptr;
  if (!descriptor || descriptor->CreateInstance(iid, &object) < 0 || !object) {
    ++tMissedHostObjects;
    return nullptr;
  }
  return object;
}

// Descriptor of a Quorvel component for the three fallback factories: from
// the collection handed to the module when there is one, else built by hand
// from Brindal's "ComponentString".
IComponentString* FallbackDescriptor(CachedDescriptor& cache, const wchar_t* componentName) {
  if (IComponentString* cached = cache.Get()) return cached;

  IComponentString* descriptor = nullptr;
  if (IComponentCollection* collection = HeldGlobalComponents()) {
    collection->CreateComponent(TextOf(componentName), nullptr, reinterpret_cast<void**>(&descriptor));
    collection->Release();
  }
  if (!descriptor) {
    CREATEFUNCTION create = MODULECreateFunction(TextOf(L"Brindal"), TextOf(L"ComponentString"));
    if (create) create(nullptr, &IID_IComponentString, reinterpret_cast<void**>(&descriptor));
    if (descriptor) {
      descriptor->SetField(COMPONENTFIELD_MODULE, TextOf(L"Quorvel"));
      descriptor->SetField(COMPONENTFIELD_NAME, TextOf(componentName));
    }
  }
  return cache.Fill(descriptor);
}

// Descriptor of a component looked up by name in the collection.
IComponentString* LookedUpDescriptor(CachedDescriptor& cache, const char* componentName) {
  if (IComponentString* cached = cache.Get()) return cached;
  SmartPtrAttach<IString> name(ISCreate(componentName, static_cast<LONG>(strlen(componentName))));
  if (!name.Get()) return nullptr;
  return cache.Fill(GetComponentString(name));
}

// Number of continuation bytes announced by a lead byte: the leading one
// bits after the first.
int ContinuationBytesOf(unsigned char lead) {
  int ones = 0;
  while (ones < 8 && (lead & (0x80u >> ones))) ++ones;
  return ones - 1;
}

}  // namespace

IUnknown* CreateObject(tagREFString name, const IID* iid) {
  IComponentCollection* collection = GLOBALComponents();
  if (!collection) return nullptr;
  IUnknown* object = nullptr;
  collection->CreateComponent(name, iid, reinterpret_cast<void**>(&object));
  collection->Release();
  if (!object) ++tMissedHostObjects;
  return object;
}

bool HostLacksComponent(LONG status) { return status == E_FAIL; }

IUnknown* CreateOptionalObject(tagREFString name, const IID* iid) {
  IComponentCollection* collection = GLOBALComponents();
  if (!collection) return nullptr;  // no host: nothing to have
  IUnknown* object = nullptr;
  LONG status = collection->CreateComponent(name, iid, reinterpret_cast<void**>(&object));
  collection->Release();
  if (status < 0) {
    if (object) object->Release();  // an output left behind by a failing call is not ours
    object = nullptr;
    // The rule of HostLacksComponent: an absent component leaves the part
    // out; the host's failure to make one it has fails the object.
    if (HostLacksComponent(status)) return nullptr;
  }
  if (!object) ++tMissedHostObjects;
  return object;
}

IUnknown* CreateOptionalBasePart(tagREFString name, const IID* iid) {
  unsigned long before = tMissedHostObjects;
  IUnknown* object = CreateOptionalObject(name, iid);
  tHeldBaseMisses = tMissedHostObjects - before;
  return object;
}

HostCreationCheck::HostCreationCheck() : m_Start(tMissedHostObjects - tHeldBaseMisses) { tHeldBaseMisses = 0; }

void NoteConstructionFailure() { ++tMissedHostObjects; }

LONG HostCreationCheck::Status() const { return tMissedHostObjects == m_Start ? S_OK : E_FAIL; }

IComponentString* GetComponentString(IString* name) {
  if (!name) return nullptr;
  IComponentCollection* collection = GLOBALComponents();
  if (!collection) return nullptr;
  IComponentString* descriptor = nullptr;
  LONG index = -1;
  if (collection->get_Index(name, &index) >= 0) {
    IUnknown* item = nullptr;
    collection->get_Item(index, &item);
    if (item) {
      item->QueryInterface(IID_IComponentString, reinterpret_cast<void**>(&descriptor));
      item->Release();
    }
  }
  collection->Release();
  return descriptor;
}

IString* CREFString::CreateString() {
  static CachedDescriptor gStringComponent;
  return static_cast<IString*>(CreateFromDescriptor(FallbackDescriptor(gStringComponent, L"CreatableString"),
                                                    &IID_ICreatableString));
}

IVariant* CREFString::CreateVariant() {
  static CachedDescriptor gVariantComponent;
  return static_cast<IVariant*>(
      CreateFromDescriptor(FallbackDescriptor(gVariantComponent, L"Variant"), &IID_IVariant));
}

ISuperCollection* CREFString::CreateCollection() {
  static CachedDescriptor gCollectionComponent;
  return static_cast<ISuperCollection*>(CreateFromDescriptor(
      FallbackDescriptor(gCollectionComponent, L"SuperCollection"), &IID_ISuperCollection));
}

ISuperCollection* BASEObject::CreateNamedCollection() {
  static CachedDescriptor gSuperCollection;
  return static_cast<ISuperCollection*>(
      CreateFromDescriptor(LookedUpDescriptor(gSuperCollection, "SuperCollection"), &IID_ISuperCollection));
}

IDblVector* BASEObject::CreateDBLVector() {
  static CachedDescriptor gDblVector;
  return static_cast<IDblVector*>(
      CreateFromDescriptor(LookedUpDescriptor(gDblVector, "DblVector"), &IID_IDblVector));
}

IUIVerbCollection* UIObject::CreateUIVerbCollection() {
  static CachedDescriptor gUIVerbCollection;
  return static_cast<IUIVerbCollection*>(CreateFromDescriptor(
      LookedUpDescriptor(gUIVerbCollection, "UIVerbCollection"), &IID_IUIVerbCollection));
}

IString* ISCreate(const char* text, LONG length) {
  IString* result = CREFString::CreateString();
  if (!result || length <= 0 || !text) return result;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  LONG i = 0;
  while (i < length) {
    unsigned char lead = bytes[i++];
    uint32_t character;
    if (lead < 0x80) {
      character = lead;
    } else if ((lead & 0xC0) != 0xC0 || i == length) {
      // A stray continuation byte, or a lead byte with nothing after it.
      character = lead & 0x3F;
    } else {
      int continuation = ContinuationBytesOf(lead);
      int leadBits = 7 - (continuation + 1);
      character = leadBits > 0 ? (lead & ((1u << leadBits) - 1)) : 0;
      // A sequence cut short by the end of the input keeps the bytes present.
      for (int k = 0; k < continuation && i < length; ++k) character = (character << 6) | (bytes[i++] & 0x3F);
    }
    wchar_t wide = static_cast<wchar_t>(character);
    result->Append({1, &wide});
  }
  return result;
}

IString* ISCreate(const tagREFString& text) {
  IString* result = CREFString::CreateString();
  if (result) result->SetText(text);
  return result;
}

IString* ISCreate(const wchar_t* text) {
  IString* result = CREFString::CreateString();
  if (result) result->SetText({text ? static_cast<LONG>(wcslen(text)) : 0, text ? text : L""});
  return result;
}

IVariant* IVCreate(IString* value) {
  IVariant* result = CREFString::CreateVariant();
  if (result) result->put_String(value);
  return result;
}

IVariant* IVCreate(LONG value) {
  IVariant* result = CREFString::CreateVariant();
  if (result) result->put_Long(value);
  return result;
}
