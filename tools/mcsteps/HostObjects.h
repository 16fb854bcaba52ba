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

// Text between the runner's UTF-8 (files, command line, output) and the
// host's wide characters. Bytes that are not well-formed UTF-8 become
// U+FFFD, one for each byte, as the host's streams read them; a wide
// character that is not a Unicode scalar value is written as U+FFFD.
std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);
std::wstring TextOf(IString* text);
// Text of a variant for display: integers, reals (shortest exact form),
// strings as they are, "<object>" or "<empty>".
std::string VariantText(IVariant* value);
// Shortest text that reads back as the same double.
std::string NumberText(double value);

}  // namespace mcsteps
