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

// Fixed eight-digit uppercase hex, so modes compare as exact text: 0x00810000 gives "00810000".
// The cast to unsigned prints a negative LONG as its bit pattern.
std::wstring Hex(LONG value) {
  wchar_t text[16];
  swprintf(text, 16, L"%08X", static_cast<unsigned>(value));
  return text;
}

// What the persistence calls of a step and its streams did, in order, with
// the stream each call was given (its identity).
struct PersistenceLog {
  // Parallel to streams: events[i] is the text of call i and streams[i] the stream it was given.
  std::vector<std::wstring> events;
  std::vector<IUnknown*> streams;

  LONG Note(const std::wstring& what, IUnknown* stream) {
    events.push_back(what);
    // Stored through IdentityOfObject so the persistence test can compare each entry with
    // IdentityOfObject of the stream it passed in.
    streams.push_back(IdentityOfObject(stream));
    // Returns S_OK so a recording override can return the result of Note as its own status.
    return S_OK;
  }
  // The index of the first event that begins with prefix, or -1.
  long Find(const std::wstring& prefix) const {
    for (size_t i = 0; i < events.size(); ++i) {
      // compare yields 0 only when the event begins with prefix; an event shorter than prefix
      // never matches.
      if (events[i].compare(0, prefix.size(), prefix) == 0) return static_cast<long>(i);
    }
    return -1;
  }
};

// Gives a readable form of a written value: a string as its text, a number through get_Long,
// anything else as "<object>". "Speed=10" in the logs comes from here.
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
    // IDataStream and ISimpleCollection are answered as well, so a step that asks for a base
    // interface still reaches this folder.
    static const InterfaceMapEntry<CRecordingFolder> kMap[] = {
        INTERFACE_ENTRY(CRecordingFolder, IFolderStream),
        INTERFACE_ENTRY(CRecordingFolder, IDataStream),
        INTERFACE_ENTRY(CRecordingFolder, INamedCollection),
        INTERFACE_ENTRY(CRecordingFolder, ISimpleCollection),
        INTERFACE_MAP_END,
    };
    return kMap;
  }

  // path prefixes every log line; the root uses "" and a sub-folder gets its parent's path plus
  // its name and "/", so events read "folder Inputs/WriteValue ...".
  CRecordingFolder(PersistenceLog* log, const std::wstring& path) : m_Log(log), m_Path(path) {}

  // Also passes the log down to every sub-folder; with null, later calls record nothing.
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
  // Only named values and sub-folders are kept. Other writes are refused with E_NOTIMPL, and each
  // refusal is logged as "<call> refused", so an attempt still shows in the events.
  LONG Write(const void*, LONG, LONG) override { return Refuse(L"Write"); }

  // IFolderStream
  LONG CreateFolder(IString* name, LONG, IFolderStream** folder) override {
    std::wstring text = TextOf(name);
    Note(L"CreateFolder " + text);
    // An existing entry of the same name (any case) is reused: its text is cleared and its content
    // becomes a new, empty folder.
    Entry& entry = EntryNamed(text);
    entry.text.clear();
    // The sub-folder shares the log and extends the path with the name.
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
    // Writing a value over a sub-folder drops the sub-folder, so an entry holds either a folder or
    // text, never both.
    entry.folder.Release();
    entry.text = VariantText(value);
    return S_OK;
  }
  LONG WriteObject(IString*, IUnknown*, LONG) override { return Refuse(L"WriteObject"); }
  LONG Reserved14() override { return E_NOTIMPL; }
  LONG Reserved15() override { return E_NOTIMPL; }
  LONG ReadBytes(IString*, void*, LONG, LONG) override { return Refuse(L"ReadBytes"); }
  // E_FAIL for an unknown name or a folder entry. Otherwise the stored text comes back as a
  // string, so a number written as 10 is read back as the text "10".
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
  // Index order is the order names were first written. A folder entry comes back as its
  // IFolderStream; a value entry as a new variant holding its text.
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
      // The first Release drops the reference get_String handed out, and the second drops the one
      // ISCreate returned, since IVCreate holds its own; the variant is then the string's only
      // owner.
      IString* held = nullptr;
      if (variant) variant->get_String(&held);
      if (held) {
        held->Release();
        held->Release();
      }
    }
    return S_OK;
  }
  // The key is read as an IString. The lookup ignores case and is logged; a missing name gives
  // index -1 and E_FAIL.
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
  // A value entry has text and no folder; a folder entry has a folder and empty text. name keeps
  // the spelling of the first write.
  struct Entry {
    std::wstring name;
    std::wstring text;
    SmartPtr<CRecordingFolder> folder;
  };

  void Note(const std::wstring& what) {
    // Passed as IFolderStream so the identity recorded is the same one the test gets from the
    // stream it handed to the step.
    if (m_Log) m_Log->Note(L"folder " + m_Path + what, static_cast<IFolderStream*>(this));
  }
  LONG Refuse(const std::wstring& what) {
    Note(what + L" refused");
    return E_NOTIMPL;
  }
  // -1 when no entry matches; a match ignores case (SameLetters).
  long Find(const std::wstring& name) const {
    for (size_t i = 0; i < m_Entries.size(); ++i) {
      if (SameLetters(m_Entries[i].name, name)) return static_cast<long>(i);
    }
    return -1;
  }
  static bool SameLetters(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      // Both characters are lowered with towlower, after the lengths have matched.
      if (towlower(static_cast<wint_t>(a[i])) != towlower(static_cast<wint_t>(b[i]))) return false;
    }
    return true;
  }
  // Returns the matching entry, or appends a new empty one at the end, so entries keep the order
  // of first writes.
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

  // It holds no inputs at all; only Save and Load do anything, and that is to log.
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
  // The mode is logged as the step passed it, so the tests can see how the step changes the
  // caller's mode for its inputs.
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

  // IInputParameters is not implemented here but delegated to the inner inputs object. The step's
  // inputs therefore have an identity of their own, and the step answers E_NOINTERFACE when it has
  // no inner object.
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

  // Both inputs are declared only when an inner inputs object exists. The four parameters are
  // added in index order, matching kSpeed to kResult.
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

  // The log is not owned and must outlive the step's persistence calls; while it is set, the four
  // Params_ overrides below only record.
  void RecordInto(PersistenceLog* log) { m_Log = log; }
  // Replaces the inner inputs object (adopts inputs).
  void UseInputs(IInputParameters* inputs) {
    // Any reference already held is released first; null leaves the step with no inputs object.
    if (m_InputParameters) m_InputParameters->Release();
    m_InputParameters = inputs;
  }

  LONG Params_SaveXML(IDataStream* stream, LONG mode) override {
    // With a log set, the call is only recorded, and the base collection never sees the stream.
    if (m_Log) return m_Log->Note(L"params SaveXML " + Hex(mode), stream);
    return Collection::Params_SaveXML(stream, mode);
  }
  LONG Params_LoadXML(IDataStream* stream, LONG mode, LONG unused) override {
    if (m_Log) return m_Log->Note(L"params LoadXML " + Hex(mode) + L" " + Hex(unused), stream);
    return Collection::Params_LoadXML(stream, mode, unused);
  }
  LONG Params_SaveFolderStream(IDataStream* stream, LONG mode) override {
    // The call is logged before the value is written, so the events read "params SaveFolderStream"
    // followed by "folder WriteValue Speed=10".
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
  // Each number is added under name with the given descriptor and flags; a null descriptor leaves
  // the parameter unbound.
  void AddNumber(const wchar_t* name, LONG value, IUnknown* descriptor, LONG flags) {
    SmartPtrAttach<IString> text(ISCreate(name));
    SmartPtrAttach<IVariant> number(IVCreate(value));
    Add(text, number, descriptor, flags);
  }

  PersistenceLog* m_Log = nullptr;
};

}  // namespace

