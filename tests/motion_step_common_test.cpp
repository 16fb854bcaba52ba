// The axis-selection rules the motion steps share: which axes a 16-bit mask
// selects, how many, and what is left when axes are taken out of a mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "MotionStepCommon.h"

namespace {

std::vector<LONG> SelectedAxes(SHORT mask) {
  std::vector<LONG> axes;
  for (LONG axis = -1; axis <= 40; ++axis) {
    if (IsAxisSelected(mask, axis)) axes.push_back(axis);
  }
  return axes;
}

std::vector<LONG> Range(LONG first, LONG last) {
  std::vector<LONG> axes;
  for (LONG axis = first; axis <= last; ++axis) axes.push_back(axis);
  return axes;
}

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
    EXPECT_EQ(SelectedAxisCount(c.mask), static_cast<LONG>(c.axes.size())) << "mask " << c.mask;
  }
}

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
        ASSERT_LE(after.size(), before.size());
        EXPECT_TRUE(std::equal(after.begin(), after.end(), before.begin()))
            << "mask " << mask << ", " << count << " axes, keeping " << keep;
        EXPECT_LE(static_cast<LONG>(after.size()), keep) << "mask " << mask << ", " << count << " axes";
      }
    }
  }
}

}  // namespace
