/*
 * Builds the objects a sequence describes and wires them together: devices first (timed
 * controllers, drive controllers, carriages, scanners, points), then one component per step, then
 * checks of each step's parameters, axis selection, inputs, bindings and verbs against what the
 * component declares. Build stops before any value is set if these stages reported anything, so
 * all naming and typing problems come out together; it then applies the values, optionally loads
 * saved values and checks them again, and binds inputs and parameter sources through name monikers
 * in one named collection holding every device and step. Save and Load keep steps in an XML or a
 * folder stream chosen by the path, and CallVerbs runs a step's verbs, counting a controller's
 * host failures as a failure of the verb.
 */
#include "Workbench.h"

#include <stdio.h>
#include <stdlib.h>

#include "HostInputs.h"
#include "HostMotion.h"
#include "HostObjects.h"
#include "HostStreams.h"
#include "Inputs.h"
#include "MotionInterfaces.h"
#include "NumberReading.h"
#include "StepDescription.h"
#include "TracedDevices.h"
#include "UserInterface.h"

namespace mcsteps {

// Build lists these names in its message when a step names a component the module cannot create.
const std::vector<std::wstring>& StepComponentNames() {
  static const std::vector<std::wstring> names = {
      L"MCHomeStep",  L"MCMoveStep",   L"MCMoveOffsetStep", L"MCPosition",     L"MCVerifyPos",    L"MCInitialize",
      L"MCRunProgram", L"MCCarriageMapStep", L"MCScannerRead", L"MCScannerWrite", L"MCJog",          L"MCStop",
  };
  return names;
}

namespace {

// The names joined with ", ", or "(none)" for an empty list, so a message never ends in a bare
// "expected one of: ".
std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "(none)" : text;
}

// Returns a collection moniker carrying the given name with one reference for the caller, or null
// when the host makes no moniker, no string, or put_Name fails; on those paths the SmartPtrAttach
// releases the moniker.
IUnknown* NewMoniker(const std::string& name) {
  SmartPtrAttach<IUnknown> moniker(static_cast<IUnknown*>(CreateNamed(L"CollectionMoniker", IID_ICollectionMoniker)));
  SmartPtrIID<ICollectionMonikerEdit, &IID_ICollectionMonikerEdit> edit(moniker.Get());
  SmartPtrAttach<IString> text(NewString(Wide(name)));
  if (!edit || !text || edit->put_Name(text) < 0) return nullptr;
  return moniker.Detach();
}

// The value text typed after the parameter's kind (flags), else after its
// current value: an integer parameter takes a 32-bit integer, a real one a
// number, anything else an integer or a number when the text reads as one,
// else the text as a string. Null when the text does not fit, with what the
// parameter takes in *expected.
IVariant* TypedValue(IVariant* current, LONG flags, const std::string& text, std::string* expected) {
  SmartPtrAttach<IVariant> value(NewVariant());
  if (!value) return nullptr;
  // The kind starts as the current value's number kind; flags that name the parameter real or
  // integer override it and mark it typed, and a typed parameter refuses text that does not read
  // as its kind.
  LONG kind = current ? current->IsNumber() : VARIANT_NOT_NUMBER;
  bool typed = false;
  if ((flags & PARAMFLAG_KIND) == PARAMKIND_REAL || (flags & PARAMFLAG_KIND) == PARAMKIND_INTEGER) {
    kind = (flags & PARAMFLAG_KIND) == PARAMKIND_REAL ? VARIANT_REAL : VARIANT_INTEGER;
    typed = true;
  }
  // An untyped parameter whose current value is a string keeps any text as a string, so "12" stays
  // the text "12" there.
  bool isString = !typed && current && current->IsString();
  const std::string integerRange = "an integer " + RangeText(INT32_MIN, INT32_MAX);
  int32_t integer = 0;
  // Both readings are made up front; the branches below pick which one counts.
  NumberReading asInteger = ReadInteger32(text, &integer);
  double real = 0.0;
  NumberReading asReal = ReadReal(text, &real);
  // For example, an untyped parameter holding 5 given "5000000000" takes this branch, since the
  // text is integer text too large for 32 bits, and is refused with the integer range instead of
  // becoming a real.
  if (kind == VARIANT_INTEGER && (typed || (!isString && asInteger == NumberReading::kOutOfRange))) {
    // An integer parameter, or one holding an integer given integer text
    // beyond 32 bits: that is not silently made a real.
    if (asInteger != NumberReading::kRead) {
      *expected = asInteger == NumberReading::kOutOfRange ? integerRange : "an integer";
      return nullptr;
    }
    value->put_Long(integer);
  } else if (kind == VARIANT_REAL && typed) {
    if (asReal != NumberReading::kRead) {
      *expected = asReal == NumberReading::kOutOfRange ? "a number within the range of a double" : "a number";
      return nullptr;
    }
    value->put_Double(real);
  } else if (!isString && asInteger == NumberReading::kRead) {
    value->put_Long(integer);
  } else if (!isString && asReal == NumberReading::kRead) {
    value->put_Double(real);
  } else if (!isString && asReal == NumberReading::kOutOfRange) {
    *expected = "a number within the range of a double";
    return nullptr;
  } else {
    // Any other text becomes a string value.
    SmartPtrAttach<IString> string(NewString(Wide(text)));
    value->put_String(string);
  }
  return value.Detach();
}

// The words of a choice list "Init|InitAndHome|...".
std::vector<std::string> ChoiceWords(const std::string& choices) {
  // Splits on every '|' and keeps empty words, so "a||b" gives three words and "a|" gives "a" and
  // an empty word.
  std::vector<std::string> words;
  size_t start = 0;
  for (;;) {
    size_t bar = choices.find('|', start);
    words.push_back(choices.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return words;
    start = bar + 1;
  }
}

// The value a parameter takes for text: typed after the parameter (see
// TypedValue); a choice parameter takes one of its choice words or that
// word's index, and nothing outside its list. Null when the text does not
// fit, with what the parameter takes in *expected.
IVariant* ParameterValue(IVariant* current, LONG flags, const std::string& choices, const std::string& text,
                         std::string* expected) {
  // A parameter counts as a choice only with the choice flag and a non-empty list; with an empty
  // list its text is typed as usual.
  bool choice = (flags & PARAMFLAG_CHOICEMASK) == PARAMFLAG_CHOICE && !choices.empty();
  if (!choice) return TypedValue(current, flags, text, expected);
  std::vector<std::string> words = ChoiceWords(choices);
  // A matching word is replaced by its index before typing, e.g. choices "Init|InitAndHome" and
  // text "InitAndHome" give "1"; other text goes on as given, so "1" selects the same word. With
  // repeated words the last match gives the index.
  std::string index = text;
  for (size_t i = 0; i < words.size(); ++i)
    if (words[i] == text) index = std::to_string(i);
  SmartPtrAttach<IVariant> value(TypedValue(current, flags, index, expected));
  // The value must be an integer from 0 to the word count less one, e.g. "2" is refused for a
  // two-word list; this message replaces any that TypedValue wrote.
  bool inList = value && value->IsNumber() == VARIANT_INTEGER && value->get_Long() >= 0 &&
                static_cast<size_t>(value->get_Long()) < words.size();
  if (!inList) {
    *expected = "one of " + choices + " or its index " + RangeText(0, static_cast<int64_t>(words.size()) - 1);
    return nullptr;
  }
  return value.Detach();
}

// The text a loaded value stands for, read again like a sequence file's
// value: a string as it is, an integer in decimal, a real always with a
// fraction or exponent (so that an integer parameter refuses it). Empty
// for an object or nothing, which are not values typed by a user.
bool LoadedText(IVariant* value, std::string* text) {
  // A null value stands for no text.
  if (!value) return false;
  LONG kind = value->IsNumber();
  if (kind == VARIANT_INTEGER) {
    *text = std::to_string(value->get_Long());
    return true;
  }
  if (kind == VARIANT_REAL) {
    *text = NumberText(value->get_Double());
    // A real whose text has no point, exponent or 'n' (as in inf or nan) gets ".0", so 3.0 reads
    // back as "3.0", a real, and an integer parameter refuses it.
    if (text->find_first_of(".eEn") == std::string::npos) *text += ".0";
    return true;
  }
  if (value->IsString()) {
    SmartPtrAttach<IString> string;
    value->get_String(&string);
    *text = Narrow(TextOf(string));
    return true;
  }
  return false;
}

}  // namespace

Workbench::Workbench(const LoadedComponentModule& module, const Sequence& sequence)
    : m_Module(module), m_Sequence(sequence) {}

Workbench::~Workbench() {
  // m_Controllers holds the reference each controller had from Create; it is released here.
  for (TimedController* controller : m_Controllers) controller->Release();
}

// Null for an unknown name; the map keeps its own reference to the returned object.
IUnknown* Workbench::Device(const std::string& name) const {
  auto found = m_Devices.find(name);
  return found == m_Devices.end() ? nullptr : found->second.Get();
}

void Workbench::CreateDevices(std::vector<SequenceProblem>* problems) {
  // Names are shared by every device kind, so the first setup with a name wins and any later one,
  // of any kind, is reported and skipped.
  auto claim = [&](const std::string& name, int line) {
    if (m_Devices.count(name)) {
      problems->push_back({line, "device name \"" + name + "\" is used twice"});
      return false;
    }
    return true;
  };
  for (const ControllerSetup& setup : m_Sequence.controllers) {
    if (!claim(setup.name, setup.line)) continue;
    TimedController* controller = TimedController::Create(setup);
    if (!controller) {
      problems->push_back({setup.line, "the host offers no SimulatedController"});
      continue;
    }
    m_Controllers.push_back(controller);
    // Registered under its IMotionControl face; steps reach its other interfaces through
    // QueryInterface.
    m_Devices[setup.name] = static_cast<IMotionControl*>(controller);
  }
  for (const DriveControllerSetup& setup : m_Sequence.driveControllers) {
    if (!claim(setup.name, setup.line)) continue;
    // Made as IMotionControl but configured through IDriveControllerSetup; when the host makes
    // nothing, configure is null as well and is reported as missing.
    SmartPtrAttach<IUnknown> drives(static_cast<IUnknown*>(CreateNamed(L"DriveController", IID_IMotionControl)));
    SmartPtrIID<IDriveControllerSetup, &IID_IDriveControllerSetup> configure(drives.Get());
    if (!configure) {
      problems->push_back({setup.line, "the host offers no DriveController"});
      continue;
    }
    std::wstring text = Wide(setup.config);
    // The configuration text is handed as a length and a pointer into text, which lives until
    // Configure returns; on refusal the device's own last error becomes the message.
    if (configure->Configure({static_cast<LONG>(text.size()), text.c_str()}) < 0) {
      SmartPtrAttach<IString> error;
      configure->get_LastError(&error);
      problems->push_back({setup.line, "<drive-controller> " + Narrow(TextOf(error))});
      continue;
    }
    // The setup interface and the name are pushed together, so DriveErrors can pair them by index.
    m_DriveControllers.push_back(SmartPtr<IDriveControllerSetup>(configure.Get()));
    m_DriveControllerNames.push_back(setup.name);
    m_Devices[setup.name] = drives.Get();
  }
  for (const CarriageSetup& setup : m_Sequence.carriages) {
    if (!claim(setup.name, setup.line)) continue;
    SmartPtrAttach<IUnknown> carriage(static_cast<IUnknown*>(CreateNamed(L"SimulatedCarriage", IID_ICarriage)));
    SmartPtrIID<ISimulatedCarriage, &IID_ISimulatedCarriage> bench(carriage.Get());
    if (!bench) {
      problems->push_back({setup.line, "the host offers no SimulatedCarriage"});
      continue;
    }
    // A refused joint count or link length is reported, but the carriage is still registered, so
    // later checks know its name and do not add an unknown-device problem on top.
    if (bench->SetJointCount(static_cast<SHORT>(setup.joints)) < 0)
      problems->push_back({setup.line, "joints should be from 2 to 8"});
    if (bench->SetLinkLengths(setup.link1, setup.link2) < 0)
      problems->push_back({setup.line, "link lengths should be positive"});
    bench->SetElbow(setup.elbow);
    SmartPtrIID<ICarriage, &IID_ICarriage> inner(carriage.Get());
    // Steps see the tracing wrapper, never the host carriage; the wrapper's starting reference is
    // taken over by SmartPtrAttach.
    SmartPtrAttach<ICarriage> traced(new TracedCarriage(setup.name, inner));
    m_Devices[setup.name] = traced.Get();
  }
  for (const ScannerSetup& setup : m_Sequence.scanners) {
    if (!claim(setup.name, setup.line)) continue;
    SmartPtrAttach<IUnknown> scanner(static_cast<IUnknown*>(CreateNamed(L"SimulatedScanner", IID_IMCScanner)));
    SmartPtrIID<ISimulatedScanner, &IID_ISimulatedScanner> bench(scanner.Get());
    if (!bench) {
      problems->push_back({setup.line, "the host offers no SimulatedScanner"});
      continue;
    }
    if (setup.hasProfile) {
      SmartPtrAttach<IDblVector> lateral(NewVector(setup.lateral)), range(NewVector(setup.range));
      // A refused profile is reported, but the scanner is still registered for the same reason as
      // a carriage.
      if (bench->SetProfile(lateral, range) < 0) problems->push_back({setup.line, "the scanner profile was refused"});
    }
    SmartPtrIID<IMCScanner, &IID_IMCScanner> inner(scanner.Get());
    SmartPtrAttach<IMCScanner> traced(new TracedScanner(setup.name, inner));
    m_Devices[setup.name] = traced.Get();
  }
  for (const PointSetup& setup : m_Sequence.points) {
    if (!claim(setup.name, setup.line)) continue;
    SmartPtrAttach<IUnknown> point(static_cast<IUnknown*>(CreateNamed(L"Point", IID_IPoint)));
    SmartPtrIID<IPointEdit, &IID_IPointEdit> edit(point.Get());
    if (!edit) {
      problems->push_back({setup.line, "the host offers no Point"});
      continue;
    }
    edit->put_Coordinates(setup.x, setup.y, setup.z);
    m_Devices[setup.name] = point.Get();
  }
}

// Reports every mismatch between one step's settings in the sequence file and what its component
// declares, without stopping at the first. Build calls it only for steps whose component was
// created.
void Workbench::CheckStep(size_t index, std::vector<SequenceProblem>* problems) {
  const StepSetup& setup = m_Sequence.steps[index];
  IUnknown* step = m_Steps[index].object;
  std::vector<ParameterInfo> parameters = ParametersOf(step);
  std::vector<std::string> parameterNames;
  for (const ParameterInfo& parameter : parameters) parameterNames.push_back(parameter.name);
  // Index of the first parameter with that name, or -1 when there is none.
  auto findParameter = [&](const std::string& name) -> int {
    for (size_t i = 0; i < parameters.size(); ++i)
      if (parameters[i].name == name) return static_cast<int>(i);
    return -1;
  };

  for (const ParameterSetting& setting : setup.parameters) {
    int found = findParameter(setting.name);
    if (found < 0) {
      problems->push_back({setting.line, "step \"" + setup.name + "\" (" + setup.component + ") has no parameter \"" +
                                             setting.name + "\"; expected one of: " + Joined(parameterNames)});
      continue;
    }
    std::string expected;
    const ParameterInfo& info = parameters[static_cast<size_t>(found)];
    // The value is built only to test that the text fits the parameter, and is dropped;
    // ApplyParameters builds it again when it sets the values.
    SmartPtrAttach<IVariant> value(ParameterValue(info.value, info.flags, info.descriptor, setting.value, &expected));
    if (!value)
      problems->push_back({setting.line, "parameter \"" + setting.name + "\" of step \"" + setup.name + "\" takes " +
                                             expected + ", not \"" + setting.value + "\""});
  }

  if (setup.hasAxes) {
    // An axis selection needs the settings object and its edit interface; ApplyParameters relies
    // on this check when it sets the axis mask.
    SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> settings(step);
    SmartPtrIID<IMotionSettingsEdit, &IID_IMotionSettingsEdit> edit(settings.Get());
    if (!edit) problems->push_back({setup.line, "step \"" + setup.name + "\" (" + setup.component + ") has no axis selection"});
  }

  std::vector<InputInfo> inputs = InputsOf(step);
  std::vector<std::string> inputNames;
  for (const InputInfo& input : inputs) inputNames.push_back(input.name);
  for (const InputBinding& binding : setup.inputs) {
    const InputInfo* input = nullptr;
    // If input names repeat, the last one with the name is used.
    for (const InputInfo& candidate : inputs)
      if (candidate.name == binding.input) input = &candidate;
    if (!input) {
      problems->push_back({binding.line, "step \"" + setup.name + "\" has no input \"" + binding.input +
                                             "\"; expected one of: " + Joined(inputNames)});
      continue;
    }
    IUnknown* device = Device(binding.device);
    size_t dot = binding.device.find('.');
    // STEP.PARAMETER is tried only when no device has the whole name, so a device whose name holds
    // a dot takes precedence.
    if (!device && dot != std::string::npos) {
      // An earlier step's parameter, read live through the binding.
      std::string stepName = binding.device.substr(0, dot), parameter = binding.device.substr(dot + 1);
      bool known = false;
      // Only steps before this one are searched: a step cannot read its own or a later step's
      // parameters.
      for (size_t i = 0; i < index && !known; ++i) {
        if (m_Sequence.steps[i].name != stepName || !m_Steps[i].object) continue;
        for (const ParameterInfo& info : ParametersOf(m_Steps[i].object)) known = known || info.name == parameter;
      }
      if (!known)
        problems->push_back({binding.line, "input source \"" + binding.device +
                                               "\" is unknown; expected a device or STEP.PARAMETER of an earlier step"});
      continue;
    }
    if (!device) {
      std::vector<std::string> names;
      for (const auto& entry : m_Devices) names.push_back(entry.first);
      problems->push_back({binding.line, "unknown device \"" + binding.device + "\"; expected one of: " + Joined(names)});
      continue;
    }
    SmartPtr<IUnknown> answer;
    // A device can serve an input when it answers the input's interface; the reference that answer
    // carries is dropped again by the SmartPtr.
    if (device->QueryInterface(input->iid, reinterpret_cast<void**>(&answer)) < 0 || !answer)
      problems->push_back({binding.line, "device \"" + binding.device + "\" cannot serve input \"" + binding.input +
                                             "\" (expected a " + input->kind + ")"});
  }

  for (const ParameterBinding& binding : setup.bindings) {
    if (findParameter(binding.parameter) < 0) {
      problems->push_back({binding.line, "step \"" + setup.name + "\" has no parameter \"" + binding.parameter +
                                             "\" to bind; expected one of: " + Joined(parameterNames)});
      continue;
    }
    // A device name needs no further check as a parameter source.
    if (Device(binding.source)) continue;
    size_t dot = binding.source.find('.');
    // With no dot, substr takes the whole source as the step name; that case is refused just below
    // whether or not a step matched.
    std::string stepName = binding.source.substr(0, dot);
    int source = -1;
    // With repeated step names, the last earlier step with the name is the source.
    for (size_t i = 0; i < index; ++i)
      if (m_Sequence.steps[i].name == stepName) source = static_cast<int>(i);
    if (dot == std::string::npos || source < 0) {
      std::vector<std::string> earlier;
      for (size_t i = 0; i < index; ++i) earlier.push_back(m_Sequence.steps[i].name);
      problems->push_back({binding.line, "binding target \"" + binding.source +
                                             "\" is unknown; expected STEP.PARAMETER of an earlier step (" +
                                             Joined(earlier) + ") or a device name"});
      continue;
    }
    std::string parameter = binding.source.substr(dot + 1);
    bool known = false;
    std::vector<std::string> names;
    for (const ParameterInfo& info : ParametersOf(m_Steps[static_cast<size_t>(source)].object)) {
      known = known || info.name == parameter;
      names.push_back(info.name);
    }
    if (!known)
      problems->push_back({binding.line, "binding target \"" + binding.source + "\": step \"" + stepName +
                                             "\" has no parameter \"" + parameter + "\"; expected one of: " + Joined(names)});
  }

  // Verbs without a name are left out of the list, so they cannot be called from the sequence.
  std::vector<VerbInfo> verbs = VerbsOf(step);
  std::vector<std::string> verbNames;
  for (const VerbInfo& verb : verbs)
    if (!verb.name.empty()) verbNames.push_back(verb.name);
  for (const VerbCall& call : setup.verbs) {
    bool known = false;
    for (const std::string& name : verbNames) known = known || name == call.name;
    if (!known)
      problems->push_back({call.line, "step \"" + setup.name + "\" (" + setup.component + ") has no verb \"" + call.name +
                                          "\"; expected one of: " + Joined(verbNames)});
  }
}

// Devices and steps are all made and checked before Build looks at the problems, so one run
// reports every naming, typing and binding mistake at once.
bool Workbench::Build(const std::string& loadPath, std::vector<SequenceProblem>* problems) {
  CreateDevices(problems);
  std::map<std::string, int> stepLines;
  std::vector<std::string> components;
  for (const std::wstring& name : StepComponentNames()) components.push_back(Narrow(name));
  for (const StepSetup& setup : m_Sequence.steps) {
    StepObject step;
    step.setup = &setup;
    // Step names share one namespace with devices because BindAll adds both to the same context,
    // where monikers find them by name.
    if (stepLines.count(setup.name) || Device(setup.name))
      problems->push_back({setup.line, "name \"" + setup.name + "\" is used twice; give the step a name=\"...\""});
    // A repeated name is still recorded and its component still made and checked, so its other
    // mistakes are reported too.
    stepLines[setup.name] = setup.line;
    CREATEFUNCTION create = ComponentCreateFunction(m_Module, Wide(setup.component).c_str());
    if (!create) {
      problems->push_back({setup.line, "unknown component \"" + setup.component + "\"; expected one of: " + Joined(components)});
    } else {
      IUnknown* object = nullptr;
      // A failed creation still pushes the step with a null object: every setup gets an entry,
      // keeping m_Steps index for index with m_Sequence.steps, which CheckStep and CheckLoaded
      // rely on.
      if (create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&object)) < 0 || !object)
        problems->push_back({setup.line, "component \"" + setup.component + "\" cannot be created"});
      step.object.Attach(object);
    }
    m_Steps.push_back(step);
  }
  for (size_t i = 0; i < m_Steps.size(); ++i)
    if (m_Steps[i].object) CheckStep(i, problems);
  if (!problems->empty()) return false;

  if (!ApplyParameters(problems)) return false;
  if (!loadPath.empty()) {
    // The parameters are read before Load so that CheckLoaded judges the loaded values by the
    // kinds, choices and values the sequence file's text was checked against.
    std::vector<std::vector<ParameterInfo>> given;
    for (StepObject& step : m_Steps) given.push_back(ParametersOf(step.object));
    std::string message;
    if (!Load(loadPath, &message)) {
      problems->push_back({0, message});
      return false;
    }
    if (!CheckLoaded(loadPath, given, problems)) return false;
  }
  return BindAll(problems);
}

