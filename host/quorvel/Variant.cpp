/*
 * Implements a variant holding an integer, a real, a string or an object, tagged by m_Kind and
 * guarded by m_Mutex. Readers take a Snapshot, a copy with its own references, and writers build a
 * Value and hand it to Store, so the lock is held only while fields are copied. Strings are parsed
 * as numbers on each numeric read, and put_Object and CopyFrom route strings, numbers and other
 * variants to the matching typed store.
 */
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

CVariant::Value CVariant::Snapshot() {
  // The copy holds its own references, so the string and object stay usable after the lock is
  // released even if another thread stores a new value.
  Value value;
  std::lock_guard<std::mutex> lock(m_Mutex);
  value.kind = m_Kind;
  value.integer = m_Long;
  value.real = m_Double;
  value.string = m_String;
  value.object = m_Object;
  return value;
}

void CVariant::Store(Value value) {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Kind = value.kind;
    m_Long = value.integer;
    m_Double = value.real;
    // The previous string and object move into value and are released when
    // it goes, after the lock is given up.
    IString* string = m_String.Detach();
    m_String.Attach(value.string.Detach());
    value.string.Attach(string);
    IUnknown* object = m_Object.Detach();
    m_Object.Attach(value.object.Detach());
    value.object.Attach(object);
  }
}

bool CVariant::StringNumber(IString* string, double* value) {
  if (!string) return false;
  const wchar_t* text = nullptr;
  LONG length = 0;
  if (string->GetText(&text, &length) < 0) return false;
  return ParseNumberText(text, length, value);
}

LONG CVariant::IsNumber() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  // A string that spells a number still reports VARIANT_NOT_NUMBER here, although get_Double and
  // get_Long parse it.
  if (m_Kind == kInteger) return VARIANT_INTEGER;
  if (m_Kind == kReal) return VARIANT_REAL;
  return VARIANT_NOT_NUMBER;
}

double CVariant::get_Double() {
  Value held = Snapshot();
  double value = 0.0;
  switch (held.kind) {
    case kInteger:
      return static_cast<double>(held.integer);
    case kReal:
      return held.real;
    case kString:
      return StringNumber(held.string.Get(), &value) ? value : 0.0;
    default:
      return 0.0;
  }
}

LONG CVariant::get_Long() {
  Value held = Snapshot();
  double value = 0.0;
  switch (held.kind) {
    case kInteger:
      return held.integer;
    case kReal:
      return NearestLong(held.real);
    case kString:
      // Example: a string "2.5" reads as 3 and "-2.5" as -3; text that is not a number reads as 0.
      return StringNumber(held.string.Get(), &value) ? NearestLong(value) : 0;
    default:
      return 0;
  }
}

LONG CVariant::put_Long(LONG value) {
  Value stored;
  stored.kind = kInteger;
  stored.integer = value;
  Store(std::move(stored));
  return S_OK;
}

LONG CVariant::put_Double(double value) {
  Value stored;
  stored.kind = kReal;
  stored.real = value;
  Store(std::move(stored));
  return S_OK;
}

LONG CVariant::IsObject() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Kind == kObject ? 1 : 0;
}

LONG CVariant::get_Object(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (m_Kind != kObject || !m_Object.Get()) return E_FAIL;
  m_Object->AddRef();
  *object = m_Object.Get();
  return S_OK;
}

LONG CVariant::put_Object(IUnknown* object) {
  if (!object) {
    // Null empties the variant by storing a default-constructed Value.
    Store(Value());
    return S_OK;
  }
  SmartPtrIID<IString, &IID_IString> string(object);
  // An object answering IString is stored as a string, and one answering IVariant has its value
  // copied instead of being held.
  if (string.Get()) return put_String(string);
  SmartPtrIID<IVariant, &IID_IVariant> variant(object);
  if (variant.Get()) {
    // Given itself, the variant already holds that value.
    if (variant.Get() != static_cast<IVariant*>(this)) CopyFrom(variant);
    return S_OK;
  }
  Value stored;
  stored.kind = kObject;
  stored.object = object;
  Store(std::move(stored));
  return S_OK;
}

void CVariant::CopyFrom(IVariant* other) {
  // Another of these variants: its whole value, taken under its own lock
  // and stored under this one's, one lock at a time.
  if (CVariant* same = dynamic_cast<CVariant*>(other)) {
    Store(same->Snapshot());
    return;
  }
  // Any other variant is read through its interface, one operation at a
  // time, without this variant's lock held.
  if (other->IsString()) {
    // If the other variant reports a string but hands none back, the number and object checks
    // below still run.
    IString* string = nullptr;
    other->get_String(&string);
    SmartPtrAttach<IString> held(string);
    if (held.Get()) {
      put_String(held);
      return;
    }
  }
  switch (other->IsNumber()) {
    case VARIANT_NOT_NUMBER:
      break;
    case VARIANT_INTEGER:
      put_Long(other->get_Long());
      return;
    // VARIANT_REAL and any other answer besides the two above are read as a double.
    default:
      put_Double(other->get_Double());
      return;
  }
  // With no string, number or non-null object found, a default Value is stored, emptying the
  // variant.
  Value stored;
  if (other->IsObject()) {
    IUnknown* object = nullptr;
    other->get_Object(&object);
    stored.object.Attach(object);
    if (object) stored.kind = kObject;
  }
  Store(std::move(stored));
}

LONG CVariant::IsString() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Kind == kString ? 1 : 0;
}

LONG CVariant::get_String(IString** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (m_Kind != kString || !m_String.Get()) return E_FAIL;
  m_String->AddRef();
  *value = m_String.Get();
  return S_OK;
}

LONG CVariant::put_String(IString* value) {
  Value stored;
  // A null string stores an empty value, so IsString afterwards gives 0.
  if (value) {
    stored.kind = kString;
    stored.string = value;
  }
  Store(std::move(stored));
  return S_OK;
}
