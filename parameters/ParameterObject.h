// One parameter record of a parameter collection, and an owned copy of one.
#pragma once

#include <stddef.h>

#include "StepInterfaces.h"
#include "StringsAndVariants.h"

struct PARAMETEROBJECT {
  IString* m_Name;          // one reference; may be null after Rename(null)
  IVariant* m_Value;        // one reference
  IUnknown* m_Descriptor;   // one reference, or null; an IInputParameter binds the parameter
  LONG m_Flags;             // PARAMFLAG_* word
};

static_assert(offsetof(PARAMETEROBJECT, m_Name) == 0, "record layout");
#if defined(__arm__)
static_assert(sizeof(PARAMETEROBJECT) == 16, "record layout on 32-bit ARM");
static_assert(offsetof(PARAMETEROBJECT, m_Value) == 4, "record layout on 32-bit ARM");
static_assert(offsetof(PARAMETEROBJECT, m_Descriptor) == 8, "record layout on 32-bit ARM");
static_assert(offsetof(PARAMETEROBJECT, m_Flags) == 12, "record layout on 32-bit ARM");
#endif

// Releases the three objects of a heap record and frees it. Null is ignored.
inline void DeleteParameterRecord(PARAMETEROBJECT* record) {
  if (!record) return;
  if (record->m_Name) record->m_Name->Release();
  if (record->m_Value) record->m_Value->Release();
  if (record->m_Descriptor) record->m_Descriptor->Release();
  delete record;
}

// A record read out of a collection: the same four fields, each object with a
// reference of its own, released when the snapshot goes out of scope. A
// reader works on a snapshot so that a writer replacing the record's objects
// meanwhile cannot release them under its feet.
struct ParameterSnapshot : PARAMETEROBJECT {
  ParameterSnapshot() {
    m_Name = nullptr;
    m_Value = nullptr;
    m_Descriptor = nullptr;
    m_Flags = 0;
  }
  ~ParameterSnapshot() { Clear(); }
  ParameterSnapshot(const ParameterSnapshot&) = delete;
  ParameterSnapshot& operator=(const ParameterSnapshot&) = delete;

  // Copies the record's fields and references its objects. The caller holds
  // whatever keeps the record from changing meanwhile.
  void TakeFrom(const PARAMETEROBJECT& record) {
    Clear();
    m_Name = record.m_Name;
    m_Value = record.m_Value;
    m_Descriptor = record.m_Descriptor;
    m_Flags = record.m_Flags;
    if (m_Name) m_Name->AddRef();
    if (m_Value) m_Value->AddRef();
    if (m_Descriptor) m_Descriptor->AddRef();
  }

  void Clear() {
    IString* name = m_Name;
    IVariant* value = m_Value;
    IUnknown* descriptor = m_Descriptor;
    m_Name = nullptr;
    m_Value = nullptr;
    m_Descriptor = nullptr;
    m_Flags = 0;
    if (name) name->Release();
    if (value) value->Release();
    if (descriptor) descriptor->Release();
  }
};
