// ScannerProfile: what a simulated profile scanner sees across its line and
// how a reading is laid out (the model is given with ISimulatedScanner in
// HostMotion.h). Plain values: no locking, no host objects.
#pragma once

#include <vector>

struct ProfileSample {
  double lateral;  // position along the scanner's line
  double range;    // distance measured; not finite: no return
  bool HasReturn() const;
};

struct ScanPoint {
  double x, y, z;
};

// The profile of a new scanner: a V-groove of 9 samples, the last without a
// return.
std::vector<ProfileSample> DefaultScannerProfile();

// True for the fill codes 0 (xy), 1 (xz) and 2 (yz).
bool IsPointFill(long fill);

// The points of a reading: each sample with a return laid into the plane of
// fill (lateral as u, range as v); a sample without a return left out, or
// with addZeros given as (0, 0, 0). fill must be a valid code.
std::vector<ScanPoint> LayScanPoints(const std::vector<ProfileSample>& samples, long fill, bool addZeros);

// The raw data of a reading: one range per sample, 0.0 without a return.
std::vector<double> RawRanges(const std::vector<ProfileSample>& samples);
