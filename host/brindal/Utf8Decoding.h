// Decoding the UTF-8 text the host reads from files and the environment.
#pragma once

#include <string>

// The characters that bytes spell in UTF-8. A byte that does not begin a
// well-formed sequence (a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate or a code above U+10FFFF) becomes U+FFFD and
// decoding goes on at the next byte. May throw std::bad_alloc.
std::wstring WideFromUtf8(const std::string& bytes);
