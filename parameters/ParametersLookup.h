// IParametersImpl: finding a parameter by number, name or object identity.
// Included by ParametersImpl.h.
#pragma once

// The character as compared by a lookup by name: the ASCII letters A to Z as
// their lower-case letters, every other character (other scripts, accented
// letters) as it is. Written on code values so that it holds whether wchar_t
// is signed (x86_64) or unsigned (armhf).
inline uint32_t ParameterNameFold(wchar_t character) {
  uint32_t code = static_cast<uint32_t>(character);
  return (code >= 'A' && code <= 'Z') ? code + ('a' - 'A') : code;
}

// True when the first length characters of the two texts fold to the same
// codes: one block comparison settles a name spelt as it is stored (the
// rule); only a name spelt in another case is folded character by character.
inline bool ParameterTextsFoldEqual(const wchar_t* a, const wchar_t* b, LONG length) {
  if (wmemcmp(a, b, static_cast<size_t>(length)) == 0) return true;
  for (LONG i = 0; i < length; ++i)
    if (a[i] != b[i] && ParameterNameFold(a[i]) != ParameterNameFold(b[i])) return false;
  return true;
}

// True when the two texts, of the same length, fold to the same codes. Names
// of one family differ in their last characters ("PositionAxis1" to
// "PositionAxis8"), so the last character is compared first, in line in
// the lookup's loop (a call per candidate costs as much as the comparison).
__attribute__((always_inline)) inline bool ParameterNamesOfSameLengthMatch(const wchar_t* a, const wchar_t* b,
                                                                           LONG length) {
  if (length == 0) return true;
  const LONG last = length - 1;
  if (a[last] != b[last] && ParameterNameFold(a[last]) != ParameterNameFold(b[last])) return false;
  return ParameterTextsFoldEqual(a, b, last);
}

// True when the two texts have the same length and fold to the same codes.
inline bool ParameterNamesMatch(const wchar_t* a, LONG aLength, const wchar_t* b, LONG bLength) {
  return aLength == bLength && ParameterNamesOfSameLengthMatch(a, b, aLength);
}

// True when record carries name, a terminated text of nameLength
// characters, compared as a lookup by name compares. Under the guard.
inline bool ParameterRecordCalled(const PARAMETEROBJECT* record, const wchar_t* name, LONG nameLength) {
  IString* actual = record->m_Name;
  if (!actual || !name) return false;
  const wchar_t* text = nullptr;
  LONG length = 0;
  return actual->GetText(&text, &length) >= 0 && (length == 0 || text) && length == nameLength &&
         ParameterNamesOfSameLengthMatch(text, name, length);
}

// The same for a name whose length is to be measured.
inline bool ParameterRecordCalled(const PARAMETEROBJECT* record, const wchar_t* name) {
  return name && ParameterRecordCalled(record, name, static_cast<LONG>(wcslen(name)));
}

template <class T, class I>
bool IParametersImpl<T, I>::NameAtPlaceLocked(LONG index, const wchar_t* name) {
  return IsParameterIndexLocked(index) && ParameterRecordCalled(m_Items[index], name);
}

template <class T, class I>
bool IParametersImpl<T, I>::NamesAtOwnPlaces(const wchar_t* const names[], const LONG lengths[], LONG first,
                                             LONG count) {
  // One pass under the guard, as in FindParameterByName; array and count
  // change only under it.
  std::lock_guard<RecordGuard> guard(m_RecordGuard);
  if (first < 0 || count < 0) return false;
  PARAMETEROBJECT* const* const items = m_Items;
  const LONG available = m_Count;
  for (LONG k = first; k < first + count; ++k) {
    const wchar_t* name = names[k];
    if (k >= available || !name) return false;
    if (!ParameterRecordCalled(items[k], name, lengths ? lengths[k] : static_cast<LONG>(wcslen(name)))) return false;
  }
  return true;
}

template <class T, class I>
bool IParametersImpl<T, I>::NameAtOwnPlace(LONG index, const wchar_t* name) {
  std::lock_guard<RecordGuard> guard(m_RecordGuard);
  return NameAtPlaceLocked(index, name);
}

template <class T, class I>
template <class F>
LONG IParametersImpl<T, I>::FindParameterByName(IString* name, LONG* index, F&& whenFound) {
  const wchar_t* text = nullptr;
  LONG length = 0;
  if (name->GetText(&text, &length) < 0) length = 0;
  return FindParameterByText(text, length, index, whenFound);
}

