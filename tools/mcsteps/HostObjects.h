// Host objects for the command-line runner: everything is created by name
// through the host's global component collection, the way a host does.
#pragma once

#include <string>
#include <vector>

#include "Collections.h"
#include "ComponentCollection.h"
#include "SmartPtr.h"
#include "StringsAndVariants.h"

namespace mcsteps {

// The collection every object is created through; set once at start.
void SetHostCollection(IComponentCollection* collection);
IComponentCollection* HostCollection();

// A new instance of the named host or module component as iid (one
// reference), or null.
void* CreateNamed(const std::wstring& component, const IID& iid);

IString* NewString(const std::wstring& text);
IVariant* NewVariant();
IDblVector* NewVector(const std::vector<double>& values);
ISuperCollection* NewNamedCollection();

std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);
std::wstring TextOf(IString* text);
// Text of a variant for display: integers, reals (shortest exact form),
// strings as they are, "<object>" or "<empty>".
std::string VariantText(IVariant* value);
// Shortest text that reads back as the same double.
std::string NumberText(double value);

}  // namespace mcsteps
