/*
 * Wraps the host's component, stream and device interfaces in forwarding objects that can make one
 * chosen call fail, for tests that walk every failure point of an operation. Every wrapped method
 * first asks FailHere, which counts calls while armed, answers true on exactly the k-th one set by
 * Arm and records that operation's name. Folders, XML elements and descriptors returned by a
 * wrapped call are wrapped in turn, so later calls through them also count. Objects created
 * through CreateInstance or CreateComponent are tracked with guard references, and
 * TakeLiveReferences compares their reference counts against those guards to report leaks and
 * over-releases.
 */
#include "FailingHost.h"

#include <atomic>
#include <mutex>

#include "CObject.h"
#include "Collections.h"
#include "InterfaceIds.h"
#include "StringsAndVariants.h"

namespace failing_host {
namespace {

// Each tracked object carries this many references owned by the tracker. Other holders can then be
// counted as the total minus 16, and an over-release by fewer than 16 lowers the count without
// freeing the object.
const LONG kGuardReferences = 16;
// What a failing call returns: a failure of the host, not the E_FAIL with
// which a stream answers a lookup that finds nothing there.
const LONG kInjectedFailure = E_UNEXPECTED;

// Set by Arm and Resume, cleared by Disarm. While it is false, FailHere neither counts nor fails
// and Track holds nothing.
std::atomic<bool> g_Counting{false};
// 1-based number of the counted call that fails. 0 never matches, because counting starts at 1.
std::atomic<long> g_FailAt{0};
std::atomic<long> g_Calls{0};
// Guards g_FailedOperation and g_Tracked. The counters are atomic and are read without it.
std::mutex g_Mutex;
std::string g_FailedOperation;
// Emptied only by TakeLiveReferences.
std::vector<IUnknown*> g_Tracked;  // kGuardReferences each

// Holds guard references on a new object handed out by the host.
void Track(void* object) {
  if (!object || !g_Counting.load()) return;
  IUnknown* identity = nullptr;
  // Asking for IUnknown yields the object's identity pointer, the same for every interface of one
  // object, with one reference already added.
  static_cast<IUnknown*>(object)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  if (!identity) return;
  // Starts at 1 because the QueryInterface above supplied the first guard reference.
  for (LONG i = 1; i < kGuardReferences; ++i) identity->AddRef();
  std::lock_guard<std::mutex> lock(g_Mutex);
  g_Tracked.push_back(identity);
}

template <class T>
void Clear(T** out) {
  // Out parameters may be null; a failing call clears only the ones it was given.
  if (out) *out = nullptr;
}

// ---------------------------------------------------------------- descriptor

class FailingDescriptor final : public CObject<FailingDescriptor>, public IComponentString {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<FailingDescriptor>* InterfaceMap() {
    static const InterfaceMapEntry<FailingDescriptor> kMap[] = {
        INTERFACE_ENTRY(FailingDescriptor, IComponentString),
        INTERFACE_MAP_END,
    };
    return kMap;
  }
  static IComponentString* Wrap(IComponentString* real) {
    if (!real) return nullptr;
    // Takes over the caller's reference to real instead of adding one; the destructor releases it.
    FailingDescriptor* self = new FailingDescriptor();
    self->m_Real = real;
    return self;
  }
  ~FailingDescriptor() {
    if (m_Real) m_Real->Release();
  }
  LONG Reserved3() override { return m_Real->Reserved3(); }
  LONG Reserved4() override { return m_Real->Reserved4(); }
  // A created instance is tracked only when the real call succeeds, and only while counting is on.
  LONG CreateInstance(const IID* iid, void** object) override {
    if (FailHere("ComponentString::CreateInstance")) {
      if (object) *object = nullptr;
      return kInjectedFailure;
    }
    LONG status = m_Real->CreateInstance(iid, object);
    if (status >= 0 && object) Track(*object);
    return status;
  }
  LONG SetField(LONG field, tagREFString text) override { return m_Real->SetField(field, text); }

