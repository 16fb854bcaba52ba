// A test object that persists itself (IDataPersist) and names itself
// (IObjectInfo): it holds one integer, written as a child "Data" of an XML
// stream or a value entry "Data" of a folder stream. It counts its Save and
// Load calls, remembers the last mode, and counts how many are alive.
#pragma once

#include <stdlib.h>

#include <atomic>
#include <string>

#include "CObject.h"
#include "HostComponents.h"
#include "SmartPtr.h"
#include "StepInterfaces.h"
#include "Streams.h"

// Tests can compare Live() before and after a case to see that every object was destroyed, since
// s_Live rises in the constructor and falls in the destructor.
class CTestPersistObject final : public CObject<CTestPersistObject>, public IDataPersist, public IObjectInfo {
 public:
  COMPONENT_IUNKNOWN()

  explicit CTestPersistObject(const std::wstring& name = L"TestObject", LONG data = 0)
      : m_Name(name), m_Data(data) {
    s_Live.fetch_add(1);
  }
  ~CTestPersistObject() { s_Live.fetch_sub(1); }

  static const InterfaceMapEntry<CTestPersistObject>* InterfaceMap() {
    static const InterfaceMapEntry<CTestPersistObject> kMap[] = {
        INTERFACE_ENTRY(CTestPersistObject, IDataPersist),
        INTERFACE_ENTRY(CTestPersistObject, IObjectInfo),
        INTERFACE_MAP_END,
    };
    return kMap;
  }

  // The XML view is tried before the folder view, so a stream answering both is written as an XML
  // element. A stream answering neither gets E_NOINTERFACE, though the call is still counted and
  // its mode recorded. In XML the value is decimal text, for example 42 as "42".
  LONG Save(IDataStream* stream, LONG mode) override {
    ++m_SaveCalls;
    m_LastMode = mode;
    SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(stream);
    SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(stream);
    SmartPtrAttach<IString> name(ISCreate(L"Data"));
    if (xml.Get()) {
      SmartPtrAttach<IString> text(ISCreate(std::to_wstring(m_Data).c_str()));
      return xml->WriteElement(name, 0, text, 0);
    }
    if (folder.Get()) {
      SmartPtrAttach<IVariant> value(IVCreate(m_Data));
      return folder->WriteValue(name, value);
    }
    return E_NOINTERFACE;
  }

  LONG Load(IDataStream* stream, LONG mode) override {
    ++m_LoadCalls;
    m_LastMode = mode;
    SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(stream);
    SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(stream);
    if (xml.Get()) {
      // The element is opened by name and its text is read through IString. The length bounds the
      // copy, so the characters need not end in a terminator. wcstol reads base ten: "42" gives
      // 42, and text with no leading digits gives 0.
      tagREFString data = {4, L"Data"};
      IXMLStream* element = nullptr;
      if (xml->OpenElement(data, nullptr, &element, 1) < 0 || !element) return E_FAIL;
      SmartPtrAttach<IXMLStream> held(element);
      SmartPtrIID<IString, &IID_IString> text(element);
      const wchar_t* characters = nullptr;
      LONG length = 0;
      if (!text.Get() || text->GetText(&characters, &length) < 0 || !characters) return E_FAIL;
      m_Data = static_cast<LONG>(wcstol(std::wstring(characters, static_cast<size_t>(length)).c_str(), nullptr, 10));
      return S_OK;
    }
    if (folder.Get()) {
      SmartPtrAttach<IString> name(ISCreate(L"Data"));
      // ReadValue fills this variant and get_Long reads it back as an integer. A failed read
      // returns E_FAIL and leaves m_Data unchanged.
      SmartPtrAttach<IVariant> value(CREFString::CreateVariant());
      if (!value.Get() || folder->ReadValue(name, value) < 0) return E_FAIL;
      m_Data = value->get_Long();
      return S_OK;
    }
    return E_NOINTERFACE;
  }

  LONG GetName(LONG, tagREFString* name) override {
    if (!name) return E_POINTER;
    *name = {static_cast<LONG>(m_Name.size()), m_Name.c_str()};
    return S_OK;
  }

  LONG Data() const { return m_Data; }
  void SetData(LONG data) { m_Data = data; }
  int SaveCalls() const { return m_SaveCalls; }
  int LoadCalls() const { return m_LoadCalls; }
  LONG LastMode() const { return m_LastMode; }
  // The cast picks the IDataPersist base, giving a single IUnknown pointer for a class with more
  // than one interface base.
  IUnknown* Face() { return static_cast<IDataPersist*>(this); }

  static int Live() { return s_Live.load(); }

 private:
  const std::wstring m_Name;
  LONG m_Data;
  int m_SaveCalls = 0;
  int m_LoadCalls = 0;
  // -1 until the first Save or Load.
  LONG m_LastMode = -1;
  static inline std::atomic<int> s_Live{0};
};