bool Workbench::ApplyParameters(std::vector<SequenceProblem>* problems) {
  // Runs only after CheckStep found nothing, so every name resolves; it stops at the first value
  // the component refuses.
  for (StepObject& step : m_Steps) {
    SmartPtrIID<IParameters, &IID_IParameters> parameters(step.object.Get());
    for (const ParameterSetting& setting : step.setup->parameters) {
      SmartPtrAttach<IString> key(NewString(Wide(setting.name)));
      LONG index = -1;
      parameters->get_Index(key, &index);
      SmartPtrAttach<IVariant> current;
      parameters->get_ItemVariant(index, &current);
      LONG flags = 0;
      parameters->get_ItemFlags(index, &flags);
      std::string choices;
      // The choice list comes from the descriptor, and only when the descriptor is a string.
      if ((flags & PARAMFLAG_CHOICEMASK) == PARAMFLAG_CHOICE) {
        SmartPtrAttach<IUnknown> descriptor;
        parameters->get_ItemDescriptor(index, &descriptor);
        SmartPtrIID<IString, &IID_IString> choiceList(descriptor.Get());
        if (choiceList) choices = Narrow(TextOf(choiceList));
      }
      std::string expected;
      SmartPtrAttach<IVariant> value(ParameterValue(current, flags, choices, setting.value, &expected));
      if (!value || parameters->put_Item(index, value) < 0) {
        problems->push_back({setting.line, "parameter \"" + setting.name + "\" refused the value \"" + setting.value + "\""});
        return false;
      }
    }
    if (step.setup->hasAxes) {
      SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> settings(step.object.Get());
      SmartPtrIID<IMotionSettingsEdit, &IID_IMotionSettingsEdit> edit(settings.Get());
      // The edit interface is known to exist because CheckStep reported a step with axes that
      // lacks it.
      edit->put_AxisMask(static_cast<SHORT>(step.setup->axisMask));
    }
  }
  return true;
}