 private:
  IComponentString* m_Real = nullptr;  // one reference
};

// A descriptor handed out as item (IUnknown): wrapped when it is one.
IUnknown* WrapItem(IUnknown* item) {
  if (!item) return nullptr;
  IComponentString* descriptor = nullptr;
  // Items that are not descriptors pass through unchanged, with their reference.
  if (item->QueryInterface(IID_IComponentString, reinterpret_cast<void**>(&descriptor)) < 0 || !descriptor) {
    return item;
  }
  // The reference added by QueryInterface moves into the wrapper. The item's own reference is
  // dropped here, so the caller ends up holding exactly one.
  item->Release();
  return FailingDescriptor::Wrap(descriptor);
}

// ---------------------------------------------------------------- collection

class FailingCollection final : public CObject<FailingCollection>, public IComponentCollection {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<FailingCollection>* InterfaceMap() {
    static const InterfaceMapEntry<FailingCollection> kMap[] = {
        INTERFACE_ENTRY(FailingCollection, IComponentCollection),
        INTERFACE_MAP_END,
    };
    return kMap;
  }
  // Unlike the stream wrappers, this adds its own reference, so the caller keeps the one it passed
  // in.
  static FailingCollection* Create(IComponentCollection* real) {
    FailingCollection* self = new FailingCollection();
    self->m_Real = real;
    real->AddRef();
    return self;
  }
  ~FailingCollection() { m_Real->Release(); }

  LONG Reserved3() override { return m_Real->Reserved3(); }
  LONG get_Item(LONG index, IUnknown** item) override {
    if (FailHere("Collection::get_Item")) {
      Clear(item);
      return kInjectedFailure;
    }
    LONG status = m_Real->get_Item(index, item);
    // The real item's reference passes into WrapItem, which may replace the item with a wrapper.
    if (status >= 0 && item) *item = WrapItem(*item);
    return status;
  }
  LONG get_Index(IUnknown* key, LONG* index) override {
    if (FailHere("Collection::get_Index")) return kInjectedFailure;
    return m_Real->get_Index(key, index);
  }
  LONG Reserved6() override { return m_Real->Reserved6(); }
  LONG Reserved7() override { return m_Real->Reserved7(); }
  LONG Reserved8() override { return m_Real->Reserved8(); }
  LONG Reserved9() override { return m_Real->Reserved9(); }
  LONG Reserved10() override { return m_Real->Reserved10(); }
  LONG Reserved11() override { return m_Real->Reserved11(); }
  LONG Reserved12() override { return m_Real->Reserved12(); }
  LONG Reserved13() override { return m_Real->Reserved13(); }
  LONG Reserved14() override { return m_Real->Reserved14(); }
  LONG Reserved15() override { return m_Real->Reserved15(); }
  LONG CreateComponent(tagREFString name, const IID* iid, void** object) override {
    if (FailHere("Collection::CreateComponent")) {
      if (object) *object = nullptr;
      return kInjectedFailure;
    }
    LONG status = m_Real->CreateComponent(name, iid, object);
    // Failures, and successes that returned no object, pass through untouched.
    if (status < 0 || !object || !*object) return status;
    // With no iid, the returned object is treated as a descriptor and wrapped so calls on it still
    // count. With an iid it is a new instance and is tracked instead.
    if (!iid) {
      *object = FailingDescriptor::Wrap(static_cast<IComponentString*>(*object));
    } else {
      Track(*object);
    }
    return status;
  }

