// IParametersImpl: reading and writing single parameters by index, the
// current value of a record, and iteration. Included by ParametersImpl.h.
//
// Every reader here may run on an asynchronous step's worker thread while the
// host's thread writes; readers work on a ParameterSnapshot of the record.
#pragma once

// Current value --------------------------------------------------------------

template <class T, class I>
LONG IParametersImpl<T, I>::getParameter(PARAMETEROBJECT* record, IUnknown** value) {
  if (!record || !value) return E_POINTER;
  ParameterSnapshot current;
  {
    std::lock_guard<RecordGuard> guard(m_RecordGuard);
    current.TakeFrom(*record);
  }
  if (current.m_Descriptor) {
    SmartPtrIID<IInputParameter, &IID_IInputParameter> binding(current.m_Descriptor);
    if (binding.Get()) {
      IUnknown* bound = nullptr;
      if (binding->get_Value(&bound) >= 0) {
        *value = bound;
        return S_FALSE;  // the value came from the binding
      }
      if (bound) bound->Release();
    }
  }
  if (!current.m_Value) return E_FAIL;
  current.m_Value->AddRef();
  *value = current.m_Value;
  return S_OK;
}

template <class T, class I>
LONG IParametersImpl<T, I>::CurrentValueAsVariant(PARAMETEROBJECT* record, IVariant** value) {
  IUnknown* current = nullptr;
  LONG status = this->getParameter(record, &current);
  if (status < 0) return status;
  IVariant* variant = nullptr;
  if (current && current->QueryInterface(IID_IVariant, reinterpret_cast<void**>(&variant)) >= 0 && variant) {
    current->Release();
  } else {
    variant = CREFString::CreateVariant();
    if (variant) variant->put_Object(current);
    if (current) current->Release();
    if (!variant) return E_FAIL;
  }
  *value = variant;
  return status;
}

template <class T, class I>
LONG IParametersImpl<T, I>::UnwrapParameterValue(IUnknown* value, IUnknown** result) {
  SmartPtrAttach<IUnknown> held(value);
  *result = nullptr;
  SmartPtrIID<IVariant, &IID_IVariant> variant(value);
  if (!variant.Get()) {
    *result = held.Detach();
    return S_OK;
  }
  if (variant->IsObject()) {
    IUnknown* object = nullptr;
    LONG status = variant->get_Object(&object);
    if (status < 0) {
      if (object) object->Release();
      return status;
    }
    *result = object;
    return S_OK;
  }
  if (variant->IsString()) {
    IString* text = nullptr;
    variant->get_String(&text);
    if (!text) return E_FAIL;
    *result = text;
    return S_OK;
  }
  *result = held.Detach();
  return S_OK;
}

// Readers --------------------------------------------------------------------

template <class T, class I>
LONG IParametersImpl<T, I>::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  *count = ParameterCount();
  return S_OK;
}

template <class T, class I>
LONG IParametersImpl<T, I>::get_ItemNOLOCK(LONG index, IUnknown** value) {
  if (!value) return E_POINTER;
  ParameterSnapshot record;
  if (!SnapshotRecord(index, &record)) return E_INVALIDARG;
  IUnknown* current = nullptr;
  LONG status = this->getParameter(&record, &current);
  if (status < 0) return status;
  IUnknown* result = nullptr;
  status = UnwrapParameterValue(current, &result);
  if (status < 0) return status;
  *value = result;
  return S_OK;  // a bound value's status 1 is not passed on
}

template <class T, class I>
LONG IParametersImpl<T, I>::get_Item(LONG index, IUnknown** value) {
  this->CollectionLock();
  LONG status = this->get_ItemNOLOCK(index, value);
  this->CollectionUnlock();
  return status;
}

template <class T, class I>
LONG IParametersImpl<T, I>::get_ItemVariantNOLOCK(LONG index, IVariant** value) {
  if (!value) return E_POINTER;
  {
    // The common case, a parameter without a descriptor: its current value
    // is the stored variant itself, handed out with one reference taken
    // under the guard. Anything else goes the whole way below.
    std::lock_guard<RecordGuard> guard(m_RecordGuard);
    if (!IsParameterIndexLocked(index)) return E_INVALIDARG;
    const PARAMETEROBJECT* stored = m_Items[index];
    if (!stored->m_Descriptor && stored->m_Value) {
      stored->m_Value->AddRef();
      *value = stored->m_Value;
      return S_OK;
    }
  }
  ParameterSnapshot record;
  if (!SnapshotRecord(index, &record)) return E_INVALIDARG;
  return CurrentValueAsVariant(&record, value);  // 1 when the value came from a binding
}

template <class T, class I>
LONG IParametersImpl<T, I>::get_ItemVariant(LONG index, IVariant** value) {
  if (!IsParameterIndex(index)) return E_INVALIDARG;
  this->CollectionLock();
  LONG status = this->get_ItemVariantNOLOCK(index, value);
  this->CollectionUnlock();
  return status;
}

