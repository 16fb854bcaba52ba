// The host's inputs and bindings (module Quorvel): "InputParameters",
// "InputParameter" and "CollectionMoniker", reached through the host's
// collection as a step reaches them, and persisted through the host's real
// streams (module Streams).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "BindingTestObjects.h"
#include "HostFixture.h"
#include "HostStreams.h"
#include "MotionInterfaces.h"
#include "ParameterTestObjects.h"
#include "StepInterfaces.h"
#include "TextOf.h"

namespace {

SmartPtrAttach<IInputParameters> NewInputs() {
  return NewHostObject<IInputParameters>(L"InputParameters", IID_IInputParameters);
}

// Declares one named input together with the interface its bound object must expose. ASSERT_EQ
// inside a void helper returns only from this helper, so a failed declaration does not stop the
// calling test.
void Declare(IInputParameters* inputs, const wchar_t* name, const IID& iid) {
  SmartPtrAttach<IString> text(ISCreate(name));
  ASSERT_EQ(inputs->AddInput(text, iid, 0), S_OK);
}

// The binding of input index, as IInputParameter.
SmartPtrAttach<IInputParameter> BindingOf(IInputParameters* inputs, LONG index) {
  // The status of get_Item is not checked. For an index outside the inputs, item stays null and
  // the helper returns an empty pointer instead of querying.
  SmartPtr<IUnknown> item;
  inputs->get_Item(index, &item);
  IInputParameter* binding = nullptr;
  // The reference that QueryInterface returns is handed to the returned pointer, so the caller
  // owns exactly one reference to the binding.
  if (item) item->QueryInterface(IID_IInputParameter, reinterpret_cast<void**>(&binding));
  return SmartPtrAttach<IInputParameter>(binding);
}

// This follows the same pattern as BindingOf: a null moniker gives an empty result. Callers such
// as ResolvedIdentity and the loop in the resolve test dereference the result without checking it.
SmartPtrAttach<ICollectionMonikerEdit> EditOf(IUnknown* moniker) {
  IUnknown* edit = nullptr;
  if (moniker) moniker->QueryInterface(IID_ICollectionMonikerEdit, reinterpret_cast<void**>(&edit));
  return SmartPtrAttach<ICollectionMonikerEdit>(static_cast<ICollectionMonikerEdit*>(edit));
}

// The identity of what the moniker resolved, or null; the status in *status.
IUnknown* ResolvedIdentity(ICollectionMoniker* moniker, LONG* status) {
  SmartPtrAttach<ICollectionMonikerEdit> edit(EditOf(moniker));
  SmartPtr<IUnknown> value;
  *status = edit->get_ResolvedValue(&value);
  // Only the identity is returned. The value's reference is dropped when this returns, so callers
  // use the pointer for comparison only.
  return IdentityOfObject(value.Get());
}

// The integer a value (a variant) holds; -12345 when it is not a variant.
LONG NumberOf(IUnknown* value) {
  // A null value and a non-variant both give the sentinel. This keeps "no value" apart from the
  // numbers the tests store (1, 3, 4, 5, 9).
  SmartPtrIID<IVariant, &IID_IVariant> variant(value);
  return variant ? variant->get_Long() : -12345;
}

// This reads the binding's current value and reports the call's status through *status. A failed
// read therefore shows as a status such as E_FAIL together with the sentinel, not as a number.
LONG BoundNumber(IInputParameter* binding, LONG* status) {
  SmartPtr<IUnknown> value;
  *status = binding->get_Value(&value);
  return NumberOf(value.Get());
}

// A parameter collection holding "Out" = value and "Other" = 1.
CTestParameterCollection* NewSourceStep(LONG value) {
  // "Out" is added first, so it starts at index 0. PutNumber(source, 0, 9) relies on this, and
  // Sort later changes it.
  CTestParameterCollection* step = new CTestParameterCollection;
  SmartPtrAttach<IString> out(ISCreate(L"Out"));
  SmartPtrAttach<IVariant> number(IVCreate(value));
  step->Add(out, number, nullptr, 0);
  SmartPtrAttach<IString> other(ISCreate(L"Other"));
  SmartPtrAttach<IVariant> one(IVCreate(LONG{1}));
  step->Add(other, one, nullptr, 0);
  return step;
}

void PutNumber(IParameters* parameters, LONG index, LONG value) {
  SmartPtrAttach<IVariant> number(IVCreate(value));
  // ASSERT_GE with 0 accepts any success code, not only S_OK.
  ASSERT_GE(parameters->put_Item(index, number), 0);
}

// The empty subclass lets every test here share HostFixture's setup and teardown.
class HostInputsTest : public HostFixture {};

TEST_F(HostInputsTest, DeclaredInputsAreNamedIndexedAndEachHasItsOwnBinding) {
  SmartPtrAttach<IInputParameters> inputs(NewInputs());
  ASSERT_TRUE(inputs);
  Declare(inputs, L"MotionControl", IID_IMotionControl);
  Declare(inputs, L"Scanner", IID_IMCScanner);
  // A null name is refused with E_POINTER and declares nothing, which is why the count below is
  // still 2.
  EXPECT_EQ(inputs->AddInput(nullptr, IID_IStep, 0), E_POINTER);

  LONG count = -1;
  ASSERT_EQ(inputs->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);

  struct IndexCase {
    const wchar_t* key;
    LONG status;
    LONG index;
  };
  // The lookups ignore case but match whole names only: "Motion" is a prefix and fails, as does
  // the empty name. On failure the index is expected to be set to -1.
  const IndexCase cases[] = {
      {L"MotionControl", S_OK, 0}, {L"motioncontrol", S_OK, 0}, {L"SCANNER", S_OK, 1},
      {L"Motion", E_FAIL, -1},     {L"", E_FAIL, -1},
  };
  for (const IndexCase& c : cases) {
    SmartPtrAttach<IString> key(ISCreate(c.key));
    // 99 is a marker. If get_Index left the output untouched, every case would fail its index
    // expectation.
    LONG index = 99;
    EXPECT_EQ(inputs->get_Index(key, &index), c.status) << TextOf(key.Get());
    EXPECT_EQ(index, c.index) << TextOf(key.Get());
  }

  IString* name = nullptr;
  ASSERT_EQ(inputs->get_ItemName(1, &name), S_OK);
  EXPECT_EQ(TakeText(name), L"Scanner");
  // Index 2 is one past the last input. The call must fail with E_INVALIDARG and leave the output
  // null.
  EXPECT_EQ(inputs->get_ItemName(2, &name), E_INVALIDARG);
  EXPECT_EQ(name, nullptr);

  SmartPtrAttach<IInputParameter> first(BindingOf(inputs, 0));
  SmartPtrAttach<IInputParameter> second(BindingOf(inputs, 1));
  ASSERT_TRUE(first && second);
  // Each declared input owns a separate binding object, compared here by identity.
  EXPECT_NE(IdentityOfObject(first.Get()), IdentityOfObject(second.Get()));
  IID iid = IID_NULL;
  // The binding carries the interface identifier given to AddInput.
  ASSERT_EQ(first->get_IID(&iid), S_OK);
  EXPECT_TRUE(iid == IID_IMotionControl);
  ASSERT_EQ(second->get_IID(&iid), S_OK);
  EXPECT_TRUE(iid == IID_IMCScanner);
  // The same binding every time it is asked for.
  SmartPtrAttach<IInputParameter> again(BindingOf(inputs, 0));
  EXPECT_EQ(IdentityOfObject(again.Get()), IdentityOfObject(first.Get()));
  SmartPtr<IUnknown> none;
  // -1 lies below the range. Like the out-of-range name query, the output must stay null.
  EXPECT_EQ(inputs->get_Item(-1, &none), E_INVALIDARG);
  EXPECT_EQ(none.Get(), nullptr);
}

TEST_F(HostInputsTest, GetInputGivesTheBoundObjectAsTheDeclaredInterface) {
  SmartPtrAttach<IInputParameters> inputs(NewInputs());
  ASSERT_TRUE(inputs);
  Declare(inputs, L"Named", IID_IObjectInfo);
  // IID_NULL declares an input that accepts any object. Input 1 below yields the bound object
  // without any interface being required.
  Declare(inputs, L"Anything", IID_NULL);
  // The plain object does not satisfy this declaration, so input 2 is expected to give
  // E_NOINTERFACE below.
  Declare(inputs, L"Controller", IID_IMotionControl);

  SmartPtrAttach<CTestPlainObject> plain(new CTestPlainObject);

  // Unbound: null with S_FALSE, and E_INVALIDARG outside the inputs.
  for (LONG index : {0, 1, 2}) {
    SmartPtr<IUnknown> object;
    // An unbound input is not an error: it gives the success code S_FALSE with null. Only indices
    // outside the inputs (-1 and 3) give E_INVALIDARG.
    EXPECT_EQ(inputs->get_Input(index, &object), S_FALSE) << index;
    EXPECT_EQ(object.Get(), nullptr);
  }
  for (LONG index : {-1, 3}) {
    SmartPtr<IUnknown> object;
    EXPECT_EQ(inputs->get_Input(index, &object), E_INVALIDARG) << index;
    EXPECT_EQ(object.Get(), nullptr);
  }

  // The same object is bound to all three inputs. The temporary from BindingOf is released at the
  // end of the statement, but the collection keeps the binding, as shown by the identity check in
  // the first test.
  for (LONG index : {0, 1, 2}) BindingOf(inputs, index)->put_Source(plain->Face());

  {
    SmartPtr<IUnknown> object;
    ASSERT_EQ(inputs->get_Input(0, &object), S_OK);
    EXPECT_EQ(IdentityOfObject(object.Get()), IdentityOfObject(plain->Face()));
    // The pointer is the declared interface: its slot 3 is GetName.
    tagREFString name = {0, nullptr};
    // This is a downcast with no query. It passes only if get_Input already returned the pointer
    // for the declared interface, not just any IUnknown of the object.
    ASSERT_EQ(static_cast<IObjectInfo*>(static_cast<IUnknown*>(object.Get()))->GetName(0, &name), S_OK);
    // The name is built from the text pointer and its length, not read as a terminated string.
    EXPECT_EQ(std::wstring(name.m_Text, name.m_Text + name.m_Length), L"Test");
  }
  {
    SmartPtr<IUnknown> object;
    ASSERT_EQ(inputs->get_Input(1, &object), S_OK);
    EXPECT_EQ(IdentityOfObject(object.Get()), IdentityOfObject(plain->Face()));
  }
  {
    SmartPtr<IUnknown> object;
    EXPECT_EQ(inputs->get_Input(2, &object), E_NOINTERFACE);
    EXPECT_EQ(object.Get(), nullptr);
  }

  // Through an unresolved moniker the input counts as unbound.
  SmartPtrAttach<ICollectionMoniker> moniker(NewMoniker(L"Thing"));
  // Rebinding input 1 to a moniker that is not yet bound replaces the direct source.
  BindingOf(inputs, 1)->put_Source(moniker.Get());
  {
    SmartPtr<IUnknown> object;
    EXPECT_EQ(inputs->get_Input(1, &object), S_FALSE);
    EXPECT_EQ(object.Get(), nullptr);
  }
  SmartPtrAttach<ISuperCollection> context(NewContext());
  AddToContext(context, L"Thing", plain->Face());
  // Binding the moniker changes what the input yields without touching the binding again, because
  // the input reads through the moniker on each call.
  ASSERT_EQ(moniker->Bind(context, 0), S_OK);
  {
    SmartPtr<IUnknown> object;
    ASSERT_EQ(inputs->get_Input(1, &object), S_OK);
    EXPECT_EQ(IdentityOfObject(object.Get()), IdentityOfObject(plain->Face()));
  }
}

TEST_F(HostInputsTest, BindingKeepsItsSourcePropertiesAndIdentifier) {
  // The binding is created with no source.
  SmartPtrAttach<IInputParameter> binding(NewBinding(nullptr));
  ASSERT_TRUE(binding);
  SmartPtrAttach<CTestPlainObject> source(new CTestPlainObject);
  SmartPtrAttach<CTestPlainObject> first(new CTestPlainObject);
  SmartPtrAttach<CTestPlainObject> second(new CTestPlainObject);

  SmartPtr<IUnknown> value;
  // With no source, get_Value fails with a negative status and null, while get_Source reports
  // S_FALSE.
  EXPECT_LT(binding->get_Value(&value), 0);
  EXPECT_EQ(value.Get(), nullptr);
  SmartPtr<IUnknown> none;
  EXPECT_EQ(binding->get_Source(&none), S_FALSE);
  EXPECT_EQ(none.Get(), nullptr);

  ASSERT_EQ(binding->put_Source(source->Face()), S_OK);
  ASSERT_EQ(binding->put_Property1(first->Face()), S_OK);
  ASSERT_EQ(binding->put_Property2(second->Face()), S_OK);
  // The interface identifier can be changed after creation and is read back unchanged below.
  ASSERT_EQ(binding->put_IID(IID_IMCScanner), S_OK);

  // With a direct source, the binding's value is the source object itself.
  ASSERT_EQ(binding->get_Value(&value), S_OK);
  EXPECT_EQ(IdentityOfObject(value.Get()), IdentityOfObject(source->Face()));
  // Releasing first means the later get_Value writes into an empty pointer, so the null check
  // after removing the source is meaningful.
  value.Release();
  struct PropertyCase {
    // A pointer to a member function lets one loop check all three getters against their expected
    // objects.
    LONG (IInputParameter::*get)(IUnknown**);
    IUnknown* expected;
  };
  const PropertyCase cases[] = {
      {&IInputParameter::get_Source, source->Face()},
      {&IInputParameter::get_Property1, first->Face()},
      {&IInputParameter::get_Property2, second->Face()},
  };
  for (const PropertyCase& c : cases) {
    SmartPtr<IUnknown> held;
    EXPECT_EQ((binding.Get()->*c.get)(&held), S_OK);
    EXPECT_EQ(IdentityOfObject(held.Get()), IdentityOfObject(c.expected));
  }
  IID iid = IID_NULL;
  ASSERT_EQ(binding->get_IID(&iid), S_OK);
  EXPECT_TRUE(iid == IID_IMCScanner);

  // Null takes a source or property away, and the objects are let go.
  binding->put_Source(nullptr);
  binding->put_Property1(nullptr);
  binding->put_Property2(nullptr);
  EXPECT_LT(binding->get_Value(&value), 0);
  EXPECT_EQ(value.Get(), nullptr);
  // These releases drop the test's own references. Live() reaching zero then shows that the
  // binding holds none of the three objects after they are cleared.
  first.Release();
  second.Release();
  source.Release();
  EXPECT_EQ(CTestPlainObject::Live(), 0);
}

TEST_F(HostInputsTest, MonikerResolvesItemsAndLiveParameterReferences) {
  SmartPtrAttach<CTestPlainObject> controller(new CTestPlainObject);
  SmartPtrAttach<CTestPlainObject> dotted(new CTestPlainObject);
  SmartPtrAttach<CTestParameterCollection> source(NewSourceStep(5));
  SmartPtrAttach<ISuperCollection> context(NewContext());
  AddToContext(context, L"Controller", controller->Face());
  // The step is added through its IParameters face, so a dotted name can reach its parameters.
  // "Plain" below is the same controller under a second name, an item that has no parameters.
  AddToContext(context, L"Source", static_cast<IParameters*>(source.Get()));
  AddToContext(context, L"Plain", controller->Face());
  AddToContext(context, L"Odd.Name", dotted->Face());

  struct ResolveCase {
    const wchar_t* name;
    LONG status;
    IUnknown* item;   // expected identity for an item
    LONG parameter;   // expected value for a parameter reference, else -1
  };
  // Both item names and parameter names match without regard to case. A dotted name is first tried
  // whole, then split into item and parameter. "Source." has an empty parameter part and fails.
  const ResolveCase cases[] = {
      {L"Controller", S_OK, IdentityOfObject(controller->Face()), -1},
      {L"controller", S_OK, IdentityOfObject(controller->Face()), -1},
      {L"Source.Out", S_OK, nullptr, 5},
      {L"source.OTHER", S_OK, nullptr, 1},
      {L"Odd.Name", S_OK, IdentityOfObject(dotted->Face()), -1},  // the whole name first
      {L"Source.Missing", E_FAIL, nullptr, -1},
      {L"Missing.Out", E_FAIL, nullptr, -1},
      {L"Plain.Out", E_FAIL, nullptr, -1},  // the item has no parameters
      {L"Source.", E_FAIL, nullptr, -1},
      {L"", E_FAIL, nullptr, -1},
  };
  for (const ResolveCase& c : cases) {
    SmartPtrAttach<ICollectionMoniker> moniker(NewMoniker(c.name));
    ASSERT_TRUE(moniker);
    // Each case checks both Bind's status and what get_ResolvedValue reports afterwards. A failed
    // Bind must leave E_FAIL with no value.
    EXPECT_EQ(moniker->Bind(context, 0), c.status) << std::wstring(c.name);
    SmartPtrAttach<ICollectionMonikerEdit> edit(EditOf(moniker.Get()));
    SmartPtr<IUnknown> value;
    LONG status = edit->get_ResolvedValue(&value);
    std::wstring label(c.name);
    // Failures, parameter references (compared by number) and items (compared by identity) are
    // checked separately.
    if (c.status < 0) {
      EXPECT_EQ(status, E_FAIL) << label;
      EXPECT_EQ(value.Get(), nullptr) << label;
    } else if (c.parameter >= 0) {
      EXPECT_EQ(status, S_OK) << label;
      EXPECT_EQ(NumberOf(value.Get()), c.parameter) << label;
    } else {
      EXPECT_EQ(status, S_OK) << label;
      EXPECT_EQ(IdentityOfObject(value.Get()), c.item) << label;
    }
  }

  // A parameter reference reads the parameter's value at the time it is
  // asked, also after the collection has been reordered.
  SmartPtrAttach<ICollectionMoniker> live(NewMoniker(L"Source.Out"));
  // The binding's source is the moniker itself, so each read of the binding goes through the
  // moniker's current resolution.
  SmartPtrAttach<IInputParameter> binding(NewBinding(live.Get()));
  ASSERT_EQ(live->Bind(context, 0), S_OK);
  LONG status = 0;
  EXPECT_EQ(BoundNumber(binding, &status), 5);
  // "Out" is still at index 0 here. Writing 9 there changes what the binding reads, with no
  // rebinding: 5 becomes 9.
  PutNumber(source.Get(), 0, 9);
  EXPECT_EQ(BoundNumber(binding, &status), 9);
  EXPECT_EQ(status, S_OK);
  ASSERT_EQ(source->Sort(0), S_OK);  // "Other" before "Out" now
  // Still reading 9 after the reorder shows that the reference does not keep the old index.
  EXPECT_EQ(BoundNumber(binding, &status), 9);
  SmartPtrAttach<IString> renamed(ISCreate(L"Gone"));
  LONG outIndex = -1;
  SmartPtrAttach<IString> outName(ISCreate(L"Out"));
  // The index is looked up again because Sort moved "Out".
  ASSERT_EQ(source->get_Index(outName, &outIndex), S_OK);
  // After the rename no parameter is called "Out". The reference's next read fails with E_FAIL and
  // the sentinel.
  source->Rename(outIndex, renamed);
  EXPECT_EQ(BoundNumber(binding, &status), -12345);
  EXPECT_EQ(status, E_FAIL);
}

TEST_F(HostInputsTest, MonikerForgetsItsResolutionWhenBindingFailsOrItIsRenamed) {
  SmartPtrAttach<CTestPlainObject> controller(new CTestPlainObject);
  SmartPtrAttach<ISuperCollection> context(NewContext());
  AddToContext(context, L"Controller", controller->Face());
  // A context with no items makes the next Bind fail.
  SmartPtrAttach<ISuperCollection> empty(NewContext());

  SmartPtrAttach<ICollectionMoniker> moniker(NewMoniker(L"Controller"));
  SmartPtrAttach<ICollectionMonikerEdit> edit(EditOf(moniker.Get()));
  IString* name = nullptr;
  ASSERT_EQ(edit->get_Name(&name), S_OK);
  EXPECT_EQ(TakeText(name), L"Controller");

  LONG status = 0;
  ASSERT_EQ(moniker->Bind(context, 0), S_OK);
  EXPECT_EQ(ResolvedIdentity(moniker, &status), IdentityOfObject(controller->Face()));
  // A failed Bind leaves no stale object behind.
  EXPECT_EQ(moniker->Bind(empty, 0), E_FAIL);
  EXPECT_EQ(ResolvedIdentity(moniker, &status), nullptr);
  EXPECT_EQ(status, E_FAIL);
  ASSERT_EQ(moniker->Bind(context, 0), S_OK);
  // A null context is refused with E_POINTER. It also clears the resolution from the successful
  // Bind just before.
  EXPECT_EQ(moniker->Bind(nullptr, 0), E_POINTER);
  EXPECT_EQ(ResolvedIdentity(moniker, &status), nullptr);
  // Renaming drops the resolution too; so does Unbind.
  ASSERT_EQ(moniker->Bind(context, 0), S_OK);
  SmartPtrAttach<IString> other(ISCreate(L"Other"));
  // Renaming succeeds even though no item is called "Other", and the earlier resolution is dropped
  // at once.
  ASSERT_EQ(edit->put_Name(other), S_OK);
  EXPECT_EQ(ResolvedIdentity(moniker, &status), nullptr);
  // A null name clears the name. get_Name then gives S_FALSE with null, and any Bind fails with
  // E_FAIL.
  ASSERT_EQ(edit->put_Name(nullptr), S_OK);
  ASSERT_EQ(edit->get_Name(&name), S_FALSE);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(moniker->Bind(context, 0), E_FAIL);

  SmartPtrAttach<ICollectionMoniker> second(NewMoniker(L"Controller"));
  ASSERT_EQ(second->Bind(context, 0), S_OK);
  // Unbind is reached through the edit interface of a temporary, which is released at the end of
  // the statement.
  ASSERT_EQ(EditOf(second.Get())->Unbind(), S_OK);
  EXPECT_EQ(ResolvedIdentity(second, &status), nullptr);
  // Nothing keeps the controller alive any more.
  context.Release();
  controller.Release();
  EXPECT_EQ(CTestPlainObject::Live(), 0);
}

TEST_F(HostInputsTest, AParameterBoundToItselfReadsItsStoredValueInsteadOfRecursing) {
  SmartPtrAttach<CTestParameterCollection> step(NewSourceStep(4));
  SmartPtrAttach<ISuperCollection> context(NewContext());
  AddToContext(context, L"Step", static_cast<IParameters*>(step.Get()));
  SmartPtrAttach<ICollectionMoniker> moniker(NewMoniker(L"Step.Out"));
  SmartPtrAttach<IInputParameter> binding(NewBinding(moniker.Get()));
  // Parameter 0 ("Out") is given as descriptor a binding whose moniker names that same parameter,
  // "Step.Out". Reading it could therefore refer back to itself.
  ASSERT_EQ(step->put_ItemDescriptor(0, binding.Get()), S_OK);
  ASSERT_EQ(moniker->Bind(context, 0), S_OK);

  SmartPtr<IVariant> value;
  // The expected status is 1, and the value is the 4 stored by NewSourceStep, not a value reached
  // through the moniker.
  EXPECT_EQ(step->get_ItemVariant(0, &value), 1);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->get_Long(), 4);

