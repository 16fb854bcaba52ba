/*
 * Resolves a moniker's name against a named collection, first as a whole item name and then as
 * item.parameter split at each dot in turn. Searches, lookups and releases all run outside
 * m_Mutex: callers copy what they need while holding it, and StoreResolution swaps in new results.
 * A per-thread depth counter bounds chains of live parameter references.
 */
#include "CollectionMoniker.h"

#include <utility>

#include "HostComponentRegistry.h"
#include "HostKeyText.h"
#include "HostObjectFactory.h"

HOST_COMPONENT(L"CollectionMoniker", CCollectionMoniker);

namespace {

// How many live parameter references one read may pass through. A deeper
// chain is taken for a reference that leads back into itself ("A.x" bound
// to "B.y" bound to "A.x"), which would otherwise never end.
const int kMaxLiveReferenceDepth = 32;
thread_local int t_LiveReferenceDepth = 0;

// Counts nested reads on this thread for the object's lifetime. The count rises before TooDeep is
// checked, so the 33rd nested level fails, and every return path lowers it again.
class LiveReferenceDepth {
 public:
  LiveReferenceDepth() { ++t_LiveReferenceDepth; }
  ~LiveReferenceDepth() { --t_LiveReferenceDepth; }
  bool TooDeep() const { return t_LiveReferenceDepth > kMaxLiveReferenceDepth; }
};

// Exchanges the pointers two holders hold, without a reference changing.
template <class I>
void SwapHeld(SmartPtr<I>& a, SmartPtr<I>& b) {
  I* first = a.Detach();
  a.Attach(b.Detach());
  b.Attach(first);
}

// The index of the entry of collection named text; false when there is none.
bool IndexOfName(INamedCollection* collection, const std::wstring& text, LONG* index) {
  SmartPtrAttach<IString> key(CreateHostString(tagREFString{static_cast<LONG>(text.size()), text.c_str()}));
  if (!key) return false;
  *index = -1;
  return collection->get_Index(key, index) >= 0 && *index >= 0;
}

}  // namespace

const InterfaceMapEntry<CCollectionMoniker>* CCollectionMoniker::InterfaceMap() {
  static const InterfaceMapEntry<CCollectionMoniker> kMap[] = {
      INTERFACE_ENTRY(CCollectionMoniker, ICollectionMoniker),
      INTERFACE_ENTRY(CCollectionMoniker, ICollectionMonikerEdit),
      INTERFACE_MAP_END,
  };
  return kMap;
}

ICollectionMoniker* CCollectionMoniker::CreateNamed(const std::wstring& name) {
  SmartPtrAttach<IString> text(CreateHostString(tagREFString{static_cast<LONG>(name.size()), name.c_str()}));
  if (!text) return nullptr;
  ICollectionMoniker* moniker = nullptr;
  if (_CreateInstance(nullptr, &IID_ICollectionMoniker, reinterpret_cast<void**>(&moniker)) < 0) return nullptr;
  static_cast<CCollectionMoniker*>(moniker)->put_Name(text);
  return moniker;
}

IUnknown* CCollectionMoniker::FindItem(INamedCollection* context, const std::wstring& text) {
  if (text.empty()) return nullptr;
  LONG index = -1;
  if (!IndexOfName(context, text, &index)) return nullptr;
  IUnknown* found = nullptr;
  // If get_Item fails but still sets found, that reference is released, so the caller sees null.
  if (context->get_Item(index, &found) < 0 && found) {
    found->Release();
    found = nullptr;
  }
  return found;
}

