/*
 * Reads a step's declared inputs and builds the host objects a test needs to bind them: input
 * parameter descriptors, collection monikers and named collections. Each builder returns its
 * object with the caller's reference, or null on any failure, and the bind helpers hand those
 * objects to the step's parameter list or to its bind call.
 */
#include "StepInputs.h"

#include "Collections.h"
#include "HostComponents.h"
#include "HostInputs.h"
#include "Inputs.h"
#include "SmartPtr.h"
#include "StepInterfaces.h"
#include "TextOf.h"

std::vector<DeclaredStepInput> DeclaredStepInputs(IUnknown* step) {
  std::vector<DeclaredStepInput> inputs;
  SmartPtrIID<IInputParameters, &IID_IInputParameters> declared(step);
  if (!declared) return inputs;
  LONG count = 0;
  // A failing get_Count leaves count at zero, giving an empty list.
  declared->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    // Defaults kept when the name or the binding's identifier cannot be read.
    DeclaredStepInput input = {L"<none>", IID_NULL};
    SmartPtrAttach<IString> name;
    if (declared->get_ItemName(i, &name) >= 0) input.name = TextOf(name);
    SmartPtrAttach<IUnknown> item;
    declared->get_Item(i, &item);
    // The item is queried for IInputParameter; an item without it leaves the identifier at
    // IID_NULL.
    SmartPtrIID<IInputParameter, &IID_IInputParameter> binding(item.Get());
    if (binding) binding->get_IID(&input.iid);
    inputs.push_back(input);
  }
  return inputs;
}

bool HasInputs(IUnknown* step, const std::vector<std::wstring>& names, const std::vector<const IID*>& iids) {
  std::vector<DeclaredStepInput> inputs = DeclaredStepInputs(step);
  // All three lists must have the same length and match position by position, so the declared
  // order matters.
  if (inputs.size() != names.size() || names.size() != iids.size()) return false;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].name != names[i] || !(inputs[i].iid == *iids[i])) return false;
  }
  return true;
}

IUnknown* NewBindingTo(IUnknown* source) {
  SmartPtrAttach<IInputParameter> binding(
      static_cast<IInputParameter*>(CreateObject(RefOf(L"InputParameter"), &IID_IInputParameter)));
  if (!binding || binding->put_Source(source) < 0) return nullptr;
  // Detach hands the new binding's reference to the caller.
  return binding.Detach();
}

IUnknown* NewMoniker(const wchar_t* name) {
  SmartPtrAttach<IUnknown> moniker(CreateObject(RefOf(L"CollectionMoniker"), &IID_ICollectionMoniker));
  SmartPtrIID<ICollectionMonikerEdit, &IID_ICollectionMonikerEdit> edit(moniker.Get());
  SmartPtrAttach<IString> text(ISCreate(name));
  // Fails when the moniker lacks the edit interface or the name string cannot be made or set.
  if (!edit || !text || edit->put_Name(text) < 0) return nullptr;
  return moniker.Detach();
}

IUnknown* NewMonikerBinding(const wchar_t* name) {
  SmartPtrAttach<IUnknown> moniker(NewMoniker(name));
  if (!moniker) return nullptr;
  // The new binding takes the moniker as its source.
  return NewBindingTo(moniker);
}

LONG BindStepParameter(IUnknown* step, const wchar_t* name, IUnknown* binding) {
  SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
  SmartPtrAttach<IString> key(ISCreate(name));
  LONG index = -1;
  // A missing parameter interface or an unknown name both give E_INVALIDARG before any descriptor
  // is touched.
  if (!parameters || parameters->get_Index(key, &index) < 0) return E_INVALIDARG;
  return parameters->put_ItemDescriptor(index, binding);
}

LONG BindStepTo(IUnknown* step, INamedCollection* context) {
  SmartPtrIID<IBindableObject, &IID_IBindableObject> bindable(step);
  if (!bindable) return E_NOINTERFACE;
  // The second argument of Bind is passed as null.
  return bindable->Bind(context, nullptr);
}

INamedCollection* NewContext(const wchar_t* name, IUnknown* object) {
  SmartPtrAttach<ISuperCollection> context(BASEObject::CreateNamedCollection());
  SmartPtrAttach<IString> key(ISCreate(name));
  // The object is added under the name with a null third argument and zero; any failure along the
  // way yields null.
  if (!context || !key || context->Add(key, object, nullptr, 0) < 0) return nullptr;
  return context.Detach();
}
