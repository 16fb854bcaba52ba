// Copying between host "DblVector" objects and std::vector<double>. The
// host's vectors are other objects: these functions are called without the
// controller's lock held. Any thread.
#pragma once

#include <vector>

#include "Collections.h"

// Copies at most limit entries of vector into values; *truncated tells
// whether it held more. The failing status of the vector, or E_POINTER for a
// null vector, leaves values empty.
LONG ReadDblVector(IDblVector* vector, size_t limit, std::vector<double>* values, bool* truncated);

// A new host "DblVector" holding values, with one reference, or null.
IDblVector* NewDblVector(const std::vector<double>& values);
