// CInputParameters: the "InputParameters" component, the declared inputs of
// a component (a step): each has a name, the interface identifier an
// acceptable object answers, and its binding, a host "InputParameter" made
// when the input is declared.
//
// As a named collection the items are the bindings (IInputParameter), named
// by the inputs' names; look-up by name ignores letter case.
//
// Persistence (IDataPersist, folder streams only): a sub-folder "Inputs"
// holding one text value entry per input bound through a named
// "CollectionMoniker": entry name = the input's name, value = the moniker's
// name. Loading matches the entries to the existing inputs by name and gives
// each matched input a new moniker of that name (bound again by the owner's
// next Bind); inputs without an entry keep their binding. Inputs are never
// added or removed by loading: they are the component's own declaration.
//
// Threads: inputs are declared and persisted on the host's thread; a step's
// worker thread reads them (get_Input). The list is kept behind one mutex
// that is never held while another object is called.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "CObject.h"
#include "Inputs.h"
#include "SmartPtr.h"
#include "Streams.h"

class CInputParameters final : public CObject<CInputParameters>,
                               public IInputParameters,
                               public IDataPersist {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CInputParameters>* InterfaceMap();

  // ISimpleCollection, INamedCollection
  LONG get_Count(LONG* count) override;
  // Slot 4. The input's binding (IInputParameter) with one reference;
  // E_INVALIDARG for an index outside the inputs.
  LONG get_Item(LONG index, IUnknown** item) override;
  // Slot 5. The first input whose name equals the key's text ignoring case
  // (a host string, or a variant holding one). E_FAIL when none is so named.
  LONG get_Index(IUnknown* key, LONG* index) override;
  // Slot 6. A new string holding the input's name.
  LONG get_ItemName(LONG index, IString** name) override;

  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Reserved8() override { return E_NOTIMPL; }
  LONG Reserved9() override { return E_NOTIMPL; }
  LONG Reserved10() override { return E_NOTIMPL; }
  LONG Reserved11() override { return E_NOTIMPL; }
  // Slot 12. Declares an input at the next index with a new, unbound
  // binding whose identifier is iid. flags are kept but mean nothing here.
  // E_POINTER for a null name.
  LONG AddInput(IString* name, IID iid, LONG flags) override;
  LONG Reserved13() override { return E_NOTIMPL; }
  // Slot 14. The object bound to the input now: the binding's value asked
  // for the input's identifier (any object when that is IID_NULL), with one
  // reference. Null with S_FALSE when the input is not bound (or its moniker
  // is unresolved); null with E_NOINTERFACE when the bound object does not
  // answer the identifier; E_INVALIDARG for an index outside the inputs.
  LONG get_Input(LONG index, IUnknown** object) override;

  // IDataPersist: folder streams; E_NOTIMPL for another stream, E_POINTER
  // for none. The mode is not looked at. E_FAIL when an entry could not be
  // written or a binding not restored (the others still are); Load gives
  // S_FALSE when the folder holds no "Inputs".
  LONG Save(IDataStream* stream, LONG mode) override;
  LONG Load(IDataStream* stream, LONG mode) override;

 private:
  struct Input {
    std::wstring name;
    SmartPtr<IInputParameter> binding;
    LONG flags;
  };

  // A copy of the input at index (binding referenced), or false.
  bool InputAt(LONG index, Input* input);
  // Copies of every input, in order.
  std::vector<Input> AllInputs();

  std::mutex m_Mutex;
  std::vector<Input> m_Inputs;
};
