/*
 * Reads what a step object offers about itself by querying it for optional interfaces and copying
 * the answers into plain records: parameters with value, flags, descriptor text and binding,
 * inputs with the interface they accept, verbs with their action, and property page names. Each
 * reader queries one interface and returns an empty vector when the step lacks it, so a caller can
 * run all four on any step. FlagWords turns a parameter's flags word into readable words.
 */
#include "StepDescription.h"

#include <stdio.h>

#include "HostObjects.h"
#include "Inputs.h"
#include "MotionInterfaces.h"
#include "UserInterface.h"

namespace mcsteps {

namespace {

// Looks the ID up in a fixed table by linear search; any ID not in the table gets the generic name
// "interface".
std::string InterfaceName(const IID& iid) {
  struct Known {
    const IID* iid;
    const char* name;
  };
  const Known known[] = {{&IID_IMotionControl, "IMotionControl"}, {&IID_ICarriage, "ICarriage"},
                         {&IID_IMCScanner, "IMCScanner"},         {&IID_IMCScannerWrite, "IMCScannerWrite"},
                         {&IID_IController, "IController"},       {&IID_IPoint, "IPoint"},
                         {&IID_IUnknown, "IUnknown"}};
  for (const Known& entry : known)
    if (*entry.iid == iid) return entry.name;
  return "interface";
}

}  // namespace

// Parameters are read by index from 0 up to Count. The statuses of Iterate and get_ItemVariant are
// not checked, so a failed read keeps the ParameterInfo defaults, such as flags 0.
std::vector<ParameterInfo> ParametersOf(IUnknown* step) {
  std::vector<ParameterInfo> result;
  SmartPtrIID<IParameters, &IID_IParameters> parameters(step);
  if (!parameters) return result;
  // Starting at 0 means a failed get_Count yields no entries instead of looping over garbage.
  LONG count = 0;
  parameters->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    SmartPtrAttach<IString> name;
    SmartPtrAttach<IUnknown> descriptor;
    ParameterInfo info;
    parameters->Iterate(i, &name, nullptr, &descriptor, &info.flags);
    parameters->get_ItemVariant(i, &info.value);
    info.name = Narrow(TextOf(name));
    // One descriptor object is tried two ways. As a string it carries the choice-list text; as an
    // IInputParameter it marks the parameter as bound. It may be neither, leaving an empty
    // descriptor and bound false.
    SmartPtrIID<IString, &IID_IString> text(descriptor.Get());
    if (text) info.descriptor = Narrow(TextOf(text));
    SmartPtrIID<IInputParameter, &IID_IInputParameter> binding(descriptor.Get());
    info.bound = binding.Get() != nullptr;
    result.push_back(std::move(info));
  }
  return result;
}

std::vector<InputInfo> InputsOf(IUnknown* step) {
  std::vector<InputInfo> result;
  SmartPtrIID<IInputParameters, &IID_IInputParameters> inputs(step);
  if (!inputs) return result;
  LONG count = 0;
  inputs->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    InputInfo info;
    // An item that is not an IInputParameter keeps IID_NULL, so its kind comes from
    // InterfaceName's fallback.
    info.iid = IID_NULL;
    SmartPtrAttach<IString> name;
    inputs->get_ItemName(i, &name);
    info.name = Narrow(TextOf(name));
    SmartPtrAttach<IUnknown> item;
    inputs->get_Item(i, &item);
    SmartPtrIID<IInputParameter, &IID_IInputParameter> binding(item.Get());
    if (binding) binding->get_IID(&info.iid);
    info.kind = InterfaceName(info.iid);
    result.push_back(info);
  }
  return result;
}