// The name the step's name provider reports; 13 is the length of "TestInputStep".
template <>
tagREFString IObjectInfoImpl<CTestInputStep>::m_ObjectName = {13, L"TestInputStep"};

namespace {

// The step class behind a pointer that CTestInputStep::_CreateInstance made.
CTestInputStep* StepOf(IUnknown* identity) {
  // Only valid for the IUnknown that _CreateInstance returns for IID_IUnknown. The two
  // static_casts step down from that pointer to the class through its CObject base.
  return static_cast<CTestInputStep*>(static_cast<CObject<CTestInputStep>*>(identity));
}

// A new test step, with one reference.
SmartPtrAttach<CTestInputStep> NewStep() {
  IUnknown* identity = nullptr;
  CTestInputStep::_CreateInstance(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&identity));
  // Empty when creation fails, which the tests catch with ASSERT_TRUE.
  return SmartPtrAttach<CTestInputStep>(identity ? StepOf(identity) : nullptr);
}

// These casts name one base explicitly: the class has more than one interface base, so a plain
// conversion to IUnknown would be ambiguous.
IParameters* ParametersOf(CTestInputStep* step) { return static_cast<IParameters*>(step); }
IUnknown* AsUnknown(CTestInputStep* step) { return static_cast<CObject<CTestInputStep>*>(step); }

// Returns the binding object behind input index; it is empty when the step has no inputs, the
// index is out of range or the item is not a binding.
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

// Empty when the descriptor is null or is not a binding, for example Mode's choice string.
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

// get picks which held object is compared (get_Source, get_Property1 or get_Property2); its
// identity is returned so separate interface pointers compare equal.
IUnknown* HeldIdentity(IInputParameter* binding, LONG (IInputParameter::*get)(IUnknown**)) {
  SmartPtr<IUnknown> held;
  (binding->*get)(&held);
  return IdentityOfObject(held.Get());
}

IID BindingIID(IInputParameter* binding) {
  // IID_NULL stays when get_IID writes nothing.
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
  // The collection is moved into the result through Detach, so it leaves here with exactly one
  // reference.
  return SmartPtrAttach<CTestParameterCollection>(source.Detach());
}

void PutNumber(IParameters* parameters, LONG index, LONG value) {
  SmartPtrAttach<IVariant> number(IVCreate(value));
  // An ASSERT failure here ends only this helper, not the calling test.
  ASSERT_GE(parameters->put_Item(index, number), 0);
}

class InputParametersTest : public HostFixture {};

// ----------------------------------------------------------------------------
// Binding

