/*
 * Implements the declared inputs as a vector of name, binding and flags behind m_Mutex. Every
 * reader goes through InputAt or AllInputs, which copy entries with their binding references under
 * the lock and then drop it, so calls on bindings, strings and streams run unlocked. Save writes
 * one text value per moniker-bound input into a newly created "Inputs" sub-folder. Load reads
 * those values back by input name and gives each matching binding a new named moniker.
 */
#include "InputParameters.h"

#include <utility>

#include "CollectionMoniker.h"
#include "HostComponentRegistry.h"
#include "HostInputs.h"
#include "HostKeyText.h"
#include "HostObjectFactory.h"
#include "InputParameter.h"

HOST_COMPONENT(L"InputParameters", CInputParameters);

namespace {

const wchar_t kInputsFolder[] = L"Inputs";

// The view borrows text's buffer and length, so it is passed straight to CreateHostString while
// text is still alive.
tagREFString RefOf(const std::wstring& text) { return {static_cast<LONG>(text.size()), text.c_str()}; }

// The name of the moniker that binding refers through, when its source is a
// named moniker; else false.
bool BindingMonikerName(IInputParameter* binding, std::wstring* name) {
  SmartPtr<IUnknown> source;
  if (binding->get_Source(&source) < 0 || !source) return false;
  // A source that is not a moniker (an object bound directly), or a get_Name answer other than
  // S_OK with a string, gives false, so Save writes no entry for that input.
  SmartPtrIID<ICollectionMonikerEdit, &IID_ICollectionMonikerEdit> moniker(source.Get());
  if (!moniker) return false;
  SmartPtr<IString> text;
  if (moniker->get_Name(&text) != S_OK || !text) return false;
  return HostKeyText(text.Get(), name);
}

// The sub-folder name of folder, or null when there is none.
IFolderStream* OpenSubFolder(IFolderStream* folder, const wchar_t* name) {
  SmartPtrIID<INamedCollection, &IID_INamedCollection> entries(folder);
  SmartPtrAttach<IString> key(CreateHostString(name));
  if (!entries || !key) return nullptr;
  LONG index = -1;
  // The sub-folder is found through the folder's INamedCollection: a missing name, a failed
  // get_Item or an item that is not a folder gives null. A found folder carries the reference
  // QueryInterface added, which Load attaches.
  if (entries->get_Index(key, &index) < 0) return nullptr;
  SmartPtr<IUnknown> item;
  if (entries->get_Item(index, &item) < 0 || !item) return nullptr;
  IFolderStream* sub = nullptr;
  if (item->QueryInterface(IID_IFolderStream, reinterpret_cast<void**>(&sub)) < 0) return nullptr;
  return sub;
}

}  // namespace

const InterfaceMapEntry<CInputParameters>* CInputParameters::InterfaceMap() {
  static const InterfaceMapEntry<CInputParameters> kMap[] = {
      INTERFACE_ENTRY(CInputParameters, IInputParameters),
      INTERFACE_ENTRY(CInputParameters, INamedCollection),
      INTERFACE_ENTRY(CInputParameters, ISimpleCollection),
      INTERFACE_ENTRY(CInputParameters, IDataPersist),
      INTERFACE_MAP_END,
  };
  return kMap;
}

bool CInputParameters::InputAt(LONG index, Input* input) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (index < 0 || static_cast<size_t>(index) >= m_Inputs.size()) return false;
  const Input& held = m_Inputs[static_cast<size_t>(index)];
  input->name = held.name;
  input->binding = held.binding.Get();
  input->flags = held.flags;
  return true;
}

std::vector<CInputParameters::Input> CInputParameters::AllInputs() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Inputs;
}

LONG CInputParameters::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_Mutex);
  *count = static_cast<LONG>(m_Inputs.size());
  return S_OK;
}

LONG CInputParameters::get_Item(LONG index, IUnknown** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  Input input;
  if (!InputAt(index, &input)) return E_INVALIDARG;
  *item = input.binding.Detach();
  return S_OK;
}

LONG CInputParameters::get_Index(IUnknown* key, LONG* index) {
  if (!index) return E_POINTER;
  *index = -1;
  std::wstring wanted;
  // The key's text is read before locking, so the key object is not called under m_Mutex; with
  // duplicate names the lowest index wins.
  if (!HostKeyText(key, &wanted)) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(m_Mutex);
  for (size_t i = 0; i < m_Inputs.size(); ++i) {
    if (SameTextIgnoringCase(m_Inputs[i].name, wanted)) {
      *index = static_cast<LONG>(i);
      return S_OK;
    }
  }
  return E_FAIL;
}

