// The parameter collection read by a worker thread while the host's thread
// writes it, as an asynchronous step's Execute does. Run under
// ThreadSanitizer (and AddressSanitizer, which catches a reader using an
// object that a writer released).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ParameterCollectionFixture.h"

namespace {

class ParametersUnderConcurrency : public ParameterCollectionTest {};

const LONG kParameters = 6;
// Parameter i's values stay in the band i*100000 to i*100000+99999. For example, i=2 in round 599
// writes 200599, and the bound value 299999 still divides to 2.
const LONG kValueBase = 100000;  // parameter i holds i * kValueBase + something
// The largest offset that keeps a bound value inside its parameter's band.
const LONG kBoundOffset = 99999;
const int kWriterRounds = 600;
// Keeps the reader running for at least this many rounds even if the writer finishes first.
const int kMinimumReaderRounds = 100;
// Caps the reader so the test ends even if the writer stalls.
const int kMaximumReaderRounds = 100000;

// The two spellings differ only in case, so a key made from UpperName must find the parameter
// under either spelling.
std::wstring UpperName(LONG i) { return L"P" + std::to_wstring(i); }
std::wstring LowerName(LONG i) { return L"p" + std::to_wstring(i); }

// The reader's checks; each failed check is counted, not asserted, so that
// the worker thread makes no gtest calls.
struct ReaderFindings {
  std::atomic<int> wrongValues{0};
  std::atomic<int> wrongNames{0};
  std::atomic<int> failedReads{0};
  std::atomic<int> rounds{0};
};

// A negative value is rejected before the division, since integer division would otherwise round
// it toward the band of parameter 0.
bool ValueBelongsTo(LONG value, LONG i) { return value >= 0 && value / kValueBase == i; }

bool NameBelongsTo(IString* name, LONG i) {
  std::wstring text = TextOf(name);
  return text == UpperName(i) || text == LowerName(i);
}

// Reads each index through five paths: by index, as a raw item, by Iterate, by name, and by
// descriptor. Every reference received is released, so a reader holding a freed object shows up
// under the sanitizers.
void ReadEverything(IParameters* parameters, IString* const* keys, ReaderFindings* findings) {
  for (LONG i = 0; i < kParameters; ++i) {
    IVariant* variant = nullptr;
    LONG status = parameters->get_ItemVariantNOLOCK(i, &variant);
    if (status < 0 || !variant) {
      findings->failedReads++;
    } else {
      if (!ValueBelongsTo(variant->get_Long(), i)) findings->wrongValues++;
      variant->Release();
    }

    IUnknown* item = nullptr;
    if (parameters->get_ItemNOLOCK(i, &item) < 0 || !item) {
      findings->failedReads++;
    } else {
      // Queries the item for IVariant; a null result means the item is not a number.
      SmartPtrIID<IVariant, &IID_IVariant> number(item);
      if (!number.Get() || !ValueBelongsTo(number->get_Long(), i)) findings->wrongValues++;
      item->Release();
    }

    IString* name = nullptr;
    IVariant* value = nullptr;
    IUnknown* descriptor = nullptr;
    LONG flags = -1;
    if (parameters->Iterate(i, &name, &value, &descriptor, &flags) < 0) findings->failedReads++;
    if (!NameBelongsTo(name, i)) findings->wrongNames++;
    if (!value || !ValueBelongsTo(value->get_Long(), i)) findings->wrongValues++;
    // flags starts at -1, and the writer only ever stores 0 or more, so a negative value means
    // Iterate wrote nothing.
    if (flags < 0) findings->wrongValues++;
    if (descriptor) {
      // Use the descriptor: a released one would be caught here.
      IUnknown* identity = nullptr;
      descriptor->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
      if (identity) identity->Release();
      descriptor->Release();
    }
    if (value) value->Release();
    if (name) name->Release();

    name = nullptr;
    if (parameters->get_ItemNameNOLOCK(i, &name) < 0) findings->failedReads++;
    if (!NameBelongsTo(name, i)) findings->wrongNames++;
    if (name) name->Release();

    descriptor = nullptr;
    // Read only to exercise the path; the status and the descriptor itself go unchecked.
    if (parameters->get_ItemDescriptor(i, &descriptor) >= 0 && descriptor) descriptor->Release();

    // By name, case-insensitively, whichever spelling the parameter has now.
    IUnknown* byName = nullptr;
    // The key keeps its original upper-case spelling, yet the returned index must still be i after
    // a rename to lower case.
    LONG index = parameters->Get(keys[i], &byName, nullptr, nullptr, PARAMGET_BOUND);
    if (index != i) findings->wrongNames++;
    if (byName) {
      SmartPtrIID<IVariant, &IID_IVariant> number(byName);
      if (!number.Get() || !ValueBelongsTo(number->get_Long(), i)) findings->wrongValues++;
      byName->Release();
    }
  }
}

TEST_F(ParametersUnderConcurrency, AWorkerReadsValuesNamesAndDescriptorsWhileTheHostWritesThem) {
  // Counts live plain objects so the test can show, once everything is released, that every
  // descriptor the writer made was freed.
  const int liveBefore = CTestPlainObject::Live();
  IString* keyPointers[kParameters];
  std::vector<SmartPtr<IUnknown>> bindings;
  for (LONG i = 0; i < kParameters; ++i) {
    AddNumber(UpperName(i).c_str(), i * kValueBase, nullptr, 0);
    // These keys are held for the whole test and released only after the final checks.
    keyPointers[i] = ISCreate(UpperName(i).c_str());
    SmartPtrAttach<IVariant> bound(IVCreate(i * kValueBase + kBoundOffset));
    // After push_back the vector holds the binding, so dropping the creation reference leaves it
    // alive. Case 1 below shares it across many writes.
    CTestBinding* binding = new CTestBinding(true, bound);
    bindings.push_back(binding->Face());
    binding->Release();
  }

  ReaderFindings findings;
  std::atomic<bool> writerDone{false};
  // A plain copy for the lambda to capture, so the reader thread does not go through the fixture
  // member.
  IParameters* parameters = m_Parameters;
  std::thread reader([&] {
    int rounds = 0;
    // The reader stops only when the writer is done and 100 rounds have passed, or once 100000
    // rounds is reached, whichever comes first.
    while ((!writerDone.load() || rounds < kMinimumReaderRounds) && rounds < kMaximumReaderRounds) {
      ReadEverything(parameters, keyPointers, &findings);
      ++rounds;
    }
    findings.rounds = rounds;
  });

  for (int round = 0; round < kWriterRounds; ++round) {
    for (LONG i = 0; i < kParameters; ++i) {
      SmartPtrAttach<IVariant> value(IVCreate(i * kValueBase + round));
      EXPECT_EQ(m_Parameters->put_Item(i, value), S_OK);

      // When round+i is odd the name becomes lower case. This shifts parity from one parameter to
      // the next, so at any moment the six names mix both spellings.
      SmartPtrAttach<IString> name(ISCreate(((round + i) % 2 ? LowerName(i) : UpperName(i)).c_str()));
      EXPECT_EQ(m_Parameters->Rename(i, name), S_OK);

      // Cycles the descriptor through three kinds: a fresh object held only by the collection once
      // plain goes out of scope, the shared binding, and null.
      switch ((round + i) % 3) {
        case 0: {
          SmartPtrAttach<CTestPlainObject> plain(new CTestPlainObject);
          EXPECT_EQ(m_Parameters->put_ItemDescriptor(i, plain->Face()), S_OK);
          break;
        }
        case 1:
          EXPECT_EQ(m_Parameters->put_ItemDescriptor(i, bindings[i]), S_OK);
          break;
        default:
          EXPECT_EQ(m_Parameters->put_ItemDescriptor(i, nullptr), S_OK);
          break;
      }

      SmartPtrAttach<IVariant> again(IVCreate(i * kValueBase + round));
      SmartPtrAttach<CTestPlainObject> described(new CTestPlainObject);
      // Set looks the parameter up by the upper-case key even when it has just been renamed to
      // lower case. put_ItemFlags then overrides the flags Set wrote, making them round+1.
      EXPECT_EQ(m_Parameters->Set(keyPointers[i], again, round % 2 ? described->Face() : nullptr, round,
                                  PARAMSET_FLAGS),
                S_OK);
      EXPECT_EQ(m_Parameters->put_ItemFlags(i, round + 1), S_OK);
    }
  }
  writerDone = true;
  reader.join();

  EXPECT_EQ(findings.wrongValues.load(), 0);
  EXPECT_EQ(findings.wrongNames.load(), 0);
  EXPECT_EQ(findings.failedReads.load(), 0);
  EXPECT_GE(findings.rounds.load(), kMinimumReaderRounds);

  // The last writes are what the collection holds, and nothing was added.
  ASSERT_EQ(Count(), kParameters);
  // With last = 599, the name check expects "p0" for i=0 because 599 is odd, and "P1" for i=1
  // because 600 is even.
  const int last = kWriterRounds - 1;
  for (LONG i = 0; i < kParameters; ++i) {
    IUnknown* stored = nullptr;
    EXPECT_EQ(m_Parameters->Get(keyPointers[i], &stored, nullptr, nullptr, 0), i);
    SmartPtrIID<IVariant, &IID_IVariant> number(stored);
    ASSERT_NE(number.Get(), nullptr);
    EXPECT_EQ(number->get_Long(), i * kValueBase + last);
    stored->Release();
    // put_ItemFlags ran after Set in every round, so the final flags are 599+1 = 600.
    EXPECT_EQ(FlagsAt(i), last + 1);
    EXPECT_EQ(NameAt(i), (last + i) % 2 ? LowerName(i) : UpperName(i));
  }

  for (IString* key : keyPointers) key->Release();
  // Releasing the collection frees the descriptors it holds before the count check. The member is
  // then cleared so it no longer points at the released collection.
  m_Parameters->Release();
  m_Parameters = nullptr;
  // Drops the vector's references to the bindings.
  bindings.clear();
  EXPECT_EQ(CTestPlainObject::Live(), liveBefore) << "every descriptor written was released";
}

}  // namespace
