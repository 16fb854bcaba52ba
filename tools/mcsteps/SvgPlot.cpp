/*
 * Renders recorded axis positions over simulated time into a fixed 860 by 460 SVG file.
 * WriteSvgPlot first scans every sample and marker for the time and position ranges. It then maps
 * values through two linear lambdas into the plot area and writes, in order: grid, axis lines,
 * tick labels from PlotTicks, dashed step-start markers, and one coloured polyline per axis of
 * each series with a legend on the right. PlotTicks picks a tick step of 1, 2, 5 or 10 times a
 * power of ten. Failure to open or close the file is reported through message.
 */
#include "SvgPlot.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "HostObjects.h"
#include "RunReport.h"

namespace mcsteps {

// Worked example: low 0, high 7.3, count 10 gives rough 0.73 and power 0.1. Factors 1, 2 and 5
// stay below 0.73, so step becomes 1.0. The first tick is 0 and the ticks run 0 through 7.
std::vector<double> PlotTicks(double low, double high, int count) {
  std::vector<double> ticks;
  // Empty for a reversed or zero-width range, a count below 1 or a non-finite end, which also
  // keeps log10 away from zero and negative arguments.
  if (!(high > low) || count < 1 || !isfinite(low) || !isfinite(high)) return ticks;
  double rough = (high - low) / count;
  double power = pow(10.0, floor(log10(rough)));
  double step = power;
  // Because power ≤ rough < 10·power, the factor 10 always reaches rough, so step ends at least as
  // large as rough.
  for (double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * power;
    if (step >= rough) break;
  }
  // A billionth of a step absorbs rounding at either end.
  double first = ceil(low / step - 1e-9) * step;
  // Since step ≥ rough, about count+1 ticks fit in the range; the 4·count bound only caps the
  // loop.
  for (int k = 0; k <= count * 4; ++k) {
    double value = first + k * step;
    if (value > high + step * 1e-9) break;
    // Snaps tiny values to 0, such as the -0.0 that ceil(-1e-9) produces for low 0, so the label
    // reads "0".
    ticks.push_back(fabs(value) < step * 1e-9 ? 0.0 : value);
  }
  return ticks;
}

bool WriteSvgPlot(const std::string& path, const std::vector<PlotSeries>& series,
                  const std::vector<PlotMarker>& markers, std::string* message) {
  // tMax starts at 0, so the time axis always begins at 0. The position range starts from the
  // first position seen, tracked by any.
  double tMax = 0.0, yMin = 0.0, yMax = 0.0;
  bool any = false;
  for (const PlotSeries& s : series) {
    for (const PositionSample& sample : s.samples) {
      tMax = std::max(tMax, sample.time);
      for (double y : sample.positions) {
        yMin = any ? std::min(yMin, y) : y;
        yMax = any ? std::max(yMax, y) : y;
        any = true;
      }
    }
  }
  for (const PlotMarker& marker : markers) tMax = std::max(tMax, marker.time);
  // With no data, or every time at 0, tMax becomes 1 so x() never divides by zero. A flat position
  // range is widened by 1 each way: all positions 5 gives an axis from 4 to 6.
  if (tMax <= 0.0) tMax = 1.0;
  if (yMax - yMin < 1e-9) {
    yMax += 1.0;
    yMin -= 1.0;
  }
  const double width = 860, height = 460, left = 70, right = 160, top = 40, bottom = 50;
  // x maps 0..tMax onto pixels 70..700. y is inverted so larger positions sit higher: yMax lands
  // at 40 and yMin at 410.
  auto x = [&](double t) { return left + (width - left - right) * t / tMax; };
  auto y = [&](double v) { return top + (height - top - bottom) * (yMax - v) / (yMax - yMin); };
  FILE* file = fopen(path.c_str(), "w");
  if (!file) {
    *message = path + ": cannot be written";
    return false;
  }
  fprintf(file, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" font-family=\"sans-serif\" font-size=\"11\">\n",
          width, height);
  // %% is printf's escape for a literal percent sign.
  fprintf(file, "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n");

  // Grid and ticks: time below, position at the left.
  fprintf(file, "<g class=\"grid\" stroke=\"#dddddd\" stroke-width=\"1\">\n");
  std::vector<double> timeTicks = PlotTicks(0.0, tMax, 10);
  std::vector<double> positionTicks = PlotTicks(yMin, yMax, 8);
  for (double t : timeTicks)
    fprintf(file, "<line x1=\"%.2f\" y1=\"%g\" x2=\"%.2f\" y2=\"%g\"/>\n", x(t), top, x(t), height - bottom);
  for (double v : positionTicks)
    fprintf(file, "<line x1=\"%g\" y1=\"%.2f\" x2=\"%g\" y2=\"%.2f\"/>\n", left, y(v), width - right, y(v));
  fprintf(file, "</g>\n");
  fprintf(file, "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"black\"/>\n", left, height - bottom, width - right, height - bottom);
  fprintf(file, "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"black\"/>\n", left, top, left, height - bottom);
  fprintf(file, "<g class=\"time-ticks\" text-anchor=\"middle\">\n");
  for (double t : timeTicks) {
    fprintf(file, "<line x1=\"%.2f\" y1=\"%g\" x2=\"%.2f\" y2=\"%g\" stroke=\"black\"/>", x(t), height - bottom, x(t),
            height - bottom + 5);
    fprintf(file, "<text x=\"%.2f\" y=\"%g\">%s</text>\n", x(t), height - bottom + 17, NumberText(t).c_str());
  }
  fprintf(file, "</g>\n");
  fprintf(file, "<g class=\"position-ticks\" text-anchor=\"end\">\n");
  for (double v : positionTicks) {
    fprintf(file, "<line x1=\"%g\" y1=\"%.2f\" x2=\"%g\" y2=\"%.2f\" stroke=\"black\"/>", left - 5, y(v), left, y(v));
    fprintf(file, "<text x=\"%g\" y=\"%.2f\">%s</text>\n", left - 8, y(v) + 4, NumberText(v).c_str());
  }
  fprintf(file, "</g>\n");
  fprintf(file, "<text class=\"unit\" x=\"%g\" y=\"%g\" text-anchor=\"middle\">simulated time (s)</text>\n",
          left + (width - left - right) / 2, height - 12);
  fprintf(file, "<text class=\"unit\" x=\"14\" y=\"%g\" text-anchor=\"middle\" transform=\"rotate(-90 14 %g)\">position (units)</text>\n",
          top + (height - top - bottom) / 2, top + (height - top - bottom) / 2);

  // Where each step began; labels alternate between two rows so that steps
  // starting close together stay readable.
  fprintf(file, "<g class=\"step-starts\" stroke=\"#888888\" stroke-dasharray=\"4 3\">\n");
  // Even-index labels sit at y 34 and odd ones at y 21. Each dashed line starts 4 pixels below its
  // label's baseline.
  for (size_t i = 0; i < markers.size(); ++i) {
    const PlotMarker& marker = markers[i];
    double at = x(marker.time);
    double labelY = top - 6 - (i % 2) * 13;
    fprintf(file, "<line x1=\"%.2f\" y1=\"%g\" x2=\"%.2f\" y2=\"%g\"/>", at, top - 2 - (i % 2) * 13, at, height - bottom);
    fprintf(file, "<text x=\"%.2f\" y=\"%g\" stroke=\"none\" fill=\"#444444\">%s</text>\n", at + 2, labelY,
            XmlText(marker.label).c_str());
  }
  fprintf(file, "</g>\n");

  // The eight colours cycle on a line count that runs across all series, so the ninth axis overall
  // reuses the first colour. Legend rows stack 14 pixels apart at x 710.
  const char* colours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b", "#e377c2", "#17becf"};
  int line = 0;
  for (const PlotSeries& s : series) {
    size_t axes = 0;
    // A series has as many lines as its widest sample. A sample lacking a given axis is left out
    // of that polyline, so the line joins only the samples that have it.
    for (const PositionSample& sample : s.samples) axes = std::max(axes, sample.positions.size());
    for (size_t axis = 0; axis < axes; ++axis, ++line) {
      const char* colour = colours[line % 8];
      fprintf(file, "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" points=\"", colour);
      for (const PositionSample& sample : s.samples)
        if (axis < sample.positions.size()) fprintf(file, "%.2f,%.2f ", x(sample.time), y(sample.positions[axis]));
      fprintf(file, "\"/>\n");
      fprintf(file, "<text x=\"%g\" y=\"%g\" fill=\"%s\">%s axis %zu</text>\n", width - right + 10, top + 14.0 * (line + 1),
              colour, XmlText(s.controller).c_str(), axis);
    }
  }
  fprintf(file, "</svg>\n");
  // Success depends only on fclose's result; the individual fprintf results are not checked.
  bool written = fclose(file) == 0;
  if (!written) *message = path + ": cannot be written";
  return written;
}

}  // namespace mcsteps
