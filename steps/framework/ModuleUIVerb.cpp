// The module's way of creating the verbs of an IVerbCollectionImpl: the
// host's "UIVerb" component, through the host collection.
#include "HostComponents.h"
#include "VerbCollectionImpl.h"

IUIVerb* CreateModuleUIVerb() {
  static const wchar_t kName[] = L"UIVerb";
  tagREFString name = {static_cast<LONG>(sizeof kName / sizeof kName[0]) - 1, kName};
  return static_cast<IUIVerb*>(CreateObject(name, &IID_IUIVerb));
}