template <class T, class I>
LONG IParametersImpl<T, I>::IndexOfName(const wchar_t* text, LONG length, LONG* index) {
  this->CollectionLock();
  LONG status = FindParameterByText(text, length, index, [](LONG) {});
  this->CollectionUnlock();
  return status;
}

template <class T, class I>
template <class F>
LONG IParametersImpl<T, I>::FindParameterByText(const wchar_t* text, LONG length, LONG* index, F&& whenFound) {
  if (length < 1 || !text) {
    *index = -1;
    return E_FAIL;
  }
  // One pass under the guard (an empty collection finds nothing), which keeps every name alive while it is
  // compared (a Rename swaps the name under the guard and releases the old
  // one after it). GetText of a host string does not reach back into the
  // collection.
  {
    std::lock_guard<RecordGuard> guard(m_RecordGuard);
    // Array and count change only under the guard, so they are read once.
    PARAMETEROBJECT* const* const items = m_Items;
    const LONG count = m_Count;
    for (LONG i = 0; i < count; ++i) {
      IString* candidate = items[i]->m_Name;
      if (!candidate) continue;  // no name: skipped
      const wchar_t* candidateText = nullptr;
      LONG candidateLength = 0;
      if (candidate->GetText(&candidateText, &candidateLength) >= 0 && candidateLength == length &&
          ParameterNamesOfSameLengthMatch(candidateText, text, length)) {
        *index = i;  // the lowest index wins: names need not be unique
        whenFound(i);
        return S_OK;
      }
    }
  }
  *index = -1;
  return E_FAIL;
}

template <class T, class I>
LONG IParametersImpl<T, I>::FindParameterByObject(IUnknown* object, IUnknown* key, LONG* index) {
  const LONG count = ParameterCount();
  if (!object || count == 0) return E_FAIL;  // the output stays as it was
  // First pass: a parameter whose stored variant holds the object.
  for (LONG i = 0; i < count; ++i) {
    ParameterSnapshot record;
    if (!SnapshotRecord(i, &record) || !record.m_Value) continue;
    IUnknown* held = nullptr;
    record.m_Value->get_Object(&held);
    bool same = held && IsSameObject(held, object);
    if (held) held->Release();
    if (same) {
      *index = i;
      return S_OK;
    }
  }
  // Second pass: a parameter whose descriptor is the key itself.
  for (LONG i = 0; i < count; ++i) {
    ParameterSnapshot record;
    if (!SnapshotRecord(i, &record) || !record.m_Descriptor) continue;
    if (IsSameObject(record.m_Descriptor, key)) {
      *index = i;
      return S_OK;
    }
  }
  return E_FAIL;
}

template <class T, class I>
LONG IParametersImpl<T, I>::get_IndexNOLOCK(IUnknown* key, LONG* index) {
  return LookupParameter(key, index, [](LONG) {});
}

template <class T, class I>
template <class F>
LONG IParametersImpl<T, I>::LookupParameter(IUnknown* key, LONG* index, F&& whenFoundByName) {
  if (!index) return E_POINTER;
  SmartPtrIID<IString, &IID_IString> name(key);
  SmartPtrIID<IVariant, &IID_IVariant> variant(key);
  // The key itself is the object looked for unless a variant holds one; it
  // is borrowed for the call, so it needs no reference of its own.
  IUnknown* objectKey = key;
  SmartPtr<IUnknown> heldObject;
  if (variant.Get()) {
    // A number is a position, taken as it is: callers that address a record
    // with it check the range themselves.
    if (variant->IsNumber()) {
      *index = variant->get_Long();
      return S_OK;
    }
    if (variant->IsString()) {
      IString* text = nullptr;
      variant->get_String(&text);
      name.Attach(text);
    } else if (variant->IsObject()) {
      IUnknown* held = nullptr;
      variant->get_Object(&held);
      heldObject.Attach(held);
      objectKey = held;
    }
  }
  if (name.Get()) return FindParameterByName(name, index, whenFoundByName);
  return FindParameterByObject(objectKey, key, index);
}

template <class T, class I>
LONG IParametersImpl<T, I>::get_Index(IUnknown* key, LONG* index) {
  this->CollectionLock();
  LONG status = get_IndexNOLOCK(key, index);
  this->CollectionUnlock();
  return status;
}
