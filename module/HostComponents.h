// Access to host components: creation by name, descriptor lookup, and the
// string and variant factories. Every function that returns an interface
// pointer returns it with one reference for the caller, or null. Any thread.
#pragma once

#include "ComponentCollection.h"
#include "REFString.h"
#include "UserInterface.h"

// A new instance of the named component as *iid, or null.
IUnknown* CreateObject(tagREFString name, const IID* iid);

// Whether status, the host's answer to the creation of a component, says
// that the host does not have that component at all. The host's collection
// answers a name it has not registered, or whose module it cannot find,
// with E_FAIL and no object; a module without a collection is taken to be
// in a host that has nothing. Every other failure (E_UNEXPECTED,
// E_OUTOFMEMORY, E_NOINTERFACE, a component's own status ...), and a
// success without an object, is the host failing to make a component it
// has.
bool HostLacksComponent(LONG status);

// A part of the object being built that a host may go without (a step's
// motion settings, its inner "InputParameters" object): a new instance of
// the named component as *iid, or null. A host that lacks the component
// (HostLacksComponent) gives null and the object is built without that part,
// as it always has been; any other failure is a missed host object, which
// fails the HostCreationCheck that covers the creation: the object is then
// not built rather than built without a part the host does have (a step
// without its settings would run every axis).
IUnknown* CreateOptionalObject(tagREFString name, const IID* iid);

// The same for a part created by a base's constructor, before the
// FinalConstruct that makes the object's HostCreationCheck: its failure is
// held for the next HostCreationCheck made on this thread, which counts it.
// Each call replaces what an earlier one held, so an object's constructor
// and its FinalConstruct, which run one after the other on one thread, pair
// up.
IUnknown* CreateOptionalBasePart(tagREFString name, const IID* iid);

// The descriptor of the component named by name, or null.
IComponentString* GetComponentString(IString* name);

// Whether every host object that this thread asked for (CreateObject, the
// cached factories and the optional parts above) since the check was made
// was given, and every addition noted by NoteConstructionFailure made: a
// step that lost a name, a default value, a parameter, an input, its
// settings or its inputs object while it was being built fails its
// construction rather than living on without them. A check also counts the
// failure held by CreateOptionalBasePart, and takes it.
class HostCreationCheck {
 public:
  HostCreationCheck();
  // 0 when none was missed, else 0x80004005.
  LONG Status() const;

 private:
  unsigned long m_Start;
};

// Counts, for the HostCreationCheck of this thread, a part that could not
// be added to what is being built (a parameter record without memory).
void NoteConstructionFailure();

struct BASEObject {
  static ISuperCollection* CreateNamedCollection();  // "SuperCollection"
  static IDblVector* CreateDBLVector();              // "DblVector"
};

struct UIObject {
  static IUIVerbCollection* CreateUIVerbCollection();  // "UIVerbCollection"
};

// A new string holding length bytes of UTF-8 text, decoded leniently.
IString* ISCreate(const char* text, LONG length);
// A new string holding a copy of text.
IString* ISCreate(const tagREFString& text);
// A new string holding the terminated text; null gives an empty string.
IString* ISCreate(const wchar_t* text);
// A new variant holding the string.
IVariant* IVCreate(IString* value);
// A new variant holding the integer.
IVariant* IVCreate(LONG value);