template <class T, class I>
LONG IParametersImpl<T, I>::get_ItemNameNOLOCK(LONG index, IString** name) {
  if (!name) return E_POINTER;
  ParameterSnapshot record;
  if (!SnapshotRecord(index, &record)) return E_INVALIDARG;
  *name = record.m_Name;
  if (!record.m_Name) return E_FAIL;
  record.m_Name = nullptr;  // the snapshot's reference goes to the caller
  return S_OK;
}

template <class T, class I>
LONG IParametersImpl<T, I>::get_ItemName(LONG index, IString** name) {
  this->CollectionLock();
  LONG status = this->get_ItemNameNOLOCK(index, name);
  this->CollectionUnlock();
  return status;
}

template <class T, class I>
LONG IParametersImpl<T, I>::get_ItemDescriptor(LONG index, IUnknown** descriptor) {
  if (!IsParameterIndex(index)) return E_INVALIDARG;
  if (!descriptor) return E_POINTER;
  this->CollectionLock();
  ParameterSnapshot record;
  LONG status = E_INVALIDARG;
  if (SnapshotRecord(index, &record)) {
    status = E_FAIL;
    if (record.m_Descriptor) {
      *descriptor = record.m_Descriptor;
      record.m_Descriptor = nullptr;  // the snapshot's reference goes to the caller
      status = S_OK;
    }
  }
  this->CollectionUnlock();
  return status;
}

template <class T, class I>
LONG IParametersImpl<T, I>::get_ItemFlags(LONG index, LONG* flags) {
  if (!flags) return E_POINTER;
  std::lock_guard<RecordGuard> guard(m_RecordGuard);
  if (!IsParameterIndexLocked(index)) return E_INVALIDARG;
  *flags = m_Items[index]->m_Flags;
  return S_OK;
}

template <class T, class I>
LONG IParametersImpl<T, I>::Iterate(LONG index, IString** name, IVariant** value, IUnknown** descriptor,
                                    LONG* flags) {
  if (!IsParameterIndex(index)) return E_INVALIDARG;
  this->CollectionLock();
  // One snapshot, so that the four outputs describe the record at one moment.
  ParameterSnapshot record;
  if (SnapshotRecord(index, &record)) {
    if (value) {
      IVariant* current = nullptr;
      if (CurrentValueAsVariant(&record, &current) >= 0) *value = current;
    }
    if (descriptor && record.m_Descriptor) {
      record.m_Descriptor->AddRef();
      *descriptor = record.m_Descriptor;
    }
    if (flags) *flags = record.m_Flags;
    if (name) {
      if (record.m_Name) record.m_Name->AddRef();
      *name = record.m_Name;  // null for a parameter without a name
    }
  }
  this->CollectionUnlock();
  return S_OK;
}

// Writers --------------------------------------------------------------------

template <class T, class I>
LONG IParametersImpl<T, I>::put_ItemNOLOCK(LONG index, IUnknown* value) {
  // A variant is stored as it is, with the reference its QueryInterface
  // gave; the index is checked where the record is written.
  IVariant* stored = nullptr;
  if (value && value->QueryInterface(IID_IVariant, reinterpret_cast<void**>(&stored)) >= 0 && stored)
    return AdoptRecordField(index, &PARAMETEROBJECT::m_Value, stored);
  // Anything else goes into a new variant, made only for a good index.
  // Unlike adding, a null value is stored as a variant holding a null object.
  if (!IsParameterIndex(index)) return E_INVALIDARG;
  stored = StoredParameterVariant(value, false);
  if (!stored) return E_FAIL;
  return AdoptRecordField(index, &PARAMETEROBJECT::m_Value, stored);
}

template <class T, class I>
LONG IParametersImpl<T, I>::put_Item(LONG index, IUnknown* value) {
  if (!IsParameterIndex(index)) return E_INVALIDARG;
  this->CollectionLock();
  LONG status = this->put_ItemNOLOCK(index, value);
  this->CollectionUnlock();
  return status;
}

template <class T, class I>
LONG IParametersImpl<T, I>::Rename(LONG index, IString* name) {
  if (!IsParameterIndex(index)) return E_INVALIDARG;
  this->CollectionLock();
  LONG status = ReplaceRecordField(index, &PARAMETEROBJECT::m_Name, name);
  this->CollectionUnlock();
  return status;
}

template <class T, class I>
LONG IParametersImpl<T, I>::put_ItemDescriptor(LONG index, IUnknown* descriptor) {
  if (!IsParameterIndex(index)) return E_INVALIDARG;
  this->CollectionLock();
  LONG status = ReplaceRecordField(index, &PARAMETEROBJECT::m_Descriptor, descriptor);
  this->CollectionUnlock();
  return status;
}

template <class T, class I>
LONG IParametersImpl<T, I>::put_ItemFlags(LONG index, LONG flags) {
  std::lock_guard<RecordGuard> guard(m_RecordGuard);
  if (!IsParameterIndexLocked(index)) return E_INVALIDARG;
  m_Items[index]->m_Flags = flags;
  return S_OK;
}