bool CCollectionMoniker::FindItemParameter(INamedCollection* context, const std::wstring& text,
                                           Resolution* found) {
  // Every dot is tried as the split, leftmost first: "A.b.c" tries item "A" with parameter "b.c",
  // then item "A.b" with "c". Splits that leave one side empty, as in ".x", are skipped.
  for (size_t dot = text.find(L'.'); dot != std::wstring::npos; dot = text.find(L'.', dot + 1)) {
    std::wstring itemName = text.substr(0, dot);
    std::wstring parameterName = text.substr(dot + 1);
    if (itemName.empty() || parameterName.empty()) continue;
    SmartPtrAttach<IUnknown> item(FindItem(context, itemName));
    if (!item) continue;
    SmartPtrIID<IParameters, &IID_IParameters> parameters(item.Get());
    if (!parameters) continue;
    LONG index = -1;
    // Only the parameter's existence is checked; its name, not its index, is stored, so
    // get_ResolvedValue looks it up again.
    if (!IndexOfName(parameters.Get(), parameterName, &index)) continue;
    found->item = item.Get();
    found->parameters = parameters.Get();
    found->parameter = parameterName;
    return true;
  }
  return false;
}

void CCollectionMoniker::StoreResolution(Resolution resolution) {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    SwapHeld(m_Resolution.item, resolution.item);
    SwapHeld(m_Resolution.parameters, resolution.parameters);
    m_Resolution.parameter.swap(resolution.parameter);
  }
  // resolution now holds the old objects; they go here, outside the mutex.
}

LONG CCollectionMoniker::Bind(INamedCollection* context, LONG) {
  std::wstring name;
  bool hasName;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    hasName = m_HasName;
    name = m_Name;
  }
  Resolution resolution;
  LONG status = S_OK;
  if (!context) {
    status = E_POINTER;
  } else if (!hasName || name.empty()) {
    status = E_FAIL;
  } else {
    resolution.item.Attach(FindItem(context, name));
    // A whole-name item wins, and the dotted form is tried only when there is none, so an item
    // literally named "Step.Output" hides the parameter form.
    if (!resolution.item && !FindItemParameter(context, name, &resolution)) status = E_FAIL;
  }
  // The result is stored on every outcome, so a failed Bind leaves the moniker unresolved instead
  // of keeping an older result.
  StoreResolution(std::move(resolution));
  return status;
}

LONG CCollectionMoniker::put_Name(IString* name) {
  std::wstring text;
  bool hasName = name != nullptr;
  // A name that HostKeyText rejects returns before anything changes; a null name clears the name.
  if (hasName && !HostKeyText(name, &text)) return E_FAIL;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_HasName = hasName;
    m_Name.swap(text);
  }
  // Any change of name drops the resolution until the next Bind.
  StoreResolution(Resolution());
  return S_OK;
}

LONG CCollectionMoniker::get_Name(IString** name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  std::wstring text;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_HasName) return S_FALSE;
    text = m_Name;
  }
  *name = CreateHostString(tagREFString{static_cast<LONG>(text.size()), text.c_str()});
  return *name ? S_OK : E_FAIL;
}

LONG CCollectionMoniker::get_ResolvedValue(IUnknown** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  Resolution resolution;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    resolution.item = m_Resolution.item.Get();
    resolution.parameters = m_Resolution.parameters.Get();
    resolution.parameter = m_Resolution.parameter;
  }
  if (!resolution.item) return E_FAIL;
  if (!resolution.parameters) {
    *value = resolution.item.Detach();
    return S_OK;
  }
  // A live reference: the parameter's value now, looked up by name so that a
  // sorted or rebuilt collection still gives the right one.
  LiveReferenceDepth depth;
  if (depth.TooDeep()) return E_FAIL;
  LONG index = -1;
  if (!IndexOfName(resolution.parameters.Get(), resolution.parameter, &index)) return E_FAIL;
  IVariant* current = nullptr;
  if (resolution.parameters->get_ItemVariant(index, &current) < 0 || !current) {
    if (current) current->Release();
    return E_FAIL;
  }
  *value = current;
  return S_OK;
}

LONG CCollectionMoniker::Unbind() {
  StoreResolution(Resolution());
  return S_OK;
}