 private:
  IComponentCollection* m_Real = nullptr;
};

// ---------------------------------------------------------------- streams

class FailingFolder final : public CObject<FailingFolder>, public IFolderStream, public INamedCollection {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<FailingFolder>* InterfaceMap() {
    // IDataStream and ISimpleCollection are answered as well, through the same object.
    static const InterfaceMapEntry<FailingFolder> kMap[] = {
        INTERFACE_ENTRY(FailingFolder, IFolderStream),
        INTERFACE_ENTRY(FailingFolder, IDataStream),
        INTERFACE_ENTRY(FailingFolder, INamedCollection),
        INTERFACE_ENTRY(FailingFolder, ISimpleCollection),
        INTERFACE_MAP_END,
    };
    return kMap;
  }
  static IFolderStream* Wrap(IFolderStream* real) {
    if (!real) return nullptr;
    FailingFolder* self = new FailingFolder();
    self->m_Real = real;
    // A folder without INamedCollection leaves m_Named null, and the collection methods then
    // answer E_NOTIMPL.
    real->QueryInterface(IID_INamedCollection, reinterpret_cast<void**>(&self->m_Named));
    return self;
  }
  ~FailingFolder() {
    m_Real->Release();
    if (m_Named) m_Named->Release();
  }

  LONG Reserved3() override { return m_Real->Reserved3(); }
  LONG Reserved4() override { return m_Real->Reserved4(); }
  LONG Reserved5() override { return m_Real->Reserved5(); }
  LONG Reserved6() override { return m_Real->Reserved6(); }
  LONG Reserved7() override { return m_Real->Reserved7(); }
  LONG Write(const void* data, LONG size, LONG reserved) override {
    if (FailHere("Folder::Write")) return kInjectedFailure;
    return m_Real->Write(data, size, reserved);
  }
  LONG CreateFolder(IString* name, LONG reserved, IFolderStream** folder) override {
    if (FailHere("Folder::CreateFolder")) {
      Clear(folder);
      return kInjectedFailure;
    }
    LONG status = m_Real->CreateFolder(name, reserved, folder);
    // Child folders are wrapped so calls on them count too. Wrap takes over the reference the real
    // call returned.
    if (status >= 0 && folder) *folder = Wrap(*folder);
    return status;
  }
  LONG Reserved10() override { return m_Real->Reserved10(); }
  LONG WriteBytes(IString* name, const void* data, LONG size, LONG reserved) override {
    if (FailHere("Folder::WriteBytes")) return kInjectedFailure;
    return m_Real->WriteBytes(name, data, size, reserved);
  }
  LONG WriteValue(IString* name, IVariant* value) override {
    if (FailHere("Folder::WriteValue")) return kInjectedFailure;
    return m_Real->WriteValue(name, value);
  }
  LONG WriteObject(IString* name, IUnknown* object, LONG reserved) override {
    if (FailHere("Folder::WriteObject")) return kInjectedFailure;
    return m_Real->WriteObject(name, object, reserved);
  }
  LONG Reserved14() override { return m_Real->Reserved14(); }
  LONG Reserved15() override { return m_Real->Reserved15(); }
  LONG ReadBytes(IString* name, void* data, LONG size, LONG reserved) override {
    if (FailHere("Folder::ReadBytes")) return kInjectedFailure;
    return m_Real->ReadBytes(name, data, size, reserved);
  }
  LONG ReadValue(IString* name, IVariant* into) override {
    if (FailHere("Folder::ReadValue")) return kInjectedFailure;
    return m_Real->ReadValue(name, into);
  }
  LONG Reserved18() override { return m_Real->Reserved18(); }
  LONG ReadObject(IString* name, IUnknown** object, LONG reserved) override {
    // The slot is in and out: a failing read leaves it as it was.
    if (FailHere("Folder::ReadObject")) return kInjectedFailure;
    return m_Real->ReadObject(name, object, reserved);
  }
  // INamedCollection
  LONG get_Count(LONG* count) override {
    // The failure check comes before the m_Named check, so a folder without the collection still
    // counts the call.
    if (FailHere("Folder::get_Count")) return kInjectedFailure;
    return m_Named ? m_Named->get_Count(count) : E_NOTIMPL;
  }
  LONG get_Item(LONG index, IUnknown** item) override {
    if (FailHere("Folder::get_Item")) {
      Clear(item);
      return kInjectedFailure;
    }
    if (!m_Named) return E_NOTIMPL;
    LONG status = m_Named->get_Item(index, item);
    if (status >= 0 && item && *item) {
      IFolderStream* folder = nullptr;
      // Only folder items are wrapped. The folder reference from QueryInterface replaces the
      // item's reference, which is released.
      if ((*item)->QueryInterface(IID_IFolderStream, reinterpret_cast<void**>(&folder)) >= 0 && folder) {
        (*item)->Release();
        *item = Wrap(folder);
      }
    }
    return status;
  }
  LONG get_Index(IUnknown* key, LONG* index) override {
    if (FailHere("Folder::get_Index")) return kInjectedFailure;
    return m_Named ? m_Named->get_Index(key, index) : E_NOTIMPL;
  }
  LONG get_ItemName(LONG index, IString** name) override {
    if (FailHere("Folder::get_ItemName")) {
      Clear(name);
      return kInjectedFailure;
    }
    return m_Named ? m_Named->get_ItemName(index, name) : E_NOTIMPL;
  }

