/*
 * Reads a sequence file with libxml2 into a Sequence, checking only its form and collecting every
 * problem with its line rather than stopping at the first. Reader walks the tree: ReadChildren
 * hands each element to a ReadX method, which checks the allowed attributes, reads values through
 * Number, Integer, Boolean, Numbers or Axes, and appends a setup to the Sequence. A bad value
 * records a problem and is replaced by its fallback, so reading goes on and later problems are
 * still found. Each step and wait is also appended to the run order, in document order. ParseAxes
 * is declared for use beyond the reader.
 */
#include "SequenceFile.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <math.h>
#include <stdlib.h>

#include <limits>
#include <set>
#include <sstream>

#include "NumberReading.h"

namespace mcsteps {

namespace {

// Holds no state but the problem list it appends to; the list belongs to the caller of
// ReadSequenceFile, and every check in the reader adds to it instead of returning early.
struct Reader {
  std::vector<SequenceProblem>* problems;

  // The line libxml2 recorded for the element, which is what every problem and every setup's line
  // field carries.
  int Line(xmlNodePtr node) { return static_cast<int>(xmlGetLineNo(node)); }
  void Problem(xmlNodePtr node, const std::string& message) { problems->push_back({Line(node), message}); }

  static std::string Name(xmlNodePtr node) { return reinterpret_cast<const char*>(node->name); }