TEST_F(InputParametersTest, BindReachesTheMonikerOfEveryInputAndBoundParameter) {
  SmartPtrAttach<CTestInputStep> step(NewStep());
  ASSERT_TRUE(step);
  SmartPtrAttach<CCountingMoniker> input0(new CCountingMoniker);
  SmartPtrAttach<CCountingMoniker> input1(new CCountingMoniker);
  SmartPtrAttach<CCountingMoniker> speed(new CCountingMoniker);
  // Each input is bound straight to a counting moniker so the test can count how often Bind
  // reaches it.
  InputBinding(AsUnknown(step.Get()), 0)->put_Source(input0->Face());
  InputBinding(AsUnknown(step.Get()), 1)->put_Source(input1->Face());
  // Speed is bound by name; Feed straight to an object (no moniker to bind);
  // Result has a binding without a source; Mode's descriptor is no binding.
  SmartPtrAttach<IInputParameter> speedBinding(NewBinding(speed->Face()));
  SmartPtrAttach<CTestPlainObject> plain(new CTestPlainObject);
  SmartPtrAttach<IInputParameter> feedBinding(NewBinding(plain->Face()));
  SmartPtrAttach<IInputParameter> emptyBinding(NewBinding(nullptr));
  IParameters* parameters = ParametersOf(step.Get());
  parameters->put_ItemDescriptor(kSpeed, speedBinding.Get());
  parameters->put_ItemDescriptor(kFeed, feedBinding.Get());
  parameters->put_ItemDescriptor(kResult, emptyBinding.Get());

  SmartPtrAttach<ISuperCollection> collection(NewContext());
  SmartPtrIID<INamedCollection, &IID_INamedCollection> named(collection.Get());
  struct ContextCase {
    const char* label;
    INamedCollection* given;      // as the host hands it to Bind
    INamedCollection* expected;   // what each moniker must receive
  };
  // A context without INamedCollection: the step's own name provider face.
  INamedCollection* noCollection =
      reinterpret_cast<INamedCollection*>(static_cast<IObjectInfo*>(plain.Get()));
  const ContextCase cases[] = {
      {"named collection", named.Get(), named.Get()},
      {"object without INamedCollection", noCollection, nullptr},
      {"no context", nullptr, nullptr},
  };
  SmartPtrIID<IBindableObject, &IID_IBindableObject> bindable(static_cast<IParameters*>(step.Get()));
  ASSERT_TRUE(bindable);
  LONG calls = 0;
  for (const ContextCase& c : cases) {
    // A fresh object each round as Bind's second argument; every moniker still sees 0 as its
    // reserved value.
    SmartPtrAttach<CTestPlainObject> reserved(new CTestPlainObject);
    EXPECT_EQ(bindable->Bind(c.given, reserved->Face()), S_OK) << c.label;
    ++calls;
    for (CCountingMoniker* moniker : {input0.Get(), input1.Get(), speed.Get()}) {
      // calls goes up once per case, so each moniker must be bound exactly once for each Bind.
      EXPECT_EQ(moniker->BindCalls(), calls) << c.label;
      EXPECT_EQ(moniker->LastContext(), c.expected) << c.label;
      EXPECT_EQ(moniker->LastReserved(), 0) << c.label;
    }
  }
}

