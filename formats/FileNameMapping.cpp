// File-name mapping against the install path, the application path and the
// named mappings of the host's registry.
#include "FileNameMapping.h"

#include <string>

#include "HostComponents.h"
#include "InterfaceIds.h"
#include "Registry.h"
#include "SmartPtr.h"
#include "UserInterface.h"
#include "ValueConversion.h"

namespace {

const wchar_t kRegistryComponent[] = L"Registry";
const wchar_t kWorkspaceComponent[] = L"ActiveWorkspace";
const wchar_t kWorkspaceSection[] = L"Workspace";
const wchar_t kMappingsSection[] = L"Mappings";
const wchar_t kInstallPathKey[] = L"InstallPath";
const wchar_t kAppPathKey[] = L"AppPath";
const wchar_t kInstallPathForm[] = L"[InstallPath]";
const wchar_t kParentStep[] = L"..\\";
const LONG kParentStepLength = 3;

tagREFString RefOf(const wchar_t* text) { return {static_cast<LONG>(wcslen(text)), text}; }

// The text of a host string; an empty view for null or a string that does
// not answer.
CREFString ViewOf(IString* text) {
  CREFString view(text);
  if (view.m_Length < 0 || !view.m_Text) return CREFString();
  return view;
}

CREFString Tail(const CREFString& text, LONG from) {
  if (from >= text.m_Length) return CREFString();
  return CREFString(text.m_Length - from, text.m_Text + from);
}

void Append(std::wstring* out, const tagREFString& text) {
  if (text.m_Length > 0) out->append(text.m_Text, static_cast<size_t>(text.m_Length));
}

IString* NewString(const std::wstring& text) {
  return ISCreate(tagREFString{static_cast<LONG>(text.size()), text.data()});
}

// Path characters are compared as the file system compares them: exactly.
// Through uint32_t: wchar_t is signed on x86_64 and unsigned on armhf.
bool SamePathCharacter(wchar_t a, wchar_t b) { return static_cast<uint32_t>(a) == static_cast<uint32_t>(b); }

bool IsSeparator(wchar_t character) { return character == L'/' || character == L'\\'; }

void SlashesForBackslashes(std::wstring* text) {
  for (wchar_t& character : *text) {
    if (character == L'\\') character = L'/';
  }
}

// The string itself with one new reference.
IString* SameString(IString* text) {
  text->AddRef();
  return text;
}

// Turns the backslashes of the string's own characters into slashes, in
// place: the length does not change, so views into it stay valid.
void SlashesInPlace(IString* text) {
  CREFString view = ViewOf(text);
  if (view.m_Length > 0) CheckSeparator(view);
}

IRegistry* NewRegistry() { return static_cast<IRegistry*>(CreateObject(RefOf(kRegistryComponent), &IID_IRegistry)); }

// GetValue(section, key) as a new string, or null when absent.
IString* RegistryValue(IRegistry* registry, const wchar_t* section, const tagREFString& key) {
  SmartPtrAttach<IString> sectionName(ISCreate(section));
  SmartPtrAttach<IString> keyName(ISCreate(key));
  if (!sectionName.Get() || !keyName.Get()) return nullptr;
  IString* value = nullptr;
  if (registry->GetValue(sectionName, keyName, &value) < 0) {
    if (value) value->Release();
    return nullptr;
  }
  return value;
}

// ReadString("Workspace", key) through IRegistryEx into a zero-filled buffer
// of the registry's fixed size.
LONG ReadWorkspaceValue(const wchar_t* key, IString** value) {
  wchar_t buffer[REGISTRY_VALUE_CHARS] = {};
  LONG status = E_FAIL;
  SmartPtrAttach<IRegistryEx> registry(
      static_cast<IRegistryEx*>(CreateObject(RefOf(kRegistryComponent), &IID_IRegistryEx)));
  if (registry.Get()) status = registry->ReadString(kWorkspaceSection, key, buffer);
  // Whatever the registry wrote, the text ends inside the buffer.
  buffer[REGISTRY_VALUE_CHARS - 1] = L'\0';
  *value = ISCreate(static_cast<const wchar_t*>(buffer));
  if (!*value) return E_FAIL;
  return status;
}

// The folder of the active workspace file, or null.
IString* WorkspaceFolder() {
  SmartPtrAttach<IFileArchive> workspace(
      static_cast<IFileArchive*>(CreateObject(RefOf(kWorkspaceComponent), &IID_IFileArchive)));
  if (!workspace.Get()) return nullptr;
  IString* file = nullptr;
  if (workspace->get_Path(&file) < 0) {
    if (file) file->Release();
    return nullptr;
  }
  SmartPtrAttach<IString> fileHolder(file);
  CREFString path = ViewOf(file);
  LONG slash = path.m_Length - 1;
  while (slash >= 0 && path.m_Text[slash] != L'/') --slash;
  if (slash < 1) return nullptr;
  return ISCreate(tagREFString{slash, path.m_Text});
}

// Drops the first of two leading slashes when the text is longer than
// minimum characters.
void DropDoubleLeadingSlash(CREFString* text, LONG minimum) {
  if (text->m_Length > minimum && text->m_Text[0] == L'/' && text->m_Text[1] == L'/') *text = Tail(*text, 1);
}

// "[InstallPath]" + rest, or with relative non-zero the rest without one
// leading separator.
std::wstring InstallPathForm(const CREFString& rest, SHORT relative) {
  std::wstring result;
  if (relative == 0) {
    result = kInstallPathForm;
    Append(&result, rest);
    return result;
  }
  CREFString shortened = rest;
  if (shortened.m_Length > 0 && IsSeparator(shortened.m_Text[0])) shortened = Tail(shortened, 1);
  if (shortened.m_Length > 0) {
    Append(&result, shortened);
  } else {
    result = kInstallPathForm;
  }
  return result;
}

// The mapped form through the first entry of "Mappings" whose value begins
// path: 0 with *result set, else a failure status.
LONG MappedByName(IRegistry* registry, const CREFString& path, std::wstring* result) {
  SmartPtrAttach<IString> sectionName(ISCreate(kMappingsSection));
  if (!sectionName.Get()) return E_FAIL;
  INamedCollection* mappings = nullptr;
  LONG status = registry->GetSection(sectionName, &mappings);
  SmartPtrAttach<INamedCollection> mappingsHolder(mappings);
  if (status < 0) return status;
  if (!mappings) return E_FAIL;
  LONG count = 0;
  if (mappings->get_Count(&count) < 0 || count <= 0) return E_FAIL;

  for (LONG i = 0; i < count; ++i) {
    IUnknown* item = nullptr;
    mappings->get_Item(i, &item);
    SmartPtrAttach<IUnknown> itemHolder(item);
    SmartPtrIID<IString, &IID_IString> prefix(item);  // an item that is no string counts as empty
    CREFString prefixText = ViewOf(prefix);
    if (!FILENAMEIsUnder(path, prefixText)) continue;
    IString* name = nullptr;
    if (mappings->get_ItemName(i, &name) < 0 || !name) {
      // A mapping without a name could never be undone: look further.
      if (name) name->Release();
      continue;
    }
    SmartPtrAttach<IString> nameHolder(name);
    result->assign(L"[");
    Append(result, ViewOf(name));
    result->append(L"]");
    Append(result, Tail(path, prefixText.m_Length));
    return S_OK;
  }
  return E_FAIL;
}

template <class Body>
LONG Guarded(Body body) {
  try {
    return body();
  } catch (...) {  // out of memory while building a path
    return E_FAIL;
  }
}

}  // namespace

