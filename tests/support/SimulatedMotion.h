// Helpers for tests that drive the host's simulated motion (module MotionSimulation):
// host vectors to and from std::vector, the controller's positions and its
// command log. Call them inside a HostFixture test.
#pragma once

#include <string>
#include <vector>

#include "Collections.h"
#include "HostMotion.h"
#include "MotionInterfaces.h"

// A new host "DblVector" holding values, one reference; null on failure.
IDblVector* NewDblVector(const std::vector<double>& values);
// The entries of a host vector; empty for null.
std::vector<double> DblVectorValues(IDblVector* vector);
// The controller's current positions (get_Position), entry i = axis i.
std::vector<double> ControllerPositions(IMotionControl* controller);
// The controller's command log, oldest first.
std::vector<std::wstring> ControllerCalls(ISimulatedController* controller);