TEST_F(InputParametersTest, BindResolvesInputsAndParametersThroughHostMonikers) {
  SmartPtrAttach<CTestInputStep> step(NewStep());
  SmartPtrAttach<CTestPlainObject> controller(new CTestPlainObject);
  SmartPtrAttach<CTestParameterCollection> source(NewSourceStep(5));
  SmartPtrAttach<ISuperCollection> context(NewContext());
  AddToContext(context, L"Controller", controller->Face());
  AddToContext(context, L"Source", static_cast<IParameters*>(source.Get()));

  SmartPtrAttach<ICollectionMoniker> controllerName(NewMoniker(L"Controller"));
  InputBinding(AsUnknown(step.Get()), 0)->put_Source(controllerName.Get());
  SmartPtrAttach<IInputParameter> feed(NewMonikerBinding(L"Source.Out"));
  ParametersOf(step.Get())->put_ItemDescriptor(kFeed, feed.Get());

  LONG status = 0;
  // Before Bind, Feed reads its stored 0 with status 0 and input 0 holds nothing.
  EXPECT_EQ(NumberAt(AsUnknown(step.Get()), kFeed, &status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(InputObject(AsUnknown(step.Get()), 0), nullptr);

  ASSERT_EQ(step->Bind(context, nullptr), S_OK);
  // The declared input is IMotionControl; the plain object is not one.
  SmartPtrIID<IInputParameters, &IID_IInputParameters> inputs(static_cast<IParameters*>(step.Get()));
  SmartPtr<IUnknown> object;
  // The declared input type is IMotionControl, so the resolved plain object is refused. Once the
  // binding's IID is changed to IID_IObjectInfo it comes back without another Bind.
  EXPECT_EQ(inputs->get_Input(0, &object), E_NOINTERFACE);
  InputBinding(AsUnknown(step.Get()), 0)->put_IID(IID_IObjectInfo);
  EXPECT_EQ(InputObject(AsUnknown(step.Get()), 0), IdentityOfObject(controller->Face()));
  // The bound parameter follows the source step's output.
  EXPECT_EQ(NumberAt(AsUnknown(step.Get()), kFeed, &status), 5);
  EXPECT_EQ(status, 1);
  // The bound parameter reads the source at each call, not a copy taken at Bind: after the source
  // changes to 8, the step reads 8.
  PutNumber(source.Get(), 0, 8);
  EXPECT_EQ(NumberAt(AsUnknown(step.Get()), kFeed, &status), 8);
  EXPECT_EQ(status, 1);
}

TEST_F(InputParametersTest, BindingFunctionsWorkOnAnyCollectionAndPassOverWhatTheyCannotBind) {
  SmartPtrAttach<CTestParameterCollection> parameters(new CTestParameterCollection);
  SmartPtrAttach<CTestParameterCollection> source(NewSourceStep(5));
  SmartPtrAttach<CTestPlainObject> controller(new CTestPlainObject);
  SmartPtrAttach<ISuperCollection> context(NewContext());
  AddToContext(context, L"Source", static_cast<IParameters*>(source.Get()));
  AddToContext(context, L"Controller", controller->Face());

  SmartPtrAttach<IInputParameter> feed(NewMonikerBinding(L"Source.Out"));
  SmartPtrAttach<IInputParameter> axis(NewMonikerBinding(L"Controller"));
  SmartPtrAttach<IInputParameter> missing(NewMonikerBinding(L"Nowhere"));
  SmartPtrAttach<IString> choices(ISCreate(L"A|B"));
  struct Added {
    const wchar_t* name;
    IUnknown* descriptor;
  };
  // Five parameters, one per case: Feed resolves to a value, Axis to an object, Missing to
  // nothing, and Choice (a choice string) and Plain (no descriptor) are not bindings.
  const Added added[] = {{L"Feed", feed.Get()},
                         {L"Axis", axis.Get()},
                         {L"Missing", missing.Get()},
                         {L"Choice", choices.Get()},
                         {L"Plain", nullptr}};
  for (const Added& a : added) {
    SmartPtrAttach<IString> name(ISCreate(a.name));
    SmartPtrAttach<IVariant> zero(IVCreate(LONG{0}));
    parameters->Add(name, zero, a.descriptor, 0);
  }

  // Nothing to bind in these: each returns 0 and touches nothing.
  EXPECT_EQ(ParameterBindParameterDescriptors(nullptr, context.Get()), S_OK);
  EXPECT_EQ(ParameterBindParameterDescriptors(controller->Face(), context.Get()), S_OK);
  EXPECT_EQ(ParameterBindInputs(nullptr, context.Get()), S_OK);
  EXPECT_EQ(ParameterBindInputs(static_cast<IParameters*>(parameters.Get()), context.Get()), S_OK);
  LONG status = 0;
  EXPECT_EQ(NumberAt(static_cast<IParameters*>(parameters.Get()), 0, &status), 0);
  EXPECT_EQ(status, 0);

  EXPECT_EQ(ParameterBindParameterDescriptors(static_cast<IParameters*>(parameters.Get()), context.Get()), S_OK);
  EXPECT_EQ(NumberAt(static_cast<IParameters*>(parameters.Get()), 0, &status), 5);
  EXPECT_EQ(status, 1);
  SmartPtr<IUnknown> bound;
  // A binding that resolves to an object gives that object from get_Item.
  ASSERT_EQ(parameters->get_Item(1, &bound), S_OK);
  EXPECT_EQ(IdentityOfObject(bound.Get()), IdentityOfObject(controller->Face()));
  // An unresolved binding gives the stored value.
  EXPECT_EQ(NumberAt(static_cast<IParameters*>(parameters.Get()), 2, &status), 0);
  EXPECT_EQ(status, 0);

  // Inputs of a host inputs object, bound by the other function.
  SmartPtrAttach<IInputParameters> inputs(NewHostObject<IInputParameters>(L"InputParameters", IID_IInputParameters));
  SmartPtrAttach<IString> name(ISCreate(L"Anything"));
  // Declared with IID_NULL; the plain controller still comes back from get_Input after binding.
  inputs->AddInput(name, IID_NULL, 0);
  SmartPtr<IUnknown> item;
  inputs->get_Item(0, &item);
  SmartPtrIID<IInputParameter, &IID_IInputParameter> input(item.Get());
  SmartPtrAttach<ICollectionMoniker> moniker(NewMoniker(L"Controller"));
  input->put_Source(moniker.Get());
  EXPECT_EQ(ParameterBindInputs(inputs.Get(), context.Get()), S_OK);
  SmartPtr<IUnknown> object;
  ASSERT_EQ(inputs->get_Input(0, &object), S_OK);
  EXPECT_EQ(IdentityOfObject(object.Get()), IdentityOfObject(controller->Face()));
}

// ----------------------------------------------------------------------------
// Save and Load

enum StreamKind { kFolder, kXML, kPlain, kNone };

struct PersistCase {
  const char* label;
  bool save;
  StreamKind stream;
  LONG mode;
  LONG status;
  std::vector<std::wstring> events;
};

TEST_F(InputParametersTest, SaveAndLoadCallParametersThenInputsWithTheirModes) {
  // For a folder, Save adds the bit 0x00800000 to the caller's mode for both the parameters and
  // the inputs, so PERSIST_WITHNAMES logs 00810000. Load adds it for the parameters only; the
  // inputs get the caller's mode. An XML save always uses 00800000, an XML load passes the mode as
  // given, and neither touches the inputs. Any other stream gives E_NOTIMPL, and a null stream
  // gives E_POINTER on Save but E_NOTIMPL on Load, each with nothing logged.
  const std::vector<PersistCase> cases = {
      {"save folder", true, kFolder, 0, S_OK,
       {L"params SaveFolderStream 00800000", L"folder WriteValue Speed=10", L"inputs Save 00800000"}},
      {"save folder with names", true, kFolder, PERSIST_WITHNAMES, S_OK,
       {L"params SaveFolderStream 00810000", L"folder WriteValue Speed=10", L"inputs Save 00810000"}},
      {"save XML", true, kXML, 0, S_OK, {L"params SaveXML 00800000"}},
      {"save XML ignores the mode", true, kXML, PERSIST_REPLACEALL | PERSIST_WITHNAMES, S_OK,
       {L"params SaveXML 00800000"}},
      {"save other stream", true, kPlain, 0, E_NOTIMPL, {}},
      {"save no stream", true, kNone, 0, E_POINTER, {}},
      {"load folder", false, kFolder, 0, S_OK, {L"params LoadFolderStream 00800000", L"inputs Load 00000000"}},
      {"load folder replacing", false, kFolder, PERSIST_REPLACEALL, S_OK,
       {L"params LoadFolderStream 01800000", L"inputs Load 01000000"}},
      {"load folder adding", false, kFolder, PERSIST_ADDENTRIES, S_OK,
       {L"params LoadFolderStream 10800000", L"inputs Load 10000000"}},
      {"load XML", false, kXML, PERSIST_REPLACEALL, S_OK, {L"params LoadXML 01000000 00000000"}},
      {"load other stream", false, kPlain, 0, E_NOTIMPL, {}},
      {"load no stream", false, kNone, 0, E_NOTIMPL, {}},
  };
  for (const PersistCase& c : cases) {
    PersistenceLog log;
    SmartPtrAttach<CTestInputStep> step(NewStep());
    step->RecordInto(&log);
    // Puts a recording inputs object in place of the real one, so its Save and Load land in the
    // same log as the parameters.
    step->UseInputs(new CRecordingInputs(&log));
    SmartPtrAttach<CRecordingFolder> folder(new CRecordingFolder(&log, L""));
    // All three streams are made in every round, so the plain stream's write count can be checked
    // even in cases that use another stream.
    SmartPtrAttach<IXMLStream> xml(NewHostObject<IXMLStream>(L"XMLStreamFile", IID_IXMLStream));
    SmartPtrAttach<CPlainDataStream> plain(new CPlainDataStream);
    ASSERT_TRUE(xml);
    IDataStream* stream = nullptr;
    switch (c.stream) {
      case kFolder: stream = static_cast<IFolderStream*>(folder.Get()); break;
      case kXML: stream = xml.Get(); break;
      case kPlain: stream = plain.Get(); break;
      case kNone: break;
    }
    SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(static_cast<IParameters*>(step.Get()));
    ASSERT_TRUE(persist);
    LONG status = c.save ? persist->Save(stream, c.mode) : persist->Load(stream, c.mode);
    EXPECT_EQ(status, c.status) << c.label;
    EXPECT_EQ(log.events, c.events) << c.label;
    // Every recorded call, the folder's own writes included, was given the very stream passed to
    // Save or Load.
    for (IUnknown* given : log.streams) EXPECT_EQ(given, IdentityOfObject(stream)) << c.label;
    // The step never writes to a stream it refuses.
    EXPECT_EQ(plain->Writes(), 0) << c.label;
  }
}

TEST_F(InputParametersTest, StepWithoutInputsObjectStillSavesAndLoadsItsParameters) {
  PersistenceLog log;
  SmartPtrAttach<CTestInputStep> step(NewStep());
  step->RecordInto(&log);
  step->UseInputs(nullptr);
  SmartPtrAttach<CRecordingFolder> folder(new CRecordingFolder(&log, L""));
  EXPECT_EQ(step->Save(static_cast<IFolderStream*>(folder.Get()), 0), S_OK);
  EXPECT_EQ(step->Load(static_cast<IFolderStream*>(folder.Get()), 0), S_OK);
  EXPECT_EQ(step->Bind(nullptr, nullptr), S_OK);
  // With no inputs object, only the parameters are saved and loaded, Bind still succeeds, and the
  // step answers no IInputParameters.
  EXPECT_EQ(log.events, (std::vector<std::wstring>{L"params SaveFolderStream 00800000", L"folder WriteValue Speed=10",
                                                   L"params LoadFolderStream 00800000"}));
  SmartPtr<IUnknown> inputs;
  EXPECT_EQ(static_cast<IParameters*>(step.Get())->QueryInterface(IID_IInputParameters,
                                                                   reinterpret_cast<void**>(&inputs)),
            E_NOINTERFACE);
}

TEST_F(InputParametersTest, SavedInputsFollowTheParametersAndComeBackBoundByName) {
  PersistenceLog log;
  SmartPtrAttach<CRecordingFolder> folder(new CRecordingFolder(&log, L""));
  {
    SmartPtrAttach<CTestInputStep> step(NewStep());
    step->RecordInto(&log);
    SmartPtrAttach<ICollectionMoniker> controllerName(NewMoniker(L"Controller"));
    InputBinding(AsUnknown(step.Get()), 0)->put_Source(controllerName.Get());
    // Only input 0 has a source; Scanner's input has none.
    ASSERT_EQ(step->Save(static_cast<IFolderStream*>(folder.Get()), 0), S_OK);
  }
  // The inputs follow the parameters in a sub-folder "Inputs", each bound input as a value holding
  // its moniker's name; Scanner, having no source, is not written.
  EXPECT_EQ(log.events, (std::vector<std::wstring>{L"params SaveFolderStream 00800000", L"folder WriteValue Speed=10",
                                                   L"folder CreateFolder Inputs",
                                                   L"folder Inputs/WriteValue MotionControl=Controller"}));

  // A new step loads it and, bound again, has its controller back.
  log.events.clear();
  SmartPtrAttach<CTestInputStep> loaded(NewStep());
  loaded->RecordInto(&log);
  ASSERT_EQ(loaded->Load(static_cast<IFolderStream*>(folder.Get()), 0), S_OK);
  long parameters = log.Find(L"params LoadFolderStream");
  long inputs = log.Find(L"folder Inputs/ReadValue MotionControl");
  ASSERT_GE(parameters, 0);
  // The input is read after the parameters are loaded, as the order of the events shows.
  EXPECT_GT(inputs, parameters);
  EXPECT_EQ(MonikerNameOf(InputBinding(AsUnknown(loaded.Get()), 0)), L"Controller");
  EXPECT_EQ(MonikerNameOf(InputBinding(AsUnknown(loaded.Get()), 1)), L"<none>");

  SmartPtrAttach<CTestPlainObject> controller(new CTestPlainObject);
  SmartPtrAttach<ISuperCollection> context(NewContext());
  AddToContext(context, L"Controller", controller->Face());
  // The plain controller is no IMotionControl, so the IID is changed for get_Input to accept it.
  InputBinding(AsUnknown(loaded.Get()), 0)->put_IID(IID_IObjectInfo);
  // Loading restores only the name; the object is not resolved until Bind.
  EXPECT_EQ(InputObject(AsUnknown(loaded.Get()), 0), nullptr);
  ASSERT_EQ(loaded->Bind(context, nullptr), S_OK);
  EXPECT_EQ(InputObject(AsUnknown(loaded.Get()), 0), IdentityOfObject(controller->Face()));
  folder->SetLog(nullptr);
}

// The whole step through a real file of the host's folder streams: values,
// bound parameters and inputs come back, and binding the loaded step again
// gives the same objects.
TEST_F(InputParametersTest, StepSurvivesARealFolderStreamFileAndBindsAgain) {
  {
    SmartPtrAttach<CTestInputStep> probe(NewStep());
    // Calls the collection's own folder-stream save, bypassing the step; E_NOTIMPL from it skips
    // the test.
    if (probe->Collection::Params_SaveFolderStream(nullptr, 0) == E_NOTIMPL) {
      GTEST_SKIP() << "the parameters' folder-stream persistence is not there yet";
    }
  }
  char pattern[] = "/tmp/input-parameters-XXXXXX";
  // mkdtemp fills in the XXXXXX of pattern and creates that directory.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string folderPath = pattern;
  // Widening byte by byte is exact here, because the pattern holds only ASCII characters.
  std::wstring path = std::wstring(folderPath.begin(), folderPath.end()) + L"/step.folder";

  SmartPtrAttach<CTestPlainObject> controller(new CTestPlainObject);
  SmartPtrAttach<CTestParameterCollection> source(NewSourceStep(5));
  SmartPtrAttach<ISuperCollection> context(NewContext());
  AddToContext(context, L"Controller", controller->Face());
  AddToContext(context, L"Source", static_cast<IParameters*>(source.Get()));
  {
    SmartPtrAttach<CTestInputStep> step(NewStep());
    PutNumber(ParametersOf(step.Get()), kSpeed, 42);
    SmartPtrAttach<IInputParameter> feed(NewMonikerBinding(L"Source.Out"));
    // An IID other than the default, so the load can show the IID was saved with the binding.
    feed->put_IID(IID_IVariant);
    ParametersOf(step.Get())->put_ItemDescriptor(kFeed, feed.Get());
    SmartPtrAttach<ICollectionMoniker> controllerName(NewMoniker(L"Controller"));
    InputBinding(AsUnknown(step.Get()), 0)->put_Source(controllerName.Get());

    SmartPtrAttach<IStreamFile> file(NewHostObject<IStreamFile>(L"FolderStreamFile", IID_IStreamFile));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Open(path.c_str(), STREAMFILE_WRITE), S_OK);
    SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file.Get());
    ASSERT_EQ(step->Save(folder.Get(), 0), S_OK);
    // Commit before the file is opened again for reading.
    ASSERT_EQ(file->Commit(), S_OK);
  }

  // A second file object reads the same path, so everything must come back from the file itself.
  SmartPtrAttach<IStreamFile> file(NewHostObject<IStreamFile>(L"FolderStreamFile", IID_IStreamFile));
  ASSERT_EQ(file->Open(path.c_str(), STREAMFILE_READ), S_OK);
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file.Get());
  SmartPtrAttach<CTestInputStep> loaded(NewStep());
  ASSERT_EQ(loaded->Load(folder.Get(), 0), S_OK);
  LONG status = 0;
  EXPECT_EQ(NumberAt(AsUnknown(loaded.Get()), kSpeed, &status), 42);
  SmartPtrAttach<IInputParameter> feed(DescriptorBinding(AsUnknown(loaded.Get()), kFeed));
  ASSERT_TRUE(feed);
  EXPECT_EQ(MonikerNameOf(feed.Get()), L"Source.Out");
  EXPECT_TRUE(BindingIID(feed.Get()) == IID_IVariant);

  ASSERT_EQ(loaded->Bind(context, nullptr), S_OK);
  EXPECT_EQ(NumberAt(AsUnknown(loaded.Get()), kFeed, &status), 5);
  EXPECT_EQ(status, 1);
  // After Bind the loaded binding follows the source: 6 is read as soon as it is written.
  PutNumber(source.Get(), 0, 6);
  EXPECT_EQ(NumberAt(AsUnknown(loaded.Get()), kFeed, &status), 6);
  InputBinding(AsUnknown(loaded.Get()), 0)->put_IID(IID_IObjectInfo);
  EXPECT_EQ(InputObject(AsUnknown(loaded.Get()), 0), IdentityOfObject(controller->Face()));

  std::error_code ignored;
  // The error_code overload of remove_all reports failure through ignored instead of throwing.
  std::filesystem::remove_all(folderPath, ignored);
}

