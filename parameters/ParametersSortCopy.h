// IParametersImpl: the whole-collection operations by key: Get, Set, Copy
// and Sort. Included by ParametersImpl.h.
#pragma once

#include "ValueConversion.h"

// Get ------------------------------------------------------------------------

template <class T, class I>
LONG IParametersImpl<T, I>::Get(IUnknown* key, IUnknown** value, IUnknown** descriptor, LONG* flags,
                                LONG mode) {
  if (!value) return E_POINTER;
  // Only what the call hands out is referenced under the guard: the value,
  // and the descriptor when it is asked for or may be a binding. A key that
  // is a name is looked up and its record read in one pass under the guard.
  IVariant* stored = nullptr;
  IUnknown* recordDescriptor = nullptr;
  LONG recordFlags = 0;
  bool found = false;
  auto readRecord = [&](LONG at) {  // under m_RecordGuard
    const PARAMETEROBJECT* record = m_Items[at];
    stored = record->m_Value;
    if (stored) stored->AddRef();
    if (descriptor || (mode & PARAMGET_BOUND)) {
      recordDescriptor = record->m_Descriptor;
      if (recordDescriptor) recordDescriptor->AddRef();
    }
    recordFlags = record->m_Flags;
    found = true;
  };
  this->CollectionLock();
  LONG index = -1;
  if (LookupParameter(key, &index, readRecord) < 0) {
    this->CollectionUnlock();
    return index;  // -1: a name not found sets it, an object not found leaves it
  }
  // A numeric key is taken as a position without a range check by the
  // lookup: an out-of-range one is rejected here, before any record is read.
  if (!found) {
    std::lock_guard<RecordGuard> guard(m_RecordGuard);
    if (IsParameterIndexLocked(index)) readRecord(index);
  }
  if (!found) {
    this->CollectionUnlock();
    return E_INVALIDARG;
  }
  SmartPtrAttach<IUnknown> heldDescriptor(recordDescriptor);

  IUnknown* result = stored;
  SmartPtrIID<IInputParameter, &IID_IInputParameter> binding(
      (mode & PARAMGET_BOUND) ? recordDescriptor : nullptr);
  if (binding.Get()) {
    // The binding's value, or nothing when it yields none.
    if (stored) stored->Release();
    result = nullptr;
    if (binding->get_Value(&result) < 0 && result) {
      result->Release();
      result = nullptr;
    }
  }
  if (mode & PARAMGET_UNWRAP) {
    IUnknown* unwrapped = nullptr;
    UnwrapParameterValue(result, &unwrapped);
    result = unwrapped;
  }

  *value = result;
  if (descriptor) *descriptor = heldDescriptor.Detach();  // its reference goes to the caller
  if (flags) *flags = recordFlags;
  this->CollectionUnlock();
  return index;
}

// Set ------------------------------------------------------------------------

template <class T, class I>
LONG IParametersImpl<T, I>::UpdateParameter(LONG index, IUnknown* value, IUnknown* descriptor, LONG flags,
                                            SHORT mode) {
  // A numeric key outside the collection touches nothing.
  if (!IsParameterIndex(index)) return E_INVALIDARG;
  LONG status = this->put_ItemNOLOCK(index, value);
  if (status < 0) return status;
  if (descriptor || (mode & PARAMSET_DESCRIPTOR)) {
    status = ReplaceRecordField(index, &PARAMETEROBJECT::m_Descriptor, descriptor);
    if (status < 0) return status;
  }
  if (flags != 0 || (mode & PARAMSET_FLAGS)) {
    std::lock_guard<RecordGuard> guard(m_RecordGuard);
    if (!IsParameterIndexLocked(index)) return E_INVALIDARG;
    m_Items[index]->m_Flags = flags;
  }
  return S_OK;
}

template <class T, class I>
LONG IParametersImpl<T, I>::AddParameterUnderKey(IUnknown* key, IUnknown* value, IUnknown* descriptor,
                                                 LONG flags) {
  SmartPtrIID<IString, &IID_IString> name(key);
  if (name.Get()) return this->AddNOLOCK(name, value, descriptor, flags);
  SmartPtrIID<IVariant, &IID_IVariant> variant(key);
  if (variant.Get()) {
    // A variant key names the parameter by its text: a string as it is, a
    // number as its digits, an object as its name.
    SmartPtrAttach<IString> text(ISCreate(variant.Get()));
    if (!text.Get()) return E_FAIL;
    return this->AddNOLOCK(text, value, descriptor, flags);
  }
  return E_FAIL;  // no key, or one that can name nothing
}

