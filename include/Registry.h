// The host's settings ("Registry"): sections of key/value texts.
#pragma once

#include "Collections.h"

class IString;

class IRegistry : public IUnknown {
 public:
  virtual LONG Reserved3() = 0;
  virtual LONG Reserved4() = 0;
  // Slot 5. The value of key in section (one reference); negative when absent.
  virtual LONG GetValue(IString* section, IString* key, IString** value) = 0;
  virtual LONG Reserved6() = 0;
  virtual LONG Reserved7() = 0;
  virtual LONG Reserved8() = 0;
  virtual LONG Reserved9() = 0;
  // Slot 10. The section as a collection: item = value string, item name = key.
  virtual LONG GetSection(IString* section, INamedCollection** values) = 0;
};

// Size in wide characters of the buffer that IRegistryEx::ReadString fills.
const LONG REGISTRY_VALUE_CHARS = 178;

class IRegistryEx : public IUnknown {
 public:
  virtual LONG Reserved3() = 0;
  virtual LONG Reserved4() = 0;
  // Slot 5. Copies the value into buffer (REGISTRY_VALUE_CHARS characters,
  // zero-filled beforehand); negative when absent.
  virtual LONG ReadString(const wchar_t* section, const wchar_t* key, wchar_t* buffer) = 0;
};
