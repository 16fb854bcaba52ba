/*
 * Converts between the joint values of the two-link carriage and world coordinates. JointsToWorld
 * computes the arm's tip from the two angles, and WorldToJoints inverts that through the law of
 * cosines on the configured elbow. Both pass Z and the axes beyond the fourth through unchanged,
 * and the wrist angle C is the sum q1 + q2 + q4.
 */
#include "CarriageKinematics.h"

#include <math.h>

namespace {

const double kPi = 3.14159265358979323846;
// How far outside [-1, 1] the elbow's cosine may fall through rounding at
// the edge of the reach and still count as reached.
const double kReachTolerance = 1e-9;

enum Joint { JOINT_Q1 = 0, JOINT_Q2 = 1, JOINT_Z = 2, JOINT_Q4 = 3 };
enum World { WORLD_X = 0, WORLD_Y = 1, WORLD_Z = 2, WORLD_C = 3 };

double Radians(double degrees) { return degrees * kPi / 180.0; }
double Degrees(double radians) { return radians * 180.0 / kPi; }

double EntryOrZero(const std::vector<double>& values, int index) {
  return static_cast<size_t>(index) < values.size() ? values[static_cast<size_t>(index)] : 0.0;
}

}  // namespace

// Infinite or NaN values are returned as they are; 540 gives 180, -180 gives 180, and 190 gives
// -170.
double NormalizedDegrees(double degrees) {
  if (!isfinite(degrees)) return degrees;
  double turned = fmod(degrees, 360.0);  // (-360, 360)
  if (turned <= -180.0) turned += 360.0;
  if (turned > 180.0) turned -= 360.0;
  return turned;
}

std::vector<double> JointsToWorld(const CarriageGeometry& geometry, const std::vector<double>& joints) {
  std::vector<double> world(static_cast<size_t>(geometry.joints), 0.0);
  double q1 = Radians(EntryOrZero(joints, JOINT_Q1));
  double q2 = Radians(EntryOrZero(joints, JOINT_Q2));
  // With first 200 and second 150, q1 = 0 and q2 = 90 degrees give x = 200, y = 150.
  world[WORLD_X] = geometry.first * cos(q1) + geometry.second * cos(q1 + q2);
  world[WORLD_Y] = geometry.first * sin(q1) + geometry.second * sin(q1 + q2);
  if (geometry.joints > JOINT_Z) world[WORLD_Z] = EntryOrZero(joints, JOINT_Z);
  if (geometry.joints > JOINT_Q4) {
    // C sums the angles in degrees without normalising them.
    world[WORLD_C] = EntryOrZero(joints, JOINT_Q1) + EntryOrZero(joints, JOINT_Q2) + EntryOrZero(joints, JOINT_Q4);
  }
  for (int k = JOINT_Q4 + 1; k < geometry.joints; ++k) world[static_cast<size_t>(k)] = EntryOrZero(joints, k);
  return world;
}

bool WorldToJoints(const CarriageGeometry& geometry, const std::vector<double>& world, std::vector<double>* joints) {
  for (int k = 0; k < geometry.joints; ++k) {
    if (!isfinite(EntryOrZero(world, k))) return false;
  }
  double x = EntryOrZero(world, WORLD_X);
  double y = EntryOrZero(world, WORLD_Y);
  double l1 = geometry.first;
  double l2 = geometry.second;
  // The cosine of the elbow angle: with lengths 200 and 150, x = 350 and y = 0 give exactly 1, a
  // straight arm, so q2 = 0 and q1 = 0.
  double cosine = (x * x + y * y - l1 * l1 - l2 * l2) / (2.0 * l1 * l2);
  if (cosine > 1.0 + kReachTolerance || cosine < -1.0 - kReachTolerance) return false;
  // Clamping keeps acos from returning NaN for values just past the edge that the tolerance
  // admitted.
  if (cosine > 1.0) cosine = 1.0;
  if (cosine < -1.0) cosine = -1.0;

  double q2 = acos(cosine);  // [0, pi]
  if (geometry.elbow < 0) q2 = -q2;
  double q1 = atan2(y, x) - atan2(l2 * sin(q2), l1 + l2 * cos(q2));

  std::vector<double> result(static_cast<size_t>(geometry.joints), 0.0);
  result[JOINT_Q1] = NormalizedDegrees(Degrees(q1));
  result[JOINT_Q2] = NormalizedDegrees(Degrees(q2));
  if (geometry.joints > JOINT_Z) result[JOINT_Z] = EntryOrZero(world, WORLD_Z);
  if (geometry.joints > JOINT_Q4) {
    // q4 is chosen so that JointsToWorld gives back the same C.
    result[JOINT_Q4] = NormalizedDegrees(EntryOrZero(world, WORLD_C) - result[JOINT_Q1] - result[JOINT_Q2]);
  }
  for (int k = JOINT_Q4 + 1; k < geometry.joints; ++k) result[static_cast<size_t>(k)] = EntryOrZero(world, k);
  *joints = result;
  return true;
}