 private:
  IFolderStream* m_Real = nullptr;
  INamedCollection* m_Named = nullptr;
};

class FailingXML final : public CObject<FailingXML>, public IXMLStream, public IString {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<FailingXML>* InterfaceMap() {
    static const InterfaceMapEntry<FailingXML> kMap[] = {
        INTERFACE_ENTRY(FailingXML, IXMLStream),
        INTERFACE_ENTRY(FailingXML, IDataStream),
        INTERFACE_ENTRY(FailingXML, IString),
        INTERFACE_MAP_END,
    };
    return kMap;
  }
  static IXMLStream* Wrap(IXMLStream* real) {
    if (!real) return nullptr;
    FailingXML* self = new FailingXML();
    self->m_Real = real;
    // IString is optional; without it the text methods answer E_NOTIMPL.
    real->QueryInterface(IID_IString, reinterpret_cast<void**>(&self->m_Text));
    return self;
  }
  ~FailingXML() {
    m_Real->Release();
    if (m_Text) m_Text->Release();
  }

  LONG Reserved3() override { return m_Real->Reserved3(); }
  LONG Reserved4() override { return m_Real->Reserved4(); }
  LONG Reserved5() override { return m_Real->Reserved5(); }
  LONG Reserved6() override { return m_Real->Reserved6(); }
  LONG Reserved7() override { return m_Real->Reserved7(); }
  LONG Write(const void* data, LONG size, LONG reserved) override {
    if (FailHere("XML::Write")) return kInjectedFailure;
    return m_Real->Write(data, size, reserved);
  }
  LONG Reserved9() override { return m_Real->Reserved9(); }
  LONG BeginElement(IString* name, LONG reserved1, LONG reserved2) override {
    if (FailHere("XML::BeginElement")) return kInjectedFailure;
    return m_Real->BeginElement(name, reserved1, reserved2);
  }
  LONG BeginObject(IDataPersist* object, LONG reserved1, LONG reserved2) override {
    if (FailHere("XML::BeginObject")) return kInjectedFailure;
    return m_Real->BeginObject(object, reserved1, reserved2);
  }
  LONG WriteElement(IString* name, LONG reserved1, IString* text, LONG reserved2) override {
    if (FailHere("XML::WriteElement")) return kInjectedFailure;
    return m_Real->WriteElement(name, reserved1, text, reserved2);
  }
  LONG EndElement() override {
    if (FailHere("XML::EndElement")) return kInjectedFailure;
    return m_Real->EndElement();
  }
  LONG NextElement(tagREFString* name) override {
    if (FailHere("XML::NextElement")) {
      // An empty reference string: length 0 and no characters.
      if (name) *name = {0, nullptr};
      return kInjectedFailure;
    }
    return m_Real->NextElement(name);
  }
  LONG OpenElement(tagREFString name, tagREFString* attributes, IXMLStream** element, LONG reserved) override {
    if (FailHere("XML::OpenElement")) {
      Clear(element);
      return kInjectedFailure;
    }
    LONG status = m_Real->OpenElement(name, attributes, element, reserved);
    // Child elements are wrapped so calls on them count too.
    if (status >= 0 && element) *element = Wrap(*element);
    return status;
  }
  LONG ReadObject(IUnknown** object) override {
    if (FailHere("XML::ReadObject")) {
      Clear(object);
      return kInjectedFailure;
    }
    return m_Real->ReadObject(object);
  }
  LONG ReadNamedObject(tagREFString name, IUnknown** object) override {
    if (FailHere("XML::ReadNamedObject")) {
      Clear(object);
      return kInjectedFailure;
    }
    return m_Real->ReadNamedObject(name, object);
  }
  LONG GetText(const wchar_t** text, LONG* length) override {
    if (FailHere("XML::GetText")) {
      if (text) *text = nullptr;
      if (length) *length = 0;
      return kInjectedFailure;
    }
    return m_Text ? m_Text->GetText(text, length) : E_NOTIMPL;
  }
  LONG SetText(tagREFString text) override {
    if (FailHere("XML::SetText")) return kInjectedFailure;
    return m_Text ? m_Text->SetText(text) : E_NOTIMPL;
  }
  LONG Append(tagREFString text) override {
    if (FailHere("XML::Append")) return kInjectedFailure;
    return m_Text ? m_Text->Append(text) : E_NOTIMPL;
  }