bool Workbench::CheckLoaded(const std::string& path, const std::vector<std::vector<ParameterInfo>>& given,
                            std::vector<SequenceProblem>* problems) {
  // Problems are counted from here, so the result is false only for problems this check added.
  size_t before = problems->size();
  for (size_t s = 0; s < m_Steps.size(); ++s) {
    StepObject& step = m_Steps[s];
    SmartPtrIID<IParameters, &IID_IParameters> parameters(step.object.Get());
    std::vector<ParameterInfo> loaded = ParametersOf(step.object);
    // Loaded and declared parameters are paired by position and used only where the names still
    // match, so a list the load reshaped is checked where it lines up.
    for (size_t i = 0; i < loaded.size() && i < given[s].size(); ++i) {
      // The kind, choices and current value the parameter had before the
      // file was read decide what it takes, as for the sequence file.
      const ParameterInfo& declared = given[s][i];
      std::string text;
      // Bound parameters, and values that are objects or nothing, are not text a user typed and
      // are skipped.
      if (loaded[i].name != declared.name || loaded[i].bound || !LoadedText(loaded[i].value, &text)) continue;
      std::string expected;
      SmartPtrAttach<IVariant> value(ParameterValue(declared.value, declared.flags, declared.descriptor, text, &expected));
      if (!value) {
        problems->push_back({0, path + ": saved step \"" + step.setup->name + "\": parameter \"" + declared.name + "\" takes " +
                                    expected + ", not \"" + text + "\""});
        continue;
      }
      // Text that reads as a number is stored as that number.
      if (loaded[i].value->IsString() && !value->IsString()) parameters->put_Item(static_cast<LONG>(i), value);
    }
  }
  return problems->size() == before;
}

