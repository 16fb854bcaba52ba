// Interface identifiers as text, for persisted bindings: 32 upper-case
// hexadecimal digits, two per byte, the 16 bytes in the order in which the
// identifier is derived (the low byte of each 32-bit word first), so the
// text reads the same on every target.
#pragma once

#include <string>

#include "ComponentTypes.h"

std::wstring InterfaceIdText(const IID& iid);

// The identifier that text spells, or false (iid untouched) when the text is
// not 32 hexadecimal digits (either case).
bool InterfaceIdFromText(const std::wstring& text, IID* iid);
