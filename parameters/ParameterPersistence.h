// Small pieces shared by the persistence formats of the parameter collection
// (folder stream, XML, XML of object values, CSV): entry names, value text,
// element-name comparison and the owner-identity test.
#pragma once

#include <stdint.h>

#include "HostComponents.h"
#include "SmartPtr.h"
#include "StepInterfaces.h"
#include "StringsAndVariants.h"
#include "ValueConversion.h"

// The characters of the buffer an "Item%d" entry name is formatted into.
const unsigned int PARAMETER_ENTRY_NAME_CHARS = 256;

// The text of a host string as a view (empty for null or on failure).
inline CREFString PersistTextOf(IString* text) {
  CREFString view;
  if (!text) return view;
  const wchar_t* characters = nullptr;
  LONG length = 0;
  if (text->GetText(&characters, &length) >= 0 && characters && length > 0) {
    view.m_Text = characters;
    view.m_Length = length;
  }
  return view;
}

// The name an entry is stored under: the parameter's own name (adopted) when
// it has characters, else a new string "Item<position>" with the one-based
// position index + 1. New reference, or null when no string can be made.
inline IString* ParameterEntryName(IString* name, LONG index) {
  if (name && PersistTextOf(name).m_Length > 0) return name;
  if (name) name->Release();
  wchar_t buffer[PARAMETER_ENTRY_NAME_CHARS];
  buffer[0] = 0;
  // Bounded formatting: the buffer is never overrun whatever the index.
  _swprintf(buffer, PARAMETER_ENTRY_NAME_CHARS, L"Item%d", static_cast<int>(index) + 1);
  return ISCreate(buffer);
}

// Text of a value that reads back as the same value (ISCreateExact); a new
// empty string when the value is null, so that a writer always has a
// string. Null only when no string can be made.
inline IString* ParameterValueText(IVariant* value) {
  return value ? ISCreateExact(value) : ISCreate(L"");
}

// True when name equals expected, comparing case-insensitively (towlower)
// over the full length of both.
inline bool ElementNameIs(tagREFString name, const wchar_t* expected) {
  if (name.m_Length <= 0 || !name.m_Text || !expected) return false;
  CREFString view(name);
  tagREFString other = {static_cast<LONG>(wcslen(expected)), expected};
  return view.CompareI(other, 0) == 0;
}

// True when object is the collection itself (the same IUnknown identity).
inline bool IsParameterCollection(IUnknown* object, IParameters* collection) {
  return object && collection && IsSameObject(object, collection);
}

// The flags word as the 4 bytes of a little-endian 32-bit integer, and back.
inline void FlagsToBytes(LONG flags, uint8_t bytes[4]) {
  uint32_t value = static_cast<uint32_t>(flags);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline LONG FlagsFromBytes(const uint8_t bytes[4]) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return static_cast<LONG>(value);
}

// The interface iid of object with a new reference, or null.
template <class I>
I* QueryParameterInterface(IUnknown* object, const IID& iid) {
  I* answer = nullptr;
  if (!object) return nullptr;
  if (object->QueryInterface(iid, reinterpret_cast<void**>(&answer)) < 0) {
    if (answer) answer->Release();
    return nullptr;
  }
  return answer;
}

// Failures while a collection is saved or loaded ----------------------------
//
// A save or load goes through every host call it needs and ends with the
// first one that failed, or with 0x80004005 when a host object it asked for
// (a name, a value variant, a text) could not be made: what was written or
// read may then be partial, but it is never reported as done.
//
// The host's streams answer a lookup that finds nothing there (no entry of
// that name, no further element, no object in an element) with
// PERSIST_NOTHINGTHERE; an entry that is not stored is not a failure, every
// other failing status of a lookup is.
const LONG PERSIST_NOTHINGTHERE = E_FAIL;

inline bool FoundNothing(LONG status) { return status == PERSIST_NOTHINGTHERE; }

class PersistFailures {
 public:
  // Notes status; returns it.
  LONG Note(LONG status) {
    if (status < 0 && m_First >= 0) m_First = status;
    return status;
  }
  // Notes a lookup's status: nothing there is no failure. True when the
  // lookup found something.
  bool NoteLookup(LONG status) {
    if (status >= 0) return true;
    if (!FoundNothing(status)) Note(status);
    return false;
  }
  // Notes the status of writing an object entry: an object that does not
  // persist itself (E_NOINTERFACE from the stream) is not stored, which is
  // no failure.
  LONG NoteObjectWrite(LONG status) { return status == E_NOINTERFACE ? S_FALSE : Note(status); }
  // Notes a host object that had to be made; true when it was.
  bool NoteMade(const void* object) {
    if (!object) Note(E_FAIL);
    return object != nullptr;
  }
  bool Failed() const { return m_First < 0; }
  // The first failure, else the failure of host objects missed since check
  // was made, else 0.
  LONG Status(const HostCreationCheck& check) const { return m_First < 0 ? m_First : check.Status(); }

 private:
  LONG m_First = S_OK;
};

// Keeps *output only when the call that wrote it succeeded: a failing host
// call may still have handed out a reference, which is released here.
template <class I>
void DropOutputOnFailure(LONG status, I*& output) {
  if (status < 0 && output) {
    output->Release();
    output = nullptr;
  }
}
