// What a step declares as inputs, and bindings made the way a host makes
// them: an input bound directly to an object, a parameter bound through a
// host "InputParameter" descriptor whose source is an object or a named
// "CollectionMoniker".
#pragma once

#include <string>
#include <vector>

#include "InterfaceIds.h"
#include "Unknown.h"

class INamedCollection;

// One declared input: its name and the identifier its binding asks for.
struct DeclaredStepInput {
  std::wstring name;
  IID iid;
};

// Every input the step declares, in order (empty without IInputParameters).
std::vector<DeclaredStepInput> DeclaredStepInputs(IUnknown* step);

// True when the step's input list reads as names, each accepting iids[i].
bool HasInputs(IUnknown* step, const std::vector<std::wstring>& names, const std::vector<const IID*>& iids);

// A new host "InputParameter" whose source is source, with one reference,
// or null.
IUnknown* NewBindingTo(IUnknown* source);
// A new host "CollectionMoniker" named name, with one reference, or null.
IUnknown* NewMoniker(const wchar_t* name);
// A new host "InputParameter" whose source is a new "CollectionMoniker"
// named name, with one reference, or null.
IUnknown* NewMonikerBinding(const wchar_t* name);

// Makes the named parameter of step bound: its descriptor becomes binding.
// The status of put_ItemDescriptor (E_INVALIDARG when there is no such
// parameter).
LONG BindStepParameter(IUnknown* step, const wchar_t* name, IUnknown* binding);

// Binds step's inputs and bound parameters against context (IBindableObject).
LONG BindStepTo(IUnknown* step, INamedCollection* context);

// A new host collection ("SuperCollection") holding object under name, with
// one reference, or null.
INamedCollection* NewContext(const wchar_t* name, IUnknown* object);
