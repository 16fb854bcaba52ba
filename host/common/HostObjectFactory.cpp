// Host components creating host components.
#include "HostObjectFactory.h"

#include "HostModuleEntry.h"
#include "HostModuleLoader.h"

namespace {

tagREFString TextOf(const wchar_t* text) { return {static_cast<LONG>(wcslen(text)), text}; }

}  // namespace

IComponentCollection* HostCollection() {
  // The held collection already carries a new reference; without one, Brindal's
  // GlobalComponentCollection is created with no collection to hand over, and a failure leaves
  // null.
  if (IComponentCollection* held = HeldHostCollection()) return held;
  IComponentCollection* collection = nullptr;
  CreateModuleComponent(TextOf(L"Brindal"), TextOf(L"GlobalComponentCollection"), nullptr,
                        &IID_IComponentCollection, reinterpret_cast<void**>(&collection));
  return collection;
}

namespace {

// The collection reference is released before returning, so the caller owns only the created
// object's reference; a failed creation returns null whatever was written.
void* CreateNamed(tagREFString name, const IID& iid) {
  IComponentCollection* collection = HostCollection();
  if (!collection) return nullptr;
  void* object = nullptr;
  if (collection->CreateComponent(name, &iid, &object) < 0) object = nullptr;
  collection->Release();
  return object;
}

// The names this file creates most, with their lengths known here.
const tagREFString kStringName = {15, L"CreatableString"};
const tagREFString kVariantName = {7, L"Variant"};

}  // namespace

void* CreateHostComponent(const wchar_t* name, const IID& iid) {
  if (!name) return nullptr;
  return CreateNamed(TextOf(name), iid);
}

IString* CreateHostString(tagREFString text) {
  IString* string = static_cast<IString*>(CreateNamed(kStringName, IID_IString));
  // A string whose SetText fails is released, so the caller never receives a partly set string.
  if (string && string->SetText(text) < 0) {
    string->Release();
    return nullptr;
  }
  return string;
}

IString* CreateHostString(const wchar_t* text) {
  // A null text becomes an empty string rather than a failure.
  return CreateHostString(text ? TextOf(text) : tagREFString{0, L""});
}

IVariant* CreateHostVariant() { return static_cast<IVariant*>(CreateNamed(kVariantName, IID_IVariant)); }
