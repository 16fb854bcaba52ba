// Access to host components: creation by name, descriptor lookup, and the
// string and variant factories. Every function that returns an interface
// pointer returns it with one reference for the caller, or null. Any thread.
#pragma once

#include "ComponentCollection.h"
#include "REFString.h"
#include "UserInterface.h"

// A new instance of the named component as *iid, or null.
IUnknown* CreateObject(tagREFString name, const IID* iid);
// The descriptor of the component named by name, or null.
IComponentString* GetComponentString(IString* name);

// Whether every host object that this thread asked for (CreateObject and the
// cached factories) since the check was made was given, and every addition
// noted by NoteConstructionFailure made: a step that lost a name, a default
// value, a parameter or an input while it was being built fails its
// construction rather than living on without them.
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
