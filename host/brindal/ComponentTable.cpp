// Every component the host knows, by module. A component is available once
// its module exists and offers it; listing one whose module is not built yet
// is harmless: creating it fails with a null result.
//
// To add a component, add one line to its module's group (or a new group for
// a new module). Names must be unique across the whole table.
#include "ComponentTable.h"

namespace {

const wchar_t kBrindal[] = L"Brindal";          // the collection, descriptors, registry, workspace
const wchar_t kQuorvel[] = L"Quorvel";          // strings, variants, collections, verbs, inputs, event log
const wchar_t kMotionSimulation[] = L"MotionSimulation";  // motion settings, simulated devices
const wchar_t kMotionSteps[] = L"MotionSteps";  // the motion steps
const wchar_t kStreams[] = L"Streams";          // folder, XML and CSV stream files
const wchar_t kFieldbus[] = L"Fieldbus";        // drives over Modbus TCP

const ComponentTableEntry kComponentTable[] = {
    {kBrindal, L"GlobalComponentCollection"},
    {kBrindal, L"ComponentString"},
    {kBrindal, L"Registry"},
    {kBrindal, L"ActiveWorkspace"},

    {kQuorvel, L"CreatableString"},
    {kQuorvel, L"Variant"},
    {kQuorvel, L"SuperCollection"},
    {kQuorvel, L"DblVector"},
    {kQuorvel, L"EventLogGlobal"},
    {kQuorvel, L"UIVerb"},
    {kQuorvel, L"UIVerbCollection"},
    {kQuorvel, L"InputParameters"},
    {kQuorvel, L"InputParameter"},
    {kQuorvel, L"CollectionMoniker"},

    {kMotionSimulation, L"MotionSettings"},
    {kMotionSimulation, L"MotionSettingsBase"},
    {kMotionSimulation, L"SimulatedController"},
    {kMotionSimulation, L"SimulatedCarriage"},
    {kMotionSimulation, L"SimulatedScanner"},
    {kMotionSimulation, L"Point"},

    {kStreams, L"FolderStreamFile"},
    {kStreams, L"XMLStreamFile"},
    {kStreams, L"CSVStreamFile"},

    {kFieldbus, L"DriveController"},

    {kMotionSteps, L"MCHomeStep"},
    {kMotionSteps, L"MCMoveStep"},
    {kMotionSteps, L"MCMoveOffsetStep"},
    {kMotionSteps, L"MCPosition"},
    {kMotionSteps, L"MCVerifyPos"},
    {kMotionSteps, L"MCInitialize"},
    {kMotionSteps, L"MCRunProgram"},
    {kMotionSteps, L"MCCarriageMapStep"},
    {kMotionSteps, L"MCScannerRead"},
    {kMotionSteps, L"MCScannerWrite"},
    {kMotionSteps, L"MCJog"},
    {kMotionSteps, L"MCStop"},
};

const LONG kComponentCount = static_cast<LONG>(sizeof kComponentTable / sizeof kComponentTable[0]);

bool IsNamed(const ComponentTableEntry& entry, tagREFString name) {
  const wchar_t* own = entry.component;
  LONG i = 0;
  for (; i < name.m_Length; ++i) {
    if (own[i] == L'\0' || own[i] != name.m_Text[i]) return false;
  }
  return own[i] == L'\0';
}

}  // namespace

LONG ComponentTableCount() { return kComponentCount; }

const ComponentTableEntry* ComponentTableEntryAt(LONG index) {
  if (index < 0 || index >= kComponentCount) return nullptr;
  return &kComponentTable[index];
}

LONG ComponentTableIndexOf(tagREFString name) {
  if (name.m_Length <= 0 || !name.m_Text) return -1;
  for (LONG index = 0; index < kComponentCount; ++index) {
    if (IsNamed(kComponentTable[index], name)) return index;
  }
  return -1;
}
