// IVerbCollectionImpl<T>: an ordered collection of verbs (IUIVerbCollection).
//
// Shared by the module (CMCInitialize carries one) and by the host's
// "UIVerbCollection" component. It needs nothing beyond the interface
// headers, so both sides compile it; the one thing that differs between them
// is how a new "UIVerb" is created:
//
//   T::CreateVerbObject()   a static of T returning a new IUIVerb with one
//                           reference, or null.
//
// The version inherited from this template creates the verb through the
// module's host access (CreateModuleUIVerb, steps/framework/ModuleUIVerb.cpp);
// a class that lives outside the module declares its own CreateVerbObject,
// which hides this one, so the module's version is never instantiated there.
//
// Entries are kept in display order in an array that grows by 10 entries at
// a time; each entry holds one reference to its verb.
//
// Threads: the host's (user-interface) thread. A collection is not shared
// between threads.
#pragma once

#include <wctype.h>

#include <new>

#include "InterfaceIds.h"
#include "StringsAndVariants.h"
#include "UserInterface.h"

// A new host "UIVerb" as IUIVerb, with one reference, or null. Module side.
IUIVerb* CreateModuleUIVerb();

template <class T>
class IVerbCollectionImpl : public IUIVerbCollection {
 public:
  static const LONG kGrowBy = 10;

  IVerbCollectionImpl() : m_Count(0), m_Capacity(0), m_Verbs(nullptr) {}
  ~IVerbCollectionImpl() {
    ReleaseEntries();
    delete[] m_Verbs;
  }
  IVerbCollectionImpl(const IVerbCollectionImpl&) = delete;
  IVerbCollectionImpl& operator=(const IVerbCollectionImpl&) = delete;

  // Default verb factory; see the head of this file.
  static IUIVerb* CreateVerbObject() { return CreateModuleUIVerb(); }

