// The input layer of a step (InputParametersImpl): binding its inputs and
// bound parameters, saving and loading it with its inputs after its
// parameters, and replicating it. Most tests use a small step class made of
// the object base, the name provider and the input layer; the persistence
// tests record the calls it makes, and one goes through a real file of the
// host's folder streams.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BindingTestObjects.h"
#include "HostFixture.h"
#include "HostStreams.h"
#include "InputParametersImpl.h"
#include "ModuleEntry.h"
#include "MotionInterfaces.h"
#include "ObjectInfoImpl.h"
#include "ParameterBinding.h"
#include "ParameterTestObjects.h"
#include "TextOf.h"

namespace {

std::wstring Hex(LONG value) {
  wchar_t text[16];
  swprintf(text, 16, L"%08X", static_cast<unsigned>(value));
  return text;
}

// What the persistence calls of a step and its streams did, in order, with
// the stream each call was given (its identity).
struct PersistenceLog {
  std::vector<std::wstring> events;
  std::vector<IUnknown*> streams;

  LONG Note(const std::wstring& what, IUnknown* stream) {
    events.push_back(what);
    streams.push_back(IdentityOfObject(stream));
    return S_OK;
  }
  // The index of the first event that begins with prefix, or -1.
  long Find(const std::wstring& prefix) const {
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i].compare(0, prefix.size(), prefix) == 0) return static_cast<long>(i);
    }
    return -1;
  }
};

std::wstring VariantText(IVariant* value) {
  if (!value) return L"<null>";
  if (value->IsString()) {
    IString* text = nullptr;
    value->get_String(&text);
    return TakeText(text);
  }
  if (value->IsNumber()) return std::to_wstring(value->get_Long());
  return L"<object>";
}

// A folder stream in memory that records what is done to it: value entries
// (as text) and sub-folders, reachable by name through INamedCollection as a
// host folder is. Other kinds of entries are refused.
class CRecordingFolder final : public CObject<CRecordingFolder>, public IFolderStream, public INamedCollection {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CRecordingFolder>* InterfaceMap() {
    static const InterfaceMapEntry<CRecordingFolder> kMap[] = {
        INTERFACE_ENTRY(CRecordingFolder, IFolderStream),
        INTERFACE_ENTRY(CRecordingFolder, IDataStream),
        INTERFACE_ENTRY(CRecordingFolder, INamedCollection),
        INTERFACE_ENTRY(CRecordingFolder, ISimpleCollection),
        INTERFACE_MAP_END,
    };
    return kMap;
  }

  CRecordingFolder(PersistenceLog* log, const std::wstring& path) : m_Log(log), m_Path(path) {}

  void SetLog(PersistenceLog* log) {
    m_Log = log;
    for (Entry& entry : m_Entries) {
      if (entry.folder) entry.folder->SetLog(log);
    }
  }

  // IDataStream
  LONG Reserved3() override { return E_NOTIMPL; }
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Write(const void*, LONG, LONG) override { return Refuse(L"Write"); }

  // IFolderStream
  LONG CreateFolder(IString* name, LONG, IFolderStream** folder) override {
    std::wstring text = TextOf(name);
    Note(L"CreateFolder " + text);
    Entry& entry = EntryNamed(text);
    entry.text.clear();
    entry.folder = SmartPtrAttach<CRecordingFolder>(new CRecordingFolder(m_Log, m_Path + text + L"/"));
    *folder = entry.folder.Get();
    (*folder)->AddRef();
    return S_OK;
  }
  LONG Reserved10() override { return E_NOTIMPL; }
  LONG WriteBytes(IString*, const void*, LONG, LONG) override { return Refuse(L"WriteBytes"); }
  LONG WriteValue(IString* name, IVariant* value) override {
    std::wstring text = TextOf(name);
    Note(L"WriteValue " + text + L"=" + VariantText(value));
    Entry& entry = EntryNamed(text);
    entry.folder.Release();
    entry.text = VariantText(value);
    return S_OK;
  }
  LONG WriteObject(IString*, IUnknown*, LONG) override { return Refuse(L"WriteObject"); }
  LONG Reserved14() override { return E_NOTIMPL; }
  LONG Reserved15() override { return E_NOTIMPL; }
  LONG ReadBytes(IString*, void*, LONG, LONG) override { return Refuse(L"ReadBytes"); }
  LONG ReadValue(IString* name, IVariant* into) override {
    std::wstring text = TextOf(name);
    Note(L"ReadValue " + text);
    long index = Find(text);
    if (index < 0 || m_Entries[index].folder) return E_FAIL;
    SmartPtrAttach<IString> content(ISCreate(m_Entries[index].text.c_str()));
    return into->put_String(content);
  }
  LONG Reserved18() override { return E_NOTIMPL; }
  LONG ReadObject(IString*, IUnknown**, LONG) override { return Refuse(L"ReadObject"); }

