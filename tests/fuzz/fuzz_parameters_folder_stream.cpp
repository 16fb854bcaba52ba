// A step's parameter collection loaded from a folder stream whose contents
// are the fuzz input. The first two bytes choose the step and the mode; the
// rest is a list of operations that build the folder tree in memory through
// the host's IFolderStream:
//
//   op % 8 = 0 integer value, 1 real value, 2 text value, 3 empty value,
//            4 bytes, 5 open a sub-folder, 6 close it, 7 an object
//
// each followed by a name (a byte: below 0xC0 one of the names the loaders
// look for, the step's own parameter names among them; else a text whose
// length is the next byte) and its data. The step then loads the tree the
// ways a host can (IDataPersist::Load, Params_LoadFolderStream in update
// and add modes) and is saved every way.
#include <string.h>

#include <vector>

#include "Collections.h"
#include "FuzzHost.h"
#include "FuzzSteps.h"
#include "StepInterfaces.h"
#include "Streams.h"

namespace {

const wchar_t* const kNames[] = {L"Value",      L"Flags",         L"Unknown", L"Descriptor", L"MotionSettings",
                                 L"Item1",      L"Item2",         L"AxisMask", L"Inputs",    L"MotionControl",
                                 L"Parameters", L"InputParameter", L""};
const wchar_t* const kComponents[] = {L"MotionSettings", L"MotionSettingsBase", L"DblVector",  L"InputParameter",
                                      L"InputParameters", L"Point",             L"Variant",    L"CollectionMoniker",
                                      L"SuperCollection", L"CreatableString",   L"UIVerb",     L"SimulatedController"};

std::wstring NameFrom(fuzz::Input& input, const std::vector<std::wstring>& stepNames) {
  uint8_t choice = input.Byte();
  if (choice >= 0xC0) return input.Text();
  size_t fixed = sizeof kNames / sizeof kNames[0];
  if (choice < fixed) return kNames[choice];
  if (stepNames.empty()) return kNames[0];
  return stepNames[(choice - fixed) % stepNames.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  uint8_t stepChoice = input.Byte();
  uint8_t modeChoice = input.Byte();
  fuzz::Held<IUnknown> step{fuzz::NewStep(stepChoice)};
  fuzz::Held<IParameters> parameters{fuzz::Query<IParameters>(step.get(), IID_IParameters)};
  fuzz::Held<IDataPersist> persist{fuzz::Query<IDataPersist>(step.get(), IID_IDataPersist)};
  if (!parameters || !persist) abort();
  std::vector<std::wstring> stepNames;
  LONG count = 0;
  parameters->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    fuzz::Held<IString> name;
    if (parameters->get_ItemName(i, name.out()) >= 0) stepNames.push_back(fuzz::TextOf(name.get()));
  }

  fuzz::Held<IFolderStream> root{fuzz::Create<IFolderStream>(L"FolderStreamFile", IID_IFolderStream)};
  if (!root) return 0;
  std::vector<IFolderStream*> open{root.get()};
  int operations = 0;
  while (!input.Empty() && ++operations < 400) {
    uint8_t op = input.Byte() % 8;
    if (op == 6) {
      if (open.size() > 1) {
        open.back()->Release();
        open.pop_back();
      }
      continue;
    }
    fuzz::Held<IString> name{fuzz::NewString(NameFrom(input, stepNames))};
    IFolderStream* folder = open.back();
    if (op == 4) {
      std::string bytes = input.Bytes(input.Byte() % 16);
      folder->WriteBytes(name.get(), bytes.data(), static_cast<LONG>(bytes.size()), 0);
      continue;
    }
    if (op == 5) {
      IFolderStream* sub = nullptr;
      if (open.size() < 24 && folder->CreateFolder(name.get(), 0, &sub) >= 0 && sub) open.push_back(sub);
      continue;
    }
    if (op == 7) {
      const wchar_t* component = kComponents[input.Byte() % (sizeof kComponents / sizeof kComponents[0])];
      fuzz::Held<IUnknown> object{fuzz::Create<IUnknown>(component, IID_IUnknown)};
      if (object) folder->WriteObject(name.get(), object.get(), 0);
      continue;
    }
    fuzz::Held<IVariant> value{fuzz::Create<IVariant>(L"Variant", IID_IVariant)};
    if (!value) continue;
    if (op == 0) {
      value->put_Long(static_cast<LONG>(input.Word()));
    } else if (op == 1) {
      uint64_t bits = input.Word();
      bits |= static_cast<uint64_t>(input.Word()) << 32;
      double real;
      memcpy(&real, &bits, sizeof real);
      value->put_Double(real);
    } else if (op == 2) {
      fuzz::Held<IString> text{fuzz::NewString(input.Text())};
      value->put_String(text.get());
    }
    folder->WriteValue(name.get(), value.get());
  }
  while (open.size() > 1) {
    open.back()->Release();
    open.pop_back();
  }

  LONG mode = fuzz::ModeFrom(modeChoice);
  persist->Load(root.get(), mode);
  parameters->Params_LoadFolderStream(root.get(), mode & ~(PERSIST_REPLACEALL | PERSIST_ADDENTRIES));
  parameters->Params_LoadFolderStream(root.get(), mode);
  fuzz::SaveEveryWay(step.get(), mode);
  return 0;
}
