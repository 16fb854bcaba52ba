// Which axes a 16-bit axis mask selects on a controller with a given number
// of axes: bit i of the mask, sign-extended to 32 bits, selects axis i, so a
// negative mask also selects axes 16 to 31. Axes the controller does not
// have are left out; the rest come in ascending order, which is the order of
// the entries of a target or speed vector.
#pragma once

#include <stdint.h>

#include <vector>

#include "ComponentTypes.h"

inline bool IsAxisSelected(SHORT mask, int axis) {
  if (axis < 0 || axis >= 32) return false;
  uint32_t bits = static_cast<uint32_t>(static_cast<int32_t>(mask));
  return ((bits >> axis) & 1u) != 0;
}

inline std::vector<int> SelectedAxes(SHORT mask, int axisCount) {
  std::vector<int> axes;
  for (int axis = 0; axis < axisCount && axis < 32; ++axis) {
    if (IsAxisSelected(mask, axis)) axes.push_back(axis);
  }
  return axes;
}
