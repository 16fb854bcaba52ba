// Verbs, property pages and the event log. Implemented by the host
// ("UIVerb", "UIVerbCollection", "EventLogGlobal") and, for the specify
// interfaces, by the steps. Called on the host's thread; the event log is
// also written from a step's worker thread.
#pragma once

#include "Collections.h"

class IString;

class IUIVerb : public IUnknown {
 public:
  // Slot 3. The verb's text (null for a separator), object, further value and
  // action number.
  virtual LONG Init(IString* name, IUnknown* object, LONG value, LONG action) = 0;
  // Slot 4. The verb's text, with one reference (null for a separator).
  virtual LONG get_Name(IString** name) = 0;
  virtual LONG Reserved5() = 0;
  virtual LONG Reserved6() = 0;
  virtual LONG Reserved7() = 0;
  // Slot 8. which 2: the action number.
  virtual LONG get_Property(LONG which, LONG* value) = 0;
};

const LONG VERBPROPERTY_ACTION = 2;

class IUIVerbCollection : public IUnknown {
 public:
  virtual LONG get_VerbCount(LONG* count) = 0;         // slot 3
  virtual LONG get_Verb(LONG index, IUIVerb** verb) = 0;  // slot 4
  // Slot 5. The index of the verb named by key (string or variant), or of the
  // same object; a numeric variant is returned as it is.
  virtual LONG GetIndex(IUnknown* key) = 0;
  // Slot 6. The index of the first verb with this action number.
  virtual LONG GetActionIndex(LONG action) = 0;
  // Slot 7. Creates a "UIVerb" and inserts it at position (negative: last).
  virtual LONG InsertVerb(LONG position, IString* name, IUnknown* object, LONG value, LONG action,
                          LONG* index) = 0;
  virtual LONG RemoveVerb(LONG index) = 0;   // slot 8
  virtual LONG AddVerb(IUIVerb* verb) = 0;   // slot 9
  virtual LONG VerbCollectionClear() = 0;    // slot 10
};

class IUIVerbCollectionSpecify : public IUnknown {
 public:
  // Slot 3. Carries out the action.
  virtual LONG DoAction(LONG action, IUnknown* context) = 0;
  // Slot 4. A new verb collection with the component's verbs.
  virtual LONG GetVerbs(LONG reserved, IUnknown* context, IUIVerbCollection** verbs) = 0;
};

class IUIPropertyPageSpecify : public IUnknown {
 public:
  // Slot 3. A new collection naming the property pages, in display order.
  virtual LONG GetPages(LONG reserved, INamedCollection** pages, IUnknown** extra) = 0;
};

class IUILineDisplayable : public IUnknown {
 public:
  // Slot 3. Appends one line with its source to the log.
  virtual LONG DisplayLine(IString* source, IString* text, LONG flags) = 0;
};

class IFileArchive : public IUnknown {
 public:
  // Slot 3. The archive's full path, with one reference.
  virtual LONG get_Path(IString** path) = 0;
  virtual LONG Reserved4() = 0;
  virtual LONG Reserved5() = 0;
  virtual LONG Reserved6() = 0;
  virtual LONG Reserved7() = 0;
  // Slot 8. Writes everything pending out.
  virtual LONG Flush() = 0;
};
