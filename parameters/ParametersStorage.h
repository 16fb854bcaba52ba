// IParametersImpl: the record array, its growth, adding and clearing, the
// collection bracket and the guarded access to single records. Included by
// ParametersImpl.h.
#pragma once

template <class T, class I>
IParametersImpl<T, I>::~IParametersImpl() {
  // No other thread can reach a collection whose object is being destroyed.
  for (LONG i = 0; i < m_Count; ++i) {
    DeleteParameterRecord(m_Items[i]);
    m_Items[i] = nullptr;
  }
  m_Count = 0;
  if (m_Capacity != 0) free(m_Items);
  m_Items = nullptr;
  m_Capacity = 0;
}

// Guarded access -------------------------------------------------------------

// The count is written under the guard with atomic stores, so that these two
// can read it without taking the guard: what they report may be out of date
// by the time the caller acts on it either way, and every record access
// checks the index again under the guard.
template <class T, class I>
bool IParametersImpl<T, I>::IsParameterIndex(LONG index) {
  return index >= 0 && index < ParameterCount();
}

template <class T, class I>
LONG IParametersImpl<T, I>::ParameterCount() {
  return __atomic_load_n(&m_Count, __ATOMIC_ACQUIRE);
}

template <class T, class I>
bool IParametersImpl<T, I>::SnapshotRecord(LONG index, ParameterSnapshot* snapshot) {
  snapshot->Clear();
  std::lock_guard<RecordGuard> guard(m_RecordGuard);
  if (!IsParameterIndexLocked(index)) return false;
  // Only AddRef runs under the guard: it cannot reach back into us.
  snapshot->TakeFrom(*m_Items[index]);
  return true;
}

template <class T, class I>
template <class F>
LONG IParametersImpl<T, I>::ReplaceRecordField(LONG index, F* PARAMETEROBJECT::*field, F* object) {
  // The new object is referenced before the old one is released, so putting
  // back the object already held is safe.
  if (object) object->AddRef();
  return AdoptRecordField(index, field, object);
}

template <class T, class I>
template <class F>
LONG IParametersImpl<T, I>::AdoptRecordField(LONG index, F* PARAMETEROBJECT::*field, F* object) {
  F* old = nullptr;
  bool replaced = false;
  {
    std::lock_guard<RecordGuard> guard(m_RecordGuard);
    if (IsParameterIndexLocked(index)) {
      old = m_Items[index]->*field;
      m_Items[index]->*field = object;
      replaced = true;
    }
  }
  // Releasing may run arbitrary code (the last reference of a host object),
  // so it happens outside the guard.
  if (!replaced) {
    if (object) object->Release();
    return E_INVALIDARG;
  }
  if (old) old->Release();
  return S_OK;
}

// The collection bracket -----------------------------------------------------

template <class T, class I>
LONG IParametersImpl<T, I>::CollectionLock() {
  ParametersOwner()->Lock();
  // The flag is a report only; it is written atomically because the host's
  // thread and a worker may both take the bracket.
  __atomic_store_n(&m_Locked, 1, __ATOMIC_RELAXED);
  return S_OK;
}

template <class T, class I>
LONG IParametersImpl<T, I>::CollectionUnlock() {
  ParametersOwner()->Unlock();
  __atomic_store_n(&m_Locked, 0, __ATOMIC_RELAXED);
  return S_OK;
}

template <class T, class I>
LONG IParametersImpl<T, I>::IsCollectionLocked() {
  return __atomic_load_n(&m_Locked, __ATOMIC_RELAXED);
}

// Adding and clearing --------------------------------------------------------

