// Counting the host's live objects: each host module (Brindal, Quorvel,
// Streams, MotionSimulation) is asked through its "ObjectCensus" component how many
// of its objects are alive, not counting the census object itself. A test
// reads the count before and after a scenario: a difference is an object
// (and a reference) that was not given back.
#pragma once

#include <map>
#include <string>

// Live objects per host module; a module that cannot be loaded or asked is
// listed with -1.
std::map<std::string, long> LiveHostObjectsByModule();

// The sum over the host modules; -1 when one of them could not be asked.
long LiveHostObjects();

// "Brindal 3, Quorvel 12, ..." for messages.
std::string LiveHostObjectsText();
