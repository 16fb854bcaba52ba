// The host's module loader (host/common/HostModuleLoader.cpp, built into this
// program as every host module builds it in): modules found by name in
// ./_binARM32/, the components found in them remembered, and the rule by
// which a module is handed a collection. Also the global collection and its
// descriptors creating components of a module that no one has loaded yet,
// on many threads at once.
//
// Each module below is used by one test only, so that "not loaded yet" and
// "handed nothing yet" hold whatever order the tests run in: MotionSimulation
// by the hand-over rules, Quorvel by the loader on many threads, Streams by
// the collection on many threads, Fieldbus by nobody but the failures.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "CountingCollection.h"
#include "HostLoader.h"
#include "HostModuleLoader.h"
#include "HostStreams.h"
#include "InterfaceIds.h"
#include "SmartPtr.h"
#include "StringsAndVariants.h"
#include "TextOf.h"

namespace {

// Whether object answers iid (the reference taken is given back).
bool Answers(IUnknown* object, const IID& iid) {
  IUnknown* asked = nullptr;
  if (object->QueryInterface(iid, reinterpret_cast<void**>(&asked)) < 0 || !asked) return false;
  asked->Release();
  return true;
}

// Two collections a module can be handed, told apart by their reference
// counts: each holds one reference of the test's, and one more while the
// module holds it. They forward to no real collection: the components
// created below never call their collection.
struct TwoCollections {
  CountingCollection* a = CountingCollection::Create(nullptr);
  CountingCollection* b = CountingCollection::Create(nullptr);
  ~TwoCollections() {
    a->Release();
    b->Release();
  }
  CountingCollection* Named(char name) { return name == 'A' ? a : name == 'B' ? b : nullptr; }
};

TEST(HostModuleLoader, HandsACollectionOverOnlyWhenItDiffersFromTheOneLastHanded) {
  TwoCollections collections;
  // One creation per row, in order: the collection passed ('-' for none),
  // the component asked for, whether it is created, and which collection
  // the module holds afterwards ('-' for none of the two).
  const struct {
    char passed;
    const wchar_t* component;
    bool created;
    char held;
  } steps[] = {
      {'-', L"Point", true, '-'},          // loaded, handed nothing
      {'A', L"Point", true, 'A'},          // first collection: handed
      {'A', L"MotionSettings", true, 'A'},  // the same one: not handed again
      {'-', L"Point", true, 'A'},          // none passed: the module keeps what it holds
      {'B', L"Point", true, 'B'},          // another one: handed, the first released
      {'B', L"NoSuchComponent", false, 'B'},
      {'A', L"NoSuchComponent", false, 'A'},  // handed before the component is asked for
      {'A', L"Point", true, 'A'},
      {'B', L"Point", true, 'B'},
  };
  LONG handedA = 0;
  LONG handedB = 0;
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    const auto& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    IComponentCollection* passed = collections.Named(step.passed);
    void* object = &object;
    LONG status = CreateModuleComponent(RefOf(L"MotionSimulation"), RefOf(step.component), passed, &IID_IUnknown,
                                        &object);
    if (step.created) {
      EXPECT_EQ(status, S_OK);
      ASSERT_NE(object, nullptr);
      static_cast<IUnknown*>(object)->Release();
    } else {
      EXPECT_EQ(status, E_FAIL);
      EXPECT_EQ(object, nullptr);
    }
    EXPECT_EQ(collections.a->References(), step.held == 'A' ? 2 : 1);
    EXPECT_EQ(collections.b->References(), step.held == 'B' ? 2 : 1);
    // A hand-over is the module's one AddRef on what it is handed.
    bool newlyHeld = step.held != '-' && (i == 0 || steps[i - 1].held != step.held);
    if (newlyHeld) (step.held == 'A' ? handedA : handedB) += 1;
    EXPECT_EQ(collections.a->AddRefCalls(), handedA);
    EXPECT_EQ(collections.b->AddRefCalls(), handedB);
  }
  // Given back, so that the collections can go before the module does.
  LoadedComponentModule module;
  std::string error;
  ASSERT_TRUE(LoadComponentModule("MotionSimulation", &module, &error)) << error;
  module.initializeModule(nullptr, nullptr);
  EXPECT_EQ(collections.b->References(), 1);
}