 private:
  IXMLStream* m_Real = nullptr;
  IString* m_Text = nullptr;
};

// ---------------------------------------------------------------- device

class FailingDevice final : public CObject<FailingDevice>,
                            public IMotionControl,
                            public IController,
                            public IProgrammableController,
                            public ICarriage,
                            public IMCScanner,
                            public IMCScannerWrite {
 public:
  // Written by hand instead of through InterfaceMap. An interface is answered only when the inner
  // object that serves it supports it, so the device exposes exactly what its parts expose.
  LONG QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    void* self = nullptr;
    IUnknown* inner = nullptr;
    // IUnknown is cast through the CObject base so that every query for it returns the same
    // identity pointer.
    if (__IIDEqual(iid, IID_IUnknown)) {
      self = static_cast<IUnknown*>(static_cast<CObject<FailingDevice>*>(this));
    } else if (__IIDEqual(iid, IID_IMotionControl)) {
      self = static_cast<IMotionControl*>(this), inner = m_Controller;
    } else if (__IIDEqual(iid, IID_IController)) {
      self = static_cast<IController*>(this), inner = m_Controller;
    } else if (__IIDEqual(iid, IID_IProgrammableController)) {
      self = static_cast<IProgrammableController*>(this), inner = m_Controller;
    } else if (__IIDEqual(iid, IID_ICarriage)) {
      self = static_cast<ICarriage*>(this), inner = m_Carriage;
    } else if (__IIDEqual(iid, IID_IMCScanner)) {
      self = static_cast<IMCScanner*>(this), inner = m_Scanner;
    } else if (__IIDEqual(iid, IID_IMCScannerWrite)) {
      self = static_cast<IMCScannerWrite*>(this), inner = m_Scanner;
    } else {
      return E_NOINTERFACE;
    }
    // Counted only for recognized interfaces. An injected failure here answers E_NOINTERFACE, not
    // kInjectedFailure.
    if (FailHere("Device::QueryInterface")) return E_NOINTERFACE;
    if (inner) {
      void* answer = nullptr;
      // The inner answer serves only as a probe, and its reference is dropped at once. Later calls
      // reach the inner object through Inner.
      if (inner->QueryInterface(iid, &answer) < 0 || !answer) return E_NOINTERFACE;
      static_cast<IUnknown*>(answer)->Release();
    } else if (!__IIDEqual(iid, IID_IUnknown)) {
      return E_NOINTERFACE;
    }
    InternalAddRef();
    *out = self;
    return S_OK;
  }
  LONG AddRef() override { return InternalAddRef(); }
  LONG Release() override { return InternalRelease(); }
  // Left empty because the hand-written QueryInterface above does not consult a map.
  static const InterfaceMapEntry<FailingDevice>* InterfaceMap() {
    static const InterfaceMapEntry<FailingDevice> kMap[] = {INTERFACE_MAP_END};
    return kMap;
  }