template <class T, class I>
LONG IParametersImpl<T, I>::Set(IUnknown* key, IUnknown* value, IUnknown* descriptor, LONG flags,
                                SHORT mode) {
  this->CollectionLock();
  LONG index = -1;
  LONG status;
  if (get_IndexNOLOCK(key, &index) >= 0)
    status = UpdateParameter(index, value, descriptor, flags, mode);
  else
    status = AddParameterUnderKey(key, value, descriptor, flags);
  this->CollectionUnlock();
  return status;
}

// Copy -----------------------------------------------------------------------

template <class T, class I>
LONG IParametersImpl<T, I>::Copy(IParameters* source) {
  // Host's thread. No bracket of its own: each Set takes ours, each Iterate
  // the source's.
  if (!source) return S_OK;
  LONG count = 0;
  if (source->get_Count(&count) < 0) return S_OK;
  for (LONG i = 0; i < count; ++i) {
    IString* name = nullptr;
    IVariant* value = nullptr;
    IUnknown* descriptor = nullptr;
    LONG flags = 0;
    if (source->Iterate(i, &name, &value, &descriptor, &flags) >= 0) {
      // A variant of our own that reports the source's value; the descriptor
      // is shared.
      SmartPtrAttach<IVariant> copy(CREFString::CreateVariant());
      if (copy.Get()) {
        copy->put_Object(value);
        Set(name, copy, descriptor, flags, PARAMSET_DESCRIPTOR | PARAMSET_FLAGS);
      }
    }
    if (name) name->Release();
    if (value) value->Release();
    if (descriptor) descriptor->Release();
  }
  return S_OK;
}

// Sort -----------------------------------------------------------------------

template <class T, class I>
int IParametersImpl<T, I>::PARAMETERSCompareByName(const void* first, const void* second) {
  const PARAMETEROBJECT* a = *static_cast<PARAMETEROBJECT* const*>(first);
  const PARAMETEROBJECT* b = *static_cast<PARAMETEROBJECT* const*>(second);
  const wchar_t* aText = nullptr;
  const wchar_t* bText = nullptr;
  LONG aLength = 0;
  LONG bLength = 0;
  // A parameter without a name sorts as the empty name: before every other.
  if (!a->m_Name || a->m_Name->GetText(&aText, &aLength) < 0 || !aText) aLength = 0;
  if (!b->m_Name || b->m_Name->GetText(&bText, &bLength) < 0 || !bText) bLength = 0;
  // Code-value order as wcscmp gives it, on counted texts.
  const LONG common = aLength < bLength ? aLength : bLength;
  for (LONG i = 0; i < common; ++i) {
    uint32_t aCode = static_cast<uint32_t>(aText[i]);
    uint32_t bCode = static_cast<uint32_t>(bText[i]);
    if (aCode != bCode) return aCode < bCode ? -1 : 1;
  }
  if (aLength == bLength) return 0;
  return aLength < bLength ? -1 : 1;
}

template <class T, class I>
LONG IParametersImpl<T, I>::Sort(LONG mode) {
  // Host's thread: names and records change nowhere else, so the order can
  // be worked out on a copy of the array while readers go on reading, and
  // installed under the guard in one step.
  this->CollectionLock();
  LONG status = S_OK;
  const LONG count = ParameterCount();
  if (count > 0) {
    const size_t bytes = static_cast<size_t>(count) * sizeof(PARAMETEROBJECT*);
    PARAMETEROBJECT** order = static_cast<PARAMETEROBJECT**>(malloc(bytes));
    if (!order) {
      status = E_FAIL;
    } else {
      {
        std::lock_guard<RecordGuard> guard(m_RecordGuard);
        memcpy(order, m_Items, bytes);
      }
      qsort(order, static_cast<size_t>(count), sizeof(PARAMETEROBJECT*), &PARAMETERSCompareByName);
      std::lock_guard<RecordGuard> guard(m_RecordGuard);
      memcpy(m_Items, order, bytes);
      if ((mode & PARAMSORT_DESCENDING) && count >= 2) {
        for (LONG i = 0; i < count / 2; ++i) {
          PARAMETEROBJECT swapped = *m_Items[i];
          *m_Items[i] = *m_Items[count - 1 - i];
          *m_Items[count - 1 - i] = swapped;
        }
      }
    }
    free(order);
  }
  this->CollectionUnlock();
  return status;
}