TEST(HostModuleLoader, FailuresGiveTheSameStatusEveryTime) {
  const struct {
    const wchar_t* module;
    const wchar_t* component;
    const IID* iid;
    LONG status;
  } cases[] = {
      {L"NoSuchModule", L"Variant", &IID_IUnknown, E_FAIL},
      {L"Fieldbus/../Quorvel", L"Variant", &IID_IUnknown, E_FAIL},
      {L"", L"DriveController", &IID_IUnknown, E_FAIL},
      {L"Fieldbus", L"", &IID_IUnknown, E_FAIL},
      {L"Fieldbus", L"NoSuchComponent", &IID_IUnknown, E_FAIL},
      {L"Fieldbus", L"drivecontroller", &IID_IUnknown, E_FAIL},
      {L"Fieldbus", L"DriveController", nullptr, E_POINTER},
      {L"Fieldbus", L"DriveController", &IID_IStep, E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    for (int round = 0; round < 2; ++round) {  // the second time, anything found is remembered
      void* object = &object;
      EXPECT_EQ(CreateModuleComponent(RefOf(c.module), RefOf(c.component), nullptr, c.iid, &object), c.status)
          << std::string(c.module, c.module + wcslen(c.module)) << "/"
          << std::string(c.component, c.component + wcslen(c.component)) << " round " << round;
      EXPECT_EQ(object, nullptr);
    }
  }
  EXPECT_EQ(CreateModuleComponent(RefOf(L"Fieldbus"), RefOf(L"DriveController"), nullptr, &IID_IUnknown, nullptr),
            E_POINTER);
  EXPECT_EQ(CreateFoundComponent(nullptr, nullptr, &IID_IUnknown, nullptr), E_POINTER);
  void* object = &object;
  EXPECT_EQ(CreateFoundComponent(nullptr, nullptr, &IID_IUnknown, &object), E_FAIL);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(HostModuleCreateFunction(RefOf(L"Fieldbus"), RefOf(L"NoSuchComponent"), nullptr), nullptr);

  // What is found is the module's own creation function, every time.
  LoadedComponentModule fieldbus;
  std::string error;
  ASSERT_TRUE(LoadComponentModule("Fieldbus", &fieldbus, &error)) << error;
  CREATEFUNCTION own = ComponentCreateFunction(fieldbus, L"DriveController");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(HostModuleCreateFunction(RefOf(L"Fieldbus"), RefOf(L"DriveController"), nullptr), own);
  const HostModuleComponent* found = FindModuleComponent(RefOf(L"Fieldbus"), RefOf(L"DriveController"), nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(FindModuleComponent(RefOf(L"Fieldbus"), RefOf(L"DriveController"), nullptr), found);
}

// Threads find the components of a module not loaded yet, all at once, each
// with one of two collections: every creation succeeds, and the module ends
// up holding exactly one of the two.
TEST(HostModuleLoader, ManyThreadsCreateComponentsOfAModuleNotLoadedYet) {
  TwoCollections collections;
  const wchar_t* names[] = {L"Variant", L"CreatableString", L"DblVector", L"Variant"};
  const IID* answers[] = {&IID_IVariant, &IID_IString, &IID_IDblVector, &IID_IVariant};
  const int kThreads = 8;
  const int kRounds = 200;
  std::atomic<int> ready{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      IComponentCollection* collection = t % 2 ? collections.b : collections.a;
      for (int i = 0; i < kRounds; ++i) {
        int which = (t + i) % 4;
        IUnknown* object = nullptr;
        if (CreateModuleComponent(RefOf(L"Quorvel"), RefOf(names[which]), collection, &IID_IUnknown,
                                  reinterpret_cast<void**>(&object)) != S_OK ||
            !object || !Answers(object, *answers[which]) || object->Release() != 0) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(collections.a->References() + collections.b->References(), 3) << "the module holds one of the two";

  LoadedComponentModule quorvel;
  std::string error;
  ASSERT_TRUE(LoadComponentModule("Quorvel", &quorvel, &error)) << error;
  quorvel.initializeModule(nullptr, nullptr);
  EXPECT_EQ(collections.a->References() + collections.b->References(), 2);
}

// The global collection and its descriptors on many threads at once, for
// the components of a module that no one has loaded yet: each thread creates
// through the collection by name and through a descriptor of its own and one
// shared by all.
TEST(HostModuleLoader, CollectionAndDescriptorsCreateComponentsOfAModuleNotLoadedYet) {
  std::string error;
  SmartPtrAttach<IComponentCollection> collection(CreateHostComponentCollection(&error));
  ASSERT_NE(collection.Get(), nullptr) << error;
  const wchar_t* names[] = {L"XMLStreamFile", L"FolderStreamFile", L"CSVStreamFile"};
  IComponentString* shared = nullptr;
  ASSERT_EQ(collection->CreateComponent(RefOf(L"CSVStreamFile"), nullptr, reinterpret_cast<void**>(&shared)), S_OK);
  SmartPtrAttach<IComponentString> sharedDescriptor(shared);
  const int kThreads = 6;
  std::atomic<int> ready{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const wchar_t* name = names[t % 3];
      IComponentString* own = nullptr;
      if (collection->CreateComponent(RefOf(name), nullptr, reinterpret_cast<void**>(&own)) != S_OK || !own) {
        ++failures;
        return;
      }
      SmartPtrAttach<IComponentString> descriptor(own);
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < 50; ++i) {
        IUnknown* objects[3] = {};
        bool created = collection->CreateComponent(RefOf(name), &IID_IStreamFile,
                                                   reinterpret_cast<void**>(&objects[0])) == S_OK;
        created = descriptor->CreateInstance(&IID_IStreamFile, reinterpret_cast<void**>(&objects[1])) == S_OK &&
                  created;
        created = sharedDescriptor->CreateInstance(&IID_IStreamFile, reinterpret_cast<void**>(&objects[2])) == S_OK &&
                  created;
        for (IUnknown* object : objects) {
          if (!object || object->Release() != 0) created = false;
        }
        if (!created) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
