/*
 * Implements the registry component. FinalConstruct parses the chosen settings file once into
 * m_Settings, and the getters only read that parsed copy. GetValue and GetSection wrap their
 * results as new host objects; ReadString copies into a caller's buffer and reports when the value
 * is cut.
 */
#include "RegistryComponent.h"

#include <algorithm>

#include "HostComponentRegistry.h"
#include "HostKeyText.h"
#include "HostObjectFactory.h"
#include "RegistrySection.h"

HOST_COMPONENT(L"Registry", CRegistry);

const InterfaceMapEntry<CRegistry>* CRegistry::InterfaceMap() {
  static const InterfaceMapEntry<CRegistry> kMap[] = {
      INTERFACE_ENTRY(CRegistry, IRegistry),
      INTERFACE_ENTRY(CRegistry, IRegistryEx),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LONG CRegistry::FinalConstruct() {
  try {
    m_Settings = SettingsFile::Read(SettingsFile::ChosenPath());
  } catch (...) {
    return E_FAIL;
  }
  return S_OK;
}

LONG CRegistry::GetValue(IString* section, IString* key, IString** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (!section || !key) return E_POINTER;
  std::wstring sectionName;
  std::wstring keyName;
  // A key that cannot be read as text is an invalid argument, which is kept distinct from a
  // missing section or key (E_FAIL).
  if (!HostKeyText(section, &sectionName) || !HostKeyText(key, &keyName)) return E_INVALIDARG;
  const std::wstring* found = m_Settings.FindValue(sectionName, keyName);
  if (!found) return E_FAIL;
  IString* text = CreateHostString(tagREFString{static_cast<LONG>(found->size()), found->data()});
  if (!text) return E_FAIL;
  *value = text;
  return S_OK;
}

LONG CRegistry::GetSection(IString* section, INamedCollection** values) {
  if (!values) return E_POINTER;
  *values = nullptr;
  if (!section) return E_POINTER;
  std::wstring sectionName;
  if (!HostKeyText(section, &sectionName)) return E_INVALIDARG;
  const SettingsSection* found = m_Settings.FindSection(sectionName);
  if (!found) return E_FAIL;
  INamedCollection* collection = CRegistrySection::Create(*found);
  if (!collection) return E_FAIL;
  *values = collection;
  return S_OK;
}

LONG CRegistry::ReadString(const wchar_t* section, const wchar_t* key, wchar_t* buffer) {
  if (!buffer) return E_POINTER;
  // The buffer is emptied first, so it holds an empty string on every failure after this point.
  buffer[0] = L'\0';
  if (!section || !key) return E_POINTER;
  const std::wstring* found;
  // Building wstrings from the raw pointers may throw, so this FindValue is guarded, unlike the
  // ones given existing strings.
  try {
    found = m_Settings.FindValue(section, key);
  } catch (...) {
    return E_FAIL;
  }
  if (!found) return E_FAIL;
  const size_t room = static_cast<size_t>(REGISTRY_VALUE_CHARS) - 1;
  size_t count = std::min(found->size(), room);
  std::copy(found->begin(), found->begin() + static_cast<std::ptrdiff_t>(count), buffer);
  buffer[count] = L'\0';
  // Example: with REGISTRY_VALUE_CHARS of 8, room is 7; a 10-character value copies 7 characters,
  // puts the zero at buffer[7] and returns S_FALSE.
  return found->size() > room ? S_FALSE : S_OK;
}