bool FILENAMEIsUnder(tagREFString path, tagREFString folder) {
  if (path.m_Length <= 0 || !path.m_Text || folder.m_Length <= 0 || !folder.m_Text) return false;
  if (folder.m_Length > path.m_Length) return false;
  for (LONG i = 0; i < folder.m_Length; ++i) {
    if (!SamePathCharacter(path.m_Text[i], folder.m_Text[i])) return false;
  }
  return folder.m_Text[folder.m_Length - 1] == L'/' || path.m_Length == folder.m_Length ||
         path.m_Text[folder.m_Length] == L'/';
}

LONG FILENAMEGetInstallPath(IString** path) {
  if (!path) return E_POINTER;
  *path = nullptr;
  return ReadWorkspaceValue(kInstallPathKey, path);
}

LONG FILENAMEGetAppPath(IString** path) {
  if (!path) return E_POINTER;
  *path = nullptr;
  if (IString* folder = WorkspaceFolder()) {
    *path = folder;
    return S_OK;
  }
  return ReadWorkspaceValue(kAppPathKey, path);
}

LONG FILENAMEMap(IString* path, IString** mapped, SHORT relative) {
  if (!mapped) return E_POINTER;
  *mapped = nullptr;
  return Guarded([&]() -> LONG {
    SmartPtrAttach<IRegistry> registry(NewRegistry());
    if (!registry.Get()) return FILENAME_E_NOREGISTRY;
    if (!path) return E_POINTER;

    SmartPtrAttach<IString> install(RegistryValue(registry, kWorkspaceSection, RefOf(kInstallPathKey)));
    CREFString pathText = ViewOf(path);
    CREFString installText = ViewOf(install);
    DropDoubleLeadingSlash(&pathText, 2);
    DropDoubleLeadingSlash(&installText, 1);

    std::wstring result;
    if (FILENAMEIsUnder(pathText, installText)) {
      result = InstallPathForm(Tail(pathText, installText.m_Length), relative);
    } else {
      LONG status = MappedByName(registry, pathText, &result);
      if (status < 0) return status;
    }
    *mapped = NewString(result);
    return *mapped ? S_OK : E_FAIL;
  });
}

