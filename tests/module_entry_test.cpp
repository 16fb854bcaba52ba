// The module's entry points as a loader sees them, and the module-side
// loading of siblings.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "HostFixture.h"
#include "ModuleEntry.h"
#include "ModuleLoader.h"
#include "StepClasses.h"
#include "TextOf.h"

namespace {

// A component collection that only counts its references.
class CountedCollection : public IComponentCollection {
 public:
  // Answers only IUnknown and IComponentCollection, handing out this with an added reference and
  // clearing the out slot on refusal.
  LONG QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (__IIDEqual(iid, IID_IUnknown) || __IIDEqual(iid, IID_IComponentCollection)) {
      AddRef();
      *out = this;
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // AddRef and Release only count and never delete, so the object can live on the test's stack.
  // The count starts at 1 for the test's own hold, and tests read references directly.
  LONG AddRef() override { return ++references; }
  LONG Release() override { return --references; }
  LONG Reserved3() override { return E_NOTIMPL; }
  LONG get_Item(LONG, IUnknown**) override { return E_NOTIMPL; }
  LONG get_Index(IUnknown*, LONG*) override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Reserved8() override { return E_NOTIMPL; }
  LONG Reserved9() override { return E_NOTIMPL; }
  LONG Reserved10() override { return E_NOTIMPL; }
  LONG Reserved11() override { return E_NOTIMPL; }
  LONG Reserved12() override { return E_NOTIMPL; }
  LONG Reserved13() override { return E_NOTIMPL; }
  LONG Reserved14() override { return E_NOTIMPL; }
  LONG Reserved15() override { return E_NOTIMPL; }
  // Creating a component always fails, so no module call through this collection can produce an
  // object.
  LONG CreateComponent(tagREFString, const IID*, void** out) override {
    if (out) *out = nullptr;
    return E_FAIL;
  }
  std::atomic<LONG> references{1};
};

// A component name and the create function CreateFunction should return for it.
struct ComponentName {
  const wchar_t* name;
  CREATEFUNCTION expected;
};

// The two scanner entries' classes are spelled CMCSCanner..., which differs from their component
// names.
const ComponentName kComponents[] = {
    {L"MCCarriageMapStep", &CMCCarriageMapStep::_CreateInstance},
    {L"MCHomeStep", &CMCHomeStep::_CreateInstance},
    {L"MCInitialize", &CMCInitialize::_CreateInstance},
    {L"MCJog", &CMCJog::_CreateInstance},
    {L"MCMoveOffsetStep", &CMCMoveOffsetStep::_CreateInstance},
    {L"MCMoveStep", &CMCMoveStep::_CreateInstance},
    {L"MCPosition", &CMCPosition::_CreateInstance},
    {L"MCRunProgram", &CMCRunProgram::_CreateInstance},
    {L"MCStop", &CMCStop::_CreateInstance},
    {L"MCScannerRead", &CMCSCannerReadStep::_CreateInstance},
    {L"MCScannerWrite", &CMCSCannerWriteStep::_CreateInstance},
    {L"MCVerifyPos", &CMCVerifyPos::_CreateInstance},
};

// Expects S_OK and returns whatever function CreateFunction stored, null when it stored none.
CREATEFUNCTION Lookup(tagREFString name) {
  CREATEFUNCTION function = nullptr;
  EXPECT_EQ(CreateFunction(name, &function), S_OK);
  return function;
}

TEST(CreateFunction, AnswersEachOfTheTwelveNames) {
  for (const ComponentName& component : kComponents) {
    EXPECT_EQ(Lookup(RefOf(component.name)), component.expected);
  }
}

// CreateFunction returns S_OK even for names it does not know and then leaves the slot as it was.
// A caller can therefore detect a miss only by presetting the slot. Matching is exact and
// case-sensitive over m_Length characters, not counting a terminator.
TEST(CreateFunction, RefusesEveryOtherSpelling) {
  const tagREFString refused[] = {
      {5, L"mcjog"},          // letter case counts
      {6, L"MCJog "},         // trailing blank
      {6, L"MCJog"},          // a length that counts the terminator
      {4, L"MCJog"},          // a prefix
      {0, L"MCJog"},          // empty
      {0, nullptr},
      {18, L"MCSCannerReadStep"},  // the class name is not the component name
      {13, L"MCScannerREAD"},
  };
  for (const tagREFString& name : refused) {
    // The sentinel 0x1 is non-null, so an untouched slot cannot be mistaken for one set to null.
    CREATEFUNCTION function = reinterpret_cast<CREATEFUNCTION>(0x1);
    EXPECT_EQ(CreateFunction(name, &function), S_OK);
    EXPECT_EQ(function, reinterpret_cast<CREATEFUNCTION>(0x1)) << "the slot is left untouched";
  }
}

// The module holds exactly one reference to the collection it is handed. Counts go 1 → 2 when it
// takes the first, stay 2 when the same one is handed again, move to the second on a switch, and
// drop back to 1 when null clears the global.
TEST(InitializeModule, KeepsOneReferenceAndReplacesSafely) {
  CountedCollection first;
  CountedCollection second;
  EXPECT_EQ(InitializeModule(nullptr, &first), S_OK);
  EXPECT_EQ(first.references, 2);
  EXPECT_EQ(gGlobalComponentCollection.Get(), &first);

  // Handing over the collection already held keeps it with the same count.
  EXPECT_EQ(InitializeModule(nullptr, &first), S_OK);
  EXPECT_EQ(first.references, 2);

  EXPECT_EQ(InitializeModule(nullptr, &second), S_OK);
  EXPECT_EQ(first.references, 1);
  EXPECT_EQ(second.references, 2);

  EXPECT_EQ(InitializeModule(nullptr, nullptr), S_OK);
  EXPECT_EQ(second.references, 1);
  EXPECT_EQ(gGlobalComponentCollection.Get(), nullptr);
}

TEST(MODULECreateFunction, ReportsAMissingModuleOnStandardOutput) {
  testing::internal::CaptureStdout();
  CREATEFUNCTION function = MODULECreateFunction(RefOf(L"NoSuchModule"), RefOf(L"Anything"));
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(function, nullptr);
  // rfind at position 0 returning 0 is a prefix test: the printed line starts with the path under
  // ./_binARM32 and the module name plus ".so", and the newline count shows exactly one line.
  EXPECT_EQ(printed.rfind("Module not available ./_binARM32/NoSuchModule.so, error ", 0), 0u) << printed;
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
}

// Boundary of the path buffer: a 240-character name still fits, so the loader is tried and prints
// the path, while 241 characters are refused before any load attempt and nothing is printed.
TEST(MODULECreateFunction, RefusesANameTooLongForThePathBuffer) {
  std::wstring longest(240, L'A');
  std::wstring tooLong(241, L'A');
  testing::internal::CaptureStdout();
  // 240 characters still fit: the loader is asked, and finds nothing.
  EXPECT_EQ(MODULECreateFunction({static_cast<LONG>(longest.size()), longest.c_str()}, RefOf(L"X")), nullptr);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find(std::string(240, 'A') + ".so"), std::string::npos);

