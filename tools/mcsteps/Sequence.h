// The contents of a sequence file: devices, then steps run in order.
// Every item remembers the line it came from, so that the checks made before
// anything runs can say where a name is wrong.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "MotionProfile.h"

namespace mcsteps {

struct AxisSetup {
  int line = 0;
  int index = 0;
  AxisLimits limits;
  double softMin = -std::numeric_limits<double>::infinity();
  double softMax = std::numeric_limits<double>::infinity();
  bool hasPosition = false;
  double position = 0.0;
  int status = -1;  // -1: as created; otherwise enabled/homed/fault bits
};

// An injected failure: an axis fault, or a controller state other than
// ready, at a simulated time or at the n-th motion command (Move, Home, Jog
// or RunRoutine, counted from 1).
struct FaultSetup {
  int line = 0;
  int axis = -1;      // the faulted axis, or -1 for a state change
  int state = 0;      // the controller state for a state change
  double atTime = -1.0;
  int atCommand = 0;
};

struct RoutineMove {
  int line = 0;
  int mask = -1;
  std::vector<double> target;
};

struct RoutineSetup {
  int line = 0;
  std::string name;
  std::vector<RoutineMove> moves;
};

struct ControllerSetup {
  int line = 0;
  std::string name;
  int axes = 4;
  int state = 1;
  AxisLimits limits;  // for axes without their own
  std::vector<AxisSetup> axisSetups;
  std::vector<FaultSetup> faults;
  std::vector<RoutineSetup> routines;
};

// A controller of CiA 402 drives on a Modbus TCP server (module Fieldbus):
// its configuration text as the "DriveController" component reads it.
struct DriveControllerSetup {
  int line = 0;
  std::string name;
  std::string config;
};

struct CarriageSetup {
  int line = 0;
  std::string name;
  int joints = 3;
  double link1 = 200.0, link2 = 150.0;
  int elbow = 1;
};

struct ScannerSetup {
  int line = 0;
  std::string name;
  bool hasProfile = false;
  std::vector<double> lateral, range;
};

struct PointSetup {
  int line = 0;
  std::string name;
  double x = 0, y = 0, z = 0;
};

struct ParameterSetting {
  int line = 0;
  std::string name;
  std::string value;
};

struct InputBinding {
  int line = 0;
  std::string input;   // the step's input name
  std::string device;  // a device name
};

struct ParameterBinding {
  int line = 0;
  std::string parameter;  // the step's parameter name
  std::string source;     // "step.Parameter" or a device name
};

struct VerbCall {
  int line = 0;
  std::string name;
};

struct StepSetup {
  int line = 0;
  std::string name;
  std::string component;
  bool hasAxes = false;
  int axisMask = -1;
  bool run = true;  // false: configure and call verbs only
  std::vector<ParameterSetting> parameters;
  std::vector<InputBinding> inputs;
  std::vector<ParameterBinding> bindings;
  std::vector<VerbCall> verbs;
};

// One entry of the run order: a step, or a pause of simulated time.
struct SequenceEntry {
  int step = -1;         // index into steps, or -1 for a wait
  double waitSeconds = 0.0;
  int line = 0;
};

struct Sequence {
  std::string file;
  std::string name;
  std::vector<ControllerSetup> controllers;
  std::vector<DriveControllerSetup> driveControllers;
  std::vector<CarriageSetup> carriages;
  std::vector<ScannerSetup> scanners;
  std::vector<PointSetup> points;
  std::vector<StepSetup> steps;
  std::vector<SequenceEntry> order;
};

}  // namespace mcsteps
