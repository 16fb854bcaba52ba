// The runner's trapezoidal velocity profile: durations, positions along the
// way, and the short moves that never reach top speed.
#include <gtest/gtest.h>

#include <math.h>

#include "MotionProfile.h"

using mcsteps::AxisLimits;
using mcsteps::MotionProfile;

namespace {

// Only speed and acceleration are set, so any other field of AxisLimits keeps its default.
AxisLimits Limits(double speed, double acceleration) {
  AxisLimits limits;
  limits.speed = speed;
  limits.acceleration = acceleration;
  return limits;
}

// One move from start to target under the given speed and acceleration limits, with the duration
// the profile should report for it.
struct ProfileCase {
  double start, target, speed, acceleration, duration;
};

class MotionProfileDuration : public ::testing::TestWithParam<ProfileCase> {};

// Position is compared with EXPECT_EQ, not EXPECT_NEAR, at time zero, at the duration and five
// seconds past it, so both ends must come out exactly and the profile must hold the target once
// the move is over.
TEST_P(MotionProfileDuration, MatchesTheTrapezoidOrTriangle) {
  const ProfileCase& c = GetParam();
  MotionProfile profile(c.start, c.target, Limits(c.speed, c.acceleration));
  EXPECT_NEAR(profile.Duration(), c.duration, 1e-12);
  EXPECT_EQ(profile.PositionAt(0.0), c.start);
  EXPECT_EQ(profile.PositionAt(profile.Duration()), c.target);
  EXPECT_EQ(profile.PositionAt(profile.Duration() + 5.0), c.target);
}

INSTANTIATE_TEST_SUITE_P(Cases, MotionProfileDuration,
                         ::testing::Values(ProfileCase{0, 100, 50, 100, 2.5},      // 0.5 up, 1.5 cruise, 0.5 down
                                           ProfileCase{100, 0, 50, 100, 2.5},      // the same backwards
                                           ProfileCase{0, 25, 50, 100, 1.0},       // just reaches top speed
                                           ProfileCase{0, 20, 50, 100, 2.0 * sqrt(0.2)},  // triangle
                                           ProfileCase{7, 7, 50, 100, 0.0}));      // no move

// Acceleration phase is ½·a·t², so at 0.25 s it is 3.125 past the start. Cruise is straight-line,
// braking mirrors acceleration, and 101 samples from 0 to 2.5 s must never decrease.
TEST(MotionProfile, PositionsFollowAccelerationCruiseAndBraking) {
  MotionProfile profile(10, 110, Limits(50, 100));  // 2.5 s
  EXPECT_NEAR(profile.PositionAt(0.25), 10 + 0.5 * 100 * 0.0625, 1e-12);  // accelerating
  EXPECT_NEAR(profile.PositionAt(0.5), 10 + 12.5, 1e-12);                // top speed reached
  EXPECT_NEAR(profile.PositionAt(1.25), 60, 1e-12);                      // half way, by symmetry
  EXPECT_NEAR(profile.PositionAt(2.25), 110 - 0.5 * 100 * 0.0625, 1e-12);  // braking
  double previous = profile.PositionAt(0.0);
  for (int i = 1; i <= 100; ++i) {
    double now = profile.PositionAt(2.5 * i / 100.0);
    EXPECT_GE(now, previous) << "the axis never moves backwards";
    previous = now;
  }
}

// With limits 40 and 200, top speed comes after 0.2 s and 4 units each way, so 30 units cruise 22
// units for 0.55 s (0.95 s in all). Each 0.05 s sample downwards must be the exact negative of the
// upward one.
TEST(MotionProfile, MovingDownwardsMirrorsMovingUpwards) {
  MotionProfile up(0, 30, Limits(40, 200)), down(0, -30, Limits(40, 200));
  for (double t = 0.0; t <= up.Duration(); t += 0.05) EXPECT_NEAR(down.PositionAt(t), -up.PositionAt(t), 1e-12);
}

}  // namespace