// In an XML stream the step keeps its parameters, bound ones included (the
// binding saves itself as an object element); inputs are not written there.
TEST_F(InputParametersTest, StepSurvivesAnXMLStreamWithItsBoundParameter) {
  {
    SmartPtrAttach<CTestInputStep> probe(NewStep());
    if (probe->Collection::Params_SaveXML(nullptr, 0) == E_NOTIMPL) {
      GTEST_SKIP() << "the parameters' XML persistence is not there yet";
    }
  }
  SmartPtrAttach<IXMLStream> xml(NewHostObject<IXMLStream>(L"XMLStreamFile", IID_IXMLStream));
  ASSERT_TRUE(xml);
  {
    SmartPtrAttach<CTestInputStep> step(NewStep());
    PutNumber(ParametersOf(step.Get()), kSpeed, 42);
    SmartPtrAttach<IInputParameter> feed(NewMonikerBinding(L"Source.Out"));
    feed->put_IID(IID_IVariant);
    ParametersOf(step.Get())->put_ItemDescriptor(kFeed, feed.Get());
    SmartPtrAttach<ICollectionMoniker> controllerName(NewMoniker(L"Controller"));
    InputBinding(AsUnknown(step.Get()), 0)->put_Source(controllerName.Get());
    // Saved into the same XML object that the new step then loads from; no file is involved.
    ASSERT_EQ(step->Save(xml.Get(), 0), S_OK);
  }
  SmartPtrAttach<CTestInputStep> loaded(NewStep());
  ASSERT_EQ(loaded->Load(xml.Get(), 0), S_OK);
  LONG status = 0;
  EXPECT_EQ(NumberAt(AsUnknown(loaded.Get()), kSpeed, &status), 42);
  SmartPtrAttach<IInputParameter> feed(DescriptorBinding(AsUnknown(loaded.Get()), kFeed));
  ASSERT_TRUE(feed);
  EXPECT_EQ(MonikerNameOf(feed.Get()), L"Source.Out");
  EXPECT_TRUE(BindingIID(feed.Get()) == IID_IVariant);
  // The input's moniker is not restored from XML, since inputs are not written there.
  EXPECT_EQ(MonikerNameOf(InputBinding(AsUnknown(loaded.Get()), 0)), L"<none>");

  SmartPtrAttach<CTestParameterCollection> source(NewSourceStep(5));
  SmartPtrAttach<ISuperCollection> context(NewContext());
  AddToContext(context, L"Source", static_cast<IParameters*>(source.Get()));
  ASSERT_EQ(loaded->Bind(context, nullptr), S_OK);
  EXPECT_EQ(NumberAt(AsUnknown(loaded.Get()), kFeed, &status), 5);
  EXPECT_EQ(status, 1);
}

