// A step's parameter collection loaded from an XML stream whose document is
// the fuzz input (after two bytes that choose the step and the mode), the
// way a host loads it: the whole step through IDataPersist, the "Parameters"
// element and the settings element as mcsteps does, and the collection
// straight from the document. The loaded step is then saved every way.
#include "FuzzHost.h"
#include "FuzzSteps.h"
#include "HostStreams.h"
#include "StepInterfaces.h"
#include "Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  uint8_t stepChoice = input.Byte();
  LONG mode = fuzz::ModeFrom(input.Byte());
  std::string path = fuzz::WriteInputFile("parameters.xml", input.Data(), input.Size());
  std::wstring wide(path.begin(), path.end());
  fuzz::Held<IStreamFile> file{fuzz::Create<IStreamFile>(L"XMLStreamFile", IID_IStreamFile)};
  if (!file || file->Open(wide.c_str(), STREAMFILE_READ) < 0) return 0;
  fuzz::Held<IXMLStream> root{fuzz::Query<IXMLStream>(file.get(), IID_IXMLStream)};
  fuzz::Held<IUnknown> step{fuzz::NewStep(stepChoice)};
  fuzz::Held<IParameters> parameters{fuzz::Query<IParameters>(step.get(), IID_IParameters)};
  fuzz::Held<IDataPersist> persist{fuzz::Query<IDataPersist>(step.get(), IID_IDataPersist)};
  if (!root || !parameters || !persist) abort();

  persist->Load(root.get(), mode);
  fuzz::Held<IXMLStream> element;
  const wchar_t kParameters[] = L"Parameters";
  if (root->OpenElement({10, kParameters}, nullptr, element.out(), 0) >= 0 && element) {
    parameters->Params_LoadXML(element.get(), mode, 0);
  }
  parameters->Params_LoadXML(root.get(), mode, 0);
  fuzz::SaveEveryWay(step.get(), mode);
  return 0;
}