  bool Has(xmlNodePtr node, const char* attribute) {
    return xmlHasProp(node, reinterpret_cast<const xmlChar*>(attribute)) != nullptr;
  }
  // An absent attribute and an empty one both give "", so callers that must tell them apart check
  // Has first.
  std::string Text(xmlNodePtr node, const char* attribute) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(attribute));
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
  }
  // Trims spaces, tabs and line ends at both ends; content that is all whitespace gives an empty
  // string. Used for a parameter value written as element text.
  std::string Content(xmlNodePtr node) {
    xmlChar* value = xmlNodeGetContent(node);
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
  }
  // Only the listed attributes may appear.
  void Allow(xmlNodePtr node, std::initializer_list<const char*> names) {
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
      std::string name = reinterpret_cast<const char*>(attribute->name);
      bool known = false;
      std::string expected;
      for (const char* allowed : names) {
        known = known || name == allowed;
        expected += expected.empty() ? std::string(allowed) : std::string(", ") + allowed;
      }
      if (!known) Problem(node, "unknown attribute \"" + name + "\" of <" + Name(node) + ">; expected one of: " + expected);
    }
  }
  // Missing and empty are reported with different messages; both return "", so reading continues
  // with an empty name.
  std::string Required(xmlNodePtr node, const char* attribute) {
    if (!Has(node, attribute)) {
      Problem(node, "<" + Name(node) + "> needs the attribute \"" + attribute + "\"");
      return std::string();
    }
    std::string text = Text(node, attribute);
    if (text.empty()) Problem(node, "attribute \"" + std::string(attribute) + "\" of <" + Name(node) + "> is empty");
    return text;
  }
  // An absent attribute gives the fallback without a problem; a malformed or out-of-range one
  // records a problem and also gives the fallback, so the setup still gets a usable value.
  double Number(xmlNodePtr node, const char* attribute, double fallback) {
    if (!Has(node, attribute)) return fallback;
    std::string text = Text(node, attribute);
    double value = 0.0;
    switch (ReadReal(text, &value)) {
      case NumberReading::kRead:
        return value;
      case NumberReading::kOutOfRange:
        Problem(node, "attribute \"" + std::string(attribute) + "\" of <" + Name(node) +
                          "> is beyond the range of a number: \"" + text + "\"");
        return fallback;
      default:
        Problem(node, "attribute \"" + std::string(attribute) + "\" of <" + Name(node) + "> should be a number, not \"" + text + "\"");
        return fallback;
    }
  }
  // Reads into int32_t, so the accepted range is that of a 32-bit integer whatever the size of
  // int; failures behave as in Number.
  int Integer(xmlNodePtr node, const char* attribute, int fallback) {
    if (!Has(node, attribute)) return fallback;
    std::string text = Text(node, attribute);
    int32_t value = 0;
    switch (ReadInteger32(text, &value)) {
      case NumberReading::kRead:
        return value;
      case NumberReading::kOutOfRange:
        Problem(node, "attribute \"" + std::string(attribute) + "\" of <" + Name(node) + "> should be an integer " +
                          RangeText(INT32_MIN, INT32_MAX) + ", not \"" + text + "\"");
        return fallback;
      default:
        Problem(node, "attribute \"" + std::string(attribute) + "\" of <" + Name(node) + "> should be an integer, not \"" + text + "\"");
        return fallback;
    }
  }
  // Commas count as spaces, so "1, 2 nan" gives {1, 2, NaN}; the exact word "nan" is accepted. At
  // the first bad word the whole list is dropped and an empty vector returned, which the callers'
  // size checks then also notice. An absent attribute gives an empty vector.
  std::vector<double> Numbers(xmlNodePtr node, const char* attribute) {
    std::vector<double> values;
    std::string text = Text(node, attribute);
    for (char& c : text) if (c == ',') c = ' ';
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
      double value = 0.0;
      if (word == "nan") {
        values.push_back(std::numeric_limits<double>::quiet_NaN());  // a sample without a return
        continue;
      }
      if (ReadReal(word, &value) != NumberReading::kRead) {
        Problem(node, "attribute \"" + std::string(attribute) + "\" of <" + Name(node) + "> should be numbers, not \"" + word + "\"");
        return std::vector<double>();
      }
      values.push_back(value);
    }
    return values;
  }
  // When the text cannot be parsed, ParseAxes leaves the mask untouched, so it stays -1 (all axes)
  // alongside the recorded problem.
  int Axes(xmlNodePtr node, const char* attribute) {
    int mask = -1;
    if (!ParseAxes(Text(node, attribute), &mask))
      Problem(node, "attribute \"" + std::string(attribute) + "\" of <" + Name(node) +
                        "> should be \"all\", a mask such as 0x0005, or axis numbers such as \"0 2\"");
    return mask;
  }
  bool Boolean(xmlNodePtr node, const char* attribute, bool fallback) {
    if (!Has(node, attribute)) return fallback;
    std::string text = Text(node, attribute);
    // Only these three spellings of each value are accepted, compared exactly, so "True" is a
    // problem.
    if (text == "true" || text == "1" || text == "yes") return true;
    if (text == "false" || text == "0" || text == "no") return false;
    Problem(node, "attribute \"" + std::string(attribute) + "\" of <" + Name(node) + "> should be true or false");
    return fallback;
  }
  void Unexpected(xmlNodePtr node, xmlNodePtr parent, const char* expected) {
    Problem(node, "unexpected element <" + Name(node) + "> in <" + Name(parent) + ">; expected " + expected);
  }

  // Relies on ReadController having read the axis count and the controller's limits before its
  // children, because the index range and the default speed and acceleration come from them.
  void ReadAxis(xmlNodePtr node, ControllerSetup* controller) {
    Allow(node, {"index", "speed", "acceleration", "min", "max", "position", "enabled", "homed", "fault"});
    AxisSetup axis;
    axis.line = Line(node);
    axis.index = Integer(node, "index", -1);
    if (axis.index < 0 || axis.index >= controller->axes)
      Problem(node, "<axis> needs an index from 0 to " + std::to_string(controller->axes - 1));
    axis.limits.speed = Number(node, "speed", controller->limits.speed);
    axis.limits.acceleration = Number(node, "acceleration", controller->limits.acceleration);
    if (axis.limits.speed <= 0 || axis.limits.acceleration <= 0) Problem(node, "speed and acceleration must be positive");
    axis.softMin = Number(node, "min", axis.softMin);
    axis.softMax = Number(node, "max", axis.softMax);
    // Presence is kept apart from the value because 0.0 is a valid position and cannot mean "not
    // given".
    axis.hasPosition = Has(node, "position");
    axis.position = Number(node, "position", 0.0);
    // Status stays -1 unless one of the three is given; then enabled defaults to true, homed and
    // fault to false. Example: only homed="yes" gives 1 | 2 = 3; fault sets the top bit, making
    // the status negative.
    if (Has(node, "enabled") || Has(node, "homed") || Has(node, "fault")) {
      axis.status = (Boolean(node, "enabled", true) ? 1 : 0) | (Boolean(node, "homed", false) ? 2 : 0);
      if (Boolean(node, "fault", false)) axis.status |= static_cast<int>(0x80000000u);
    }
    controller->axisSetups.push_back(axis);
  }

  void ReadFault(xmlNodePtr node, ControllerSetup* controller) {
    Allow(node, {"axis", "state", "atTime", "atCommand"});
    FaultSetup fault;
    fault.line = Line(node);
    fault.axis = Integer(node, "axis", -1);
    fault.state = Integer(node, "state", 0);
    fault.atTime = Number(node, "atTime", -1.0);
    fault.atCommand = Integer(node, "atCommand", 0);
    // Both or neither of axis and state is a problem: a fault is exactly one of an axis fault or a
    // state change.
    if (Has(node, "axis") == Has(node, "state")) Problem(node, "<fault> needs either \"axis\" or \"state\"");
    if (Has(node, "axis") && (fault.axis < 0 || fault.axis >= controller->axes))
      Problem(node, "<fault> axis should be from 0 to " + std::to_string(controller->axes - 1));
    // Exactly one trigger is allowed; the fallbacks -1 and 0 mean "not given", so atTime="0"
    // counts as given and atCommand="0" does not.
    if ((fault.atTime >= 0.0) == (fault.atCommand > 0))
      Problem(node, "<fault> needs either \"atTime\" (seconds, not negative) or \"atCommand\" (from 1)");
    controller->faults.push_back(fault);
  }

  void ReadRoutine(xmlNodePtr node, ControllerSetup* controller) {
    Allow(node, {"name"});
    RoutineSetup routine;
    routine.line = Line(node);
    routine.name = Required(node, "name");
    for (xmlNodePtr child = node->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      if (Name(child) != "move") {
        Unexpected(child, node, "<move>");
        continue;
      }
      Allow(child, {"axes", "target"});
      RoutineMove move;
      move.line = Line(child);
      move.mask = Has(child, "axes") ? Axes(child, "axes") : -1;
      // Called only to report a missing or empty target; the values come from Numbers on the next
      // line.
      Required(child, "target");
      move.target = Numbers(child, "target");
      routine.moves.push_back(move);
    }
    if (routine.moves.empty()) Problem(node, "<routine> needs at least one <move>");
    controller->routines.push_back(routine);
  }

  void ReadController(xmlNodePtr node, Sequence* sequence) {
    Allow(node, {"name", "axes", "state", "speed", "acceleration"});
    ControllerSetup controller;
    controller.line = Line(node);
    controller.name = Required(node, "name");
    controller.axes = Integer(node, "axes", 4);
    if (controller.axes < 0 || controller.axes > 32) Problem(node, "<controller> axes should be from 0 to 32");
    controller.state = Integer(node, "state", 1);
    controller.limits.speed = Number(node, "speed", controller.limits.speed);
    controller.limits.acceleration = Number(node, "acceleration", controller.limits.acceleration);
    if (controller.limits.speed <= 0 || controller.limits.acceleration <= 0)
      Problem(node, "speed and acceleration must be positive");
    for (xmlNodePtr child = node->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      std::string name = Name(child);
      if (name == "axis") ReadAxis(child, &controller);
      else if (name == "fault") ReadFault(child, &controller);
      else if (name == "routine") {
        ReadRoutine(child, &controller);
        // Compares only the routine just added with the earlier ones, so each duplicate is
        // reported once, at the later definition's line.
        for (size_t i = 0; i + 1 < controller.routines.size(); ++i)
          if (controller.routines[i].name == controller.routines.back().name)
            Problem(child, "routine \"" + controller.routines.back().name + "\" is defined twice");
      }
      else Unexpected(child, node, "<axis>, <fault> or <routine>");
    }
    sequence->controllers.push_back(controller);
  }

  // The attributes become the component's configuration text; the
  // component checks the values when the devices are made.
  void ReadDriveController(xmlNodePtr node, Sequence* sequence) {
    Allow(node, {"name", "address", "port", "timeout", "motion-timeout", "word-order"});
    DriveControllerSetup drives;
    drives.line = Line(node);
    drives.name = Required(node, "name");
    // Only checks that port is present and not empty; its text is added by the loop below.
    Required(node, "port");
    for (const char* key : {"address", "port", "timeout", "motion-timeout", "word-order"})
      if (Has(node, key)) drives.config += std::string(key) + "=" + Text(node, key) + " ";
    drives.config += "\n";
    for (xmlNodePtr child = node->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      std::string name = Name(child);
      if (name == "axis") {
        Allow(child, {"unit", "scale", "speed", "acceleration", "homing-method"});
        Required(child, "unit");
        // Each axis becomes one line, e.g. unit="mm" scale="1000" gives "axis unit=mm scale=1000".
        drives.config += "axis";
        for (const char* key : {"unit", "scale", "speed", "acceleration", "homing-method"})
          if (Has(child, key)) drives.config += std::string(" ") + key + "=" + Text(child, key);
        drives.config += "\n";
      } else if (name == "map") {
        Allow(child, {"object", "register"});
        std::string object = Required(child, "object"), address = Required(child, "register");
        // Each map becomes a line "map OBJECT=REGISTER".
        drives.config += "map " + object + "=" + address + "\n";
      } else {
        Unexpected(child, node, "<axis> or <map>");
      }
    }
    sequence->driveControllers.push_back(drives);
  }

  void ReadCarriage(xmlNodePtr node, Sequence* sequence) {
    Allow(node, {"name", "joints", "link1", "link2", "elbow"});
    CarriageSetup carriage;
    carriage.line = Line(node);
    carriage.name = Required(node, "name");
    carriage.joints = Integer(node, "joints", 3);
    carriage.link1 = Number(node, "link1", 200.0);
    carriage.link2 = Number(node, "link2", 150.0);
    // Any spelling other than "negative" still sets elbow to 1, after the problem for an unknown
    // one has been recorded.
    std::string elbow = Has(node, "elbow") ? Text(node, "elbow") : "positive";
    if (elbow != "positive" && elbow != "negative") Problem(node, "elbow should be \"positive\" or \"negative\"");
    carriage.elbow = elbow == "negative" ? -1 : 1;
    sequence->carriages.push_back(carriage);
  }

  void ReadScanner(xmlNodePtr node, Sequence* sequence) {
    Allow(node, {"name", "lateral", "range"});
    ScannerSetup scanner;
    scanner.line = Line(node);
    scanner.name = Required(node, "name");
    // Either attribute alone turns the profile on; the missing one then reads as an empty list,
    // which fails the size check.
    if (Has(node, "lateral") || Has(node, "range")) {
      scanner.hasProfile = true;
      scanner.lateral = Numbers(node, "lateral");
      scanner.range = Numbers(node, "range");
      if (scanner.lateral.size() != scanner.range.size() || scanner.lateral.empty())
        Problem(node, "<scanner> lateral and range need the same number of entries");
    }
    sequence->scanners.push_back(scanner);
  }

  void ReadPoint(xmlNodePtr node, Sequence* sequence) {
    Allow(node, {"name", "x", "y", "z"});
    PointSetup point;
    point.line = Line(node);
    point.name = Required(node, "name");
    point.x = Number(node, "x", 0.0);
    point.y = Number(node, "y", 0.0);
    point.z = Number(node, "z", 0.0);
    sequence->points.push_back(point);
  }

  void ReadStep(xmlNodePtr node, Sequence* sequence) {
    Allow(node, {"name", "component", "axes", "run"});
    StepSetup step;
    step.line = Line(node);
    step.component = Required(node, "component");
    // A step without a name is called after its component, so two unnamed steps of one component
    // share a name.
    step.name = Has(node, "name") ? Text(node, "name") : step.component;
    step.hasAxes = Has(node, "axes");
    if (step.hasAxes) step.axisMask = Axes(node, "axes");
    step.run = Boolean(node, "run", true);
    for (xmlNodePtr child = node->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      std::string name = Name(child);
      if (name == "parameter") {
        Allow(child, {"name", "value"});
        // The value attribute wins over element content; with neither, the value is empty.
        ParameterSetting setting{Line(child), Required(child, "name"), Has(child, "value") ? Text(child, "value") : Content(child)};
        step.parameters.push_back(setting);
      } else if (name == "input") {
        Allow(child, {"name", "device"});
        step.inputs.push_back({Line(child), Required(child, "name"), Required(child, "device")});
      } else if (name == "bind") {
        Allow(child, {"parameter", "to"});
        step.bindings.push_back({Line(child), Required(child, "parameter"), Required(child, "to")});
      } else if (name == "verb") {
        Allow(child, {"name"});
        step.verbs.push_back({Line(child), Required(child, "name")});
      } else {
        Unexpected(child, node, "<parameter>, <input>, <bind> or <verb>");
      }
    }
    // The index pushed is the step's position in steps, taken before the push, so order and steps
    // stay in step.
    sequence->order.push_back({static_cast<int>(sequence->steps.size()), 0.0, step.line});
    sequence->steps.push_back(step);
  }

  void ReadWait(xmlNodePtr node, Sequence* sequence) {
    Allow(node, {"seconds"});
    // Only reports a missing or empty value; the wait then lasts 0 seconds through Number's
    // fallback.
    Required(node, "seconds");
    double seconds = Number(node, "seconds", 0.0);
    if (seconds < 0.0) Problem(node, "<wait> seconds must not be negative");
    sequence->order.push_back({-1, seconds, Line(node)});
  }

  // <devices> and <steps> are only groupings: their children are read as if placed in the parent,
  // at any depth, so devices, steps and waits may appear anywhere and the run order follows the
  // document.
  void ReadChildren(xmlNodePtr parent, Sequence* sequence) {
    for (xmlNodePtr node = parent->children; node; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      std::string name = Name(node);
      if (name == "devices" || name == "steps") ReadChildren(node, sequence);
      else if (name == "controller") ReadController(node, sequence);
      else if (name == "drive-controller") ReadDriveController(node, sequence);
      else if (name == "carriage") ReadCarriage(node, sequence);
      else if (name == "scanner") ReadScanner(node, sequence);
      else if (name == "point") ReadPoint(node, sequence);
      else if (name == "step") ReadStep(node, sequence);
      else if (name == "wait") ReadWait(node, sequence);
      else Unexpected(node, parent, "<devices>, <steps>, <controller>, <drive-controller>, <carriage>, <scanner>, <point>, <step> or <wait>");
    }
  }
};

