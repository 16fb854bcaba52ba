/*
 * Builds the property-page collections that steps hand to the host. Each step kind has a fixed
 * table of entries, which is wrapped as a list with its count. CreatePropertyPages copies the
 * list, entry by entry, into a new collection that a caller-supplied factory makes.
 * CreateSuperCollectionByName is the factory that asks the host for one by name.
 */
#include "PropertyPages.h"

#include "HostComponents.h"
#include "SmartPtr.h"

namespace {

const wchar_t kInputParametersPage[] = L"Pellomar.UIInputParametersPropPage";
const wchar_t kParametersPage[] = L"Pellomar.UIParametersPropPage";
const wchar_t kMotionSettingsPage[] = L"Tavisk.MotionSettingsPropPage";
const wchar_t kMotionParametersPage[] = L"Tavisk.UIParametersPropPage";
// The scanner steps name the input page without its module.
const wchar_t kBareInputParametersPage[] = L"UIInputParametersPropPage";

const PropertyPageEntry kMotionStepEntries[] = {
    {L"", kInputParametersPage}, {L"", kMotionSettingsPage}, {L"", kParametersPage}};
const PropertyPageEntry kStopStepEntries[] = {
    {L"", kInputParametersPage}, {L"", kParametersPage}, {L"", kMotionSettingsPage}};
const PropertyPageEntry kJogStepEntries[] = {
    {L"", kInputParametersPage}, {L"", kParametersPage}, {L"", kMotionParametersPage}};
const PropertyPageEntry kParameterStepEntries[] = {{L"", kInputParametersPage}, {L"", kParametersPage}};
// A null entry name makes AddPage pass no name string to Add, not an empty one.
const PropertyPageEntry kScannerStepEntries[] = {{nullptr, kBareInputParametersPage}, {L"", kParametersPage}};

template <size_t N>
constexpr PropertyPageList ListOf(const PropertyPageEntry (&entries)[N]) {
  // N is the table's length; kMotionStepEntries, for example, gives a count of 3.
  return {entries, static_cast<LONG>(N)};
}

const wchar_t kSuperCollection[] = L"SuperCollection";

void AddPage(ISuperCollection* collection, const PropertyPageEntry& page) {
  SmartPtrAttach<IString> value(ISCreate(page.pageName));
  if (!value.Get()) return;
  SmartPtrAttach<IString> name(page.entryName ? ISCreate(page.entryName) : nullptr);
  if (page.entryName && !name.Get()) return;  // an empty name must not become a null one
  // Add's status is ignored, so a page the collection refuses is left out and the loop goes on.
  collection->Add(name, value, nullptr, 0);
}

}  // namespace

const PropertyPageList kMotionStepPages = ListOf(kMotionStepEntries);
const PropertyPageList kStopStepPages = ListOf(kStopStepEntries);
const PropertyPageList kJogStepPages = ListOf(kJogStepEntries);
const PropertyPageList kParameterStepPages = ListOf(kParameterStepEntries);
const PropertyPageList kScannerStepPages = ListOf(kScannerStepEntries);

ISuperCollection* CreateSuperCollectionByName() {
  // The length leaves out the terminating null: a 16-element array gives 15 characters.
  tagREFString name = {static_cast<LONG>(sizeof kSuperCollection / sizeof kSuperCollection[0]) - 1,
                       kSuperCollection};
  return static_cast<ISuperCollection*>(CreateObject(name, &IID_ISuperCollection));
}

LONG CreatePropertyPages(PageCollectionFactory create, const PropertyPageList& list, INamedCollection** pages) {
  // *pages is cleared before the factory runs, so every failure after this point leaves it null.
  if (!pages) return E_POINTER;
  *pages = nullptr;
  ISuperCollection* collection = create ? create() : nullptr;
  if (!collection) return E_FAIL;
  for (LONG i = 0; i < list.count; ++i) AddPage(collection, list.entries[i]);
  *pages = collection;
  return S_OK;
}
