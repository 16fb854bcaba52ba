// Host collections and number vectors ("SuperCollection" and "DblVector" of
// module Quorvel). A folder stream's entries and a registry section are
// reached as INamedCollection too.
#pragma once

#include "Unknown.h"

class IString;

class ISimpleCollection : public IUnknown {
 public:
  // Slot 3. The number of entries.
  virtual LONG get_Count(LONG* count) = 0;
  // Slot 4. The entry at index, with one reference.
  virtual LONG get_Item(LONG index, IUnknown** item) = 0;
};

class INamedCollection : public ISimpleCollection {
 public:
  // Slot 5. The index of the entry named by key (a name string); negative
  // status when there is none.
  virtual LONG get_Index(IUnknown* key, LONG* index) = 0;
  // Slot 6. The entry's name, with one reference.
  virtual LONG get_ItemName(LONG index, IString** name) = 0;
};

class ISuperCollection : public INamedCollection {
 public:
  virtual LONG Reserved7() = 0;
  virtual LONG Reserved8() = 0;
  virtual LONG Reserved9() = 0;
  virtual LONG Reserved10() = 0;
  virtual LONG Reserved11() = 0;
  virtual LONG Reserved12() = 0;
  virtual LONG Reserved13() = 0;
  virtual LONG Reserved14() = 0;
  virtual LONG Reserved15() = 0;
  // Slot 16. Appends one entry: name, value, optional descriptor, flags.
  virtual LONG Add(IString* name, IUnknown* value, IUnknown* descriptor, LONG flags) = 0;
};

class IDblVector : public IUnknown {
 public:
  virtual LONG get_Count(LONG* count) = 0;             // slot 3
  virtual LONG put_Count(LONG count) = 0;              // slot 4, new entries are 0.0
  virtual LONG get_Item(LONG index, double* value) = 0;  // slot 5
  virtual LONG put_Item(LONG index, double value) = 0;   // slot 6
};