  // Any of the three parts may be null. The device adds its own reference to each part it is given
  // and releases them in its destructor.
  static FailingDevice* Create(IUnknown* controller, IUnknown* carriage, IUnknown* scanner) {
    FailingDevice* self = new FailingDevice();
    self->m_Controller = controller;
    self->m_Carriage = carriage;
    self->m_Scanner = scanner;
    for (IUnknown* inner : {controller, carriage, scanner})
      if (inner) inner->AddRef();
    return self;
  }
  ~FailingDevice() {
    for (IUnknown* inner : {m_Controller, m_Carriage, m_Scanner})
      if (inner) inner->Release();
  }

  template <class I>
  I* Inner(IUnknown* inner, const IID& iid) {
    // Returns a borrowed pointer, or null when the inner object lacks the interface. The reference
    // from QueryInterface is dropped at once.
    I* answer = nullptr;
    if (inner) inner->QueryInterface(iid, reinterpret_cast<void**>(&answer));
    if (answer) answer->Release();  // the device keeps the inner object alive
    return answer;
  }
  IMotionControl* Motion() { return Inner<IMotionControl>(m_Controller, IID_IMotionControl); }
  IController* Controller() { return Inner<IController>(m_Controller, IID_IController); }
  IProgrammableController* Programmable() {
    return Inner<IProgrammableController>(m_Controller, IID_IProgrammableController);
  }
  ICarriage* Carriage() { return Inner<ICarriage>(m_Carriage, IID_ICarriage); }
  IMCScanner* Scanner() { return Inner<IMCScanner>(m_Scanner, IID_IMCScanner); }
  IMCScannerWrite* ScannerWrite() { return Inner<IMCScannerWrite>(m_Scanner, IID_IMCScannerWrite); }

  // Reserved slots shared by several interfaces.
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Reserved8() override { return E_NOTIMPL; }
  LONG Reserved10() override { return E_NOTIMPL; }

