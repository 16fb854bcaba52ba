// CarriageKinematics: the model of a simulated carriage, a planar two-link
// arm with a vertical axis, a wrist and further linear axes carried along
// (the model and its formulas are given with ISimulatedCarriage in
// HostMotion.h). Plain functions on values: no locking, no host objects.
#pragma once

#include <vector>

struct CarriageGeometry {
  int joints = 3;         // 2 to 8
  double first = 200.0;   // L1, shoulder to elbow
  double second = 150.0;  // L2, elbow to tool
  int elbow = 1;          // +1: q2 >= 0 from WorldToJoints; -1: q2 <= 0
};

// The angle in degrees brought into (-180, 180].
double NormalizedDegrees(double degrees);

// The world coordinates of joints (geometry.joints entries; missing entries
// of joints count as 0.0, further ones are ignored).
std::vector<double> JointsToWorld(const CarriageGeometry& geometry, const std::vector<double>& joints);

// The joints that reach world (missing entries count as 0.0), angles in
// (-180, 180] on the configured elbow; false, joints untouched, when the
// point is out of the arm's reach or a coordinate is not finite.
bool WorldToJoints(const CarriageGeometry& geometry, const std::vector<double>& world, std::vector<double>* joints);
