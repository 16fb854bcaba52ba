// Creating host strings, variants, collections and named components.
#include <gtest/gtest.h>

#include "HostComponents.h"
#include "HostFixture.h"
#include "SmartPtr.h"
#include "TextOf.h"

namespace {

class HostAccess : public HostFixture {};

// Each case passes a byte count with the bytes, so the count alone decides how much is read: "abc"
// with 2 yields "ab", and a count of 0 yields an empty string even though "ignored" has bytes.
TEST_F(HostAccess, Utf8TextIsDecodedOneCharacterAtATime) {
  struct Case {
    const char* bytes;
    LONG length;
    std::wstring expected;
  };
  const Case cases[] = {
      {"DblVector", 9, L"DblVector"},
      {"\xC3\xA9", 2, std::wstring(1, wchar_t(0xE9))},
      {"\xA9", 1, std::wstring(1, wchar_t(0x29))},          // a stray continuation byte keeps its low six bits
      {"a\xC3", 2, std::wstring(L"a") + wchar_t(0x03)},     // a lead byte with nothing after it
      {"\xE2\x82\xAC", 3, std::wstring(1, wchar_t(0x20AC))},  // three bytes
      {"\xF0\x9F\x98\x80", 4, std::wstring(1, wchar_t(0x1F600))},
      {"\xE2\x82", 2, std::wstring(1, wchar_t((0x2 << 6) | 0x02))},  // cut short: the bytes present
      {"abc", 2, L"ab"},
      {"", 0, L""},
      {"ignored", 0, L""},
  };
  for (const Case& c : cases) {
    // Every case, the empty ones included, must give a string object and not null.
    IString* text = ISCreate(c.bytes, c.length);
    ASSERT_NE(text, nullptr);
    // The byte text is streamed after the assertion so that a failing case can be told apart from
    // the others.
    EXPECT_EQ(TakeText(text), c.expected) << c.bytes;
  }
}

TEST_F(HostAccess, WideAndReferenceFactoriesCopyTheText) {
  // A null wide pointer is accepted and yields an empty string rather than a failed creation.
  EXPECT_EQ(TakeText(ISCreate(static_cast<const wchar_t*>(nullptr))), L"");
  EXPECT_EQ(TakeText(ISCreate(L"Speed")), L"Speed");
  // The view's length counts characters, so only the first three of "Position" are copied.
  tagREFString view = {3, L"Position"};
  EXPECT_EQ(TakeText(ISCreate(view)), L"Pos");
}

TEST_F(HostAccess, VariantFactoriesStoreTheirValue) {
  // The variant keeps the integer and reports itself as a number, and reads it back unchanged.
  SmartPtrAttach<IVariant> number(IVCreate(LONG(42)));
  ASSERT_NE(number.Get(), nullptr);
  EXPECT_EQ(number->IsNumber(), 1);
  EXPECT_EQ(number->get_Long(), 42);

  SmartPtrAttach<IString> text(ISCreate(L"Axis"));
  // A variant created from a string reports itself as a string, and get_String hands the same text
  // back.
  SmartPtrAttach<IVariant> holder(IVCreate(text.Get()));
  ASSERT_NE(holder.Get(), nullptr);
  EXPECT_NE(holder->IsString(), 0);
  IString* back = nullptr;
  EXPECT_GE(holder->get_String(&back), 0);
  EXPECT_EQ(TakeText(back), L"Axis");
}

TEST_F(HostAccess, CreateObjectByNameOrNothing) {
  // The returned object comes with a reference, which is released at once; only the null results
  // below matter.
  IUnknown* collection = CreateObject(RefOf(L"SuperCollection"), &IID_ISuperCollection);
  ASSERT_NE(collection, nullptr);
  collection->Release();
  // An unknown name and a known name asked for an identifier it does not answer both give null.
  EXPECT_EQ(CreateObject(RefOf(L"NoSuchComponent"), &IID_IUnknown), nullptr);
  EXPECT_EQ(CreateObject(RefOf(L"SuperCollection"), &IID_IStep), nullptr);
}

TEST_F(HostAccess, GetComponentStringFindsRegisteredComponents) {
  SmartPtrAttach<IString> known(ISCreate(L"DblVector"));
  // The descriptor for a registered name creates the named component through CreateInstance.
  IComponentString* descriptor = GetComponentString(known);
  ASSERT_NE(descriptor, nullptr);
  IDblVector* vector = nullptr;
  EXPECT_GE(descriptor->CreateInstance(&IID_IDblVector, reinterpret_cast<void**>(&vector)), 0);
  ASSERT_NE(vector, nullptr);
  vector->Release();
  descriptor->Release();

  SmartPtrAttach<IString> unknown(ISCreate(L"NoSuchComponent"));
  // An unknown name and a null string both give null rather than a descriptor.
  EXPECT_EQ(GetComponentString(unknown), nullptr);
  EXPECT_EQ(GetComponentString(nullptr), nullptr);
}

TEST_F(HostAccess, CachedFactoriesCreateANewObjectEachTime) {
  ISuperCollection* a = CREFString::CreateCollection();
  ISuperCollection* b = BASEObject::CreateNamedCollection();
  ISuperCollection* c = BASEObject::CreateNamedCollection();
  IDblVector* vector = BASEObject::CreateDBLVector();
  ASSERT_TRUE(a && b && c && vector);
  // Two calls to the same factory give different objects, even though the factory is cached.
  EXPECT_NE(b, c);
  for (IUnknown* object : {static_cast<IUnknown*>(a), static_cast<IUnknown*>(b), static_cast<IUnknown*>(c),
                           static_cast<IUnknown*>(vector)})
    object->Release();
}

// In these cases a prefix flag of 0 asks for the whole texts to match, ignoring case, and gives
// S_FALSE where the own text is a prefix of the other. A flag of 1 gives S_FALSE where the other
// text is a prefix of the own, and E_FAIL where the own text is the shorter one. Any mismatch or
// empty side gives E_FAIL.
TEST(REFStringCompareI, FollowsTheCaseInsensitiveRules) {
  struct Case {
    const wchar_t* own;
    const wchar_t* other;
    SHORT prefix;
    LONG expected;
  };
  const Case cases[] = {
      {L"Speed", L"SPEED", 0, S_OK},
      {L"Speed", L"speed", 1, S_OK},
      {L"SpeedLimit", L"speed", 1, S_FALSE},
      {L"Speed", L"SpeedLimit", 1, E_FAIL},  // the own text is shorter
      {L"Speed", L"SpeedLimit", 0, S_FALSE},
      {L"Path/x", L"PATH", 1, S_FALSE},
      {L"path/X", L"PATH/x", 0, S_OK},
      {L"PA", L"PATH", 1, E_FAIL},
      {L"Speed", L"Spend", 0, E_FAIL},
      {L"", L"Speed", 0, E_FAIL},
      {L"Speed", L"", 0, E_FAIL},
      {L"Speed", L"", 1, E_FAIL},
  };
  for (const Case& c : cases) {
    CREFString own(RefOf(c.own));
    // The length and the flag are streamed so that a failure names its case.
    EXPECT_EQ(own.CompareI(RefOf(c.other), c.prefix), c.expected)
        << std::wstring(c.own).size() << " " << c.prefix;
  }
}

TEST_F(HostAccess, REFStringViewsAHostStringWithoutCopying) {
  SmartPtrAttach<IString> text(ISCreate(L"Home"));
  // Built from a host string, the view points at the string's own character buffer, as the pointer
  // comparison shows.
  CREFString view(text.Get());
  const wchar_t* characters = nullptr;
  LONG length = 0;
  text->GetText(&characters, &length);
  EXPECT_EQ(view.m_Text, characters);
  EXPECT_EQ(view.m_Length, 4);
  // A null string gives a view with no text and length 0.
  CREFString empty(static_cast<IString*>(nullptr));
  EXPECT_EQ(empty.m_Length, 0);
  EXPECT_EQ(empty.m_Text, nullptr);
}

}  // namespace
