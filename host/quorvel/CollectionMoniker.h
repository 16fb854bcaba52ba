// CCollectionMoniker: the "CollectionMoniker" component, a reference by name
// to an entry of a context collection, or to a parameter of such an entry
// ("Step.Output"). Bind resolves the name; what it found is read back
// through ICollectionMonikerEdit::get_ResolvedValue (HostInputs.h describes
// the rules).
//
// Threads: Bind, put_Name and Unbind come from the host's thread; the
// resolved value is read by steps' worker threads too. The state is kept
// behind one mutex that is never held while another object is called.
#pragma once

#include <mutex>
#include <string>

#include "CObject.h"
#include "HostInputs.h"
#include "Inputs.h"
#include "SmartPtr.h"
#include "StepInterfaces.h"

class CCollectionMoniker final : public CObject<CCollectionMoniker>,
                                 public ICollectionMoniker,
                                 public ICollectionMonikerEdit {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CCollectionMoniker>* InterfaceMap();

  // A new, unresolved moniker named name, with one reference, or null.
  static ICollectionMoniker* CreateNamed(const std::wstring& name);

  // ICollectionMoniker slot 3. Resolves the name against context. 0 when it
  // resolved; E_POINTER for a null context and E_FAIL when nothing answers
  // to the name (or the moniker has none): the moniker is then unresolved.
  LONG Bind(INamedCollection* context, LONG reserved) override;

  // ICollectionMonikerEdit
  LONG put_Name(IString* name) override;
  LONG get_Name(IString** name) override;
  LONG get_ResolvedValue(IUnknown** value) override;
  LONG Unbind() override;

 private:
  // What the last Bind found: an item alone (parameters null), or the
  // item's parameter of that name, read afresh on every request. Nothing
  // (item null) when unresolved.
  struct Resolution {
    SmartPtr<IUnknown> item;
    SmartPtr<IParameters> parameters;
    std::wstring parameter;
  };

  // The item of context named text, with one reference, or null.
  static IUnknown* FindItem(INamedCollection* context, const std::wstring& text);
  // The dotted form: an item's parameter, or false.
  static bool FindItemParameter(INamedCollection* context, const std::wstring& text, Resolution* found);
  // Replaces the resolution; the old objects are released after the mutex
  // is left.
  void StoreResolution(Resolution resolution);

  std::mutex m_Mutex;
  bool m_HasName = false;
  std::wstring m_Name;
  Resolution m_Resolution;
};
