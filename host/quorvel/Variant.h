// CVariant: the "Variant" component, the host variant. It holds nothing, an
// integer, a real, a string (an IString) or another object.
//
// A string or an object is held by reference, not copied. put_Object sorts
// what it is given: an IString is held as a string, another variant's value
// is taken over, anything else is held as an object.
//
// Threads: any operation may run on any thread while others run on other
// threads. Each reads or replaces the held value as a whole under the
// variant's own lock; a string or object that a reader is using is kept
// alive by the reader's own reference, so a writer never frees it under
// the reader. No lock is held while another object is called, so variants
// that take values from each other on different threads cannot deadlock.
#pragma once

#include <mutex>

#include "CObject.h"
#include "SmartPtr.h"
#include "StringsAndVariants.h"

class CVariant final : public CObject<CVariant>, public IVariant {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CVariant>* InterfaceMap();

  // Slot 3. 0 for nothing, a string or an object; 1 an integer; 2 a real.
  LONG IsNumber() override;
  // Slot 4. An integer converted; a string's text read as a number (0.0 when
  // it is not numeric text); 0.0 for nothing or an object.
  double get_Double() override;
  // Slot 5. A real rounded to the nearest integer (halves away from zero)
  // within the 32-bit range; a string's text read as a number and rounded;
  // 0 for nothing or an object.
  LONG get_Long() override;
  LONG put_Long(LONG value) override;
  LONG put_Double(double value) override;
  // Slot 8. Non-zero when an object that is not a string is held.
  LONG IsObject() override;
  // Slot 9. The held object with one reference; null and E_FAIL when no
  // object (or a string) is held.
  LONG get_Object(IUnknown** object) override;
  // Slot 10. Null empties the variant.
  LONG put_Object(IUnknown* object) override;
  LONG IsString() override;
  // Slot 12. The held string with one reference; null and E_FAIL when none.
  LONG get_String(IString** value) override;
  // Slot 13. Null empties the variant.
  LONG put_String(IString* value) override;

 private:
  enum Kind { kEmpty, kInteger, kReal, kString, kObject };

  // A value as held: its kind and the one field that kind uses.
  struct Value {
    Kind kind = kEmpty;
    LONG integer = 0;
    double real = 0.0;
    SmartPtr<IString> string;
    SmartPtr<IUnknown> object;
  };

  // A copy of the held value, the string or object with a reference of
  // the copy's own.
  Value Snapshot();
  // Replaces the held value by value; the previous string or object is
  // released after the lock is given up, since releasing may run its
  // tear-down.
  void Store(Value value);
  // Takes over the value of another variant: as one whole value when it is
  // one of these, else read through its interface.
  void CopyFrom(IVariant* other);
  // A string's text as a number, when it is numeric text.
  static bool StringNumber(IString* string, double* value);

  std::mutex m_Mutex;  // guards the fields below
  Kind m_Kind = kEmpty;
  LONG m_Long = 0;
  double m_Double = 0.0;
  SmartPtr<IString> m_String;
  SmartPtr<IUnknown> m_Object;
};
