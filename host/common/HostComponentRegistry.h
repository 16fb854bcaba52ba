// The components a host module offers through its CreateFunction.
//
// Every component source file registers its class with one line at namespace
// scope:
//
//   HOST_COMPONENT(L"Variant", CVariant);
//
// which records the name and T::_CreateInstance while the library is loaded.
// The registry is a heap object that is never freed: nothing in it has to be
// destroyed at exit, when other modules may still release objects of this one.
#pragma once

#include "CObject.h"

// Records a component of this module under name (a literal that lives as
// long as the library). A name registered twice keeps its first creator.
// Static initialisation only; returns true so that it can initialise a flag.
bool RegisterHostComponent(const wchar_t* name, CREATEFUNCTION create);

// The creation function registered under exactly this name (case-sensitive,
// same length), or null. Any thread.
CREATEFUNCTION FindHostComponent(tagREFString name);

#define HOST_COMPONENT(name, T)                                     \
  static const bool kHostComponentRegistered_##T __attribute__((used)) = \
      RegisterHostComponent(name, &T::_CreateInstance)
