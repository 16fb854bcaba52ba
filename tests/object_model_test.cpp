// Creation, QueryInterface, reference counting and the raw interface tables
// of the twelve step components.
#include <gtest/gtest.h>

#include <string>

#include "Framework.h"
#include "HostFixture.h"
#include "StepClasses.h"
#include "TextOf.h"

namespace {

class ObjectModel : public HostFixture {};

struct StepClass {
  const wchar_t* name;
  CREATEFUNCTION create;
  bool replicable;
  bool verbs;
};

const StepClass kSteps[] = {
    {L"MCHomeStep", &CMCHomeStep::_CreateInstance, true, false},
    {L"MCMoveStep", &CMCMoveStep::_CreateInstance, true, true},
    {L"MCMoveOffsetStep", &CMCMoveOffsetStep::_CreateInstance, true, true},
    {L"MCPosition", &CMCPosition::_CreateInstance, false, false},
    {L"MCVerifyPos", &CMCVerifyPos::_CreateInstance, true, true},
    {L"MCInitialize", &CMCInitialize::_CreateInstance, true, true},
    {L"MCRunProgram", &CMCRunProgram::_CreateInstance, true, false},
    {L"MCCarriageMapStep", &CMCCarriageMapStep::_CreateInstance, true, false},
    {L"MCScannerRead", &CMCSCannerReadStep::_CreateInstance, false, false},
    {L"MCScannerWrite", &CMCSCannerWriteStep::_CreateInstance, true, false},
    {L"MCJog", &CMCJog::_CreateInstance, true, false},
    {L"MCStop", &CMCStop::_CreateInstance, true, false},
};

template <class I>
I* Query(IUnknown* object, const IID& iid, LONG* status = nullptr) {
  // Starts as a non-null marker, so a refused query that left the slot untouched fails the check
  // below instead of passing by accident.
  void* answer = reinterpret_cast<void*>(0x1);
  LONG result = object->QueryInterface(iid, &answer);
  if (status) *status = result;
  if (result < 0) {
    EXPECT_EQ(answer, nullptr) << "a refused query leaves the slot null";
    return nullptr;
  }
  return static_cast<I*>(answer);
}

// Gives the object's IUnknown pointer for comparison only: the reference the query added is
// released at once, and the caller's own reference keeps the object alive.
IUnknown* Identity(IUnknown* object) {
  IUnknown* identity = Query<IUnknown>(object, IID_IUnknown);
  if (identity) identity->Release();
  return identity;
}

// Each class starts at one reference. AddRef and Release return the new count, so the sequence
// must read 2, 1, 0, and the final 0 means the object is gone.
TEST_F(ObjectModel, AFreshObjectHasOneReferenceAndOneReleaseDestroysIt) {
  for (const StepClass& step : kSteps) {
    IStep* object = nullptr;
    ASSERT_EQ(step.create(nullptr, &IID_IStep, reinterpret_cast<void**>(&object)), S_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->AddRef(), 2);
    EXPECT_EQ(object->Release(), 1);
    EXPECT_EQ(object->Release(), 0);
  }
}

// Unlike QueryInterface, a failed creation must leave the caller's slot as it was. A null IID is
// rejected with E_POINTER before any interface lookup.
TEST_F(ObjectModel, CreationForAnUnansweredInterfaceFailsAndLeavesTheSlot) {
  void* slot = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(CMCHomeStep::_CreateInstance(nullptr, &IID_IPoint, &slot), E_NOINTERFACE);
  EXPECT_EQ(slot, reinterpret_cast<void*>(0x1));
  EXPECT_EQ(CMCHomeStep::_CreateInstance(nullptr, nullptr, &slot), E_POINTER);
}

TEST_F(ObjectModel, EverySubObjectReachesOneIdentity) {
  for (const StepClass& step : kSteps) {
    IUnknown* object = nullptr;
    ASSERT_EQ(step.create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    IUnknown* identity = Identity(object);
    EXPECT_EQ(identity, object);
    // Six interfaces that every class in kSteps must answer. Each one must lead back to the same
    // IUnknown, or a host comparing identities would see two objects.
    const IID* own[] = {&IID_IObjectInfo, &IID_IParameters, &IID_IStep, &IID_IBindableObject,
                        &IID_IDataPersist, &IID_IUIPropertyPageSpecify};
    for (const IID* iid : own) {
      IUnknown* face = Query<IUnknown>(object, *iid);
      ASSERT_NE(face, nullptr);
      EXPECT_EQ(Identity(face), identity);
      face->Release();
    }
    // Every Query took a reference and the loop released it. Only the creation reference remains,
    // so this Release must reach 0.
    EXPECT_EQ(object->Release(), 0) << "every query's reference came back";
  }
}

TEST_F(ObjectModel, AnswersItsOwnInterfacesPerClass) {
  for (const StepClass& step : kSteps) {
    IUnknown* object = nullptr;
    ASSERT_EQ(step.create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    struct Expectation {
      const IID* iid;
      bool answered;
    };
    // The first two rows depend on the class through the table's flags. The last three must be
    // refused by every class, IID_NULL included.
    const Expectation expectations[] = {
        {&IID_IReplicableObject, step.replicable},
        {&IID_IUIVerbCollectionSpecify, step.verbs},
        {&IID_IUIVerbCollection, false},  // the Initialize step's own list is never handed out
        {&IID_IMotionControl, false},
        {&IID_NULL, false},
    };
    for (const Expectation& e : expectations) {
      LONG status = 0;
      IUnknown* face = Query<IUnknown>(object, *e.iid, &status);
      EXPECT_EQ(face != nullptr, e.answered) << std::wstring(step.name).c_str();
      if (!e.answered) {
        // A refusal must report E_NOINTERFACE specifically, not just any failure code.
        EXPECT_EQ(status, E_NOINTERFACE);
      }
      if (face) face->Release();
    }
    object->Release();
  }
}

TEST_F(ObjectModel, GetNameGivesTheComponentRecord) {
  for (const StepClass& step : kSteps) {
    IObjectInfo* info = nullptr;
    ASSERT_EQ(step.create(nullptr, &IID_IObjectInfo, reinterpret_cast<void**>(&info)), S_OK);
    tagREFString name = {0, nullptr};
    // The first argument has no effect on the result, whether 12345 here or 0 below. The name is
    // counted by m_Length, so the text is copied by range rather than read up to a terminator.
    EXPECT_EQ(info->GetName(12345, &name), S_OK);
    EXPECT_EQ(std::wstring(name.m_Text, name.m_Text + name.m_Length), step.name);
    EXPECT_EQ(info->GetName(0, nullptr), E_POINTER);
    info->Release();
  }
}

// Calls through the raw table of function pointers, as a host compiled
// elsewhere does: a slot moved by one fails here.
typedef LONG (*RawNoArgs)(void*);
// Each raw call passes the interface pointer explicitly as its first argument, standing in for the
// implicit this.
typedef LONG (*RawQuery)(void*, const IID&, void**);
typedef LONG (*RawGetName)(void*, LONG, tagREFString*);
typedef LONG (*RawGetCount)(void*, LONG*);
typedef LONG (*RawGetTime)(void*, double*);

// The first pointer-sized word of an interface pointer is the address of its function table.
void** TableOf(void* face) { return *static_cast<void***>(face); }

TEST_F(ObjectModel, RawSlotsLandWhereTheHostCallsThem) {
  for (const StepClass& step : kSteps) {
    void* stepFace = nullptr;
    ASSERT_EQ(step.create(nullptr, &IID_IStep, &stepFace), S_OK);
    void** table = TableOf(stepFace);

    // Slots 0 to 2 are QueryInterface, AddRef and Release in every table. On a fresh object AddRef
    // must return 2 and Release must return 1.
    EXPECT_EQ(reinterpret_cast<RawNoArgs>(table[1])(stepFace), 2);  // AddRef
    EXPECT_EQ(reinterpret_cast<RawNoArgs>(table[2])(stepFace), 1);  // Release

    void* infoFace = nullptr;
    ASSERT_EQ(reinterpret_cast<RawQuery>(table[0])(stepFace, IID_IObjectInfo, &infoFace), S_OK);
    tagREFString name = {0, nullptr};
    // Slot 3 is the first method after the three IUnknown slots; for IObjectInfo that is GetName.
    EXPECT_EQ(reinterpret_cast<RawGetName>(TableOf(infoFace)[3])(infoFace, 0, &name), S_OK);
    EXPECT_EQ(std::wstring(name.m_Text, name.m_Text + name.m_Length), step.name);
    // Returns the reference the raw query added, so the final Release can reach 0.
    reinterpret_cast<RawNoArgs>(TableOf(infoFace)[2])(infoFace);

    // IStep: slot 5 IsRunning returns its value, slot 6 the time of no run.
    EXPECT_EQ(reinterpret_cast<RawNoArgs>(table[5])(stepFace), 0);
    double time = -1.0;
    // Only that the call lands and runs is checked; the time it writes is not compared.
    reinterpret_cast<RawGetTime>(table[6])(stepFace, &time);

    void* parametersFace = nullptr;
    ASSERT_EQ(reinterpret_cast<RawQuery>(table[0])(stepFace, IID_IParameters, &parametersFace), S_OK);
    LONG count = -1;
    // Slot 3 of IParameters is GetCount, and a collection may legitimately hold no parameters.
    EXPECT_EQ(reinterpret_cast<RawGetCount>(TableOf(parametersFace)[3])(parametersFace, &count), S_OK);
    EXPECT_GE(count, 0);
    // Slot 10, IsCollectionLocked, returns the state itself.
    EXPECT_EQ(reinterpret_cast<RawNoArgs>(TableOf(parametersFace)[10])(parametersFace), 0);
    reinterpret_cast<RawNoArgs>(TableOf(parametersFace)[2])(parametersFace);

    // Reaching 0 here shows that the info and parameters references taken above were both
    // returned.
    EXPECT_EQ(reinterpret_cast<RawNoArgs>(table[2])(stepFace), 0);
  }
}

}  // namespace
