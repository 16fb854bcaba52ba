// The twelve step components of the module, created in process through the
// module's own CreateFunction, and what the parameter targets do after a
// load: save the step every way it can be saved, into streams in memory.
#pragma once

#include <stdint.h>

#include "CObject.h"

namespace fuzz {

// A new step object (IUnknown) of the component chosen by choice modulo 12.
IUnknown* NewStep(uint8_t choice);

// Saves the step's parameters as XML (plain and with objects), as a folder
// stream and as CSV, and the whole step through IDataPersist into an XML
// and a folder stream, each in memory, with the given mode word.
void SaveEveryWay(IUnknown* step, LONG mode);

// A persistence mode word from a fuzz byte: any mix of the flags the
// parameter persistence looks at.
LONG ModeFrom(uint8_t choice);

}  // namespace fuzz