// Verbs come from GetVerbs with 0 and null arguments. A failed call or null collection gives an
// empty list. A verb that cannot be fetched is skipped, so result positions need not match
// collection indices.
std::vector<VerbInfo> VerbsOf(IUnknown* step) {
  std::vector<VerbInfo> result;
  SmartPtrIID<IUIVerbCollectionSpecify, &IID_IUIVerbCollectionSpecify> specify(step);
  if (!specify) return result;
  SmartPtrAttach<IUIVerbCollection> verbs;
  if (specify->GetVerbs(0, nullptr, &verbs) < 0 || !verbs) return result;
  LONG count = 0;
  verbs->get_VerbCount(&count);
  for (LONG i = 0; i < count; ++i) {
    SmartPtrAttach<IUIVerb> verb;
    if (verbs->get_Verb(i, &verb) < 0 || !verb) continue;
    VerbInfo info;
    SmartPtrAttach<IString> name;
    verb->get_Name(&name);
    info.name = Narrow(TextOf(name));
    verb->get_Property(VERBPROPERTY_ACTION, &info.action);
    result.push_back(info);
  }
  return result;
}

// Each page index yields exactly one entry. It uses the collection's item name if that is
// non-empty; otherwise the item read as a string, then as a variant, and "?" as the last resort.
// The extra out-object from GetPages is received and dropped.
std::vector<std::string> PagesOf(IUnknown* step) {
  std::vector<std::string> result;
  SmartPtrIID<IUIPropertyPageSpecify, &IID_IUIPropertyPageSpecify> specify(step);
  if (!specify) return result;
  SmartPtrAttach<INamedCollection> pages;
  SmartPtrAttach<IUnknown> extra;
  if (specify->GetPages(0, &pages, &extra) < 0 || !pages) return result;
  LONG count = 0;
  pages->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    SmartPtrAttach<IString> name;
    if (pages->get_ItemName(i, &name) >= 0 && name && !TextOf(name).empty()) {
      result.push_back(Narrow(TextOf(name)));
      continue;
    }
    SmartPtrAttach<IUnknown> item;
    pages->get_Item(i, &item);
    SmartPtrIID<IString, &IID_IString> text(item.Get());
    SmartPtrIID<IVariant, &IID_IVariant> variant(item.Get());
    if (text) result.push_back(Narrow(TextOf(text)));
    else if (variant) result.push_back(VariantText(variant));
    else result.push_back("?");
  }
  return result;
}

// Builds space-separated words in a fixed order: the kind, then choice or subtype, then single
// flags, then any leftover bits in hex; "-" when nothing applies. For example, a real, transient
// parameter gives "real transient". An unrecognised non-zero kind prints as "kind" plus its
// number.
std::string FlagWords(LONG flags) {
  std::string words;
  auto add = [&](const std::string& word) { words += (words.empty() ? "" : " ") + word; };
  LONG kind = flags & PARAMFLAG_KIND;
  if (kind == PARAMKIND_INTEGER) add("integer");
  else if (kind == PARAMKIND_REAL) add("real");
  else if (kind == PARAMKIND_FILENAME) add("filename");
  else if (kind != 0) add("kind" + std::to_string(kind));
  // Choice needs the whole choice mask to equal PARAMFLAG_CHOICE. Otherwise any subtype bits are
  // shifted down by 4 and printed as a number.
  if ((flags & PARAMFLAG_CHOICEMASK) == PARAMFLAG_CHOICE) add("choice");
  else if (flags & PARAMFLAG_SUBTYPE) add("subtype" + std::to_string((flags & PARAMFLAG_SUBTYPE) >> 4));
  if (flags & PARAMFLAG_UNDERINSTALLPATH) add("under-install-path");
  if (flags & PARAMFLAG_TRANSIENT) add("transient");
  if (flags & PARAMFLAG_NOSAVE) add("no-save");
  LONG known = PARAMFLAG_KIND | PARAMFLAG_CHOICEMASK | PARAMFLAG_UNDERINSTALLPATH | PARAMFLAG_TRANSIENT | PARAMFLAG_NOSAVE;
  // Bits outside the recognised set are shown together as "other:0x…". The 24-byte buffer fits
  // that prefix plus eight hex digits.
  if (flags & ~known) {
    char text[24];
    snprintf(text, sizeof text, "other:0x%X", static_cast<unsigned>(flags & ~known));
    add(text);
  }
  return words.empty() ? "-" : words;
}

}  // namespace mcsteps
