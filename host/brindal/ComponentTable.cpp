// Every component the host knows, by module. A component is available once
// its module exists and offers it; listing one whose module is not built yet
// is harmless: creating it fails with a null result.
//
// To add a component, add one line to its module's group (or a new group for
// a new module). Names must be unique across the whole table.
#include "ComponentTable.h"

#include <wchar.h>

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

// An index of the table by name: open addressing over kIndexSlots slots
// (more than twice the entries), keyed by the name's length and three of its
// characters, so that a look-up reads the name once, in the comparison of a
// candidate. Built once, on first use; read-only after.
const size_t kIndexSlots = 128;
static_assert(kIndexSlots >= 2 * sizeof kComponentTable / sizeof kComponentTable[0], "index too small");

size_t NameKey(const wchar_t* text, size_t length) {
  return length * 131u + static_cast<size_t>(text[0]) * 31u + static_cast<size_t>(text[length / 2]) * 7u +
         static_cast<size_t>(text[length - 1]);
}

struct NameIndex {
  signed char slots[kIndexSlots];  // table index, or -1
  size_t lengths[sizeof kComponentTable / sizeof kComponentTable[0]];

  NameIndex() {
    for (signed char& slot : slots) slot = -1;
    for (LONG index = 0; index < kComponentCount; ++index) {
      const wchar_t* name = kComponentTable[index].component;
      lengths[index] = wcslen(name);
      size_t at = NameKey(name, lengths[index]) % kIndexSlots;
      while (slots[at] >= 0) at = (at + 1) % kIndexSlots;
      slots[at] = static_cast<signed char>(index);
    }
  }
};

const NameIndex& Index() {
  static const NameIndex index;
  return index;
}

}  // namespace

LONG ComponentTableCount() { return kComponentCount; }

const ComponentTableEntry* ComponentTableEntryAt(LONG index) {
  if (index < 0 || index >= kComponentCount) return nullptr;
  return &kComponentTable[index];
}

LONG ComponentTableIndexOf(tagREFString name) {
  if (name.m_Length <= 0 || !name.m_Text) return -1;
  const NameIndex& index = Index();
  size_t length = static_cast<size_t>(name.m_Length);
  for (size_t at = NameKey(name.m_Text, length) % kIndexSlots;; at = (at + 1) % kIndexSlots) {
    LONG candidate = index.slots[at];
    if (candidate < 0) return -1;
    if (index.lengths[candidate] == length &&
        wmemcmp(kComponentTable[candidate].component, name.m_Text, length) == 0)
      return candidate;
  }
}
