// Reading the name that a collection key carries, and comparing names.
#pragma once

#include <string>

#include "Unknown.h"

// The text of key when it is a host string, or a variant holding one. False
// (and text untouched) for anything else, or a null key.
bool HostKeyText(IUnknown* key, std::wstring* text);

// Equal lengths and the same characters after towlower.
bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b);