  // The step, its binding and the moniker hold each other: break the ring.
  EditOf(moniker.Get())->Unbind();
}

TEST_F(HostInputsTest, BindingSavesAndLoadsItsMonikerNameAndIdentifier) {
  SmartPtrAttach<IInputParameter> saved(NewMonikerBinding(L"Source.Out"));
  ASSERT_TRUE(saved);
  // A distinct identifier is set so that its round trip through each stream can be checked.
  saved->put_IID(IID_IMCScannerWrite);
  SmartPtrAttach<IInputParameter> unnamed(NewBinding(nullptr));
  unnamed->put_IID(IID_IStep);

  // Folder stream: as the "Descriptor" object entry of a parameter.
  SmartPtrAttach<IFolderStream> folder(NewHostObject<IFolderStream>(L"FolderStreamFile", IID_IFolderStream));
  ASSERT_TRUE(folder);
  SmartPtrAttach<IString> entry(ISCreate(L"Descriptor"));
  SmartPtrAttach<IString> other(ISCreate(L"Other"));
  // Two entries are written: the named binding under "Descriptor" and the one without a moniker
  // under "Other", for the in-place load below.
  ASSERT_EQ(folder->WriteObject(entry, saved.Get(), 0), S_OK);
  ASSERT_EQ(folder->WriteObject(other, unnamed.Get(), 0), S_OK);

  IUnknown* loaded = nullptr;
  ASSERT_EQ(folder->ReadObject(entry, &loaded, 0), S_OK);
  SmartPtrAttach<IUnknown> loadedHolder(loaded);
  SmartPtrIID<IInputParameter, &IID_IInputParameter> fromFolder(loaded);
  ASSERT_TRUE(fromFolder);
  // Reading into a null pointer yields a new object, not the one that was saved.
  EXPECT_NE(IdentityOfObject(loaded), IdentityOfObject(saved.Get()));
  EXPECT_EQ(MonikerNameOf(fromFolder.Get()), L"Source.Out");
  IID iid = IID_NULL;
  fromFolder->get_IID(&iid);
  EXPECT_TRUE(iid == IID_IMCScannerWrite);

  // Loading restores exactly: a binding saved without a moniker has none
  // afterwards, even when loaded into one that had.
  SmartPtrAttach<IInputParameter> target(NewMonikerBinding(L"Stale"));
  // Passing an existing object asks ReadObject to load into it. The AddRef supplies the reference
  // that intoHolder later releases, and the identity check confirms no new object replaced it.
  IUnknown* into = target.Get();
  into->AddRef();
  ASSERT_EQ(folder->ReadObject(other, &into, 0), S_OK);
  SmartPtrAttach<IUnknown> intoHolder(into);
  EXPECT_EQ(IdentityOfObject(into), IdentityOfObject(target.Get()));
  EXPECT_EQ(MonikerNameOf(target.Get()), L"<none>");
  target->get_IID(&iid);
  EXPECT_TRUE(iid == IID_IStep);

  // XML stream: as an object element.
  SmartPtrAttach<IXMLStream> xml(NewHostObject<IXMLStream>(L"XMLStreamFile", IID_IXMLStream));
  ASSERT_TRUE(xml);
  SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(saved.Get());
  // BeginObject, Save and EndElement wrap the binding as one object element. ReadNamedObject then
  // reads it back by the element name "InputParameter".
  ASSERT_EQ(xml->BeginObject(persist.Get(), 0, 0), S_OK);
  ASSERT_EQ(persist->Save(xml.Get(), 0), S_OK);
  ASSERT_EQ(xml->EndElement(), S_OK);
  IUnknown* fromXml = nullptr;
  ASSERT_EQ(xml->ReadNamedObject(RefOf(L"InputParameter"), &fromXml), S_OK);
  SmartPtrAttach<IUnknown> fromXmlHolder(fromXml);
  SmartPtrIID<IInputParameter, &IID_IInputParameter> xmlBinding(fromXml);
  ASSERT_TRUE(xmlBinding);
  EXPECT_EQ(MonikerNameOf(xmlBinding.Get()), L"Source.Out");
  xmlBinding->get_IID(&iid);
  EXPECT_TRUE(iid == IID_IMCScannerWrite);

  // Any other stream is not one a binding persists into.
  EXPECT_EQ(persist->Save(nullptr, 0), E_POINTER);
  SmartPtrAttach<CPlainDataStream> plain(new CPlainDataStream);
  // Streams of other kinds are refused with E_NOTIMPL for both Save and Load. Writes() staying 0
  // shows nothing was written before the refusal.
  EXPECT_EQ(persist->Save(plain.Get(), 0), E_NOTIMPL);
  EXPECT_EQ(persist->Load(plain.Get(), 0), E_NOTIMPL);
  EXPECT_EQ(plain->Writes(), 0);
}