  // IMotionControl
  LONG get_AxisCount(SHORT* count) override {
    // Each device method follows one pattern: count the call and maybe fail, then forward to the
    // inner object that serves its interface. Motion() and the other getters look the interface up
    // again on every call instead of caching it.
    if (FailHere("Device::get_AxisCount")) return kInjectedFailure;
    return Motion()->get_AxisCount(count);
  }
  LONG Move(SHORT axisMask, IDblVector* target, LONG wait, LONG* result) override {
    if (FailHere("Device::Move")) return kInjectedFailure;
    return Motion()->Move(axisMask, target, wait, result);
  }
  LONG Jog(SHORT axisMask, IDblVector* speeds, LONG* result) override {
    if (FailHere("Device::Jog")) return kInjectedFailure;
    return Motion()->Jog(axisMask, speeds, result);
  }
  LONG Home(SHORT axisMask, SHORT wait, LONG* result) override {
    if (FailHere("Device::Home")) return kInjectedFailure;
    return Motion()->Home(axisMask, wait, result);
  }
  LONG Stop(SHORT axisMask) override {
    if (FailHere("Device::Stop")) return kInjectedFailure;
    return Motion()->Stop(axisMask);
  }
  LONG get_Position(IDblVector** position) override {
    if (FailHere("Device::get_Position")) {
      Clear(position);
      return kInjectedFailure;
    }
    return Motion()->get_Position(position);
  }
  LONG get_AxisStatus(SHORT axis, LONG* status) override {
    if (FailHere("Device::get_AxisStatus")) return kInjectedFailure;
    return Motion()->get_AxisStatus(axis, status);
  }
  LONG EnableAxis(SHORT axis, LONG enable) override {
    if (FailHere("Device::EnableAxis")) return kInjectedFailure;
    return Motion()->EnableAxis(axis, enable);
  }
  // IController
  LONG Initialize() override {
    if (FailHere("Device::Initialize")) return kInjectedFailure;
    return Controller()->Initialize();
  }
  LONG Shutdown() override {
    if (FailHere("Device::Shutdown")) return kInjectedFailure;
    return Controller()->Shutdown();
  }
  LONG Reset() override {
    if (FailHere("Device::Reset")) return kInjectedFailure;
    return Controller()->Reset();
  }
  LONG get_State(SHORT* state) override {
    if (FailHere("Device::get_State")) return kInjectedFailure;
    return Controller()->get_State(state);
  }
  // IProgrammableController
  LONG RunRoutine(tagREFString routine, LONG waitTime, LONG flags) override {
    if (FailHere("Device::RunRoutine")) return kInjectedFailure;
    return Programmable()->RunRoutine(routine, waitTime, flags);
  }
  LONG LoadProgram(tagREFString program) override {
    if (FailHere("Device::LoadProgram")) return kInjectedFailure;
    return Programmable()->LoadProgram(program);
  }
  // ICarriage
  LONG get_JointCount(SHORT* count) override {
    if (FailHere("Device::get_JointCount")) return kInjectedFailure;
    return Carriage()->get_JointCount(count);
  }
  LONG WorldToJoint(IDblVector* world, IDblVector* joints) override {
    if (FailHere("Device::WorldToJoint")) return kInjectedFailure;
    return Carriage()->WorldToJoint(world, joints);
  }
  LONG JointToWorld(IDblVector* joints, IDblVector** world) override {
    if (FailHere("Device::JointToWorld")) {
      Clear(world);
      return kInjectedFailure;
    }
    return Carriage()->JointToWorld(joints, world);
  }
  // IMCScanner
  LONG Arm() override {
    if (FailHere("Device::Arm")) return kInjectedFailure;
    return Scanner()->Arm();
  }
  LONG Read(SHORT pointFill, SHORT addZeros, IUnknown** points, IUnknown** raw, double* time,
            LONG* counter) override {
    if (FailHere("Device::Read")) {
      // Both object slots are cleared; time and counter are left as they were.
      Clear(points);
      Clear(raw);
      return kInjectedFailure;
    }
    return Scanner()->Read(pointFill, addZeros, points, raw, time, counter);
  }
  // IMCScannerWrite
  LONG Write(IUnknown* object) override {
    if (FailHere("Device::Write")) return kInjectedFailure;
    return ScannerWrite()->Write(object);
  }

 private:
  IUnknown* m_Controller = nullptr;
  IUnknown* m_Carriage = nullptr;
  IUnknown* m_Scanner = nullptr;
};

}  // namespace

// Counting is switched on last, after the counter and fail point are set, so no call is counted
// against a stale k. For Arm(3), the first two wrapped calls pass, the third returns the injected
// failure and records its name, and later calls pass again.
void Arm(long k) {
  {
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_FailedOperation.clear();
  }
  g_Calls = 0;
  g_FailAt = k;
  g_Counting = true;
}

// Keeps the counter and the fail point, so Resume carries on from the same count.
void Disarm() { g_Counting = false; }

void Resume() { g_Counting = true; }

long Calls() { return g_Calls.load(); }

// True once the k-th counted call was reached, which is when the failure was injected. Always
// false for a k of 0 or less.
bool Fired() {
  long k = g_FailAt.load();
  return k > 0 && g_Calls.load() >= k;
}