// ----------------------------------------------------------------------------
// Replicate

TEST_F(InputParametersTest, ReplicaHoldsTheBoundValueAndANewBindingWithTheSameSettings) {
  SmartPtrAttach<CTestInputStep> step(NewStep());
  SmartPtrAttach<CTestParameterCollection> source(NewSourceStep(5));
  SmartPtrAttach<ISuperCollection> context(NewContext());
  AddToContext(context, L"Source", static_cast<IParameters*>(source.Get()));
  SmartPtrAttach<CTestPlainObject> property1(new CTestPlainObject);
  SmartPtrAttach<CTestPlainObject> property2(new CTestPlainObject);

  SmartPtrAttach<IInputParameter> feed(NewMonikerBinding(L"Source.Out"));
  feed->put_Property1(property1->Face());
  feed->put_Property2(property2->Face());
  feed->put_IID(IID_IMotionControl);
  ParametersOf(step.Get())->put_ItemDescriptor(kFeed, feed.Get());
  // Bound before replicating, so Feed reads 5 from the source when the copy is made.
  ASSERT_EQ(step->Bind(context, nullptr), S_OK);

  // Input 0 bound straight to an object, with properties; its identifier
  // changed after the step declared it.
  SmartPtrAttach<CTestPlainObject> controller(new CTestPlainObject);
  SmartPtrAttach<IInputParameter> input(InputBinding(AsUnknown(step.Get()), 0));
  input->put_Source(controller->Face());
  input->put_Property1(property2->Face());
  input->put_Property2(property1->Face());
  // Changed from the declared IMotionControl; the copy's input ends up with IMotionControl, the
  // type its own new step declared.
  input->put_IID(IID_IStep);

  SmartPtrIID<IReplicableObject, &IID_IReplicableObject> replicable(static_cast<IParameters*>(step.Get()));
  ASSERT_TRUE(replicable);
  IUnknown* copyPointer = nullptr;
  ASSERT_EQ(replicable->Replicate(&copyPointer), S_OK);
  SmartPtrAttach<IUnknown> copy(copyPointer);
  ASSERT_TRUE(copy);
  EXPECT_NE(IdentityOfObject(copy.Get()), IdentityOfObject(static_cast<IParameters*>(step.Get())));

  // A new binding object with the same source, properties and identifier.
  SmartPtrAttach<IInputParameter> copied(DescriptorBinding(copy.Get(), kFeed));
  ASSERT_TRUE(copied);
  // A distinct binding object, though its source, both properties and IID are the same as the
  // original's.
  EXPECT_NE(IdentityOfObject(copied.Get()), IdentityOfObject(feed.Get()));
  EXPECT_EQ(HeldIdentity(copied, &IInputParameter::get_Source), HeldIdentity(feed, &IInputParameter::get_Source));
  EXPECT_EQ(HeldIdentity(copied, &IInputParameter::get_Property1), IdentityOfObject(property1->Face()));
  EXPECT_EQ(HeldIdentity(copied, &IInputParameter::get_Property2), IdentityOfObject(property2->Face()));
  EXPECT_TRUE(BindingIID(copied) == IID_IMotionControl);
  // Other descriptors are the same object.
  EXPECT_EQ(DescriptorIdentity(copy.Get(), kMode), DescriptorIdentity(static_cast<IParameters*>(step.Get()), kMode));
  EXPECT_EQ(DescriptorIdentity(copy.Get(), kSpeed), nullptr);

  // The copy stored the value bound at the time (5), not the step's own 0:
  // with its binding emptied, that is what it reads.
  PutNumber(source.Get(), 0, 7);
  LONG status = 0;
  EXPECT_EQ(NumberAt(copy.Get(), kFeed, &status), 7);
  EXPECT_EQ(status, 1);
  copied->put_Source(nullptr);
  EXPECT_EQ(NumberAt(copy.Get(), kFeed, &status), 5);
  EXPECT_EQ(status, 0);
  // The step's own binding is untouched.
  EXPECT_EQ(NumberAt(static_cast<IParameters*>(step.Get()), kFeed, &status), 7);
  EXPECT_EQ(status, 1);

  // The inputs: same source and properties; the identifier the copy declared.
  SmartPtrAttach<IInputParameter> copiedInput(InputBinding(copy.Get(), 0));
  ASSERT_TRUE(copiedInput);
  EXPECT_NE(IdentityOfObject(copiedInput.Get()), IdentityOfObject(input.Get()));
  EXPECT_EQ(HeldIdentity(copiedInput, &IInputParameter::get_Source), IdentityOfObject(controller->Face()));
  EXPECT_EQ(HeldIdentity(copiedInput, &IInputParameter::get_Property1), IdentityOfObject(property2->Face()));
  EXPECT_EQ(HeldIdentity(copiedInput, &IInputParameter::get_Property2), IdentityOfObject(property1->Face()));
  EXPECT_TRUE(BindingIID(copiedInput) == IID_IMotionControl);
  SmartPtrAttach<IInputParameter> copiedScanner(InputBinding(copy.Get(), 1));
  EXPECT_EQ(HeldIdentity(copiedScanner, &IInputParameter::get_Source), nullptr);
}

