/*
 * Implements the InputParameter component: an interface ID, three held objects (Source, Property1,
 * Property2), and persistence of the ID and of the source's moniker name. All fields sit behind
 * m_Mutex, but the lock is held only while a field is read or swapped. Calls into held objects,
 * such as resolving a moniker or reading its name, run on a copy taken under the lock. Save writes
 * the ID as text and, when the source is a named ICollectionMonikerEdit, that name. Load parses
 * both back through ApplyLoaded, which rebuilds the source as a new named moniker.
 */
#include "InputParameter.h"

#include <string>

#include "CollectionMoniker.h"
#include "HostComponentRegistry.h"
#include "HostInputs.h"
#include "HostKeyText.h"
#include "HostObjectFactory.h"
#include "InterfaceIdText.h"

HOST_COMPONENT(L"InputParameter", CInputParameter);

namespace {

const wchar_t kComponentName[] = L"InputParameter";
const wchar_t kMonikerEntry[] = L"Moniker";
const wchar_t kIIDEntry[] = L"IID";

// The result points into text, so it is valid only while text lives unchanged.
tagREFString RefOf(const std::wstring& text) { return {static_cast<LONG>(text.size()), text.c_str()}; }
tagREFString RefOf(const wchar_t* text) { return {static_cast<LONG>(wcslen(text)), text}; }

// Writes text as a value entry of folder.
LONG WriteTextValue(IFolderStream* folder, const wchar_t* name, const std::wstring& text) {
  // Each object is attached, so its reference is dropped when the function returns.
  SmartPtrAttach<IString> entry(CreateHostString(name));
  SmartPtrAttach<IString> content(CreateHostString(RefOf(text)));
  SmartPtrAttach<IVariant> value(CreateHostVariant());
  if (!entry || !content || !value) return E_FAIL;
  value->put_String(content);
  return folder->WriteValue(entry, value);
}

// The text of the value entry name of folder, or false when it is absent or
// holds no text.
bool ReadTextValue(IFolderStream* folder, const wchar_t* name, std::wstring* text) {
  SmartPtrAttach<IString> entry(CreateHostString(name));
  SmartPtrAttach<IVariant> value(CreateHostVariant());
  if (!entry || !value) return false;
  if (folder->ReadValue(entry, value) < 0) return false;
  // A value that HostKeyText does not read as text gives false, just as a missing entry does.
  return HostKeyText(value.Get(), text);
}

LONG WriteTextElement(IXMLStream* xml, const wchar_t* name, const std::wstring& text) {
  SmartPtrAttach<IString> element(CreateHostString(name));
  SmartPtrAttach<IString> content(CreateHostString(RefOf(text)));
  if (!element || !content) return E_FAIL;
  return xml->WriteElement(element, 0, content, 0);
}

// The text of the child element name of xml, or false when there is none.
bool ReadTextElement(IXMLStream* xml, const wchar_t* name, std::wstring* text) {
  IXMLStream* element = nullptr;
  // An element handed back alongside a failing status is still released.
  if (xml->OpenElement(RefOf(name), nullptr, &element, 1) < 0 || !element) {
    if (element) element->Release();
    return false;
  }
  bool read = HostKeyText(element, text);
  element->Release();
  return read;
}

}  // namespace

const InterfaceMapEntry<CInputParameter>* CInputParameter::InterfaceMap() {
  static const InterfaceMapEntry<CInputParameter> kMap[] = {
      INTERFACE_ENTRY(CInputParameter, IInputParameter),
      INTERFACE_ENTRY(CInputParameter, IDataPersist),
      INTERFACE_ENTRY(CInputParameter, IObjectInfo),
      INTERFACE_MAP_END,
  };
  return kMap;
}

// The pointer-to-member picks the field, so one locked routine serves all three held objects.
// S_FALSE with a null output means nothing is held; S_OK gives the caller a new reference.
LONG CInputParameter::GetHeld(SmartPtr<IUnknown> CInputParameter::*field, IUnknown** value) {
  if (!value) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_Mutex);
  SmartPtr<IUnknown>& held = this->*field;
  *value = held.Get();
  if (!*value) return S_FALSE;
  (*value)->AddRef();
  return S_OK;
}

LONG CInputParameter::PutHeld(SmartPtr<IUnknown> CInputParameter::*field, IUnknown* value) {
  // The new object is swapped with the held one under the lock, and old ends up owning the
  // previous object. It is released when old is destroyed after the lock scope, so its Release
  // never runs while m_Mutex is held.
  SmartPtr<IUnknown> old(value);
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    SmartPtr<IUnknown>& held = this->*field;
    IUnknown* previous = held.Detach();
    held.Attach(old.Detach());
    old.Attach(previous);
  }
  return S_OK;  // the previous object is released here, outside the mutex
}

LONG CInputParameter::get_Value(IUnknown** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  SmartPtr<IUnknown> source;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The source is copied out under the lock so the calls below run without holding m_Mutex.
    source = m_Source.Get();
  }
  if (!source) return E_FAIL;
  SmartPtrIID<ICollectionMonikerEdit, &IID_ICollectionMonikerEdit> moniker(source.Get());
  // An editable moniker is asked for its resolved value.
  if (moniker) return moniker->get_ResolvedValue(value);
  // A moniker of another kind: what it resolved cannot be read here.
  SmartPtrIID<ICollectionMoniker, &IID_ICollectionMoniker> foreign(source.Get());
  if (foreign) return E_FAIL;
  *value = source.Detach();
  return S_OK;
}