TEST_F(HostInputsTest, InputsSaveTheirMonikerNamesAndLoadThemBackByName) {
  SmartPtrAttach<IInputParameters> saved(NewInputs());
  Declare(saved, L"MotionControl", IID_IMotionControl);
  Declare(saved, L"Scanner", IID_IMCScanner);
  Declare(saved, L"Carriage", IID_ICarriage);
  SmartPtrAttach<ICollectionMoniker> controllerName(NewMoniker(L"Controller1"));
  SmartPtrAttach<ICollectionMoniker> carriageName(NewMoniker(L"Rail.Carriage"));
  // Inputs 0 and 2 are bound by name, one of them a dotted parameter reference. Input 1 gets a
  // direct object, which is not saved.
  BindingOf(saved, 0)->put_Source(controllerName.Get());
  BindingOf(saved, 2)->put_Source(carriageName.Get());
  SmartPtrAttach<CTestPlainObject> direct(new CTestPlainObject);
  BindingOf(saved, 1)->put_Source(direct->Face());  // not by name: not saved

  SmartPtrAttach<IFolderStream> folder(NewHostObject<IFolderStream>(L"FolderStreamFile", IID_IFolderStream));
  ASSERT_TRUE(folder);
  SmartPtrIID<IDataPersist, &IID_IDataPersist> persist(saved.Get());
  ASSERT_TRUE(persist);
  ASSERT_EQ(persist->Save(folder.Get(), PERSIST_COMPACT), S_OK);

  // The layout: a sub-folder "Inputs" with one text entry per named binding.
  SmartPtrIID<INamedCollection, &IID_INamedCollection> entries(folder.Get());
  SmartPtrAttach<IString> inputsName(ISCreate(L"Inputs"));
  LONG index = -1;
  ASSERT_EQ(entries->get_Index(inputsName, &index), S_OK);
  SmartPtr<IUnknown> item;
  ASSERT_GE(entries->get_Item(index, &item), 0);
  SmartPtrIID<INamedCollection, &IID_INamedCollection> inputsFolder(item.Get());
  ASSERT_TRUE(inputsFolder);
  LONG count = 0;
  inputsFolder->get_Count(&count);
  std::vector<std::wstring> names;
  for (LONG i = 0; i < count; ++i) {
    IString* name = nullptr;
    inputsFolder->get_ItemName(i, &name);
    names.push_back(TakeText(name));
  }
  // Entries are named after the inputs, in declaration order, and skip "Scanner", whose source is
  // a direct object.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"MotionControl", L"Carriage"}));

  // Loading into the same declaration (other spelling of one name): named
  // bindings come back as new monikers, the unsaved input keeps its own.
  SmartPtrAttach<IInputParameters> loaded(NewInputs());
  // The lowercase spelling still matches the saved "MotionControl", because names are matched
  // without regard to case.
  Declare(loaded, L"motioncontrol", IID_IMotionControl);
  Declare(loaded, L"Scanner", IID_IMCScanner);
  Declare(loaded, L"Carriage", IID_ICarriage);
  SmartPtrAttach<ICollectionMoniker> keep(NewMoniker(L"KeepMe"));
  // "Scanner" has no saved entry, so this moniker is expected to survive the load.
  BindingOf(loaded, 1)->put_Source(keep.Get());
  SmartPtrIID<IDataPersist, &IID_IDataPersist> loadedPersist(loaded.Get());
  ASSERT_EQ(loadedPersist->Load(folder.Get(), 0), S_OK);
  EXPECT_EQ(MonikerNameOf(BindingOf(loaded, 0)), L"Controller1");
  EXPECT_EQ(MonikerNameOf(BindingOf(loaded, 1)), L"KeepMe");
  EXPECT_EQ(MonikerNameOf(BindingOf(loaded, 2)), L"Rail.Carriage");
  SmartPtr<IUnknown> source;
  BindingOf(loaded, 0)->get_Source(&source);
  // The loaded moniker carries the saved name but is a new object, not the one bound before
  // saving.
  EXPECT_NE(IdentityOfObject(source.Get()), IdentityOfObject(controllerName.Get()));

  // A folder without "Inputs" restores nothing; other streams are refused.
  SmartPtrAttach<IFolderStream> bare(NewHostObject<IFolderStream>(L"FolderStreamFile", IID_IFolderStream));
  // A folder with no "Inputs" entry gives S_FALSE and leaves the existing bindings unchanged.
  EXPECT_EQ(loadedPersist->Load(bare.Get(), 0), S_FALSE);
  EXPECT_EQ(MonikerNameOf(BindingOf(loaded, 0)), L"Controller1");
  SmartPtrAttach<IXMLStream> xml(NewHostObject<IXMLStream>(L"XMLStreamFile", IID_IXMLStream));
  // Unlike a single binding, the inputs collection is refused for XML streams on both save and
  // load.
  EXPECT_EQ(loadedPersist->Save(xml.Get(), 0), E_NOTIMPL);
  EXPECT_EQ(loadedPersist->Load(xml.Get(), 0), E_NOTIMPL);
  EXPECT_EQ(loadedPersist->Load(nullptr, 0), E_POINTER);
}

