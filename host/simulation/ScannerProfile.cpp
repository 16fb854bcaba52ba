/*
 * Builds the default scanner profile and turns samples into reading data. LayScanPoints maps each
 * sample that has a return into the plane chosen by the fill code. RawRanges yields one range per
 * sample, whether it has a return or not.
 */
#include "ScannerProfile.h"

#include <math.h>

#include "HostMotion.h"

namespace {

const int kDefaultSamples = 9;
const double kDefaultFirstLateral = -20.0;
const double kDefaultStep = 5.0;
const double kDefaultStandOff = 100.0;
const double kDefaultGrooveDepth = 10.0;

}  // namespace

bool ProfileSample::HasReturn() const { return isfinite(range) != 0; }

std::vector<ProfileSample> DefaultScannerProfile() {
  std::vector<ProfileSample> samples;
  for (int i = 0; i < kDefaultSamples; ++i) {
    // Lateral runs -20, -15, ..., 20. Depth is 10 minus the lateral's absolute value, so only
    // laterals -5, 0 and 5 add to the stand-off, giving ranges 105, 110 and 105; every other
    // sample stays at 100.
    double lateral = kDefaultFirstLateral + kDefaultStep * i;
    double depth = kDefaultGrooveDepth - fabs(lateral);
    samples.push_back({lateral, kDefaultStandOff + (depth > 0.0 ? depth : 0.0)});
  }
  // The loop always pushes nine samples, so back() is valid here. A NaN range makes HasReturn
  // false.
  samples.back().range = NAN;  // the far edge gives no return
  return samples;
}

bool IsPointFill(long fill) {
  return fill == SIMULATEDSCANNER_FILL_XY || fill == SIMULATEDSCANNER_FILL_XZ || fill == SIMULATEDSCANNER_FILL_YZ;
}

std::vector<ScanPoint> LayScanPoints(const std::vector<ProfileSample>& samples, long fill, bool addZeros) {
  std::vector<ScanPoint> points;
  for (const ProfileSample& sample : samples) {
    if (!sample.HasReturn()) {
      if (addZeros) points.push_back({0.0, 0.0, 0.0});
      continue;
    }
    double u = sample.lateral;
    double v = sample.range;
    if (fill == SIMULATEDSCANNER_FILL_XY) {
      points.push_back({u, v, 0.0});
    } else if (fill == SIMULATEDSCANNER_FILL_XZ) {
      points.push_back({u, 0.0, v});
    } else {
      points.push_back({0.0, u, v});
    }
  }
  return points;
}

std::vector<double> RawRanges(const std::vector<ProfileSample>& samples) {
  std::vector<double> ranges;
  for (const ProfileSample& sample : samples) ranges.push_back(sample.HasReturn() ? sample.range : 0.0);
  return ranges;
}
