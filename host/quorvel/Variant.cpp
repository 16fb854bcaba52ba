#include "Variant.h"

#include "HostComponentRegistry.h"
#include "NumberText.h"

HOST_COMPONENT(L"Variant", CVariant);

const InterfaceMapEntry<CVariant>* CVariant::InterfaceMap() {
  static const InterfaceMapEntry<CVariant> kMap[] = {
      INTERFACE_ENTRY(CVariant, IVariant),
      INTERFACE_MAP_END,
  };
  return kMap;
}

void CVariant::Clear() {
  m_Kind = kEmpty;
  m_Long = 0;
  m_Double = 0.0;
  // Released last: releasing may run the held object's tear-down.
  SmartPtr<IString> string;
  SmartPtr<IUnknown> object;
  string.Attach(m_String.Detach());
  object.Attach(m_Object.Detach());
}

bool CVariant::StringNumber(double* value) {
  if (m_Kind != kString || !m_String.Get()) return false;
  const wchar_t* text = nullptr;
  LONG length = 0;
  if (m_String->GetText(&text, &length) < 0) return false;
  return ParseNumberText(text, length, value);
}

LONG CVariant::IsNumber() {
  if (m_Kind == kInteger) return VARIANT_INTEGER;
  if (m_Kind == kReal) return VARIANT_REAL;
  return VARIANT_NOT_NUMBER;
}

double CVariant::get_Double() {
  double value = 0.0;
  switch (m_Kind) {
    case kInteger:
      return static_cast<double>(m_Long);
    case kReal:
      return m_Double;
    case kString:
      return StringNumber(&value) ? value : 0.0;
    default:
      return 0.0;
  }
}

LONG CVariant::get_Long() {
  double value = 0.0;
  switch (m_Kind) {
    case kInteger:
      return m_Long;
    case kReal:
      return NearestLong(m_Double);
    case kString:
      return StringNumber(&value) ? NearestLong(value) : 0;
    default:
      return 0;
  }
}

LONG CVariant::put_Long(LONG value) {
  Clear();
  m_Kind = kInteger;
  m_Long = value;
  return S_OK;
}

LONG CVariant::put_Double(double value) {
  Clear();
  m_Kind = kReal;
  m_Double = value;
  return S_OK;
}

LONG CVariant::IsObject() { return m_Kind == kObject ? 1 : 0; }

LONG CVariant::get_Object(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (m_Kind != kObject || !m_Object.Get()) return E_FAIL;
  m_Object->AddRef();
  *object = m_Object.Get();
  return S_OK;
}

LONG CVariant::put_Object(IUnknown* object) {
  if (!object) {
    Clear();
    return S_OK;
  }
  SmartPtrIID<IString, &IID_IString> string(object);
  if (string.Get()) return put_String(string);
  SmartPtrIID<IVariant, &IID_IVariant> variant(object);
  if (variant.Get()) {
    // Given itself, the variant already holds that value.
    if (variant.Get() != static_cast<IVariant*>(this)) CopyFrom(variant);
    return S_OK;
  }
  SmartPtr<IUnknown> held(object);  // referenced before the old value goes
  Clear();
  m_Object = held;
  m_Kind = kObject;
  return S_OK;
}

void CVariant::CopyFrom(IVariant* other) {
  if (other->IsString()) {
    IString* string = nullptr;
    other->get_String(&string);
    SmartPtrAttach<IString> held(string);
    put_String(held);
    return;
  }
  switch (other->IsNumber()) {
    case VARIANT_NOT_NUMBER:
      break;
    case VARIANT_INTEGER:
      put_Long(other->get_Long());
      return;
    default:
      put_Double(other->get_Double());
      return;
  }
  if (other->IsObject()) {
    IUnknown* object = nullptr;
    other->get_Object(&object);
    SmartPtrAttach<IUnknown> held(object);
    Clear();
    if (held.Get()) {
      m_Object = held.Get();
      m_Kind = kObject;
    }
    return;
  }
  Clear();
}

LONG CVariant::IsString() { return m_Kind == kString ? 1 : 0; }

LONG CVariant::get_String(IString** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (m_Kind != kString || !m_String.Get()) return E_FAIL;
  m_String->AddRef();
  *value = m_String.Get();
  return S_OK;
}

LONG CVariant::put_String(IString* value) {
  SmartPtr<IString> held(value);  // referenced before the old value goes
  Clear();
  if (held.Get()) {
    m_String = held;
    m_Kind = kString;
  }
  return S_OK;
}