IID CInputParameter::CurrentIID() {
  // The IID is copied under the lock so a concurrent put_IID is never seen half written.
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_IID;
}

LONG CInputParameter::get_IID(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = CurrentIID();
  return S_OK;
}

LONG CInputParameter::put_IID(IID iid) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_IID = iid;
  return S_OK;
}

LONG CInputParameter::get_Property1(IUnknown** value) { return GetHeld(&CInputParameter::m_Property1, value); }
LONG CInputParameter::put_Property1(IUnknown* value) { return PutHeld(&CInputParameter::m_Property1, value); }
LONG CInputParameter::get_Property2(IUnknown** value) { return GetHeld(&CInputParameter::m_Property2, value); }
LONG CInputParameter::put_Property2(IUnknown* value) { return PutHeld(&CInputParameter::m_Property2, value); }
LONG CInputParameter::get_Source(IUnknown** source) { return GetHeld(&CInputParameter::m_Source, source); }
LONG CInputParameter::put_Source(IUnknown* source) { return PutHeld(&CInputParameter::m_Source, source); }

bool CInputParameter::SourceMonikerName(std::wstring* name) {
  SmartPtr<IUnknown> source;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    source = m_Source.Get();
  }
  SmartPtrIID<ICollectionMonikerEdit, &IID_ICollectionMonikerEdit> moniker(source.Get());
  if (!moniker) return false;
  SmartPtr<IString> text;
  // Only S_OK with a string counts; otherwise the source has no name to save.
  if (moniker->get_Name(&text) != S_OK || !text) return false;
  return HostKeyText(text.Get(), name);
}

LONG CInputParameter::PutMonikerSource(const std::wstring& name) {
  // Only the name is restored: a fresh moniker with that name becomes the source.
  SmartPtrAttach<ICollectionMoniker> moniker(CCollectionMoniker::CreateNamed(name));
  if (!moniker) return E_FAIL;
  return put_Source(moniker.Get());
}

LONG CInputParameter::Save(IDataStream* stream, LONG) {
  if (!stream) return E_POINTER;
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(stream);
  // The folder form is tried before XML, matching Load.
  if (folder) return SaveToFolder(folder);
  SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(stream);
  if (xml) return SaveToXML(xml);
  return E_NOTIMPL;
}

LONG CInputParameter::Load(IDataStream* stream, LONG) {
  if (!stream) return E_POINTER;
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(stream);
  if (folder) return LoadFromFolder(folder);
  SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(stream);
  if (xml) return LoadFromXML(xml);
  return E_NOTIMPL;
}

LONG CInputParameter::SaveToFolder(IFolderStream* folder) {
  // The ID goes first. The moniker name is written only after that succeeded and only when the
  // source is a named ICollectionMonikerEdit; any other source is not saved.
  LONG status = WriteTextValue(folder, kIIDEntry, InterfaceIdText(CurrentIID()));
  std::wstring moniker;
  if (status >= 0 && SourceMonikerName(&moniker)) status = WriteTextValue(folder, kMonikerEntry, moniker);
  return status < 0 ? status : S_OK;
}

LONG CInputParameter::SaveToXML(IXMLStream* xml) {
  LONG status = WriteTextElement(xml, kIIDEntry, InterfaceIdText(CurrentIID()));
  std::wstring moniker;
  if (status >= 0 && SourceMonikerName(&moniker)) status = WriteTextElement(xml, kMonikerEntry, moniker);
  return status < 0 ? status : S_OK;
}

LONG CInputParameter::LoadFromFolder(IFolderStream* folder) {
  std::wstring iidText;
  std::wstring moniker;
  // Each entry is read on its own; a missing one is reported by its flag rather than failing the
  // load.
  bool hasIID = ReadTextValue(folder, kIIDEntry, &iidText);
  bool hasMoniker = ReadTextValue(folder, kMonikerEntry, &moniker);
  return ApplyLoaded(hasIID, iidText, hasMoniker, moniker);
}

LONG CInputParameter::LoadFromXML(IXMLStream* xml) {
  std::wstring iidText;
  std::wstring moniker;
  bool hasIID = ReadTextElement(xml, kIIDEntry, &iidText);
  bool hasMoniker = ReadTextElement(xml, kMonikerEntry, &moniker);
  return ApplyLoaded(hasIID, iidText, hasMoniker, moniker);
}

LONG CInputParameter::ApplyLoaded(bool hasIID, const std::wstring& iidText, bool hasMoniker,
                                  const std::wstring& moniker) {
  IID iid;
  // An absent or unparseable ID leaves the current one unchanged.
  if (hasIID && InterfaceIdFromText(iidText, &iid)) put_IID(iid);
  if (hasMoniker) return PutMonikerSource(moniker);
  // Without a saved moniker the source is cleared, so no source set before the load survives it.
  return put_Source(nullptr);
}

LONG CInputParameter::GetName(LONG, tagREFString* name) {
  if (!name) return E_POINTER;
  *name = RefOf(kComponentName);
  return S_OK;
}