bool Workbench::BindAll(std::vector<SequenceProblem>* problems) {
  size_t before = problems->size();
  // Each binding failure is reported at the step's line in the sequence file.
  auto failed = [&](const StepObject& step, const std::string& what) {
    problems->push_back({step.setup->line, "step \"" + step.setup->name + "\": " + what + " could not be bound"});
  };
  // The context holds every device and step by name; the monikers made below are resolved against
  // it when each step binds.
  m_Context.Attach(NewNamedCollection());
  if (!m_Context) {
    problems->push_back({0, "the host offers no SuperCollection to bind the steps in"});
    return false;
  }
  auto add = [&](const std::string& name, IUnknown* object) {
    SmartPtrAttach<IString> key(NewString(Wide(name)));
    if (!key || m_Context->Add(key, object, nullptr, 0) < 0)
      problems->push_back({0, "\"" + name + "\" could not be added to the steps' context"});
  };
  // A failed Add is reported without stopping; the count check after the loop ends the binding.
  for (const auto& device : m_Devices) add(device.first, device.second);
  for (StepObject& step : m_Steps) add(step.setup->name, step.object);
  for (StepObject& step : m_Steps) {
    // Inputs: the named device, or the only device that serves the input.
    std::vector<InputInfo> inputs = InputsOf(step.object);
    SmartPtrIID<IInputParameters, &IID_IInputParameters> declared(step.object.Get());
    for (size_t i = 0; i < inputs.size(); ++i) {
      std::string device;
      for (const InputBinding& binding : step.setup->inputs)
        if (binding.input == inputs[i].name) device = binding.device;
      // With no input named in the sequence, the input is bound only when exactly one device
      // answers its interface; with none or several it is left unset without a problem.
      if (device.empty()) {
        int serving = 0;
        for (const auto& candidate : m_Devices) {
          SmartPtr<IUnknown> answer;
          if (candidate.second->QueryInterface(inputs[i].iid, reinterpret_cast<void**>(&answer)) >= 0 && answer) {
            ++serving;
            device = candidate.first;
          }
        }
        if (serving != 1) continue;
      }
      SmartPtrAttach<IUnknown> item;
      if (declared) declared->get_Item(static_cast<LONG>(i), &item);
      SmartPtrIID<IInputParameter, &IID_IInputParameter> input(item.Get());
      SmartPtrAttach<IUnknown> moniker(NewMoniker(device));
      if (!input || !moniker || input->put_Source(moniker) < 0) failed(step, "input \"" + inputs[i].name + "\"");
    }
    // Parameters bound to earlier steps' outputs or to devices.
    SmartPtrIID<IParameters, &IID_IParameters> parameters(step.object.Get());
    for (const ParameterBinding& binding : step.setup->bindings) {
      SmartPtrAttach<IString> key(NewString(Wide(binding.parameter)));
      LONG index = -1;
      // Each bound parameter gets a fresh InputParameter as its descriptor, whose moniker names
      // the source: a device name or STEP.PARAMETER.
      SmartPtrAttach<IInputParameter> input(static_cast<IInputParameter*>(CreateNamed(L"InputParameter", IID_IInputParameter)));
      SmartPtrAttach<IUnknown> moniker(NewMoniker(binding.source));
      if (!parameters || !key || parameters->get_Index(key, &index) < 0 || !input || !moniker ||
          input->put_Source(moniker) < 0 || parameters->put_ItemDescriptor(index, input) < 0)
        failed(step, "parameter \"" + binding.parameter + "\"");
    }
  }
  // Bind is not attempted when any input or parameter could not be wired.
  if (problems->size() != before) return false;
  for (StepObject& step : m_Steps) {
    SmartPtrIID<IBindableObject, &IID_IBindableObject> bindable(step.object.Get());
    SmartPtrIID<INamedCollection, &IID_INamedCollection> context(m_Context.Get());
    // Steps without IBindableObject are left as they are; the others bind against the shared
    // context.
    if (bindable && (!context || bindable->Bind(context, nullptr) < 0)) failed(step, "its inputs");
  }
  return problems->size() == before;
}

