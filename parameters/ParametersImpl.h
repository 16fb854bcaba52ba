// IParametersImpl<T, I>: the parameter collection that every step is.
// T is the owning component class (it supplies Lock() and Unlock()), I is
// IParameters.
//
// The collection is an array of heap records (PARAMETEROBJECT), each holding
// one reference to its name, value and descriptor. Lookups by name compare
// the ASCII letters A to Z case-insensitively and every other character
// exactly, and take the lowest index that matches.
//
// Threads. The host's thread calls everything. The worker thread of an
// asynchronous step reads values, names, descriptors and flags (get_Count,
// the NOLOCK readers, get_Item*, Iterate, get_Index, Get) while the host's
// thread may write them (put_Item, Rename, put_ItemDescriptor,
// put_ItemFlags, Set, Add). Adding, removing, sorting and copying happen on
// the host's thread only.
//
// The collection bracket (CollectionLock/CollectionUnlock) calls T's Lock()
// and Unlock(), which exclude nothing in the step classes; it is kept as the
// place where a class can add real exclusion. What keeps a reader from
// using an object that a writer has just released is m_RecordGuard: a reader
// copies a record's pointers and references them under the guard (a
// ParameterSnapshot), a writer swaps a pointer under the guard and releases
// the old object only after leaving it. The guard is held around pointer
// copies, AddRef and array moves only, never around a call that could reach
// back into the collection.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <mutex>

#include "CObject.h"
#include "HostComponents.h"
#include "Inputs.h"
#include "ParameterObject.h"
#include "ParametersCSV.h"
#include "ParametersFolderStream.h"
#include "ParametersXML.h"
#include "ParametersXMLUnk.h"
#include "RecordGuard.h"
#include "SmartPtr.h"

template <class T, class I>
class IParametersImpl : public I {
 public:
  IParametersImpl() : m_Items(nullptr), m_Count(0), m_Capacity(0), m_Locked(0), m_GrowBy(10) {}
  ~IParametersImpl();
  IParametersImpl(const IParametersImpl&) = delete;
  IParametersImpl& operator=(const IParametersImpl&) = delete;

  // ISimpleCollection, INamedCollection (slots 3 to 6).
  LONG get_Count(LONG* count) override;
  LONG get_Item(LONG index, IUnknown** value) override;
  LONG get_Index(IUnknown* key, LONG* index) override;
  LONG get_ItemName(LONG index, IString** name) override;

  // IParameters (slots 7 to 32).
  LONG Rename(LONG index, IString* name) override;
  LONG CollectionLock() override;
  LONG CollectionUnlock() override;
  LONG IsCollectionLocked() override;
  LONG Iterate(LONG index, IString** name, IVariant** value, IUnknown** descriptor,
               LONG* flags) override;
  LONG get_ItemVariant(LONG index, IVariant** value) override;
  LONG put_Item(LONG index, IUnknown* value) override;
  LONG get_ItemDescriptor(LONG index, IUnknown** descriptor) override;
  LONG put_ItemDescriptor(LONG index, IUnknown* descriptor) override;
  LONG get_ItemFlags(LONG index, LONG* flags) override;
  LONG put_ItemFlags(LONG index, LONG flags) override;
  LONG Get(IUnknown* key, IUnknown** value, IUnknown** descriptor, LONG* flags, LONG mode) override;
  LONG AddNOLOCK(IString* name, IUnknown* value, IUnknown* descriptor, LONG flags) override;
  LONG get_ItemNOLOCK(LONG index, IUnknown** value) override;
  LONG get_ItemVariantNOLOCK(LONG index, IVariant** value) override;
  LONG put_ItemNOLOCK(LONG index, IUnknown* value) override;
  LONG get_ItemNameNOLOCK(LONG index, IString** name) override;
  LONG Copy(IParameters* source) override;
  LONG Sort(LONG mode) override;
  // Persistence (ParametersCSV.h, ParametersXML.h, ParametersFolderStream.h, ParametersXMLUnk.h).
  // Text and paths are built in standard strings: memory running out there
  // gives E_OUTOFMEMORY (CallWithoutExceptions), what was written or read so far
  // staying as it is.
  LONG Params_SaveCSV(IDataStream* stream, LONG mode) override {
    return CallWithoutExceptions([&] { return SaveParametersCSV(*this, stream, mode); });
  }
  LONG Params_SaveXML(IDataStream* stream, LONG mode) override {
    return CallWithoutExceptions([&] { return SaveParametersXML(*this, stream, mode); });
  }
  LONG Params_LoadXML(IDataStream* stream, LONG mode, LONG unused) override {
    return CallWithoutExceptions([&] { return LoadParametersXML(*this, stream, mode, unused); });
  }
  LONG Params_SaveFolderStream(IDataStream* stream, LONG mode) override {
    return CallWithoutExceptions([&] { return SaveParametersFolderStream(*this, stream, mode); });
  }
  LONG Params_LoadFolderStream(IDataStream* stream, LONG mode) override {
    return CallWithoutExceptions([&] { return LoadParametersFolderStream(*this, stream, mode); });
  }
  LONG Params_SaveXMLUnk(IDataStream* stream, LONG mode) override {
    return CallWithoutExceptions([&] { return SaveParametersXMLUnk(*this, stream, mode); });
  }
  LONG Params_LoadXMLUnk(IDataStream* stream, LONG mode) override {
    return CallWithoutExceptions([&] { return LoadParametersXMLUnk(*this, stream, mode); });
  }

  // Slot 33: the current value of one record: the binding's value (status 1)
  // when the descriptor is an IInputParameter whose get_Value succeeds, else
  // the stored variant (status 0). Any thread.
  virtual LONG getParameter(PARAMETEROBJECT* record, IUnknown** value);

