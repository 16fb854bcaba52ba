// The axis-selection rules the motion steps share: which axes a 16-bit mask
// selects, how many, and what is left when axes are taken out of a mask;
// and the store of captured positions into a taught family.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CObject.h"
#include "HostFixture.h"
#include "InterfaceIds.h"
#include "MotionStepCommon.h"
#include "MotionStepHarness.h"
#include "SmartPtr.h"
#include "StepClasses.h"

namespace {

// Scans axes -1 to 40, wider than any mask can reach, so a negative axis or one above 31 reported
// as selected would show up here and fail the comparisons.
std::vector<LONG> SelectedAxes(SHORT mask) {
  std::vector<LONG> axes;
  for (LONG axis = -1; axis <= 40; ++axis) {
    if (IsAxisSelected(mask, axis)) axes.push_back(axis);
  }
  return axes;
}

// Inclusive on both ends; it returns an empty vector when first is greater than last.
std::vector<LONG> Range(LONG first, LONG last) {
  std::vector<LONG> axes;
  for (LONG axis = first; axis <= last; ++axis) axes.push_back(axis);
  return axes;
}

// A SHORT mask acts as if sign-extended to 32 bits, so bit 15 selects axis 15 and every axis from
// 16 to 31; for example 0x8001 selects axis 0 plus axes 15 to 31, which is 18 axes, and -1 selects
// all 32.
TEST(AxisSelection, TheMaskIsSignExtended) {
  struct Case {
    SHORT mask;
    std::vector<LONG> axes;
  };
  const Case cases[] = {
      {0x0000, {}},
      {0x0005, {0, 2}},
      {0x0006, {1, 2}},
      {0x7FFF, Range(0, 14)},
      {-1, Range(0, 31)},
      // Only bit 15: axes 15 to 31.
      {static_cast<SHORT>(0x8000), Range(15, 31)},
      {static_cast<SHORT>(0x8001), [] {
         std::vector<LONG> axes = {0};
         for (LONG axis = 15; axis <= 31; ++axis) axes.push_back(axis);
         return axes;
       }()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SelectedAxes(c.mask), c.axes) << "mask " << c.mask;
    // SelectedAxisCount must agree with the axes IsAxisSelected reports, including the 17 implied
    // by bit 15.
    EXPECT_EQ(SelectedAxisCount(c.mask), static_cast<LONG>(c.axes.size())) << "mask " << c.mask;
  }
}

// AxesToVisit clamps to the 0 to 32 range: negative counts give 0 and anything above 32 gives 32.
TEST(AxisSelection, AxesToVisitStayWithinTheMask) {
  EXPECT_EQ(AxesToVisit(-3), 0);
  EXPECT_EQ(AxesToVisit(0), 0);
  EXPECT_EQ(AxesToVisit(12), 12);
  EXPECT_EQ(AxesToVisit(32), 32);
  EXPECT_EQ(AxesToVisit(1000), 32);
}

TEST(AxisSelection, TakingAxesOutOfAMask) {
  struct Case {
    SHORT mask;
    uint32_t excluded;
    SHORT expected;
  };
  const Case cases[] = {
      {-1, 0, -1},
      {-1, 0x00000F00u, static_cast<SHORT>(0xF0FF)},
      {0x1F0F, 0x00001000u, 0x0F0F},
      {0x0005, 0x00000002u, 0x0005},  // an unselected axis changes nothing
      // Any axis from 16 up can only go with bit 15, and so with axes 15 to 31.
      {-1, 0x00010000u, 0x7FFF},
      {static_cast<SHORT>(0x8001), 0xFFC00000u, 0x0001},
      {-1, 0xFFFFFF00u, 0x00FF},
  };
  for (const Case& c : cases) {
    SHORT result = AxisMaskWithout(c.mask, c.excluded);
    EXPECT_EQ(result, c.expected) << "mask " << c.mask << " without " << c.excluded;
    // Every axis left in the result must have been selected in the input and must not be in the
    // excluded set.
    for (LONG axis : SelectedAxes(result)) {
      EXPECT_EQ((c.excluded >> axis) & 1u, 0u) << "axis " << axis << " was to go";
      EXPECT_TRUE(IsAxisSelected(c.mask, axis)) << "axis " << axis << " was not selected";
    }
  }
}

// A tail of the selection taken out below a controller's axis count leaves
// a leading part of the selection order among that controller's axes.
TEST(AxisSelection, TakingOutATailKeepsTheSelectionOrder) {
  const SHORT masks[] = {-1, 0x0F0F, 0x1F0F, static_cast<SHORT>(0x8001), static_cast<SHORT>(0x8000), 0x00FF};
  for (SHORT mask : masks) {
    for (LONG count = 0; count <= 32; ++count) {
      for (LONG keep = 0; keep <= 9; ++keep) {
        // Builds a tail that keeps the first `keep` selected axes below `count` and excludes the
        // rest. For mask 0x0F0F, count 12 and keep 2, the selected axes are 0 to 3 and 8 to 11, so
        // the tail is axes 2, 3 and 8 to 11.
        uint32_t tail = 0;
        LONG place = 0;
        for (LONG axis = 0; axis < count; ++axis) {
          if (IsAxisSelected(mask, axis) && place++ >= keep) tail |= 1u << axis;
        }
        SHORT result = AxisMaskWithout(mask, tail);
        std::vector<LONG> before, after;
        for (LONG axis = 0; axis < count; ++axis) {
          if (IsAxisSelected(mask, axis)) before.push_back(axis);
          if (IsAxisSelected(result, axis)) after.push_back(axis);
        }
        // Checked first because std::equal reads after.size() elements from before.
        ASSERT_LE(after.size(), before.size());
        EXPECT_TRUE(std::equal(after.begin(), after.end(), before.begin()))
            << "mask " << mask << ", " << count << " axes, keeping " << keep;
        // The result can keep fewer than `keep` axes. For mask 0x8001, count 32 and keep 9, the
        // tail is axes 23 to 31. Clearing bit 15 then drops axes 15 to 22 too, leaving only {0}.
        EXPECT_LE(static_cast<LONG>(after.size()), keep) << "mask " << mask << ", " << count << " axes";
      }
    }
  }
}

// A position vector whose get_Count, or whose get_Item of one entry, fails.
class CFailingVector final : public CObject<CFailingVector>, public IDblVector {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<CFailingVector>* InterfaceMap() {
    static const InterfaceMapEntry<CFailingVector> kMap[] = {
        INTERFACE_ENTRY(CFailingVector, IDblVector),
        INTERFACE_MAP_END,
    };
    return kMap;
  }
  // A failingItem of -1 makes no index fail on its own, because negative indices are already
  // rejected.
  CFailingVector(std::vector<double> values, bool countFails, LONG failingItem)
      : m_Values(std::move(values)), m_CountFails(countFails), m_FailingItem(failingItem) {}
  LONG get_Count(LONG* count) override {
    // On failure *count is left unwritten.
    if (m_CountFails) return E_UNEXPECTED;
    *count = static_cast<LONG>(m_Values.size());
    return S_OK;
  }
  // Only reads are supported; the store under test needs no writes.
  LONG put_Count(LONG) override { return E_NOTIMPL; }
  LONG get_Item(LONG index, double* value) override {
    // Indices past the stored values also fail, so with three values a read of index 3 fails.
    if (index == m_FailingItem || index < 0 || index >= static_cast<LONG>(m_Values.size())) return E_UNEXPECTED;
    *value = m_Values[index];
    return S_OK;
  }
  LONG put_Item(LONG, double) override { return E_NOTIMPL; }