// The drive controllers' last errors, as "name: text; name: text". A failing get_LastError or
// empty text is skipped, so the result is empty when no drive controller reports anything.
std::string Workbench::DriveErrors() {
  std::string text;
  for (size_t i = 0; i < m_DriveControllers.size(); ++i) {
    SmartPtrAttach<IString> error;
    if (m_DriveControllers[i]->get_LastError(&error) < 0) continue;
    std::string words = Narrow(TextOf(error));
    if (!words.empty()) text += (text.empty() ? "" : "; ") + m_DriveControllerNames[i] + ": " + words;
  }
  return text;
}

// Runs a step's verbs in their order in the sequence and stops at the first that fails, with the
// reason in *message.
bool Workbench::CallVerbs(const StepObject& step, std::string* message) {
  if (step.setup->verbs.empty()) return true;
  // The names were checked when the sequence was built; a verb missing now
  // is one the step could not list (its host failed it), not one to skip.
  std::vector<VerbInfo> verbs = VerbsOf(step.object);
  SmartPtrIID<IUIVerbCollectionSpecify, &IID_IUIVerbCollectionSpecify> specify(step.object.Get());
  for (const VerbCall& call : step.setup->verbs) {
    const VerbInfo* found = nullptr;
    for (const VerbInfo& verb : verbs)
      if (verb.name == call.name) {
        found = &verb;
        break;
      }
    if (!found || !specify) {
      *message = "verb \"" + call.name + "\" of step \"" + step.setup->name + "\" cannot be called";
      return false;
    }
    // A verb need not report every failure it met (a component's verb may
    // give 0 whatever it found): one during which a controller could not
    // answer because its host failed it has failed too.
    auto hostFailures = [this] {
      long failures = 0;
      for (TimedController* controller : m_Controllers) failures += controller->HostFailures();
      return failures;
    };
    long failuresBefore = hostFailures();
    LONG status = specify->DoAction(found->action, nullptr);
    // A verb that returns success while a controller's host failure count rose is still a failure;
    // this check comes before the status check, so such a verb gets this message.
    if (status >= 0 && hostFailures() != failuresBefore) {
      *message = "verb \"" + call.name + "\" of step \"" + step.setup->name + "\" failed: the host failed a controller's answer";
      return false;
    }
    if (status < 0) {
      char text[32];
      // The status is shown as eight hex digits, like the device trace lines.
      snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
      *message = "verb \"" + call.name + "\" of step \"" + step.setup->name + "\" failed with " + text;
      return false;
    }
  }
  return true;
}