// Installed as libxml2's generic error handler so the parser prints nothing; the message is taken
// from xmlGetLastError instead.
void SilenceErrors(void*, const char*, ...) {}

}  // namespace

// Example: "0 2" sets bits 0 and 2, giving 5; "0x0005" gives the same. Both forms are narrowed
// through a 16-bit signed value, so any mask with bit 15 set becomes negative, and "0xFFFF" gives
// -1, the same as "all". A list with no numbers, or a number outside 0 to 15, is refused.
bool ParseAxes(const std::string& text, int* mask) {
  if (text == "all") {
    *mask = -1;
    return true;
  }
  int64_t value = 0;
  if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
    if (ReadInteger(text, 0, 0xFFFF, &value) != NumberReading::kRead) return false;
    *mask = static_cast<int>(static_cast<int16_t>(static_cast<uint16_t>(value)));
    return true;
  }
  std::string spaced = text;
  for (char& c : spaced) if (c == ',') c = ' ';
  std::istringstream in(spaced);
  std::string word;
  unsigned bits = 0;
  bool any = false;
  while (in >> word) {
    if (ReadInteger(word, 0, 15, &value) != NumberReading::kRead) return false;
    bits |= 1u << value;
    any = true;
  }
  if (!any) return false;
  *mask = static_cast<int>(static_cast<int16_t>(static_cast<uint16_t>(bits)));
  return true;
}