TEST_F(InputParametersTest, ReplicaHasChangedValuesButTheNamesAndFlagsOfANewStep) {
  SmartPtrAttach<CTestInputStep> step(NewStep());
  IParameters* parameters = ParametersOf(step.Get());
  PutNumber(parameters, kSpeed, 77);
  PutNumber(parameters, kResult, 3);
  SmartPtrAttach<IString> renamed(ISCreate(L"Renamed"));
  // The rename and the new flags are not copied: the replica gets a new step's names and flags and
  // only the changed values.
  parameters->Rename(kSpeed, renamed);
  parameters->put_ItemFlags(kSpeed, 0x99);
  // Result's flags are cleared on the step, but the copy still has them as declared, and its value
  // 3 is copied even though Result is transient.
  parameters->put_ItemFlags(kResult, 0);
  // A parameter the new step does not have is not carried over.
  SmartPtrAttach<IString> extra(ISCreate(L"Extra"));
  SmartPtrAttach<IVariant> one(IVCreate(LONG{1}));
  // Extra is the fifth parameter; the copy has only the four the step declares.
  step->Add(extra, one, nullptr, 0);

  IUnknown* copyPointer = nullptr;
  ASSERT_EQ(step->Replicate(&copyPointer), S_OK);
  SmartPtrAttach<IUnknown> copy(copyPointer);
  SmartPtrIID<IParameters, &IID_IParameters> copied(copy.Get());
  ASSERT_TRUE(copied);

  LONG count = 0;
  copied->get_Count(&count);
  EXPECT_EQ(count, 4);
  struct Expected {
    LONG index;
    const wchar_t* name;
    LONG flags;
    LONG value;
  };
  const Expected expected[] = {
      {kSpeed, L"Speed", PARAMKIND_INTEGER, 77},
      {kMode, L"Mode", 0x43, 1},
      {kFeed, L"Feed", PARAMKIND_REAL, 0},
      {kResult, L"Result", PARAMFLAG_TRANSIENT | PARAMKIND_INTEGER, 3},
  };
  for (const Expected& e : expected) {
    IString* name = nullptr;
    copied->get_ItemName(e.index, &name);
    EXPECT_EQ(TakeText(name), e.name);
    LONG flags = -1;
    copied->get_ItemFlags(e.index, &flags);
    EXPECT_EQ(flags, e.flags) << e.index;
    LONG status = 0;
    EXPECT_EQ(NumberAt(copy.Get(), e.index, &status), e.value) << e.index;
  }

  // The copy's values are its own.
  PutNumber(copied.Get(), kSpeed, 1);
  LONG status = 0;
  // Writing 1 into the copy leaves the step at 77.
  EXPECT_EQ(NumberAt(static_cast<IParameters*>(step.Get()), kSpeed, &status), 77);
  // A null out pointer is refused with E_POINTER.
  EXPECT_EQ(step->Replicate(nullptr), E_POINTER);
}

