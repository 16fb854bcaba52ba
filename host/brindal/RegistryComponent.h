// CRegistry: the "Registry" component, the host's settings. It answers
// IRegistry (values and whole sections as host strings and collections) and
// IRegistryEx (values copied into a caller's fixed buffer).
//
// Each new instance reads the settings file afresh (SettingsFile.h) and
// keeps what it read: a change to the file is seen by the next instance,
// never by one that exists. Sections and keys compare ignoring ASCII letter
// case. An instance never changes after creation, so any thread may call it.
#pragma once

#include "CObject.h"
#include "Registry.h"
#include "SettingsFile.h"

class CRegistry final : public CObject<CRegistry>, public IRegistry, public IRegistryEx {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CRegistry>* InterfaceMap();

  // Reads the settings file. E_FAIL when memory runs out.
  LONG FinalConstruct() override;

  // Slots 3 and 4 of both interfaces.
  LONG Reserved3() override { return E_NOTIMPL; }
  LONG Reserved4() override { return E_NOTIMPL; }

  // IRegistry slot 5. The value of key in section as a new host string;
  // E_FAIL (and *value null) when the section or the key is absent,
  // E_POINTER for a null argument.
  LONG GetValue(IString* section, IString* key, IString** value) override;
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Reserved8() override { return E_NOTIMPL; }
  LONG Reserved9() override { return E_NOTIMPL; }
  // IRegistry slot 10. The section as a named collection (CRegistrySection);
  // E_FAIL (and *values null) when there is no such section. A section that
  // is present but has no entries gives an empty collection.
  LONG GetSection(IString* section, INamedCollection** values) override;

  // IRegistryEx slot 5. Copies the value of key in section into buffer,
  // which holds REGISTRY_VALUE_CHARS characters: at most one fewer are
  // copied, then a terminating zero. S_OK; S_FALSE when the value was longer
  // and is cut; E_FAIL when absent (buffer[0] is then zero); E_POINTER for a
  // null argument.
  LONG ReadString(const wchar_t* section, const wchar_t* key, wchar_t* buffer) override;

 private:
  SettingsFile m_Settings;
};
