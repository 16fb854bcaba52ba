/*
 * Creates framework objects by name through one host component collection and converts text
 * between UTF-8 and wide strings. SetHostCollection must be called first: until then every New*
 * function returns null. The decoder and encoder replace bad input with U+FFFD instead of failing,
 * and NumberText and VariantText turn values into short readable text.
 */
#include "HostObjects.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "InterfaceIds.h"

namespace mcsteps {

namespace {
// Only stored here; no reference is taken or released in this file.
IComponentCollection* gCollection = nullptr;
}

void SetHostCollection(IComponentCollection* collection) { gCollection = collection; }
IComponentCollection* HostCollection() { return gCollection; }

// Null when no collection is set or CreateComponent returns a negative status.
void* CreateNamed(const std::wstring& component, const IID& iid) {
  if (!gCollection) return nullptr;
  void* object = nullptr;
  tagREFString name = {static_cast<LONG>(component.size()), component.c_str()};
  if (gCollection->CreateComponent(name, &iid, &object) < 0) return nullptr;
  return object;
}

IString* NewString(const std::wstring& text) {
  IString* string = static_cast<IString*>(CreateNamed(L"CreatableString", IID_IString));
  if (string) string->SetText({static_cast<LONG>(text.size()), text.c_str()});
  return string;
}

IVariant* NewVariant() { return static_cast<IVariant*>(CreateNamed(L"Variant", IID_IVariant)); }

// The count is set before the items are stored; each element i gets values[i].
IDblVector* NewVector(const std::vector<double>& values) {
  IDblVector* vector = static_cast<IDblVector*>(CreateNamed(L"DblVector", IID_IDblVector));
  if (!vector) return nullptr;
  vector->put_Count(static_cast<LONG>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) vector->put_Item(static_cast<LONG>(i), values[i]);
  return vector;
}

ISuperCollection* NewNamedCollection() {
  return static_cast<ISuperCollection*>(CreateNamed(L"SuperCollection", IID_ISuperCollection));
}

namespace {

// U+FFFD, the Unicode replacement character.
const uint32_t kReplacement = 0xFFFD;

// The code of the well-formed UTF-8 sequence at text[at], and its length;
// 0 when the bytes there do not begin one (a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate, a code beyond U+10FFFF).
size_t DecodeUtf8(const std::string& text, size_t at, uint32_t* code) {
  // The caller must keep at below text.size(). Leads 0xC0 and 0xC1 are rejected because they could
  // only start overlong two-byte forms.
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  uint32_t value = 0, least = 0;
  if (lead < 0x80) {
    *code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0u) != 0x80u) return 0;
    value = (value << 6) | (next & 0x3Fu);
  }
  // least catches longer overlong forms: E0 80 80 decodes to 0, below 0x800, so it is rejected.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

void AppendUtf8(uint32_t code, std::string* out) {
  // Codes no UTF-8 sequence may carry are replaced rather than encoded.
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = kReplacement;
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    // Two bytes carry 11 bits: U+00E9 becomes C3 A9.
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

// Each byte that starts no valid sequence becomes one U+FFFD, and decoding resumes at the next
// byte, so "\xC3(" gives U+FFFD then '('.
std::wstring Wide(const std::string& text) {
  std::wstring result;
  result.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    uint32_t code = 0;
    size_t used = DecodeUtf8(text, at, &code);
    if (used == 0) {
      code = kReplacement;
      used = 1;
    }
    result.push_back(static_cast<wchar_t>(code));
    at += used;
  }
  return result;
}

std::string Narrow(const std::wstring& text) {
  std::string result;
  result.reserve(text.size());
  // Through uint32_t: wchar_t is signed on some targets, and a negative one
  // is no character.
  for (wchar_t c : text) AppendUtf8(static_cast<uint32_t>(c), &result);
  return result;
}

std::wstring TextOf(IString* text) {
  if (!text) return std::wstring();
  const wchar_t* characters = nullptr;
  LONG length = 0;
  if (text->GetText(&characters, &length) < 0 || !characters) return std::wstring();
  return std::wstring(characters, static_cast<size_t>(length));
}

// Whole numbers within ±1e15 print without a fraction. Others use the smallest %g precision up to
// 17 that parses back to the same value: 0.1 stops at precision 1, giving "0.1".
std::string NumberText(double value) {
  char text[64];
  if (value == static_cast<double>(static_cast<long long>(value)) && value > -1e15 && value < 1e15) {
    snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return text;
  }
  for (int precision = 1; precision <= 17; ++precision) {
    snprintf(text, sizeof text, "%.*g", precision, value);
    if (strtod(text, nullptr) == value) break;
  }
  return text;
}

// Integers, reals, strings (quoted), objects, then empty are tried in that order; a null variant
// gives "<null>".
std::string VariantText(IVariant* value) {
  if (!value) return "<null>";
  LONG kind = value->IsNumber();
  if (kind == VARIANT_INTEGER) return std::to_string(value->get_Long());
  if (kind == VARIANT_REAL) return NumberText(value->get_Double());
  if (value->IsString()) {
    IString* text = nullptr;
    value->get_String(&text);
    // The string obtained from the variant is held by SmartPtrAttach until the text has been
    // copied out.
    SmartPtrAttach<IString> held(text);
    return "\"" + Narrow(TextOf(text)) + "\"";
  }
  if (value->IsObject()) return "<object>";
  return "<empty>";
}

}  // namespace mcsteps