  testing::internal::CaptureStdout();
  EXPECT_EQ(MODULECreateFunction({static_cast<LONG>(tooLong.size()), tooLong.c_str()}, RefOf(L"X")), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Clearing the collection first keeps a collection from an earlier test out of the way. A
// component of the sibling module Brindal is found, while an unknown component name in a module
// that loads gives null.
TEST(MODULECreateFunction, FindsAComponentOfASibling) {
  InitializeModule(nullptr, nullptr);
  CREATEFUNCTION create = MODULECreateFunction(RefOf(L"Brindal"), RefOf(L"GlobalComponentCollection"));
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(MODULECreateFunction(RefOf(L"Brindal"), RefOf(L"NoSuchComponent")), nullptr);
}

// With no collection handed over, GLOBALComponents creates a fallback, stores it in
// gGlobalComponentCollection and returns that same object again. Each call gives the caller its
// own reference, so both are released, and the final InitializeModule drops the stored one.
TEST(GLOBALComponents, FallsBackOnBrindalWhenNoCollectionWasHandedOver) {
  InitializeModule(nullptr, nullptr);
  IComponentCollection* collection = GLOBALComponents();
  ASSERT_NE(collection, nullptr);
  EXPECT_EQ(gGlobalComponentCollection.Get(), collection) << "the fallback is kept";
  IComponentCollection* again = GLOBALComponents();
  EXPECT_EQ(again, collection);
  again->Release();
  collection->Release();
  InitializeModule(nullptr, nullptr);
}

// Twenty rounds, each starting from a cleared global, give two threads repeated chances to race on
// creating the fallback. Both must get the one object that ends up stored, and each releases its
// own reference.
TEST(GLOBALComponents, TwoThreadsCreatingTheFallbackShareOne) {
  for (int round = 0; round < 20; ++round) {
    InitializeModule(nullptr, nullptr);
    IComponentCollection* seen[2] = {nullptr, nullptr};
    std::thread a([&] { seen[0] = GLOBALComponents(); });
    std::thread b([&] { seen[1] = GLOBALComponents(); });
    a.join();
    b.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(gGlobalComponentCollection.Get(), seen[0]);
    seen[0]->Release();
    seen[1]->Release();
  }
  InitializeModule(nullptr, nullptr);
}

TEST(GLOBALComponents, ReturnsTheHandedOverCollectionWithAReference) {
  CountedCollection collection;
  InitializeModule(nullptr, &collection);
  IComponentCollection* got = GLOBALComponents();
  EXPECT_EQ(got, &collection);
  // Three references: the test's own, the one the module holds, and the one GLOBALComponents
  // returned; after releasing and clearing only the test's remains.
  EXPECT_EQ(collection.references, 3);
  got->Release();
  InitializeModule(nullptr, nullptr);
  EXPECT_EQ(collection.references, 1);
}

}  // namespace