  // INamedCollection
  LONG get_Count(LONG* count) override {
    *count = static_cast<LONG>(m_Entries.size());
    return S_OK;
  }
  LONG get_Item(LONG index, IUnknown** item) override {
    *item = nullptr;
    if (index < 0 || static_cast<size_t>(index) >= m_Entries.size()) return E_INVALIDARG;
    const Entry& entry = m_Entries[static_cast<size_t>(index)];
    if (entry.folder) {
      *item = static_cast<IFolderStream*>(entry.folder.Get());
      (*item)->AddRef();
    } else {
      *item = IVCreate(ISCreate(entry.text.c_str()));
      // IVCreate keeps its own reference to the string.
      SmartPtrIID<IVariant, &IID_IVariant> variant(*item);
      IString* held = nullptr;
      if (variant) variant->get_String(&held);
      if (held) {
        held->Release();
        held->Release();
      }
    }
    return S_OK;
  }
  LONG get_Index(IUnknown* key, LONG* index) override {
    SmartPtrIID<IString, &IID_IString> name(key);
    std::wstring text = TextOf(name.Get());
    Note(L"get_Index " + text);
    *index = static_cast<LONG>(Find(text));
    return *index < 0 ? E_FAIL : S_OK;
  }
  LONG get_ItemName(LONG index, IString** name) override {
    *name = nullptr;
    if (index < 0 || static_cast<size_t>(index) >= m_Entries.size()) return E_INVALIDARG;
    *name = ISCreate(m_Entries[static_cast<size_t>(index)].name.c_str());
    return S_OK;
  }

 private:
  struct Entry {
    std::wstring name;
    std::wstring text;
    SmartPtr<CRecordingFolder> folder;
  };

  void Note(const std::wstring& what) {
    if (m_Log) m_Log->Note(L"folder " + m_Path + what, static_cast<IFolderStream*>(this));
  }
  LONG Refuse(const std::wstring& what) {
    Note(what + L" refused");
    return E_NOTIMPL;
  }
  long Find(const std::wstring& name) const {
    for (size_t i = 0; i < m_Entries.size(); ++i) {
      if (SameLetters(m_Entries[i].name, name)) return static_cast<long>(i);
    }
    return -1;
  }
  static bool SameLetters(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (towlower(static_cast<wint_t>(a[i])) != towlower(static_cast<wint_t>(b[i]))) return false;
    }
    return true;
  }
  Entry& EntryNamed(const std::wstring& name) {
    long index = Find(name);
    if (index >= 0) return m_Entries[static_cast<size_t>(index)];
    m_Entries.push_back(Entry{name, std::wstring(), SmartPtr<CRecordingFolder>()});
    return m_Entries.back();
  }

  PersistenceLog* m_Log;
  std::wstring m_Path;
  std::vector<Entry> m_Entries;
};

// An inputs object that only records how it is saved and loaded.
class CRecordingInputs final : public CObject<CRecordingInputs>, public IInputParameters, public IDataPersist {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CRecordingInputs>* InterfaceMap() {
    static const InterfaceMapEntry<CRecordingInputs> kMap[] = {
        INTERFACE_ENTRY(CRecordingInputs, IInputParameters),
        INTERFACE_ENTRY(CRecordingInputs, IDataPersist),
        INTERFACE_MAP_END,
    };
    return kMap;
  }

  explicit CRecordingInputs(PersistenceLog* log) : m_Log(log) {}

