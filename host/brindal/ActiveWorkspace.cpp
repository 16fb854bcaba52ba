/*
 * Creates the workspace component. FinalConstruct reads the path once from an environment variable
 * into m_Path, and get_Path later returns a copy of that stored value.
 */
#include "ActiveWorkspace.h"

#include <stdlib.h>

#include "HostComponentRegistry.h"
#include "HostObjectFactory.h"
#include "Utf8Decoding.h"

HOST_COMPONENT(L"ActiveWorkspace", CActiveWorkspace);

namespace {

const char kPathVariable[] = "MOTIONSTEPS_WORKSPACE";

}  // namespace

const InterfaceMapEntry<CActiveWorkspace>* CActiveWorkspace::InterfaceMap() {
  static const InterfaceMapEntry<CActiveWorkspace> kMap[] = {
      INTERFACE_ENTRY(CActiveWorkspace, IFileArchive),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LONG CActiveWorkspace::FinalConstruct() {
  const char* configured = getenv(kPathVariable);
  // An unset and an empty variable both leave m_Path empty, which get_Path reports as S_FALSE;
  // creation still succeeds.
  if (!configured || !*configured) return S_OK;
  try {
    m_Path = WideFromUtf8(configured);
  } catch (...) {
    // Any exception from the conversion fails creation.
    return E_FAIL;
  }
  return S_OK;
}

LONG CActiveWorkspace::get_Path(IString** path) {
  if (!path) return E_POINTER;
  *path = CreateHostString(tagREFString{static_cast<LONG>(m_Path.size()), m_Path.data()});
  if (!*path) return E_FAIL;
  return m_Path.empty() ? S_FALSE : S_OK;
}
