#include "SvgPlot.h"

#include <stdio.h>

#include <algorithm>

#include "HostObjects.h"

namespace mcsteps {

bool WriteSvgPlot(const std::string& path, const std::vector<PlotSeries>& series, std::string* message) {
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
  if (tMax <= 0.0) tMax = 1.0;
  if (yMax - yMin < 1e-9) {
    yMax += 1.0;
    yMin -= 1.0;
  }
  const double width = 800, height = 400, left = 60, right = 160, top = 20, bottom = 40;
  auto x = [&](double t) { return left + (width - left - right) * t / tMax; };
  auto y = [&](double v) { return top + (height - top - bottom) * (yMax - v) / (yMax - yMin); };
  FILE* file = fopen(path.c_str(), "w");
  if (!file) {
    *message = path + ": cannot be written";
    return false;
  }
  fprintf(file, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" font-family=\"sans-serif\" font-size=\"11\">\n",
          width, height);
  fprintf(file, "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n");
  fprintf(file, "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"black\"/>\n", left, height - bottom, width - right, height - bottom);
  fprintf(file, "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"black\"/>\n", left, top, left, height - bottom);
  fprintf(file, "<text x=\"%g\" y=\"%g\">time %.3f s</text>\n", width - right - 60, height - 10, tMax);
  fprintf(file, "<text x=\"5\" y=\"%g\">%s</text>\n<text x=\"5\" y=\"%g\">%s</text>\n", top + 10, NumberText(yMax).c_str(),
          height - bottom, NumberText(yMin).c_str());
  const char* colours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b", "#e377c2", "#17becf"};
  int line = 0;
  for (const PlotSeries& s : series) {
    size_t axes = 0;
    for (const PositionSample& sample : s.samples) axes = std::max(axes, sample.positions.size());
    for (size_t axis = 0; axis < axes; ++axis, ++line) {
      const char* colour = colours[line % 8];
      fprintf(file, "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" points=\"", colour);
      for (const PositionSample& sample : s.samples)
        if (axis < sample.positions.size()) fprintf(file, "%.2f,%.2f ", x(sample.time), y(sample.positions[axis]));
      fprintf(file, "\"/>\n");
      fprintf(file, "<text x=\"%g\" y=\"%g\" fill=\"%s\">%s axis %zu</text>\n", width - right + 10, top + 14.0 * (line + 1),
              colour, s.controller.c_str(), axis);
    }
  }
  fprintf(file, "</svg>\n");
  bool written = fclose(file) == 0;
  if (!written) *message = path + ": cannot be written";
  return written;
}

}  // namespace mcsteps