LONG FILENAMEUnmap(IString* mapped, IString** path) {
  if (!path) return E_POINTER;
  *path = nullptr;
  return Guarded([&]() -> LONG {
    CREFString text = ViewOf(mapped);
    if (text.m_Length <= 0 || text.m_Text[0] != L'[') return E_FAIL;
    LONG close = 1;
    while (close < text.m_Length && text.m_Text[close] != L']') ++close;
    if (close >= text.m_Length) return E_FAIL;
    CREFString name(close - 1, text.m_Text + 1);

    SmartPtrAttach<IRegistry> registry(NewRegistry());
    if (!registry.Get()) return E_FAIL;
    SmartPtrAttach<IString> anchor(name.CompareI(RefOf(kInstallPathKey), 0) == S_OK
                                       ? RegistryValue(registry, kWorkspaceSection, RefOf(kInstallPathKey))
                                       : RegistryValue(registry, kMappingsSection, name));
    if (!anchor.Get()) return E_FAIL;

    std::wstring result;
    Append(&result, ViewOf(anchor));
    Append(&result, Tail(text, close + 1));
    SlashesForBackslashes(&result);
    *path = NewString(result);
    return *path ? S_OK : E_FAIL;
  });
}

LONG FILENAMECreateRelative(IString* base, IString* path, IString** relative) {
  if (!relative) return E_POINTER;
  *relative = nullptr;
  if (!path) return S_OK;
  return Guarded([&]() -> LONG {
    CREFString baseText = ViewOf(base);
    CREFString pathText = ViewOf(path);
    LONG common = baseText.m_Length < pathText.m_Length ? baseText.m_Length : pathText.m_Length;
    if (common == 0) {
      *relative = SameString(path);
      return S_OK;
    }

    // The index of the last character of the common part.
    LONG difference = 0;
    while (difference < common && SamePathCharacter(baseText.m_Text[difference], pathText.m_Text[difference]))
      ++difference;
    LONG lastCommon = difference == common ? common : difference - 1;
    if (lastCommon < 1) {
      *relative = SameString(path);
      return S_FALSE;
    }

    // The separators of path within the common part, not counting a root
    // separator; the common part may reach one past the end of path.
    LONG lastIndex = lastCommon < pathText.m_Length ? lastCommon : pathText.m_Length - 1;
    LONG separators = 0;
    LONG lastSeparator = -1;
    for (LONG i = 1; i <= lastIndex; ++i) {
      if (IsSeparator(pathText.m_Text[i])) {
        ++separators;
        lastSeparator = i;
      }
    }
    if (separators < 2) {
      *relative = SameString(path);
      return S_FALSE;
    }

    LONG parentSteps = 0;
    if (lastSeparator < baseText.m_Length) {
      parentSteps = 1;
      for (LONG i = lastSeparator + 1; i < baseText.m_Length; ++i) {
        if (IsSeparator(baseText.m_Text[i])) ++parentSteps;
      }
    }

    std::wstring result;
    for (LONG i = 0; i < parentSteps; ++i) result.append(kParentStep);
    Append(&result, Tail(pathText, lastSeparator + 1));
    *relative = NewString(result);
    return *relative ? S_OK : E_FAIL;
  });
}

