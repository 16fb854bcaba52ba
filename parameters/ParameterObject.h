// One parameter record of a parameter collection.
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
