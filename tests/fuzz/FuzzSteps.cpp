/*
 * Creates step objects and saves them. NewStep makes sure the host is loaded, then asks the
 * module's CreateFunction for a component's create function and calls it for IUnknown.
 * SaveEveryWay queries IParameters and IDataPersist from a step and saves into fresh XML, folder
 * and CSV streams created through the host. ModeFrom maps the low five bits of a byte to
 * persistence flags.
 */
#include "FuzzSteps.h"

#include "FuzzHost.h"
#include "HostStreams.h"
#include "ModuleEntry.h"
#include "StepInterfaces.h"
#include "Streams.h"

namespace fuzz {

namespace {

// NewStep indexes this list with choice % 12, so its length and that divisor must change together.
const wchar_t* const kSteps[] = {L"MCHomeStep",   L"MCMoveStep",        L"MCMoveOffsetStep", L"MCVerifyPos",
                                 L"MCPosition",   L"MCJog",             L"MCStop",           L"MCInitialize",
                                 L"MCRunProgram", L"MCCarriageMapStep", L"MCScannerRead",    L"MCScannerWrite"};

}  // namespace

IUnknown* NewStep(uint8_t choice) {
  // Called so the module has been handed the collection before any step exists.
  Host();
  const wchar_t* component = kSteps[choice % 12];
  CREATEFUNCTION create = nullptr;
  CreateFunction({static_cast<LONG>(wcslen(component)), component}, &create);
  // A name the module does not know leaves create null, and NewStep returns null.
  if (!create) return nullptr;
  IUnknown* step = nullptr;
  if (create(nullptr, &IID_IUnknown, reinterpret_cast<void**>(&step)) < 0) return nullptr;
  return step;
}

// Bits 5 to 7 are ignored; 0x13 (bits 0, 1 and 4) gives COMPACT, REPLACEALL and REUSEOBJECTS.
LONG ModeFrom(uint8_t choice) {
  LONG mode = 0;
  if (choice & 1) mode |= PERSIST_COMPACT;
  if (choice & 2) mode |= PERSIST_REPLACEALL;
  if (choice & 4) mode |= PERSIST_ADDENTRIES;
  if (choice & 8) mode |= PERSIST_WITHNAMES;
  if (choice & 16) mode |= PERSIST_REUSEOBJECTS;
  return mode;
}

void SaveEveryWay(IUnknown* step, LONG mode) {
  Held<IParameters> parameters{Query<IParameters>(step, IID_IParameters)};
  Held<IDataPersist> persist{Query<IDataPersist>(step, IID_IDataPersist)};
  // A step lacking either interface aborts, so the fuzzer reports it.
  if (!parameters || !persist) abort();
  {
    Held<IXMLStream> xml{Create<IXMLStream>(L"XMLStreamFile", IID_IXMLStream)};
    if (xml) {
      parameters->Params_SaveXML(xml.get(), mode);
      parameters->Params_SaveXMLUnk(xml.get(), mode);
      persist->Save(xml.get(), mode);
    }
  }
  {
    Held<IFolderStream> folder{Create<IFolderStream>(L"FolderStreamFile", IID_IFolderStream)};
    if (folder) {
      parameters->Params_SaveFolderStream(folder.get(), mode);
      // The whole-step save gets its own folder stream, while the three XML saves share one
      // stream.
      Held<IFolderStream> whole{Create<IFolderStream>(L"FolderStreamFile", IID_IFolderStream)};
      if (whole) persist->Save(whole.get(), mode);
    }
  }
  {
    Held<IDataStream> csv{Create<IDataStream>(L"CSVStreamFile", IID_IDataStream)};
    if (csv) parameters->Params_SaveCSV(csv.get(), mode);
  }
}

}  // namespace fuzz
