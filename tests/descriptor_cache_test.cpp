// The cached component descriptors: looked up once, instances created anew
// on every call. A program of its own, so that the caches start empty.
#include <gtest/gtest.h>

#include <string>

#include "CountingCollection.h"
#include "HostComponents.h"
#include "HostLoader.h"
#include "ModuleEntry.h"
#include "TextOf.h"

namespace {

TEST(DescriptorCache, EachFactoryAsksTheCollectionOnlyOnce) {
  std::string error;
  IComponentCollection* real = CreateHostComponentCollection(&error);
  ASSERT_NE(real, nullptr) << error;
  CountingCollection* counting = CountingCollection::Create(real);
  InitializeModule(nullptr, counting);

  // Strings: the descriptor comes from the collection by name, once.
  IString* first = CREFString::CreateString();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(counting->CreateComponentCalls(L"CreatableString"), 1);
  IString* second = CREFString::CreateString();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second) << "every call creates a new string";
  EXPECT_EQ(counting->CreateComponentCalls(L"CreatableString"), 1);
  first->Release();
  second->Release();

  IVariant* variants[] = {CREFString::CreateVariant(), CREFString::CreateVariant()};
  EXPECT_EQ(counting->CreateComponentCalls(L"Variant"), 1);
  for (IVariant* v : variants) {
    ASSERT_NE(v, nullptr);
    v->Release();
  }

  // Vectors: the descriptor is found by get_Index and get_Item, once.
  IDblVector* vectors[] = {BASEObject::CreateDBLVector(), BASEObject::CreateDBLVector(),
                           BASEObject::CreateDBLVector()};
  EXPECT_EQ(counting->GetIndexCalls(L"DblVector"), 1);
  for (IDblVector* v : vectors) {
    ASSERT_NE(v, nullptr);
    v->Release();
  }

  InitializeModule(nullptr, nullptr);
  EXPECT_EQ(counting->References(), 1) << "the module gave back its reference";
  counting->Release();
  real->Release();
}

}  // namespace