LONG FILENAMECreateAbsolute(IString* base, IString* relative, IString** absolute) {
  if (!absolute) return E_POINTER;
  *absolute = nullptr;
  if (!relative) return S_OK;
  return Guarded([&]() -> LONG {
    CREFString relativeText = ViewOf(relative);
    if (relativeText.m_Length == 0) {
      *absolute = SameString(relative);
      return S_OK;
    }
    bool hasColon = false;
    for (LONG i = 0; i < relativeText.m_Length; ++i) hasColon = hasColon || relativeText.m_Text[i] == L':';
    if (hasColon || relativeText.m_Text[0] == L'/') {
      SlashesInPlace(relative);
      *absolute = SameString(relative);
      return S_OK;
    }

    LONG parentSteps = 0;
    while ((parentSteps + 1) * kParentStepLength <= relativeText.m_Length &&
           wcsncmp(relativeText.m_Text + parentSteps * kParentStepLength, kParentStep, kParentStepLength) == 0)
      ++parentSteps;
    if (relativeText.m_Length <= 2 && parentSteps == 0) {
      SlashesInPlace(relative);
      *absolute = SameString(relative);
      return S_OK;
    }

    // Each parent step climbs one folder of base, but never to a slash at
    // index 1 or 2, nor further than base has folders.
    CREFString baseText = ViewOf(base);
    LONG kept = baseText.m_Length;
    if (parentSteps >= 1) {
      LONG found = 0;
      for (LONG i = baseText.m_Length - 1; i >= 1; --i) {
        if (baseText.m_Text[i] != L'/' || ++found < parentSteps) continue;
        if (i >= 3) kept = i;
        break;
      }
    }

    std::wstring rest;
    Append(&rest, Tail(relativeText, parentSteps * kParentStepLength));
    SlashesForBackslashes(&rest);
    std::wstring result;
    Append(&result, CREFString(kept, baseText.m_Text));
    result.append(L"/");
    result.append(rest);
    *absolute = NewString(result);
    return *absolute ? S_OK : E_FAIL;
  });
}

LONG FILENAMECreateRelative(IString* path, IString** relative, int useAppPath) {
  if (!relative) return E_POINTER;
  *relative = nullptr;
  IString* base = nullptr;
  if (useAppPath)
    FILENAMEGetAppPath(&base);
  else
    FILENAMEGetInstallPath(&base);
  SmartPtrAttach<IString> baseHolder(base);
  return FILENAMECreateRelative(base, path, relative);
}

LONG FILENAMECreateAbsolute(IString* relative, IString** absolute, int useAppPath) {
  if (!absolute) return E_POINTER;
  *absolute = nullptr;
  IString* base = nullptr;
  if (useAppPath)
    FILENAMEGetAppPath(&base);
  else
    FILENAMEGetInstallPath(&base);
  SmartPtrAttach<IString> baseHolder(base);
  return FILENAMECreateAbsolute(base, relative, absolute);
}
