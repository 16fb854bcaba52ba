// Creating other host components by name from inside a host module.
//
// The collection used is the one the module was handed through
// InitializeModule; a module that was handed none asks module Brindal for
// its "GlobalComponentCollection". Every result carries one reference for
// the caller, or is null. Any thread.
#pragma once

#include "ComponentCollection.h"
#include "InterfaceIds.h"
#include "StringsAndVariants.h"

// The host's component collection, with one reference, or null.
IComponentCollection* HostCollection();

// A new instance of the named component as iid, or null.
void* CreateHostComponent(const wchar_t* name, const IID& iid);

// A new host string ("CreatableString") holding a copy of the text, or null.
IString* CreateHostString(tagREFString text);
IString* CreateHostString(const wchar_t* text);

// A new host variant ("Variant"), empty, or null.
IVariant* CreateHostVariant();
