// ControllerRoutines: the named routines a simulated controller can run,
// each a list of moves (axis mask and targets in selection order) carried
// out in order. Names are exact and case-sensitive. Not synchronised: the
// controller calls it under its own lock.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ComponentTypes.h"

struct RoutineMove {
  SHORT axisMask;
  std::vector<double> targets;
};

class ControllerRoutines {
 public:
  // Appends a move to the routine called name, creating the routine.
  void Append(const std::wstring& name, const RoutineMove& move) { m_Routines[name].push_back(move); }
  // The moves of the routine called name, or null when there is none.
  const std::vector<RoutineMove>* Find(const std::wstring& name) const {
    auto found = m_Routines.find(name);
    return found == m_Routines.end() ? nullptr : &found->second;
  }
  void Clear() { m_Routines.clear(); }

 private:
  std::map<std::wstring, std::vector<RoutineMove>> m_Routines;
};
