// Host strings and variants ("CreatableString" and "Variant" of module
// Quorvel). Any thread may call them; a single object is not shared between
// threads by the framework without the caller's own care.
#pragma once

#include "Unknown.h"

class IString : public IUnknown {
 public:
  // Slot 3. The characters (no terminator counted) and their count; valid
  // while the string lives and is not changed.
  virtual LONG GetText(const wchar_t** text, LONG* length) = 0;
  // Slot 4. Replaces the content with a copy of text.
  virtual LONG SetText(tagREFString text) = 0;
  // Slot 5. Appends a copy of text.
  virtual LONG Append(tagREFString text) = 0;
};

// The creatable face of a host string; the same slots as IString.
class ICreatableString : public IString {};

// A variant holds nothing, a number (integer or real), a string or an object.
// The predicates and getters of slots 3, 4, 5, 8 and 11 return their value
// directly rather than a status.
class IVariant : public IUnknown {
 public:
  // Slot 3. 0 not a number, 1 an integer, 2 a real.
  virtual LONG IsNumber() = 0;
  // Slot 4. The value as a real (0.0 when not a number).
  virtual double get_Double() = 0;
  // Slot 5. The value as an integer (0 when not a number).
  virtual LONG get_Long() = 0;
  // Slot 6.
  virtual LONG put_Long(LONG value) = 0;
  // Slot 7.
  virtual LONG put_Double(double value) = 0;
  // Slot 8. Non-zero when an object (not a string) is held.
  virtual LONG IsObject() = 0;
  // Slot 9. The held object with one reference, or null.
  virtual LONG get_Object(IUnknown** object) = 0;
  // Slot 10. Stores an object. A string stored this way is reported by
  // IsString/get_String; a variant stored this way gives its own value.
  virtual LONG put_Object(IUnknown* object) = 0;
  // Slot 11. Non-zero when a string is held.
  virtual LONG IsString() = 0;
  // Slot 12. The held string with one reference, or null.
  virtual LONG get_String(IString** value) = 0;
  // Slot 13. Stores a string.
  virtual LONG put_String(IString* value) = 0;
};

const LONG VARIANT_NOT_NUMBER = 0;
const LONG VARIANT_INTEGER = 1;
const LONG VARIANT_REAL = 2;
