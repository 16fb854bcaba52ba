/*
 * Wraps a component collection so that each call made on it is counted and then forwarded to the
 * wrapped collection, or fails with E_FAIL when there is none. Plain call counts are atomics,
 * while get_Index and CreateComponent also tally each key or component name in maps guarded by one
 * mutex. The wrapper keeps its own reference count: it takes one reference to the wrapped
 * collection on construction and drops it when its own count reaches zero.
 */
#include "CountingCollection.h"

#include "InterfaceIds.h"
#include "StringsAndVariants.h"

namespace {

// The text of a key: a string, or a variant holding one; empty otherwise.
std::wstring KeyName(IUnknown* key) {
  // A null key is tallied under the empty name.
  if (!key) return std::wstring();
  std::wstring name;
  IString* string = nullptr;
  IVariant* variant = nullptr;
  // string is reset so that the check at the end sees only a string that one of the two paths
  // produced.
  if (key->QueryInterface(IID_IString, reinterpret_cast<void**>(&string)) < 0 || !string) {
    string = nullptr;
    if (key->QueryInterface(IID_IVariant, reinterpret_cast<void**>(&variant)) >= 0 && variant) {
      if (variant->IsString()) variant->get_String(&string);
      variant->Release();
    }
  }
  // The string from either path is released exactly once here.
  if (string) {
    const wchar_t* text = nullptr;
    LONG length = 0;
    // A failed GetText or a zero length leaves the name empty.
    if (string->GetText(&text, &length) >= 0 && text && length > 0) name.assign(text, static_cast<size_t>(length));
    string->Release();
  }
  return name;
}

// find rather than operator[], so asking about an unseen name returns 0 without adding it to the
// map.
LONG CountOf(const std::map<std::wstring, LONG>& counts, const std::wstring& name) {
  auto found = counts.find(name);
  return found == counts.end() ? 0 : found->second;
}

}  // namespace

CountingCollection* CountingCollection::Create(IComponentCollection* real) { return new CountingCollection(real); }

CountingCollection::CountingCollection(IComponentCollection* real) : m_Real(real) {
  // Balanced by the Release in the destructor.
  if (m_Real) m_Real->AddRef();
}

CountingCollection::~CountingCollection() {
  if (m_Real) m_Real->Release();
}

LONG CountingCollection::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!__IIDEqual(iid, IID_IUnknown) && !__IIDEqual(iid, IID_IComponentCollection)) return E_NOINTERFACE;
  AddRef();
  *out = static_cast<IComponentCollection*>(this);
  return S_OK;
}

LONG CountingCollection::AddRef() {
  ++m_AddRefCalls;
  // fetch_add returns the old value, so adding 1 gives the new count: starting at 1, this returns
  // 2.
  return m_References.fetch_add(1) + 1;
}

LONG CountingCollection::Release() {
  ++m_ReleaseCalls;
  // The count is taken into a local first, so nothing reads a member after delete.
  LONG count = m_References.fetch_sub(1) - 1;
  if (count == 0) delete this;
  return count;
}

LONG CountingCollection::Reserved() {
  ++m_ReservedCalls;
  return E_NOTIMPL;
}

// All eleven reserved slots share one counter through Reserved().
LONG CountingCollection::Reserved3() { return Reserved(); }
LONG CountingCollection::Reserved6() { return Reserved(); }
LONG CountingCollection::Reserved7() { return Reserved(); }
LONG CountingCollection::Reserved8() { return Reserved(); }
LONG CountingCollection::Reserved9() { return Reserved(); }
LONG CountingCollection::Reserved10() { return Reserved(); }
LONG CountingCollection::Reserved11() { return Reserved(); }
LONG CountingCollection::Reserved12() { return Reserved(); }
LONG CountingCollection::Reserved13() { return Reserved(); }
LONG CountingCollection::Reserved14() { return Reserved(); }
LONG CountingCollection::Reserved15() { return Reserved(); }

LONG CountingCollection::get_Item(LONG index, IUnknown** item) {
  ++m_GetItemCalls;
  if (!m_Real) {
    if (item) *item = nullptr;
    return E_FAIL;
  }
  return m_Real->get_Item(index, item);
}

LONG CountingCollection::get_Index(IUnknown* key, LONG* index) {
  ++m_GetIndexCalls;
  {
    std::lock_guard<std::mutex> lock(m_NamesMutex);
    // The name is tallied before the null check, so the call counts even when it then fails.
    ++m_GetIndexNames[KeyName(key)];
  }
  if (!m_Real) return E_FAIL;
  return m_Real->get_Index(key, index);
}

LONG CountingCollection::CreateComponent(tagREFString name, const IID* iid, void** object) {
  ++m_CreateComponentCalls;
  {
    std::lock_guard<std::mutex> lock(m_NamesMutex);
    std::wstring text;
    if (name.m_Length > 0 && name.m_Text) text.assign(name.m_Text, static_cast<size_t>(name.m_Length));
    ++m_CreateComponentNames[text];
  }
  if (!m_Real) {
    if (object) *object = nullptr;
    return E_FAIL;
  }
  return m_Real->CreateComponent(name, iid, object);
}

LONG CountingCollection::CreateComponentCalls(const std::wstring& name) const {
  std::lock_guard<std::mutex> lock(m_NamesMutex);
  return CountOf(m_CreateComponentNames, name);
}

LONG CountingCollection::GetIndexCalls(const std::wstring& name) const {
  std::lock_guard<std::mutex> lock(m_NamesMutex);
  return CountOf(m_GetIndexNames, name);
}

void CountingCollection::ResetCounts() {
  m_CreateComponentCalls = 0;
  m_GetIndexCalls = 0;
  m_GetItemCalls = 0;
  m_ReservedCalls = 0;
  m_AddRefCalls = 0;
  m_ReleaseCalls = 0;
  // m_References is left alone because Release relies on it to destroy the object.
  std::lock_guard<std::mutex> lock(m_NamesMutex);
  m_CreateComponentNames.clear();
  m_GetIndexNames.clear();
}
