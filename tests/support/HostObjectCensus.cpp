/*
 * Counts the live objects of each host module by loading the module by name and asking a newly
 * created "ObjectCensus" component for its count. The per-module counts are collected into a map,
 * which the sum and the message text are both built from. Each query creates and releases its own
 * census object.
 */
#include "HostObjectCensus.h"

#include "HostCensus.h"
#include "HostLoader.h"

namespace {

const char* const kHostModules[] = {"Brindal", "Quorvel", "Streams", "MotionSimulation"};

long LiveObjectsOf(const char* name) {
  LoadedComponentModule module;
  std::string error;
  // A module that cannot be loaded, has no census component or fails the query yields -1, never a
  // partial count.
  if (!LoadComponentModule(name, &module, &error)) return -1;
  CREATEFUNCTION create = ComponentCreateFunction(module, L"ObjectCensus");
  IObjectCensus* census = nullptr;
  if (!create || create(nullptr, &IID_IObjectCensus, reinterpret_cast<void**>(&census)) < 0 || !census) return -1;
  LONG count = -1;
  LONG status = census->get_LiveObjects(&count);
  census->Release();
  // The census object is alive while it counts; e.g. a reported 13 means 12 other objects.
  return status < 0 ? -1 : count - 1;  // not the census object itself
}

}  // namespace

std::map<std::string, long> LiveHostObjectsByModule() {
  std::map<std::string, long> counts;
  for (const char* name : kHostModules) counts[name] = LiveObjectsOf(name);
  return counts;
}

long LiveHostObjects() {
  long sum = 0;
  for (const auto& entry : LiveHostObjectsByModule()) {
    // One unaskable module makes the whole sum -1 instead of an undercount.
    if (entry.second < 0) return -1;
    sum += entry.second;
  }
  return sum;
}

std::string LiveHostObjectsText() {
  std::string text;
  for (const auto& entry : LiveHostObjectsByModule()) {
    if (!text.empty()) text += ", ";
    text += entry.first + " " + std::to_string(entry.second);
  }
  return text;
}