namespace {

// Returns the opened file with one reference for the caller, or null with a message naming the
// missing component or the file's own last error.
IStreamFile* OpenStreamFile(const wchar_t* component, const std::string& path, LONG mode, std::string* message) {
  SmartPtrAttach<IStreamFile> file(static_cast<IStreamFile*>(CreateNamed(component, IID_IStreamFile)));
  if (!file) {
    *message = "the host offers no " + Narrow(component);
    return nullptr;
  }
  if (file->Open(Wide(path).c_str(), mode) < 0) {
    SmartPtrAttach<IString> error;
    file->get_LastError(&error);
    *message = path + ": " + Narrow(TextOf(error));
    return nullptr;
  }
  return file.Detach();
}

bool IsXmlPath(const std::string& path) {
  // The test is case-sensitive: a path ending ".XML" gets a folder stream.
  return path.size() >= 4 && path.compare(path.size() - 4, 4, ".xml") == 0;
}

}  // namespace

bool Workbench::Save(const std::string& path, std::string* message) {
  bool xml = IsXmlPath(path);
  // The path's ending chooses the stream component, and Load makes the same choice, so a file is
  // read back as it was written.
  SmartPtrAttach<IStreamFile> file(OpenStreamFile(xml ? L"XMLStreamFile" : L"FolderStreamFile", path, STREAMFILE_WRITE, message));
  if (!file) return false;
  for (StepObject& step : m_Steps) {
    SmartPtrAttach<IString> name(NewString(Wide(step.setup->name)));
    if (xml) {
      // A step saves nothing into an XML stream by itself: its parameters
      // go in as <Parameters>, its motion settings as an object element.
      SmartPtrIID<IXMLStream, &IID_IXMLStream> stream(file.Get());
      SmartPtrIID<IParameters, &IID_IParameters> parameters(step.object.Get());
      SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> settings(step.object.Get());
      SmartPtrIID<IDataPersist, &IID_IDataPersist> settingsPersist(settings.Get());
      SmartPtrAttach<IString> element(NewString(L"Parameters"));
      // Every element opened is closed again, also after a failure: the
      // stream holds what an open element refers to until it is closed.
      LONG status = name && element ? stream->BeginElement(name, 0, 0) : E_FAIL;
      if (status >= 0) {
        status = stream->BeginElement(element, 0, 0);
        if (status >= 0) {
          status = parameters->Params_SaveXML(stream, PERSIST_COMPACT);
          LONG closed = stream->EndElement();
          if (status >= 0) status = closed;
        }
        // Steps whose motion settings do not answer IDataPersist save only their parameters.
        if (status >= 0 && settingsPersist) {
          status = stream->BeginObject(settingsPersist, 0, 0);
          if (status >= 0) {
            status = settingsPersist->Save(stream, 0);
            LONG closed = stream->EndElement();
            if (status >= 0) status = closed;
          }
        }
        LONG closed = stream->EndElement();
        if (status >= 0) status = closed;
      }
      if (status < 0) {
        *message = path + ": step \"" + step.setup->name + "\" could not be saved";
        return false;
      }
    } else {
      SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file.Get());
      // In a folder stream the step object writes itself, under its step name.
      if (folder->WriteObject(name, step.object, 0) < 0) {
        *message = path + ": step \"" + step.setup->name + "\" could not be saved";
        return false;
      }
    }
  }
  // A failed Commit is reported with the file's last error.
  if (file->Commit() < 0) {
    SmartPtrAttach<IString> error;
    file->get_LastError(&error);
    *message = path + ": " + Narrow(TextOf(error));
    return false;
  }
  return true;
}

