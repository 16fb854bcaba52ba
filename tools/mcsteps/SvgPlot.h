// An SVG chart of axis positions over simulated time: one line per axis of
// each controller.
#pragma once

#include <string>
#include <vector>

#include "TimedController.h"

namespace mcsteps {

struct PlotSeries {
  std::string controller;
  std::vector<PositionSample> samples;
};

// Writes the chart to path; false with a message when it cannot be written.
bool WriteSvgPlot(const std::string& path, const std::vector<PlotSeries>& series, std::string* message);

}  // namespace mcsteps
