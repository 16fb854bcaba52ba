// The interfaces that every step component answers: its name, its parameter
// collection, binding, persistence, replication and execution. Implemented by
// the module's steps; called on the host's thread unless said otherwise.
#pragma once

#include "Collections.h"
#include "Streams.h"

class IString;
class IVariant;

class IObjectInfo : public IUnknown {
 public:
  // Slot 3. The component name; the text stays owned by the module.
  virtual LONG GetName(LONG reserved, tagREFString* name) = 0;
};

class IParameters : public INamedCollection {
 public:
  virtual LONG Rename(LONG index, IString* name) = 0;                        // 7
  virtual LONG CollectionLock() = 0;                                          // 8
  virtual LONG CollectionUnlock() = 0;                                        // 9
  virtual LONG IsCollectionLocked() = 0;                                      // 10
  virtual LONG Iterate(LONG index, IString** name, IVariant** value, IUnknown** descriptor,
                       LONG* flags) = 0;                                      // 11
  virtual LONG get_ItemVariant(LONG index, IVariant** value) = 0;            // 12
  virtual LONG put_Item(LONG index, IUnknown* value) = 0;                    // 13
  virtual LONG get_ItemDescriptor(LONG index, IUnknown** descriptor) = 0;    // 14
  virtual LONG put_ItemDescriptor(LONG index, IUnknown* descriptor) = 0;     // 15
  virtual LONG get_ItemFlags(LONG index, LONG* flags) = 0;                   // 16
  virtual LONG put_ItemFlags(LONG index, LONG flags) = 0;                    // 17
  virtual LONG Get(IUnknown* key, IUnknown** value, IUnknown** descriptor, LONG* flags,
                   LONG mode) = 0;                                            // 18
  virtual LONG AddNOLOCK(IString* name, IUnknown* value, IUnknown* descriptor,
                         LONG flags) = 0;                                     // 19
  virtual LONG get_ItemNOLOCK(LONG index, IUnknown** value) = 0;             // 20
  virtual LONG get_ItemVariantNOLOCK(LONG index, IVariant** value) = 0;      // 21
  virtual LONG put_ItemNOLOCK(LONG index, IUnknown* value) = 0;              // 22
  virtual LONG get_ItemNameNOLOCK(LONG index, IString** name) = 0;           // 23
  virtual LONG Copy(IParameters* source) = 0;                                // 24
  virtual LONG Sort(LONG mode) = 0;                                           // 25
  virtual LONG Params_SaveCSV(IDataStream* stream, LONG mode) = 0;           // 26
  virtual LONG Params_SaveXML(IDataStream* stream, LONG mode) = 0;           // 27
  virtual LONG Params_LoadXML(IDataStream* stream, LONG mode, LONG unused) = 0;  // 28
  virtual LONG Params_SaveFolderStream(IDataStream* stream, LONG mode) = 0;  // 29
  virtual LONG Params_LoadFolderStream(IDataStream* stream, LONG mode) = 0;  // 30
  virtual LONG Params_SaveXMLUnk(IDataStream* stream, LONG mode) = 0;        // 31
  virtual LONG Params_LoadXMLUnk(IDataStream* stream, LONG mode) = 0;        // 32
};

// Parameter flags word.
const LONG PARAMFLAG_KIND = 0x0000000F;
const LONG PARAMKIND_INTEGER = 3;
const LONG PARAMKIND_REAL = 5;
const LONG PARAMKIND_FILENAME = 6;
const LONG PARAMFLAG_SUBTYPE = 0x00000030;
const LONG PARAMFLAG_CHOICEMASK = 0x000000F0;
const LONG PARAMFLAG_CHOICE = 0x00000040;
const LONG PARAMFLAG_UNDERINSTALLPATH = 0x00000100;
const LONG PARAMFLAG_TRANSIENT = 0x00040000;
const LONG PARAMFLAG_NOSAVE = 0x04000000;

// Mode bits of IParameters::Get, Set and Sort.
const LONG PARAMGET_BOUND = 1;
const LONG PARAMGET_UNWRAP = 2;
const SHORT PARAMSET_DESCRIPTOR = 1;
const SHORT PARAMSET_FLAGS = 2;
const LONG PARAMSORT_DESCENDING = 2;

// A collection to which parameters can be appended by name.
class IParametersCreatable : public IUnknown {};

class IBindableObject : public IUnknown {
 public:
  // Slot 3. Resolves the object's bindings against the context collection.
  virtual LONG Bind(INamedCollection* context, IUnknown* reserved) = 0;
};

class IReplicableObject : public IUnknown {
 public:
  // Slot 3. A new copy of the object, with one reference.
  virtual LONG Replicate(IUnknown** copy) = 0;
};

class IStep : public IUnknown {
 public:
  // Slot 3. Starts the step; a synchronous step runs and returns its result.
  virtual LONG TurnOn() = 0;
  // Slot 4. Stops the step.
  virtual LONG TurnOff() = 0;
  // Slot 5. 1 while a run is in progress, else 0 (the value itself).
  virtual LONG IsRunning() = 0;
  // Slot 6. Duration of the last run in milliseconds.
  virtual LONG get_ExecutionTime(double* milliseconds) = 0;
};

// The outcome of a step's last run. Answered by the steps whose work runs on
// a worker thread ("MCMoveStep", "MCMoveOffsetStep"), where IStep::TurnOn
// reports only whether the run started. Any thread.
class IStepResult : public IUnknown {
 public:
  // Slot 3. *status receives the status of the last run that ended: the
  // value its work returned (negative on failure), -999 when it ended with
  // an exception, E_ABORT (0x80004004) when TurnOff stopped it before its
  // work was done. Returns 0 when a run has ended since the step was made,
  // S_FALSE (1) while a run is in progress or when no run has ended yet
  // (*status then holds the previous run's status, or 0), E_POINTER when
  // status is null.
  virtual LONG get_LastResult(LONG* status) = 0;
};
