// The property pages a step names for the host, in display order.
//
// A step does not create its pages: GetPages returns a new host collection
// with one entry per page, whose value is a string holding the page's
// component name ("Module.Component") and whose name is an empty string
// (null for the scanner steps' input page). Each step class obtains its
// collection through its own factory.
// Threads: the host's (user-interface) thread.
#pragma once

#include "Collections.h"

// One page entry: the entry's name (null: no name string at all) and the
// page's component name.
struct PropertyPageEntry {
  const wchar_t* entryName;
  const wchar_t* pageName;
};

struct PropertyPageList {
  const PropertyPageEntry* entries;
  LONG count;
};

// Input parameters, motion settings, parameters: the Home, Initialize, Move,
// Move offset and Verify position steps.
extern const PropertyPageList kMotionStepPages;
// Input parameters, parameters, motion settings: the Stop step.
extern const PropertyPageList kStopStepPages;
// Input parameters, parameters, the motion module's parameter page: the Jog step.
extern const PropertyPageList kJogStepPages;
// Input parameters, parameters: the Run program, Position and Carriage map steps.
extern const PropertyPageList kParameterStepPages;
// The bare input-parameter page with a null entry name, parameters: the two
// scanner steps.
extern const PropertyPageList kScannerStepPages;

// How a step obtains its (empty) page collection; a new one with one
// reference, or null.
typedef ISuperCollection* (*PageCollectionFactory)();

// CreateObject("SuperCollection", IID_ISuperCollection), as a factory.
ISuperCollection* CreateSuperCollectionByName();

// GetPages of a step: a new collection from create, filled with the pages,
// written to *pages with one reference. A page whose strings cannot be made
// or that the collection refuses is left out. E_POINTER for a null pages;
// E_FAIL, with *pages null, when no collection can be created.
LONG CreatePropertyPages(PageCollectionFactory create, const PropertyPageList& list, INamedCollection** pages);