LONG CInputParameters::get_ItemName(LONG index, IString** name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  Input input;
  if (!InputAt(index, &input)) return E_INVALIDARG;
  *name = CreateHostString(RefOf(input.name));
  return *name ? S_OK : E_FAIL;
}

LONG CInputParameters::AddInput(IString* name, IID iid, LONG flags) {
  if (!name) return E_POINTER;
  std::wstring text;
  if (!HostKeyText(name, &text)) return E_FAIL;
  SmartPtrAttach<IInputParameter> binding;
  LONG status = CInputParameter::_CreateInstance(nullptr, &IID_IInputParameter, reinterpret_cast<void**>(&binding));
  if (status < 0 || !binding) return status < 0 ? status : E_FAIL;
  // The identifier is set before the input is appended, so no reader sees the new input without
  // its identifier.
  binding->put_IID(iid);
  // If push_back throws, nothing is appended and the new binding is released with its smart
  // pointer.
  try {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Inputs.push_back(Input{std::move(text), binding.Get(), flags});
  } catch (...) {
    return E_FAIL;
  }
  return S_OK;
}

LONG CInputParameters::get_Input(LONG index, IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  Input input;
  if (!InputAt(index, &input)) return E_INVALIDARG;
  SmartPtr<IUnknown> value;
  // No source, an unresolved moniker and a null value all give S_FALSE with null, so callers can
  // tell an unbound input from E_NOINTERFACE.
  if (input.binding->get_Value(&value) < 0 || !value) return S_FALSE;
  IID iid = IID_NULL;
  input.binding->get_IID(&iid);
  if (iid == IID_NULL) {
    *object = value.Detach();
    return S_OK;
  }
  LONG status = value->QueryInterface(iid, reinterpret_cast<void**>(object));
  if (status < 0 || !*object) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

LONG CInputParameters::Save(IDataStream* stream, LONG) {
  if (!stream) return E_POINTER;
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(stream);
  if (!folder) return E_NOTIMPL;
  SmartPtrAttach<IString> folderName(CreateHostString(kInputsFolder));
  if (!folderName) return E_FAIL;
  SmartPtr<IFolderStream> inputs;
  LONG status = folder->CreateFolder(folderName, 0, &inputs);
  if (status < 0 || !inputs) return status < 0 ? status : E_FAIL;
  LONG result = S_OK;
  for (const Input& input : AllInputs()) {
    std::wstring moniker;
    // Unbound inputs and inputs bound directly to an object are skipped, since only a moniker's
    // name can be written as text.
    if (!BindingMonikerName(input.binding.Get(), &moniker)) continue;
    SmartPtrAttach<IString> entry(CreateHostString(RefOf(input.name)));
    SmartPtrAttach<IString> text(CreateHostString(RefOf(moniker)));
    SmartPtrAttach<IVariant> value(CreateHostVariant());
    if (!entry || !text || !value) {
      result = E_FAIL;
      continue;
    }
    value->put_String(text);
    if (inputs->WriteValue(entry, value) < 0) result = E_FAIL;
  }
  return result;
}

LONG CInputParameters::Load(IDataStream* stream, LONG) {
  if (!stream) return E_POINTER;
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(stream);
  if (!folder) return E_NOTIMPL;
  SmartPtrAttach<IFolderStream> inputs(OpenSubFolder(folder, kInputsFolder));
  if (!inputs) return S_FALSE;  // saved without inputs: nothing to restore
  LONG result = S_OK;
  for (const Input& input : AllInputs()) {
    SmartPtrAttach<IString> entry(CreateHostString(RefOf(input.name)));
    SmartPtrAttach<IVariant> value(CreateHostVariant());
    if (!entry || !value) {
      result = E_FAIL;
      continue;
    }
    std::wstring moniker;
    // A missing entry, a value that is not text or an empty name leaves that input's current
    // binding untouched.
    if (inputs->ReadValue(entry, value) < 0 || !HostKeyText(value.Get(), &moniker) || moniker.empty()) continue;
    // The new moniker is unresolved until it is bound, so get_Input gives S_FALSE for this input
    // until then.
    SmartPtrAttach<ICollectionMoniker> source(CCollectionMoniker::CreateNamed(moniker));
    if (!source || input.binding->put_Source(source) < 0) result = E_FAIL;
  }
  return result;
}
