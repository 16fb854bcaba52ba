// An SVG chart of axis positions over simulated time: one line per axis of
// each controller, a grid with ticks on both axes (time in s, position in
// the controller's units), and a labelled vertical line where each step
// began.
#pragma once

#include <string>
#include <vector>

#include "TimedController.h"

namespace mcsteps {

struct PlotSeries {
  std::string controller;
  std::vector<PositionSample> samples;
};

// A moment worth marking: a step's start in simulated seconds.
struct PlotMarker {
  double time;
  std::string label;
};

// Tick values for a range: "nice" steps of 1, 2 or 5 times a power of ten
// covering [low, high] with about count ticks, in ascending order, every one
// within [low, high].
std::vector<double> PlotTicks(double low, double high, int count);

// Writes the chart to path; false with a message when it cannot be written.
bool WriteSvgPlot(const std::string& path, const std::vector<PlotSeries>& series,
                  const std::vector<PlotMarker>& markers, std::string* message);

}  // namespace mcsteps
