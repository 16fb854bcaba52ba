// Every component the host knows, by module. A component is available once
// its module exists and offers it; listing one whose module is not built yet
// is harmless: creating it fails with a null result.
//
// To add a component, add one line to its module's group (or a new group for
// a new module). Names must be unique across the whole table.
#include "ComponentTable.h"

#include <stddef.h>
#include <wchar.h>

namespace {

constexpr wchar_t kBrindal[] = L"Brindal";          // the collection, descriptors, registry, workspace
constexpr wchar_t kQuorvel[] = L"Quorvel";          // strings, variants, collections, verbs, inputs, event log
constexpr wchar_t kMotionSimulation[] = L"MotionSimulation";  // motion settings, simulated devices
constexpr wchar_t kMotionSteps[] = L"MotionSteps";  // the motion steps
constexpr wchar_t kStreams[] = L"Streams";          // folder, XML and CSV stream files
constexpr wchar_t kFieldbus[] = L"Fieldbus";        // drives over Modbus TCP

constexpr ComponentTableEntry kComponentTable[] = {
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

constexpr size_t kEntries = sizeof kComponentTable / sizeof kComponentTable[0];
constexpr LONG kComponentCount = static_cast<LONG>(kEntries);

constexpr size_t LengthOf(const wchar_t* text) {
  size_t length = 0;
  while (text[length] != L'\0') ++length;
  return length;
}

constexpr bool SameCharacters(const wchar_t* a, const wchar_t* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// An index of the table by name, built by the compiler: open addressing over
// kIndexSlots slots (more than twice the entries), keyed by the name's length
// and three of its characters, so that a look-up reads the name once, in the
// comparison with a candidate.
constexpr size_t kIndexSlots = 128;
static_assert(kIndexSlots >= 2 * kEntries && kEntries < 128, "index too small");

constexpr size_t NameKey(const wchar_t* text, size_t length) {
  return (length * 131u + static_cast<size_t>(text[0]) * 31u + static_cast<size_t>(text[length / 2]) * 7u +
          static_cast<size_t>(text[length - 1])) %
         kIndexSlots;
}

struct NameIndex {
  signed char slots[kIndexSlots] = {};  // table index, or -1
  size_t lengths[kEntries] = {};
  bool unique = true;  // no name listed twice

  constexpr NameIndex() {
    for (size_t at = 0; at < kIndexSlots; ++at) slots[at] = -1;
    for (size_t index = 0; index < kEntries; ++index) {
      const wchar_t* name = kComponentTable[index].component;
      lengths[index] = LengthOf(name);
      for (size_t other = 0; other < index; ++other) {
        if (lengths[other] == lengths[index] && SameCharacters(kComponentTable[other].component, name, lengths[index]))
          unique = false;
      }
      size_t at = NameKey(name, lengths[index]);
      while (slots[at] >= 0) at = (at + 1) % kIndexSlots;
      slots[at] = static_cast<signed char>(index);
    }
  }
};

constexpr NameIndex kIndex;
static_assert(kIndex.unique, "a component name is listed twice");

}  // namespace

LONG ComponentTableCount() { return kComponentCount; }

const ComponentTableEntry* ComponentTableEntryAt(LONG index) {
  if (index < 0 || index >= kComponentCount) return nullptr;
  return &kComponentTable[index];
}

LONG ComponentTableIndexOf(tagREFString name) {
  if (name.m_Length <= 0 || !name.m_Text) return -1;
  size_t length = static_cast<size_t>(name.m_Length);
  for (size_t at = NameKey(name.m_Text, length);; at = (at + 1) % kIndexSlots) {
    LONG candidate = kIndex.slots[at];
    if (candidate < 0) return -1;
    if (kIndex.lengths[candidate] == length && wmemcmp(kComponentTable[candidate].component, name.m_Text, length) == 0)
      return candidate;
  }
}