std::string FailedOperation() {
  std::lock_guard<std::mutex> lock(g_Mutex);
  return g_FailedOperation;
}

bool FailHere(const char* operation) {
  if (!g_Counting.load()) return false;
  // Incremented atomically, so each counted call gets its own number even across threads, and only
  // one call can equal k.
  long call = ++g_Calls;
  if (call != g_FailAt.load()) return false;
  std::lock_guard<std::mutex> lock(g_Mutex);
  g_FailedOperation = operation;
  return true;
}

// The number of objects tracked since the last TakeLiveReferences.
long TrackedObjects() {
  std::lock_guard<std::mutex> lock(g_Mutex);
  return static_cast<long>(g_Tracked.size());
}

// Empties the tracked list and drops the guard references. The report names, by tracking index,
// only the objects still held by others or released too often.
std::vector<std::string> TakeLiveReferences() {
  std::vector<IUnknown*> tracked;
  {
    std::lock_guard<std::mutex> lock(g_Mutex);
    tracked.swap(g_Tracked);
  }
  auto othersOf = [](IUnknown* object) {
    // AddRef returns the new count, so one less is the count before the probe. With the 16 guards
    // plus one reference held by a test, AddRef returns 18, count is 17, and 1 is returned.
    LONG count = object->AddRef() - 1;
    object->Release();
    return count - kGuardReferences;
  };
  std::vector<std::string> report;
  // Objects nobody else holds are let go first: what they held of other
  // tracked objects goes with them.
  std::vector<size_t> pending;
  for (size_t i = 0; i < tracked.size(); ++i) pending.push_back(i);
  bool progress = true;
  // Repeats while a pass freed something. Dropping one object's guards can free it, along with the
  // references it held on other tracked objects, and a later pass then finds those at zero.
  while (progress && !pending.empty()) {
    progress = false;
    std::vector<size_t> still;
    for (size_t i : pending) {
      IUnknown* object = tracked[i];
      if (othersOf(object) == 0) {
        for (LONG r = 0; r < kGuardReferences; ++r) object->Release();
        progress = true;
      } else {
        still.push_back(i);
      }
    }
    pending.swap(still);
  }
  // Every object left here has a nonzero count of others, since the last pass changed nothing.
  for (size_t i : pending) {
    IUnknown* object = tracked[i];
    LONG others = othersOf(object);
    if (others > 0) {
      report.push_back("leaked " + std::to_string(others) + " of #" + std::to_string(i));
      for (LONG r = 0; r < kGuardReferences; ++r) object->Release();
    } else {
      // Negative others: the object holds fewer references than the guards alone would give it.
      report.push_back("released " + std::to_string(-others) + " too often: #" + std::to_string(i));
      // Let go of what is left without going below zero.
      LONG left = kGuardReferences + others;
      // For others of -2, 14 guard references remain, and 14 releases bring the count to zero.
      for (LONG r = 0; r < left; ++r) object->Release();
    }
  }
  return report;
}

// Create adds its own reference, so none is added here.
IComponentCollection* NewFailingCollection(IComponentCollection* real) {
  return real ? FailingCollection::Create(real) : nullptr;
}
IFolderStream* NewFailingFolderStream(IFolderStream* real) {
  // Wrap takes over one reference, so one is added for it and the caller keeps its own.
  if (real) real->AddRef();
  return FailingFolder::Wrap(real);
}
IXMLStream* NewFailingXMLStream(IXMLStream* real) {
  if (real) real->AddRef();
  return FailingXML::Wrap(real);
}
IUnknown* NewFailingDevice(IUnknown* controller, IUnknown* carriage, IUnknown* scanner) {
  // Returned through the IMotionControl base, one of the interfaces the device's QueryInterface
  // answers.
  return static_cast<IMotionControl*>(FailingDevice::Create(controller, carriage, scanner));
}

}  // namespace failing_host