// Every step class answers binding and persistence; all but two replicate,
// and a replica is a new step of the same class.
TEST_F(InputParametersTest, StepClassesAnswerTheInputLayerInterfaces) {
  const wchar_t* const names[] = {L"MCHomeStep",    L"MCMoveStep",        L"MCMoveOffsetStep", L"MCPosition",
                                  L"MCVerifyPos",   L"MCInitialize",      L"MCRunProgram",     L"MCCarriageMapStep",
                                  L"MCScannerRead", L"MCScannerWrite",    L"MCJog",            L"MCStop"};
  for (const wchar_t* name : names) {
    std::wstring label(name);
    CREATEFUNCTION create = nullptr;
    // Finds each class's create function by name; every name must be known.
    ASSERT_EQ(CreateFunction(RefOf(name), &create), S_OK);
    ASSERT_NE(create, nullptr) << label;
    IUnknown* object = nullptr;
    ASSERT_EQ(create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK) << label;
    SmartPtrAttach<IUnknown> step(object);

    SmartPtrIID<IBindableObject, &IID_IBindableObject> bindable(step.Get());
    SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(step.Get());
    EXPECT_TRUE(bindable) << label;
    EXPECT_TRUE(persist) << label;
    SmartPtrIID<IInputParameters, &IID_IInputParameters> inputs(step.Get());
    ASSERT_TRUE(inputs) << label;
    // Each step's inputs are a separate object from the step itself.
    EXPECT_NE(IdentityOfObject(inputs.Get()), IdentityOfObject(step.Get())) << label;
    SmartPtrAttach<ISuperCollection> context(NewContext());
    if (bindable) {
      // Binding to an empty context still succeeds.
      EXPECT_EQ(bindable->Bind(context, nullptr), S_OK) << label;
    }

    // MCPosition and MCScannerRead must answer E_NOINTERFACE for IReplicableObject; every other
    // class must replicate.
    bool replicates = label != L"MCPosition" && label != L"MCScannerRead";
    IReplicableObject* replicable = nullptr;
    LONG status = step->QueryInterface(IID_IReplicableObject, reinterpret_cast<void**>(&replicable));
    // held takes ownership of whatever the query handed out, even when that is null.
    SmartPtrAttach<IReplicableObject> held(replicable);
    if (!replicates) {
      EXPECT_EQ(status, E_NOINTERFACE) << label;
      EXPECT_EQ(replicable, nullptr) << label;
      continue;
    }
    ASSERT_EQ(status, S_OK) << label;
    IUnknown* copyPointer = nullptr;
    ASSERT_EQ(replicable->Replicate(&copyPointer), S_OK) << label;
    SmartPtrAttach<IUnknown> copy(copyPointer);
    ASSERT_TRUE(copy) << label;
    EXPECT_NE(IdentityOfObject(copy.Get()), IdentityOfObject(step.Get())) << label;
    SmartPtrIID<IObjectInfo, &IID_IObjectInfo> info(copy.Get());
    ASSERT_TRUE(info) << label;
    tagREFString copyName = {0, nullptr};
    info->GetName(0, &copyName);
    // The copy's name provider reports the same class name it was created under.
    EXPECT_EQ(std::wstring(copyName.m_Text, copyName.m_Text + copyName.m_Length), label);
  }
}

}  // namespace