  LONG get_VerbCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = m_Count;
    return S_OK;
  }

  LONG get_Verb(LONG index, IUIVerb** verb) override {
    if (!verb) return E_POINTER;
    if (index < 0 || index >= m_Count) return E_INVALIDARG;
    *verb = m_Verbs[index];
    if (*verb) (*verb)->AddRef();
    return S_OK;
  }

  // The index of the verb that key names: a variant holding a number gives
  // that number as it is (not checked against the count); a string, or a
  // variant holding one, is compared with the verb names ignoring case; any
  // other key is compared by pointer (a variant holding an object: that
  // object). E_FAIL when nothing matches.
  LONG GetIndex(IUnknown* key) override {
    if (!key) return E_FAIL;
    IString* keyString = nullptr;
    IVariant* keyVariant = nullptr;
    key->QueryInterface(IID_IString, reinterpret_cast<void**>(&keyString));
    key->QueryInterface(IID_IVariant, reinterpret_cast<void**>(&keyVariant));

    if (keyVariant && keyVariant->IsNumber() != VARIANT_NOT_NUMBER) {
      LONG index = keyVariant->get_Long();
      keyVariant->Release();
      if (keyString) keyString->Release();
      return index;
    }

    IUnknown* keyObject = key;
    keyObject->AddRef();
    if (keyVariant) {
      if (keyVariant->IsString()) {
        IString* held = nullptr;
        keyVariant->get_String(&held);
        if (held) {
          if (keyString) keyString->Release();
          keyString = held;
        }
      } else if (keyVariant->IsObject()) {
        IUnknown* held = nullptr;
        keyVariant->get_Object(&held);
        keyObject->Release();
        keyObject = held;  // may be null: then nothing matches
      }
      keyVariant->Release();
    }

    LONG result = keyString ? IndexOfName(keyString) : IndexOfObject(keyObject);
    if (keyString) keyString->Release();
    if (keyObject) keyObject->Release();
    return result;
  }

  // The index of the first verb whose action number (property 2) is action.
  // A verb whose property cannot be read matches nothing.
  LONG GetActionIndex(LONG action) override {
    for (LONG index = 0; index < m_Count; ++index) {
      IUIVerb* verb = m_Verbs[index];
      LONG number = 0;
      if (!verb || verb->get_Property(VERBPROPERTY_ACTION, &number) < 0) continue;
      if (number == action) return index;
    }
    return E_FAIL;
  }

  // Creates a "UIVerb" initialised with name (null for a separator), object,
  // value and action, and puts it at position: negative, or past the end,
  // means last. *index, when given, receives the verb's final place. Returns
  // the status of adding the verb; when no verb can be created or
  // initialised, a failure, and nothing is added.
  LONG InsertVerb(LONG position, IString* name, IUnknown* object, LONG value, LONG action,
                  LONG* index) override {
    IUIVerb* verb = T::CreateVerbObject();
    if (!verb) return E_FAIL;
    LONG status = verb->Init(name, object, value, action);
    if (status < 0) {
      verb->Release();
      return status;
    }
    status = static_cast<T*>(this)->AddVerb(verb);
    if (status < 0) {
      verb->Release();
      return status;
    }

    LONG last = m_Count - 1;
    if (position < 0) position = last;
    if (position > last) {
      if (index) *index = last;
      verb->Release();
      return status;
    }
    if (index) *index = position;
    for (LONG i = last; i > position; --i) m_Verbs[i] = m_Verbs[i - 1];
    m_Verbs[position] = verb;

    verb->Release();  // the collection's entry keeps its own reference
    return status;
  }

  // Removes the verb at index; a negative index counts from the end (-1 is
  // the last verb). E_FAIL for an index outside the collection. The array
  // keeps its capacity.
  LONG RemoveVerb(LONG index) override {
    if (index < 0) index += m_Count;
    if (index < 0 || index >= m_Count) return E_FAIL;
    IUIVerb* removed = m_Verbs[index];
    for (LONG i = index; i + 1 < m_Count; ++i) m_Verbs[i] = m_Verbs[i + 1];
    --m_Count;
    m_Verbs[m_Count] = nullptr;
    if (removed) removed->Release();
    return S_OK;
  }

  // Appends verb with a reference of its own.
  LONG AddVerb(IUIVerb* verb) override {
    if (!verb) return E_POINTER;
    if (m_Count >= m_Capacity) {
      LONG capacity = m_Capacity + kGrowBy;
      IUIVerb** grown = new (std::nothrow) IUIVerb*[capacity];
      if (!grown) return E_FAIL;
      for (LONG i = 0; i < m_Count; ++i) grown[i] = m_Verbs[i];
      for (LONG i = m_Count; i < capacity; ++i) grown[i] = nullptr;
      delete[] m_Verbs;
      m_Verbs = grown;
      m_Capacity = capacity;
    }
    verb->AddRef();
    m_Verbs[m_Count++] = verb;
    return S_OK;
  }

  // Releases every verb; the array and its capacity stay.
  LONG VerbCollectionClear() override {
    ReleaseEntries();
    return S_OK;
  }

  // Only for tests and diagnostics: the array's size.
  LONG VerbCapacity() const { return m_Capacity; }

 protected:
  LONG m_Count;
  LONG m_Capacity;
  IUIVerb** m_Verbs;

 private:
  void ReleaseEntries() {
    // Emptied first: a verb released here could call back into this
    // collection, which must then look consistent.
    LONG count = m_Count;
    m_Count = 0;
    for (LONG i = 0; i < count; ++i) {
      IUIVerb* verb = m_Verbs[i];
      m_Verbs[i] = nullptr;
      if (verb) verb->Release();
    }
  }

  // Case-insensitive search by name; E_FAIL for an empty key, or no match.
  LONG IndexOfName(IString* key) const {
    const wchar_t* keyText = nullptr;
    LONG keyLength = 0;
    if (key->GetText(&keyText, &keyLength) < 0 || keyLength < 1 || !keyText) return E_FAIL;
    for (LONG index = 0; index < m_Count; ++index) {
      if (HasName(m_Verbs[index], keyText, keyLength)) return index;
    }
    return E_FAIL;
  }

  // Search by pointer; E_FAIL for a null key, or no match.
  LONG IndexOfObject(IUnknown* key) const {
    if (!key) return E_FAIL;
    for (LONG index = 0; index < m_Count; ++index) {
      if (static_cast<IUnknown*>(m_Verbs[index]) == key) return index;
    }
    return E_FAIL;
  }

  // True when verb's name has the key's length and the same characters
  // after towlower. Verbs without a name, or with an empty one, never match.
  static bool HasName(IUIVerb* verb, const wchar_t* keyText, LONG keyLength) {
    if (!verb) return false;
    IString* name = nullptr;
    if (verb->get_Name(&name) < 0 || !name) return false;
    const wchar_t* text = nullptr;
    LONG length = 0;
    bool same = name->GetText(&text, &length) >= 0 && length == keyLength && text;
    // Through wint_t: wchar_t is signed on x86_64 and unsigned on armhf.
    for (LONG i = 0; same && i < length; ++i) {
      same = towlower(static_cast<wint_t>(text[i])) == towlower(static_cast<wint_t>(keyText[i]));
    }
    name->Release();
    return same;
  }
};