 private:
  std::vector<double> m_Values;
  bool m_CountFails;
  LONG m_FailingItem;
};

class StoreSelectedPositionsTest : public HostFixture {};

// A read of the vector that fails stops the store there and is its status;
// the members stored before it keep their new values, the rest their old.
TEST_F(StoreSelectedPositionsTest, TheFirstFailureOfTheVectorStopsTheStoreAndIsItsStatus) {
  struct Case {
    const char* what;
    bool countFails;
    LONG failingItem;
    SHORT mask;
    LONG status;
    // Values as StepValue renders them, each a type tag followed by the number.
    std::vector<std::wstring> family;  // PositionAxis1..4 after the store
  };
  const Case kCases[] = {
      {"every read answers", false, -1, -1, S_OK, {L"d:1.5", L"d:2.5", L"d:3.5", L"d:7"}},
      {"selected axes only", false, -1, 0x0005, S_OK, {L"d:1.5", L"d:3.5", L"d:7", L"d:7"}},
      {"get_Count fails", true, -1, -1, E_UNEXPECTED, {L"d:7", L"d:7", L"d:7", L"d:7"}},
      {"get_Item of axis 1 fails", false, 1, -1, E_UNEXPECTED, {L"d:1.5", L"d:7", L"d:7", L"d:7"}},
      {"get_Item of an axis left out fails", false, 1, 0x0005, S_OK, {L"d:1.5", L"d:3.5", L"d:7", L"d:7"}},
  };
  for (const Case& c : kCases) {
    // A fresh step per case, so one case's stored values cannot leak into the next.
    SmartPtrAttach<IUnknown> step(NewStepObject(&CMCMoveStep::_CreateInstance));
    ASSERT_NE(step.Get(), nullptr);
    SmartPtrIID<IParameters, &IID_IParameters> parameters(step.Get());
    ASSERT_NE(parameters.Get(), nullptr);
    // Holds parameter indices, not values; every member is reset to 7 so untouched members can be
    // recognised afterwards.
    LONG family[MOTION_FAMILY_SIZE];
    for (LONG j = 0; j < MOTION_FAMILY_SIZE; ++j) {
      std::wstring name = L"PositionAxis" + std::to_wstring(j + 1);
      family[j] = StepParameterIndex(step, name.c_str());
      ASSERT_GE(family[j], 0);
      SetStepDouble(step, name.c_str(), 7.0);
    }
    SmartPtrAttach<CFailingVector> vector(new CFailingVector({1.5, 2.5, 3.5}, c.countFails, c.failingItem));
    EXPECT_EQ(StoreSelectedPositions(parameters, vector.Get(), c.mask, family), c.status) << c.what;
    std::vector<std::wstring> stored;
    for (const wchar_t* name : {L"PositionAxis1", L"PositionAxis2", L"PositionAxis3", L"PositionAxis4"})
      stored.push_back(StepValue(step, name));
    EXPECT_EQ(stored, c.family) << c.what;
  }
  SmartPtrAttach<IUnknown> step(NewStepObject(&CMCMoveStep::_CreateInstance));
  SmartPtrIID<IParameters, &IID_IParameters> parameters(step.Get());
  // Literal indices are enough here, since only the E_POINTER result for a null vector is checked.
  LONG family[MOTION_FAMILY_SIZE] = {2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(StoreSelectedPositions(parameters, nullptr, -1, family), E_POINTER);
}

}  // namespace
