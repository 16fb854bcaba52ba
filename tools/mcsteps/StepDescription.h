// What a step shows of itself: parameters, inputs, verbs and property pages,
// read through its interfaces.
#pragma once

#include <string>
#include <vector>

#include "SmartPtr.h"
#include "StepInterfaces.h"
#include "StringsAndVariants.h"

namespace mcsteps {

struct ParameterInfo {
  std::string name;
  SmartPtr<IVariant> value;
  LONG flags = 0;
  std::string descriptor;  // the text of a string descriptor (a choice list)
  bool bound = false;      // the descriptor is a binding
};

struct InputInfo {
  std::string name;
  IID iid;
  std::string kind;  // the interface the input accepts, by name
};

struct VerbInfo {
  std::string name;  // empty for a separator
  LONG action = 0;
};

std::vector<ParameterInfo> ParametersOf(IUnknown* step);
std::vector<InputInfo> InputsOf(IUnknown* step);
std::vector<VerbInfo> VerbsOf(IUnknown* step);
std::vector<std::string> PagesOf(IUnknown* step);
// The flags word in words: "real", "transient", "choice", ...
std::string FlagWords(LONG flags);

}  // namespace mcsteps
