/*
 * Turns a RunReport into the JSON document for --format json and the JUnit XML file. Text is
 * checked as UTF-8 while it is escaped, so each byte that does not start a valid sequence is
 * replaced and both documents stay well formed. Numbers are written in the shortest form that
 * reads back exactly; JUnit times are seconds with six decimals. WriteJunit builds the whole file
 * in memory before opening it.
 */
#include "RunReport.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

namespace mcsteps {

namespace {

// Put in place of each invalid byte, and in XML of each control character.
const char kReplacement[] = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence starting at text[i], or 0.
size_t Utf8Length(const std::string& text, size_t i) {
  // The lead byte's high bits give the length (0xxxxxxx one, 110xxxxx two, 1110xxxx three,
  // 11110xxx four); the rest must be 10xxxxxx continuation bytes, and a sequence cut off by the
  // end of the text gives 0.
  unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  uint32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (size_t k = 1; k < length; ++k) {
    unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms (a two-byte sequence for a value below 0x80), values past 0x10FFFF and
  // surrogates, which are not scalar values.
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// The shortest text that reads back as the same double.
std::string Number(double value) {
  // JSON has no infinity or NaN, so these are written as null.
  if (!isfinite(value)) return "null";
  // Also catches -0.0, which %g would print as "-0".
  if (value == 0.0) return "0";
  char text[64];
  // 15 digits are tried first so 0.1 prints as "0.1"; 17 always reads back exactly, so the loop
  // always ends on exact text.
  for (int precision = 15; precision <= 17; ++precision) {
    snprintf(text, sizeof text, "%.*g", precision, value);
    if (strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string Seconds(double value) {
  char text[64];
  // Negative or non-finite durations are written as 0.000000.
  snprintf(text, sizeof text, "%.6f", isfinite(value) && value > 0.0 ? value : 0.0);
  return text;
}

}  // namespace

std::string StatusHex(LONG status) {
  char text[16];
  // The cast shows a negative status as its 32-bit pattern, e.g. -1 as 0xFFFFFFFF.
  snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
  return text;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    size_t length = Utf8Length(text, i);
    // Each invalid byte is replaced on its own and scanning resumes at the next byte.
    if (length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\u%04X", c);
      out += escaped;
    } else {
      // A valid multi-byte sequence is copied whole.
      out.append(text, i, length);
    }
    i += length;
  }
  return out + "\"";
}

std::string XmlText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t length = Utf8Length(text, i);
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Control characters other than tab, newline and carriage return cannot appear in XML 1.0, so
    // they are replaced like invalid bytes.
    if (length == 0 || (c < 0x20 && c != '\n' && c != '\t' && c != '\r')) {
      out += kReplacement;
      i += length ? length : 1;
      continue;
    }
    // Quotes are escaped because the text goes into double-quoted attributes; newline, carriage
    // return and tab become character references, since a parser turns literal ones into spaces in
    // an attribute value.
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else if (c == '\n') out += "&#10;";
    else if (c == '\r') out += "&#13;";
    else if (c == '\t') out += "&#9;";
    else out.append(text, i, length);
    i += length;
  }
  return out;
}

std::string ReportJson(const RunReport& report) {
  std::string out = "{\n";
  out += "  \"sequence\": " + JsonString(report.sequence) + ",\n";
  out += "  \"file\": " + JsonString(report.file) + ",\n";
  out += "  \"repeat\": " + std::to_string(report.repeat) + ",\n";
  out += "  \"steps\": [";
  for (size_t i = 0; i < report.steps.size(); ++i) {
    const StepRow& row = report.steps[i];
    // A comma goes before every row but the first, and each row starts on its own line.
    out += i ? ",\n    {" : "\n    {";
    out += "\"name\": " + JsonString(row.name);
    out += ", \"component\": " + JsonString(row.component);
    // The repetition key appears only when the sequence was repeated.
    if (report.repeat > 1) out += ", \"repetition\": " + std::to_string(row.repetition);
    out += ", \"ran\": " + std::string(row.ran ? "true" : "false");
    if (row.ran) {
      // A row that did not run gets nulls in all three status keys, so every row has the same
      // keys.
      out += ", \"status\": " + std::to_string(static_cast<long>(row.status));
      out += ", \"statusHex\": " + JsonString(StatusHex(row.status));
      out += ", \"meaning\": " + JsonString(row.meaning);
    } else {
      out += ", \"status\": null, \"statusHex\": null, \"meaning\": null";
    }
    out += ", \"failed\": " + std::string(row.failed ? "true" : "false");
    out += ", \"timeMs\": " + Number(row.milliseconds);
    out += ", \"simulatedStart\": " + Number(row.simulatedStart);
    out += ", \"simulatedSeconds\": " + Number(row.simulatedSeconds);
    out += ", \"outputs\": {";
    for (size_t k = 0; k < row.outputs.size(); ++k)
      out += (k ? ", " : "") + JsonString(row.outputs[k].first) + ": " + JsonString(row.outputs[k].second);
    out += "}";
    if (!row.note.empty()) out += ", \"note\": " + JsonString(row.note);
    out += "}";
  }
  // An empty step list stays on one line as [].
  out += report.steps.empty() ? "],\n" : "\n  ],\n";
  out += "  \"controllers\": [";
  for (size_t i = 0; i < report.controllers.size(); ++i)
    out += (i ? ", " : "") + std::string("{\"name\": ") + JsonString(report.controllers[i].name) +
           ", \"simulatedSeconds\": " + Number(report.controllers[i].simulatedSeconds) + "}";
  out += "],\n";
  out += "  \"ok\": " + std::string(report.anyFailed ? "false" : "true") + "\n";
  out += "}\n";
  return out;
}

bool WriteJunit(const std::string& path, const RunReport& report, std::string* message) {
  int failures = 0;
  double total = 0.0;
  for (const StepRow& row : report.steps) {
    failures += row.failed ? 1 : 0;
    total += row.milliseconds / 1000.0;
  }
  // The suite is named after the sequence, or after the file when the sequence has no name.
  std::string suite = report.sequence.empty() ? report.file : report.sequence;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<testsuites name=\"mcsteps\" tests=\"" + std::to_string(report.steps.size()) + "\" failures=\"" +
         std::to_string(failures) + "\" errors=\"0\" time=\"" + Seconds(total) + "\">\n";
  out += "  <testsuite name=\"" + XmlText(suite) + "\" tests=\"" + std::to_string(report.steps.size()) +
         "\" failures=\"" + std::to_string(failures) + "\" errors=\"0\" skipped=\"0\" time=\"" + Seconds(total) +
         "\">\n";
  out += "    <properties><property name=\"file\" value=\"" + XmlText(report.file) + "\"/></properties>\n";
  for (const StepRow& row : report.steps) {
    std::string name = row.name;
    // With --repeat each run of a step is its own test case, its name followed by " (run N)".
    if (report.repeat > 1) name += " (run " + std::to_string(row.repetition) + ")";
    out += "    <testcase name=\"" + XmlText(name) + "\" classname=\"" + XmlText(suite + "." + row.component) +
           "\" time=\"" + Seconds(row.milliseconds / 1000.0) + "\"";
    std::string details;
    for (const auto& output : row.outputs) details += output.first + "=" + output.second + "\n";
    if (!row.note.empty()) details += row.note + "\n";
    // A passing step with no outputs and no note becomes an empty element.
    if (!row.failed && details.empty()) {
      out += "/>\n";
      continue;
    }
    out += ">\n";
    if (row.failed) {
      // A failed row that never got a status failed in a verb, so its message and type say that
      // instead of a hex status.
      std::string result = row.ran ? StatusHex(row.status) + " " + row.meaning : "a verb failed";
      out += "      <failure message=\"" + XmlText(result) + "\" type=\"" +
             XmlText(row.ran ? StatusHex(row.status) : "verb") + "\">" + XmlText(result + "\n" + details) +
             "</failure>\n";
    }
    if (!details.empty()) out += "      <system-out>" + XmlText(details) + "</system-out>\n";
    out += "    </testcase>\n";
  }
  out += "  </testsuite>\n</testsuites>\n";

  FILE* file = fopen(path.c_str(), "w");
  if (!file) {
    *message = path + ": cannot be written";
    return false;
  }
  bool written = fwrite(out.data(), 1, out.size(), file) == out.size();
  // fclose is checked too, since buffered data may first fail to reach the file there.
  written = fclose(file) == 0 && written;
  if (!written) *message = path + ": cannot be written";
  return written;
}

}  // namespace mcsteps