  // Appends a parameter inside the collection bracket.
  LONG Add(IString* name, IUnknown* value, IUnknown* descriptor, LONG flags);
  // Releases every record inside the bracket; the array and growth step stay.
  LONG RemoveAll();
  // The index of the parameter named by key (a string, a variant holding a
  // number, string or object, or an object). Does not take the bracket.
  LONG get_IndexNOLOCK(IUnknown* key, LONG* index);
  // The index of the parameter called by the length characters at text, as
  // get_Index finds a string key of that text (inside the bracket, lowest
  // index, -1 and E_FAIL when none or when length is below 1), without a
  // string object for the key.
  LONG IndexOfName(const wchar_t* text, LONG length, LONG* index);
  // Writes value, descriptor and flags of the parameter named by key, or
  // appends one when the key names none (PARAMSET_* mode bits).
  LONG Set(IUnknown* key, IUnknown* value, IUnknown* descriptor, LONG flags, SHORT mode);
  // qsort comparison of two PARAMETEROBJECT* by name: code-value order,
  // case-sensitive, a prefix before the longer name; no name sorts as empty.
  static int PARAMETERSCompareByName(const void* first, const void* second);

 protected:
  PARAMETEROBJECT** m_Items;  // count records, then null slots up to capacity
  LONG m_Count;     // written under m_RecordGuard with atomic stores (see ParameterCount)
  LONG m_Capacity;
  LONG m_Locked;   // 1 between CollectionLock and CollectionUnlock
  LONG m_GrowBy;   // capacity increment of the next growth
  // Guards the array, count and the record fields against a reader on
  // another thread; see the comment at the top.
  RecordGuard m_RecordGuard;

 public:
  // True when the parameters at indexes first .. first + count - 1 are
  // called names[first] .. names[first + count - 1], compared as a lookup by
  // name compares; false as soon as one is not (or is missing). lengths,
  // when given, holds each name's length at the same place (a step's table
  // is measured once, not on every run).
  bool NamesAtOwnPlaces(const wchar_t* const names[], const LONG lengths[], LONG first, LONG count);
  bool NamesAtOwnPlaces(const wchar_t* const names[], LONG first, LONG count) {
    return NamesAtOwnPlaces(names, nullptr, first, count);
  }
  // The same for the one parameter at index.
  bool NameAtOwnPlace(LONG index, const wchar_t* name);

 protected:
  // Helpers for this template and the layers built on it.
  T* ParametersOwner() { return static_cast<T*>(this); }

  // Under m_RecordGuard.
  bool IsParameterIndexLocked(LONG index) const { return index >= 0 && index < m_Count; }
  // False for a bad index.
  bool IsParameterIndex(LONG index);
  LONG ParameterCount();
  // Copies the record at index into snapshot; false for a bad index.
  bool SnapshotRecord(LONG index, ParameterSnapshot* snapshot);
  // Puts object (referenced here) into one field of the record at index and
  // releases the field's old object outside the guard.
  template <class F>
  LONG ReplaceRecordField(LONG index, F* PARAMETEROBJECT::*field, F* object);
  // The same with the caller's reference to object, which passes to the
  // record (or is released for a bad index).
  template <class F>
  LONG AdoptRecordField(LONG index, F* PARAMETEROBJECT::*field, F* object);

  // A larger array; false when it cannot be had, with nothing changed.
  bool GrowRecordArray();
  // The value of a record as a variant: the value itself when it is one,
  // else a new variant holding it.
  LONG CurrentValueAsVariant(PARAMETEROBJECT* record, IVariant** value);
  // Object or string held by a variant, else the value itself; adopts value.
  static LONG UnwrapParameterValue(IUnknown* value, IUnknown** result);
  // The variant stored for a value given by a caller: the value itself when
  // it is a variant, else a new variant whose put_Object receives it (or,
  // with emptyStringForNull, a new empty string when it is null).
  static IVariant* StoredParameterVariant(IUnknown* value, bool emptyStringForNull);
  // Under m_RecordGuard: the parameter at index is called name.
  bool NameAtPlaceLocked(LONG index, const wchar_t* name);
  // The two passes of a lookup by object identity.
  LONG FindParameterByObject(IUnknown* object, IUnknown* key, LONG* index);
  // A lookup by name calls whenFound(index) under m_RecordGuard once it has
  // found the record, so that a caller can read it in the same pass; it must
  // only copy fields and AddRef.
  template <class F>
  LONG FindParameterByName(IString* name, LONG* index, F&& whenFound);
  // The same for the length characters at text (in line: it is the body
  // of the two look-ups above).
  template <class F>
  inline __attribute__((always_inline)) LONG FindParameterByText(const wchar_t* text, LONG length, LONG* index,
                                                                 F&& whenFound);
  LONG FindParameterByName(IString* name, LONG* index) {
    return FindParameterByName(name, index, [](LONG) {});
  }
  // get_IndexNOLOCK, calling whenFoundByName as above when the key is a name.
  template <class F>
  LONG LookupParameter(IUnknown* key, LONG* index, F&& whenFoundByName);
  // The found-key and unknown-key halves of Set.
  LONG UpdateParameter(LONG index, IUnknown* value, IUnknown* descriptor, LONG flags, SHORT mode);
  LONG AddParameterUnderKey(IUnknown* key, IUnknown* value, IUnknown* descriptor, LONG flags);
};

#include "ParametersStorage.h"
#include "ParametersItemAccess.h"
#include "ParametersLookup.h"
#include "ParametersSortCopy.h"
