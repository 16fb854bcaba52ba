// The host's variant shared between threads: a host thread replaces the
// value of a variant that a worker thread reads at the same time. Every read
// sees one whole value that was written, and a string the reader is using is
// never freed under it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "HostLoader.h"
#include "SmartPtr.h"
#include "StringsAndVariants.h"
#include "TextOf.h"

namespace {

const int kWrites = 20000;

class HostVariantThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    m_Collection = CreateHostComponentCollection(&error);
    ASSERT_NE(m_Collection, nullptr) << error;
  }
  void TearDown() override {
    if (m_Collection) m_Collection->Release();
  }

  template <class I>
  I* Create(const wchar_t* name, const IID& iid) {
    void* object = nullptr;
    m_Collection->CreateComponent(RefOf(name), &iid, &object);
    return static_cast<I*>(object);
  }
  IString* NewString(const wchar_t* text) {
    IString* string = Create<IString>(L"CreatableString", IID_IString);
    if (string) string->SetText(RefOf(text));
    return string;
  }
  IVariant* NewVariant() { return Create<IVariant>(L"Variant", IID_IVariant); }

  // Writes kWrites values into variant in turn: a new string "1.5", the
  // integer 7, a new string "2.5", the real 3.25. Each string is held only
  // by the variant once written, so the next write frees it.
  void WriteInTurn(IVariant* variant, std::atomic<bool>* done) {
    for (int i = 0; i < kWrites; ++i) {
      switch (i % 4) {
        case 0: {
          SmartPtrAttach<IString> text(NewString(L"1.5"));
          variant->put_String(text);
          break;
        }
        case 1:
          variant->put_Long(7);
          break;
        case 2: {
          SmartPtrAttach<IString> text(NewString(L"2.5"));
          SmartPtrAttach<IVariant> wrapped(NewVariant());
          wrapped->put_String(text);
          variant->put_Object(wrapped);
          break;
        }
        default:
          variant->put_Double(3.25);
          break;
      }
    }
    done->store(true);
  }

  IComponentCollection* m_Collection = nullptr;
};

bool IsWrittenNumber(double value) { return value == 1.5 || value == 7.0 || value == 2.5 || value == 3.25; }

TEST_F(HostVariantThreadsTest, ReaderSeesWholeWrittenValuesWhileAnotherThreadWrites) {
  SmartPtrAttach<IVariant> shared(NewVariant());
  ASSERT_NE(shared.Get(), nullptr);
  shared->put_Long(7);

  std::atomic<bool> done{false};
  std::thread writer([&] { WriteInTurn(shared, &done); });

  int wrongNumbers = 0, wrongTexts = 0, reads = 0;
  while (!done.load() || reads == 0) {
    ++reads;
    if (!IsWrittenNumber(shared->get_Double())) ++wrongNumbers;
    LONG rounded = shared->get_Long();
    if (rounded != 2 && rounded != 3 && rounded != 7) ++wrongNumbers;  // 1.5 and 2.5 round away from zero
    IString* text = nullptr;
    if (shared->get_String(&text) >= 0) {
      SmartPtrAttach<IString> held(text);
      std::wstring read = TextOf(held.Get());
      if (read != L"1.5" && read != L"2.5") ++wrongTexts;
    } else if (text) {
      ++wrongTexts;  // a failed read hands out nothing
    }
  }
  writer.join();
  EXPECT_EQ(wrongNumbers, 0) << "of " << reads << " reads";
  EXPECT_EQ(wrongTexts, 0) << "of " << reads << " reads";
}

TEST_F(HostVariantThreadsTest, CopyingFromAVariantAnotherThreadWritesTakesOneWholeValue) {
  SmartPtrAttach<IVariant> shared(NewVariant());
  SmartPtrAttach<IVariant> copy(NewVariant());
  ASSERT_NE(shared.Get(), nullptr);
  ASSERT_NE(copy.Get(), nullptr);
  shared->put_Long(7);

  std::atomic<bool> done{false};
  std::thread writer([&] { WriteInTurn(shared, &done); });

  int wrong = 0, copies = 0;
  while (!done.load() || copies == 0) {
    ++copies;
    copy->put_Object(shared);
    if (!IsWrittenNumber(copy->get_Double())) ++wrong;
  }
  writer.join();
  EXPECT_EQ(wrong, 0) << "of " << copies << " copies";
}

TEST_F(HostVariantThreadsTest, TwoVariantsTakingEachOthersValueOnTwoThreadsBothFinish) {
  SmartPtrAttach<IVariant> first(NewVariant());
  SmartPtrAttach<IVariant> second(NewVariant());
  ASSERT_NE(first.Get(), nullptr);
  ASSERT_NE(second.Get(), nullptr);
  SmartPtrAttach<IString> text(NewString(L"1.5"));
  first->put_String(text);
  second->put_Double(3.25);

  std::thread other([&] {
    for (int i = 0; i < kWrites / 4; ++i) second->put_Object(first);
  });
  for (int i = 0; i < kWrites / 4; ++i) first->put_Object(second);
  other.join();
  EXPECT_TRUE(IsWrittenNumber(first->get_Double()));
  EXPECT_TRUE(IsWrittenNumber(second->get_Double()));
}

}  // namespace