// A step's worker reads its input while the host's thread rebinds it.
TEST_F(HostInputsTest, InputsCanBeReadWhileTheyAreRebound) {
  SmartPtrAttach<IInputParameters> inputs(NewInputs());
  Declare(inputs, L"Anything", IID_NULL);
  SmartPtrAttach<CTestPlainObject> first(new CTestPlainObject);
  SmartPtrAttach<CTestPlainObject> second(new CTestPlainObject);
  SmartPtrAttach<CTestParameterCollection> step(NewSourceStep(3));
  SmartPtrAttach<ISuperCollection> context(NewContext());
  AddToContext(context, L"Thing", first->Face());
  AddToContext(context, L"Step", static_cast<IParameters*>(step.Get()));
  SmartPtrAttach<ICollectionMoniker> moniker(NewMoniker(L"Thing"));
  SmartPtrAttach<ICollectionMonikerEdit> edit(EditOf(moniker.Get()));
  SmartPtrAttach<IInputParameter> binding(BindingOf(inputs, 0));
  binding->put_Source(moniker.Get());
  moniker->Bind(context, 0);

  // These atomics are shared with the worker through the by-reference capture. They stop the loop
  // and count reads and unexpected results without a data race.
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::atomic<long> unexpected{0};
  // The worker may see either plain object or, while the moniker names "Step.Out" and is bound,
  // the variant 3 stored by NewSourceStep(3).
  IUnknown* allowed[] = {IdentityOfObject(first->Face()), IdentityOfObject(second->Face())};
  std::thread worker([&]() {
    while (!stop.load()) {
      SmartPtr<IUnknown> object;
      LONG status = inputs->get_Input(0, &object);
      // Any failing status counts as unexpected. S_FALSE with null, seen while the moniker is
      // renamed and not yet rebound, is allowed.
      if (status < 0) ++unexpected;
      if (object) {
        IUnknown* identity = IdentityOfObject(object.Get());
        SmartPtrIID<IVariant, &IID_IVariant> variant(object.Get());
        if (identity != allowed[0] && identity != allowed[1] && !(variant && variant->get_Long() == 3)) {
          ++unexpected;
        }
      }
      ++reads;
    }
  });
  SmartPtrAttach<IString> thing(ISCreate(L"Thing"));
  SmartPtrAttach<IString> stepOut(ISCreate(L"Step.Out"));
  // The loop runs at least 300 rounds and continues until the worker has read 100 times, so reads
  // really overlap the rebinding.
  for (int round = 0; round < 300 || reads.load() < 100; ++round) {
    // Each cycle of four sets a direct source, restores the moniker, renames it, then rebinds. The
    // rename alternates: "Step.Out" when round % 8 is 2, "Thing" when it is 6.
    switch (round % 4) {
      case 0: binding->put_Source(second->Face()); break;
      case 1: binding->put_Source(moniker.Get()); break;
      case 2: edit->put_Name(round % 8 == 2 ? stepOut.Get() : thing.Get()); break;
      case 3: moniker->Bind(context, 0); break;
    }
  }
  // The worker is stopped and joined before the counts are checked and before the locals it
  // captured by reference go out of scope.
  stop = true;
  worker.join();
  EXPECT_EQ(unexpected.load(), 0);
  // Unbind drops the moniker's resolution before the test's locals are released.
  edit->Unbind();
}

}  // namespace