// Returns true only when the problem list is empty afterwards, so a caller passing a list that
// already holds entries gets false.
bool ReadSequenceFile(const std::string& path, Sequence* sequence, std::vector<SequenceProblem>* problems) {
  sequence->file = path;
  xmlSetGenericErrorFunc(nullptr, SilenceErrors);
  // XML_PARSE_NONET keeps the parser from fetching anything over the network; errors and warnings
  // are not printed.
  xmlDocPtr document = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!document) {
    const xmlError* error = xmlGetLastError();
    std::string message = error && error->message ? error->message : "cannot be read";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    problems->push_back({error ? error->line : 0, "not a well-formed sequence file: " + message});
    return false;
  }
  Reader reader{problems};
  xmlNodePtr root = xmlDocGetRootElement(document);
  if (!root || Reader::Name(root) != "sequence") {
    problems->push_back({root ? reader.Line(root) : 1, "expected the root element <sequence>"});
  } else {
    reader.Allow(root, {"name"});
    sequence->name = reader.Text(root, "name");
    reader.ReadChildren(root, sequence);
    // A file of devices and waits only is refused; reaching this check needs the root to be
    // <sequence>.
    if (sequence->steps.empty()) problems->push_back({reader.Line(root), "<sequence> has no <step>"});
  }
  xmlFreeDoc(document);
  return problems->empty();
}

}  // namespace mcsteps
