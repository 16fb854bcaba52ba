/*
 * Walks a component's declared inputs and its parameters' descriptors, and for each host binding
 * whose source is a collection moniker calls that moniker's Bind with the context's
 * INamedCollection; both entry points share BindSourceOf and always return 0.
 */
#include "ParameterBinding.h"

#include "Collections.h"
#include "Inputs.h"
#include "SmartPtr.h"
#include "StepInterfaces.h"

namespace {

// Binds the source of binding when binding is an IInputParameter whose
// source is a collection moniker.
void BindSourceOf(IUnknown* binding, INamedCollection* context) {
  SmartPtrIID<IInputParameter, &IID_IInputParameter> parameter(binding);
  if (!parameter) return;
  SmartPtr<IUnknown> source;
  // A binding without a source, or whose source cannot be read, is passed over.
  if (parameter->get_Source(&source) < 0 || !source) return;
  SmartPtrIID<ICollectionMoniker, &IID_ICollectionMoniker> moniker(source.Get());
  if (moniker) moniker->Bind(context, 0);
}

}  // namespace

LONG ParameterBindInputs(IUnknown* inputs, IUnknown* context) {
  SmartPtrIID<IInputParameters, &IID_IInputParameters> list(inputs);
  if (!list) return S_OK;
  SmartPtrIID<INamedCollection, &IID_INamedCollection> named(context);
  LONG count = 0;
  // A list whose count cannot be read binds nothing.
  if (list->get_Count(&count) < 0) return S_OK;
  for (LONG i = 0; i < count; ++i) {
    SmartPtr<IUnknown> item;
    if (list->get_Item(i, &item) < 0 || !item) continue;
    BindSourceOf(item.Get(), named.Get());
  }
  return S_OK;
}

LONG ParameterBindParameterDescriptors(IUnknown* parameters, IUnknown* context) {
  SmartPtrIID<IParameters, &IID_IParameters> collection(parameters);
  if (!collection) return S_OK;
  SmartPtrIID<INamedCollection, &IID_INamedCollection> named(context);
  // No count is read: the walk ends at the first failing Iterate, so a gap stops it.
  for (LONG i = 0;; ++i) {
    SmartPtr<IUnknown> descriptor;
    if (collection->Iterate(i, nullptr, nullptr, &descriptor, nullptr) < 0) break;
    if (descriptor) BindSourceOf(descriptor.Get(), named.Get());
  }
  return S_OK;
}
