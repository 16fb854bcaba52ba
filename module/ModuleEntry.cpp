// InitializeModule, CreateFunction and the component-name table.
#include "ModuleEntry.h"

#include "ModuleState.h"
#include "StepClasses.h"

// Read and replaced only while ModuleStateLock is held; InitializeModule swaps it here and the
// loader's HeldGlobalComponents and GLOBALComponents read or fill it.
MODULE_EXPORT SmartPtr<IComponentCollection> gGlobalComponentCollection;

namespace {

struct ComponentTableEntry {
  const tagREFString* name;
  CREATEFUNCTION create;
};

template <class T>
ComponentTableEntry EntryFor() {
  return {&IObjectInfoImpl<T>::m_ObjectName, &T::_CreateInstance};
}

// Exact, case-sensitive comparison of counted text; no terminator is needed, and a length mismatch
// returns false without reading the characters.
bool SameName(const tagREFString& a, const tagREFString& b) {
  if (a.m_Length != b.m_Length) return false;
  for (LONG i = 0; i < a.m_Length; ++i) {
    if (a.m_Text[i] != b.m_Text[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" MODULE_EXPORT LONG InitializeModule(void*, IComponentCollection* collection) {
  // The new collection is referenced before the old one is released, so
  // handing over the collection already held is safe.
  if (collection) collection->AddRef();
  IComponentCollection* old;
  {
    ModuleStateLock lock;
    old = gGlobalComponentCollection.Detach();
    gGlobalComponentCollection.Attach(collection);
  }
  // The old reference is dropped after the lock is left, so its destruction never runs under the
  // module lock.
  if (old) old->Release();
  return S_OK;
}

extern "C" MODULE_EXPORT LONG CreateFunction(tagREFString name, CREATEFUNCTION* function) {
  const ComponentTableEntry table[] = {
      EntryFor<CMCCarriageMapStep>(), EntryFor<CMCHomeStep>(),         EntryFor<CMCInitialize>(),
      EntryFor<CMCJog>(),             EntryFor<CMCMoveOffsetStep>(),   EntryFor<CMCMoveStep>(),
      EntryFor<CMCPosition>(),        EntryFor<CMCRunProgram>(),       EntryFor<CMCStop>(),
      EntryFor<CMCSCannerReadStep>(), EntryFor<CMCSCannerWriteStep>(), EntryFor<CMCVerifyPos>(),
  };
  // An empty or null name, or a null out pointer, returns 0 with nothing written.
  if (name.m_Length <= 0 || !name.m_Text || !function) return S_OK;
  for (const ComponentTableEntry& entry : table) {
    if (SameName(*entry.name, name)) {
      *function = entry.create;
      return S_OK;
    }
  }
  // Absence is seen only as an unchanged *function, so callers must preset it to null, as
  // MODULECreateFunction does.
  return S_OK;
}
