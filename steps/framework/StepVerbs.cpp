/*
 * Builds a step's verb collection: the common verbs first, then the step's own, each appended at
 * the end. The first verb that fails ends the build with its status.
 */
#include "StepVerbs.h"

#include "HostComponents.h"
#include "SmartPtr.h"

namespace {

const StepVerb kCommonVerbs[] = {
    {L"Run", VERBACTION_RUN},
    {L"Edit", VERBACTION_EDIT},
    {nullptr, VERBACTION_SEPARATOR},
};

// Appends one verb: position -1, no object, further value 0, no index.
LONG AppendVerb(IUIVerbCollection* collection, const StepVerb& verb) {
  SmartPtrAttach<IString> name(verb.name ? ISCreate(verb.name) : nullptr);
  if (verb.name && !name.Get()) return E_FAIL;  // a named verb must not become a separator
  return collection->InsertVerb(-1, name, nullptr, 0, verb.action, nullptr);
}

LONG AppendVerbs(IUIVerbCollection* collection, const StepVerb* verbs, LONG count) {
  for (LONG i = 0; i < count; ++i) {
    LONG status = AppendVerb(collection, verbs[i]);
    if (status < 0) return status;
  }
  return S_OK;
}

}  // namespace

LONG CreateStepVerbs(const StepVerb* ownVerbs, LONG ownCount, IUIVerbCollection** verbs) {
  if (!verbs) return E_INVALIDARG;
  *verbs = nullptr;
  // If a verb fails, the smart pointer releases the partly filled collection on return.
  SmartPtrAttach<IUIVerbCollection> collection(UIObject::CreateUIVerbCollection());
  if (!collection.Get()) return E_FAIL;
  LONG status = AppendVerbs(collection, kCommonVerbs, sizeof kCommonVerbs / sizeof kCommonVerbs[0]);
  // A null ownVerbs yields only the common verbs, and ownCount is then not read.
  if (status >= 0 && ownVerbs) status = AppendVerbs(collection, ownVerbs, ownCount);
  if (status < 0) return status;
  *verbs = collection.Detach();
  return S_OK;
}
