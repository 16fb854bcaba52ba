#include "HostObjects.h"

#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "InterfaceIds.h"

namespace mcsteps {

namespace {
IComponentCollection* gCollection = nullptr;
}

void SetHostCollection(IComponentCollection* collection) { gCollection = collection; }
IComponentCollection* HostCollection() { return gCollection; }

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

std::wstring Wide(const std::string& text) {
  std::wstring result;
  for (unsigned char c : text) result += static_cast<wchar_t>(c);
  return result;
}

std::string Narrow(const std::wstring& text) {
  std::string result;
  for (wchar_t c : text) {
    unsigned long code = static_cast<unsigned long>(c);
    result += code < 128 ? static_cast<char>(code) : '?';
  }
  return result;
}

std::wstring TextOf(IString* text) {
  if (!text) return std::wstring();
  const wchar_t* characters = nullptr;
  LONG length = 0;
  if (text->GetText(&characters, &length) < 0 || !characters) return std::wstring();
  return std::wstring(characters, static_cast<size_t>(length));
}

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

std::string VariantText(IVariant* value) {
  if (!value) return "<null>";
  LONG kind = value->IsNumber();
  if (kind == VARIANT_INTEGER) return std::to_string(value->get_Long());
  if (kind == VARIANT_REAL) return NumberText(value->get_Double());
  if (value->IsString()) {
    IString* text = nullptr;
    value->get_String(&text);
    SmartPtrAttach<IString> held(text);
    return "\"" + Narrow(TextOf(text)) + "\"";
  }
  if (value->IsObject()) return "<object>";
  return "<empty>";
}

}  // namespace mcsteps
