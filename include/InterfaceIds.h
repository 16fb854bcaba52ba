// Interface identifiers. Each identifier except IID_IUnknown and IID_NULL is
// derived from the interface's name by __IIDOfc, which every module computes
// for itself at load time; two modules agree on an identifier only because
// they derive it the same way.
#pragma once

#include "ComponentTypes.h"

// Derives the identifier of an interface from its name.
IID __IIDOfc(const char* name);
// 1 when the four 32-bit words of both identifiers are equal, else 0.
int __IIDEqual(const IID& a, const IID& b);

inline bool operator==(const IID& a, const IID& b) { return __IIDEqual(a, b) != 0; }
inline bool operator!=(const IID& a, const IID& b) { return __IIDEqual(a, b) == 0; }

extern const IID IID_IUnknown;  // 00000000-0000-0000-C000-000000000046
extern const IID IID_NULL;      // all zero

#define DECLARE_DERIVED_IID(name) extern IID IID_##name;
#include "InterfaceIdList.h"
FRAMEWORK_INTERFACE_IDS(DECLARE_DERIVED_IID)
MOTION_INTERFACE_IDS(DECLARE_DERIVED_IID)
#undef DECLARE_DERIVED_IID