bool Workbench::Load(const std::string& path, std::string* message) {
  bool xml = IsXmlPath(path);
  SmartPtrAttach<IStreamFile> file(OpenStreamFile(xml ? L"XMLStreamFile" : L"FolderStreamFile", path, STREAMFILE_READ, message));
  if (!file) return false;
  for (StepObject& step : m_Steps) {
    std::wstring wide = Wide(step.setup->name);
    if (xml) {
      SmartPtrIID<IXMLStream, &IID_IXMLStream> stream(file.Get());
      SmartPtrAttach<IXMLStream> element;
      // A step with no element in the file is skipped, as the inline note says, so a partial file
      // still loads.
      if (stream->OpenElement({static_cast<LONG>(wide.size()), wide.c_str()}, nullptr, &element, 0) < 0 || !element)
        continue;  // not saved: the step keeps what the sequence file gave it
      SmartPtrIID<IParameters, &IID_IParameters> parameters(step.object.Get());
      SmartPtrAttach<IXMLStream> values;
      // The status of Params_LoadXML is not checked; CheckLoaded looks at the values afterwards.
      if (element->OpenElement({10, L"Parameters"}, nullptr, &values, 0) >= 0 && values)
        parameters->Params_LoadXML(values, 0, 0);
      SmartPtrIID<IMotionSettingsBase, &IID_IMotionSettingsBase> settings(step.object.Get());
      SmartPtrIID<IDataPersist, &IID_IDataPersist> settingsPersist(settings.Get());
      tagREFString child = {0, nullptr};
      // The first child element not named Parameters is taken as the settings object: it is loaded
      // and the loop stops. A step without persistable settings skips the loop.
      while (settingsPersist && element->NextElement(&child) >= 0) {
        std::wstring name(child.m_Text, static_cast<size_t>(child.m_Length));
        if (name == L"Parameters") continue;
        SmartPtrAttach<IXMLStream> object;
        if (element->OpenElement({static_cast<LONG>(name.size()), name.c_str()}, nullptr, &object, 0) >= 0 && object)
          settingsPersist->Load(object, 0);
        break;
      }
    } else {
      SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(file.Get());
      SmartPtrAttach<IString> name(NewString(wide));
      IUnknown* into = step.object.Get();
      // ReadObject takes the pointer in and out; the extra reference taken here is balanced by the
      // Release after the call on whatever pointer comes back, so step.object keeps its own
      // reference.
      into->AddRef();
      LONG index = -1;
      SmartPtrIID<INamedCollection, &IID_INamedCollection> entries(file.Get());
      // Steps absent from the folder keep the sequence file's values, as in the XML branch.
      bool saved = entries && entries->get_Index(name, &index) >= 0;
      LONG status = saved ? folder->ReadObject(name, &into, 0) : S_OK;
      if (into) into->Release();
      if (status < 0) {
        *message = path + ": saved step \"" + step.setup->name + "\" cannot be loaded";
        return false;
      }
    }
  }
  return true;
}

}  // namespace mcsteps