  LONG get_Count(LONG* count) override {
    *count = 0;
    return S_OK;
  }
  LONG get_Item(LONG, IUnknown** item) override {
    *item = nullptr;
    return E_INVALIDARG;
  }
  LONG get_Index(IUnknown*, LONG*) override { return E_FAIL; }
  LONG get_ItemName(LONG, IString**) override { return E_INVALIDARG; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Reserved8() override { return E_NOTIMPL; }
  LONG Reserved9() override { return E_NOTIMPL; }
  LONG Reserved10() override { return E_NOTIMPL; }
  LONG Reserved11() override { return E_NOTIMPL; }
  LONG AddInput(IString*, IID, LONG) override { return E_NOTIMPL; }
  LONG Reserved13() override { return E_NOTIMPL; }
  LONG get_Input(LONG, IUnknown** object) override {
    *object = nullptr;
    return E_INVALIDARG;
  }
  LONG Save(IDataStream* stream, LONG mode) override { return m_Log->Note(L"inputs Save " + Hex(mode), stream); }
  LONG Load(IDataStream* stream, LONG mode) override { return m_Log->Note(L"inputs Load " + Hex(mode), stream); }

 private:
  PersistenceLog* m_Log;
};

// Parameters of the test step, by index.
const LONG kSpeed = 0;   // integer 10, flags 3
const LONG kMode = 1;    // choice 1 of "Slow|Fast", flags 0x43
const LONG kFeed = 2;    // integer 0, flags 5; bound by the tests
const LONG kResult = 3;  // integer 0, a result of the step

// A step made of the object base, the name provider and the input layer.
// Inputs: "MotionControl" (IMotionControl), "Scanner" (IMCScanner). With a
// log attached, its parameter persistence only records its calls.
class CTestInputStep final : public CObject<CTestInputStep>,
                             public IObjectInfoImpl<CTestInputStep>,
                             public InputParametersImpl<CTestInputStep, IParameters> {
 public:
  COMPONENT_IUNKNOWN()

  typedef IParametersImpl<CTestInputStep, IParameters> Collection;

  static const InterfaceMapEntry<CTestInputStep>* InterfaceMap() {
    static const InterfaceMapEntry<CTestInputStep> kMap[] = {
        INTERFACE_ENTRY(CTestInputStep, IObjectInfo),
        INTERFACE_ENTRY(CTestInputStep, IParameters),
        INTERFACE_ENTRY(CTestInputStep, IBindableObject),
        INTERFACE_ENTRY(CTestInputStep, IDataPersist),
        INTERFACE_ENTRY(CTestInputStep, IReplicableObject),
        INTERFACE_DELEGATE(IInputParameters, &CTestInputStep::InputParametersInner),
        INTERFACE_MAP_END,
    };
    return kMap;
  }

  LONG FinalConstruct() override {
    if (m_InputParameters) {
      SmartPtrAttach<IString> motion(ISCreate(L"MotionControl"));
      m_InputParameters->AddInput(motion, IID_IMotionControl, 0);
      SmartPtrAttach<IString> scanner(ISCreate(L"Scanner"));
      m_InputParameters->AddInput(scanner, IID_IMCScanner, 0);
    }
    AddNumber(L"Speed", 10, nullptr, PARAMKIND_INTEGER);
    SmartPtrAttach<IString> choices(ISCreate(L"Slow|Fast"));
    AddNumber(L"Mode", 1, choices, 0x43);
    AddNumber(L"Feed", 0, nullptr, PARAMKIND_REAL);
    AddNumber(L"Result", 0, nullptr, PARAMFLAG_TRANSIENT | PARAMKIND_INTEGER);
    return S_OK;
  }

  void RecordInto(PersistenceLog* log) { m_Log = log; }
  // Replaces the inner inputs object (adopts inputs).
  void UseInputs(IInputParameters* inputs) {
    if (m_InputParameters) m_InputParameters->Release();
    m_InputParameters = inputs;
  }

  LONG Params_SaveXML(IDataStream* stream, LONG mode) override {
    if (m_Log) return m_Log->Note(L"params SaveXML " + Hex(mode), stream);
    return Collection::Params_SaveXML(stream, mode);
  }
  LONG Params_LoadXML(IDataStream* stream, LONG mode, LONG unused) override {
    if (m_Log) return m_Log->Note(L"params LoadXML " + Hex(mode) + L" " + Hex(unused), stream);
    return Collection::Params_LoadXML(stream, mode, unused);
  }
  LONG Params_SaveFolderStream(IDataStream* stream, LONG mode) override {
    if (m_Log) {
      // Leaves one entry behind, as the real parameters would.
      SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(stream);
      SmartPtrAttach<IString> name(ISCreate(L"Speed"));
      SmartPtrAttach<IVariant> value(IVCreate(LONG{10}));
      m_Log->Note(L"params SaveFolderStream " + Hex(mode), stream);
      if (folder) folder->WriteValue(name, value);
      return S_OK;
    }
    return Collection::Params_SaveFolderStream(stream, mode);
  }
  LONG Params_LoadFolderStream(IDataStream* stream, LONG mode) override {
    if (m_Log) return m_Log->Note(L"params LoadFolderStream " + Hex(mode), stream);
    return Collection::Params_LoadFolderStream(stream, mode);
  }

 private:
  void AddNumber(const wchar_t* name, LONG value, IUnknown* descriptor, LONG flags) {
    SmartPtrAttach<IString> text(ISCreate(name));
    SmartPtrAttach<IVariant> number(IVCreate(value));
    Add(text, number, descriptor, flags);
  }

  PersistenceLog* m_Log = nullptr;
};

}  // namespace