template <class T, class I>
bool IParametersImpl<T, I>::GrowRecordArray() {
  // Host's thread only: capacity and growth step change nowhere else.
  const int64_t capacity = static_cast<int64_t>(m_Capacity) + m_GrowBy;
  if (m_GrowBy <= 0 || capacity > INT32_MAX ||
      static_cast<uint64_t>(capacity) > SIZE_MAX / sizeof(PARAMETEROBJECT*))
    return false;
  PARAMETEROBJECT** grown =
      static_cast<PARAMETEROBJECT**>(calloc(static_cast<size_t>(capacity), sizeof(PARAMETEROBJECT*)));
  if (!grown) return false;
  PARAMETEROBJECT** old;
  {
    std::lock_guard<RecordGuard> guard(m_RecordGuard);
    if (m_Count > 0) memcpy(grown, m_Items, static_cast<size_t>(m_Count) * sizeof(PARAMETEROBJECT*));
    old = m_Items;
    m_Items = grown;
    m_Capacity = static_cast<LONG>(capacity);
  }
  // 10, 30, 70, 150, 310, ... until the capacity passes 0xFFFFE; from then on
  // the collection grows by a fixed step.
  if (m_Capacity <= 0xFFFFE) m_GrowBy *= 2;
  free(old);
  return true;
}

template <class T, class I>
IVariant* IParametersImpl<T, I>::StoredParameterVariant(IUnknown* value, bool emptyStringForNull) {
  IVariant* variant = nullptr;
  if (value && value->QueryInterface(IID_IVariant, reinterpret_cast<void**>(&variant)) >= 0 && variant)
    return variant;  // stored as it is: the caller and the collection share it
  variant = CREFString::CreateVariant();
  if (!variant) return nullptr;
  if (value || !emptyStringForNull) {
    variant->put_Object(value);
    return variant;
  }
  IString* empty = ISCreate(L"");
  if (!empty) {
    variant->Release();
    return nullptr;
  }
  variant->put_Object(empty);
  empty->Release();
  return variant;
}

template <class T, class I>
LONG IParametersImpl<T, I>::AddNOLOCK(IString* name, IUnknown* value, IUnknown* descriptor, LONG flags) {
  // Host's thread. Readers on another thread see the new record once count
  // covers it, which happens under the guard.
  IVariant* stored = StoredParameterVariant(value, true);
  if (!stored) return E_FAIL;
  PARAMETEROBJECT* record = new (std::nothrow) PARAMETEROBJECT;
  if (!record) {
    stored->Release();
    return E_OUTOFMEMORY;
  }
  if (m_Count >= m_Capacity && !GrowRecordArray()) {
    // Out of memory: the old array, count and capacity stay as they were.
    delete record;
    stored->Release();
    return E_OUTOFMEMORY;
  }
  if (name) name->AddRef();
  if (descriptor) descriptor->AddRef();
  record->m_Name = name;
  record->m_Value = stored;
  record->m_Descriptor = descriptor;
  record->m_Flags = flags;
  std::lock_guard<RecordGuard> guard(m_RecordGuard);
  m_Items[m_Count] = record;
  __atomic_store_n(&m_Count, m_Count + 1, __ATOMIC_RELEASE);
  return S_OK;
}

template <class T, class I>
LONG IParametersImpl<T, I>::Add(IString* name, IUnknown* value, IUnknown* descriptor, LONG flags) {
  this->CollectionLock();
  LONG status = this->AddNOLOCK(name, value, descriptor, flags);
  this->CollectionUnlock();
  return status;
}

template <class T, class I>
LONG IParametersImpl<T, I>::RemoveAll() {
  this->CollectionLock();
  LONG former;
  {
    std::lock_guard<RecordGuard> guard(m_RecordGuard);
    former = m_Count;
    __atomic_store_n(&m_Count, 0, __ATOMIC_RELEASE);  // from here on no reader reaches the former records
  }
  for (LONG i = 0; i < former; ++i) {
    PARAMETEROBJECT* record;
    {
      std::lock_guard<RecordGuard> guard(m_RecordGuard);
      record = m_Items[i];
      m_Items[i] = nullptr;
    }
    DeleteParameterRecord(record);
  }
  // The array, capacity and growth step are kept for the next additions.
  this->CollectionUnlock();
  return S_OK;
}
