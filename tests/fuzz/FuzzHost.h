// What the fuzz targets share: the real host loaded once per process (its
// component collection handed to the module, as a host does), a settings
// file with an install path and one mapping, host objects created by name,
// the fuzz input as a file, and a reader that turns fuzz bytes into wide
// text with every kind of character a file can bring (control characters,
// characters above 0x7F, code points beyond Unicode and negative ones).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "CObject.h"
#include "ComponentCollection.h"
#include "StringsAndVariants.h"

namespace fuzz {

// Loads the host modules and hands the collection to the module; sets
// MOTIONSTEPS_REGISTRY, MOTIONSTEPS_WORKSPACE and MOTIONSTEPS_EVENT_LOG to
// files of this process. Aborts when the host cannot be loaded (the
// program must run from the build directory, next to _binARM32/).
IComponentCollection* Host();

// A new host component by name as iid, one reference, or null.
template <class I>
I* Create(const wchar_t* component, const IID& iid) {
  void* object = nullptr;
  tagREFString name{static_cast<LONG>(wcslen(component)), component};
  if (Host()->CreateComponent(name, &iid, &object) < 0) return nullptr;
  return static_cast<I*>(object);
}

// A new host string holding text, or null.
IString* NewString(const std::wstring& text);

// The text of a host string (empty for null).
std::wstring TextOf(IString* text);

// Writes the bytes to a file of this process and returns its path; the
// same path each call of one target (name tells targets apart).
std::string WriteInputFile(const char* name, const uint8_t* data, size_t size);

// Opens the folder stream file at path for reading through the host's
// FolderStreamFile and reads every entry of every folder it gives: listed
// by position and looked up by name, read as a value, as bytes, as an
// object, and walked into when it is a sub-folder (at most 40 levels and
// 5000 entries). False when Open refuses the file (its message asked for,
// and printed when FUZZ_VERBOSE is set).
bool ReadFolderStreamFile(const std::string& path);

// Wide text from fuzz bytes: a byte below 0xF8 is one character (its value);
// 0xF8 to 0xFF take the next 4 bytes as one 32-bit character, so any
// wchar_t value can appear.
std::wstring WideFromFuzz(const uint8_t* data, size_t size);

// Takes bytes from the front of the input, as a fuzz target's choices.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
  bool Empty() const { return m_Size == 0; }
  size_t Size() const { return m_Size; }
  const uint8_t* Data() const { return m_Data; }
  uint8_t Byte() {
    if (m_Size == 0) return 0;
    --m_Size;
    return *m_Data++;
  }
  uint32_t Word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(Byte()) << (8 * i);
    return value;
  }
  // Up to count bytes (fewer at the end).
  std::string Bytes(size_t count) {
    if (count > m_Size) count = m_Size;
    std::string taken(reinterpret_cast<const char*>(m_Data), count);
    m_Data += count;
    m_Size -= count;
    return taken;
  }
  // Wide text of a length given by the next byte.
  std::wstring Text() {
    std::string bytes = Bytes(Byte());
    return WideFromFuzz(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

 private:
  const uint8_t* m_Data;
  size_t m_Size;
};

// Releases an interface pointer when it goes out of scope.
template <class I>
class Held {
 public:
  explicit Held(I* pointer = nullptr) : m_Pointer(pointer) {}
  ~Held() {
    if (m_Pointer) m_Pointer->Release();
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  I* get() const { return m_Pointer; }
  I* operator->() const { return m_Pointer; }
  I** out() { return &m_Pointer; }
  explicit operator bool() const { return m_Pointer != nullptr; }

 private:
  I* m_Pointer;
};

// Another interface of object, one reference, or null.
template <class I>
I* Query(IUnknown* object, const IID& iid) {
  void* answer = nullptr;
  if (!object || object->QueryInterface(iid, &answer) < 0) return nullptr;
  return static_cast<I*>(answer);
}

}  // namespace fuzz