template <>
tagREFString IObjectInfoImpl<CTestInputStep>::m_ObjectName = {13, L"TestInputStep"};

namespace {

// The step class behind a pointer that CTestInputStep::_CreateInstance made.
CTestInputStep* StepOf(IUnknown* identity) {
  return static_cast<CTestInputStep*>(static_cast<CObject<CTestInputStep>*>(identity));
}

// A new test step, with one reference.
SmartPtrAttach<CTestInputStep> NewStep() {
  IUnknown* identity = nullptr;
  CTestInputStep::_CreateInstance(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&identity));
  return SmartPtrAttach<CTestInputStep>(identity ? StepOf(identity) : nullptr);
}

IParameters* ParametersOf(CTestInputStep* step) { return static_cast<IParameters*>(step); }

SmartPtrAttach<IInputParameter> InputBinding(IUnknown* step, LONG index) {
  SmartPtrIID<IInputParameters, &IID_IInputParameters> inputs(step);
  SmartPtr<IUnknown> item;
  if (inputs) inputs->get_Item(index, &item);
  IInputParameter* binding = nullptr;
  if (item) item->QueryInterface(IID_IInputParameter, reinterpret_cast<void**>(&binding));
  return SmartPtrAttach<IInputParameter>(binding);
}

// The identity of the object bound to input index of step, or null.
IUnknown* InputObject(IUnknown* step, LONG index) {
  SmartPtrIID<IInputParameters, &IID_IInputParameters> inputs(step);
  SmartPtr<IUnknown> object;
  if (inputs) inputs->get_Input(index, &object);
  return IdentityOfObject(object.Get());
}

// The current value of parameter index as an integer, and the status of
// get_ItemVariant (1 when it came from a binding).
LONG NumberAt(IUnknown* step, LONG index, LONG* status) {
  SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
  SmartPtr<IVariant> value;
  *status = parameters->get_ItemVariant(index, &value);
  return value ? value->get_Long() : -12345;
}

SmartPtrAttach<IInputParameter> DescriptorBinding(IUnknown* step, LONG index) {
  SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
  SmartPtr<IUnknown> descriptor;
  parameters->get_ItemDescriptor(index, &descriptor);
  IInputParameter* binding = nullptr;
  if (descriptor) descriptor->QueryInterface(IID_IInputParameter, reinterpret_cast<void**>(&binding));
  return SmartPtrAttach<IInputParameter>(binding);
}

IUnknown* DescriptorIdentity(IUnknown* step, LONG index) {
  SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
  SmartPtr<IUnknown> descriptor;
  parameters->get_ItemDescriptor(index, &descriptor);
  return IdentityOfObject(descriptor.Get());
}

IUnknown* HeldIdentity(IInputParameter* binding, LONG (IInputParameter::*get)(IUnknown**)) {
  SmartPtr<IUnknown> held;
  (binding->*get)(&held);
  return IdentityOfObject(held.Get());
}

IID BindingIID(IInputParameter* binding) {
  IID iid = IID_NULL;
  binding->get_IID(&iid);
  return iid;
}

// A parameter collection with "Out" = value (a step whose output is bound to).
SmartPtrAttach<CTestParameterCollection> NewSourceStep(LONG value) {
  SmartPtrAttach<CTestParameterCollection> source(new CTestParameterCollection);
  SmartPtrAttach<IString> out(ISCreate(L"Out"));
  SmartPtrAttach<IVariant> number(IVCreate(value));
  source->Add(out, number, nullptr, 0);
  return SmartPtrAttach<CTestParameterCollection>(source.Detach());
}

void PutNumber(IParameters* parameters, LONG index, LONG value) {
  SmartPtrAttach<IVariant> number(IVCreate(value));
  ASSERT_GE(parameters->put_Item(index, number), 0);
}

class InputParametersTest : public HostFixture {};

