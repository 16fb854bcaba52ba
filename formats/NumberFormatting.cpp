// Display text of variants: strings as they are, objects by name, numbers
// with automatic or fixed decimals, bit patterns, hexadecimal and colours.
#include <math.h>

#include "HostComponents.h"
#include "InterfaceIds.h"
#include "NumericText.h"
#include "StepInterfaces.h"
#include "ValueConversion.h"

namespace {

// Work buffers for formatting, in characters.
const unsigned int kWorkBufferSize = 256;

const SHORT kPrecisionHex = -16;
const SHORT kPrecisionAutomatic = -1;
// Automatic decimals: a fraction this close to 0 or 1 counts as none.
const double kFractionNone = 1e-08;
const double kFractionWhole = 0.9999999;
const int kMostAutomaticDecimals = 9;

IString* NewString(const wchar_t* text, int length) {
  if (length <= 0) return CREFString::CreateString();
  tagREFString view = {static_cast<LONG>(length), text};
  return ISCreate(view);
}

// Lowest bit of the byte that a bit-pattern precision code shows.
int LowestBitOf(SHORT precision) {
  switch (precision) {
    case -24:
    case -42:
      return 24;
    case -23:
    case -32:
      return 16;
    case -22:
      return 8;
    default:
      return 0;
  }
}

// Eight characters "0"/"1", most significant bit first.
IString* BitPattern(uint32_t word, int lowestBit) {
  wchar_t bits[8];
  for (int i = 0; i < 8; ++i) bits[i] = ((word >> (lowestBit + 7 - i)) & 1u) ? L'1' : L'0';
  return NewString(bits, 8);
}

// The fewest decimals (at most nine) that show value without a visible
// remainder.
int AutomaticDecimals(double value) {
  double magnitude = fabs(value);
  double scale = 1.0;
  int decimals = 0;
  for (;;) {
    double whole;
    double fraction = modf(magnitude * scale, &whole);
    if (fraction < kFractionNone || fraction > kFractionWhole) break;
    ++decimals;
    scale *= 10.0;
    if (decimals == kMostAutomaticDecimals) break;
  }
  return decimals;
}

IString* FormatReal(double value, SHORT precision) {
  int decimals = precision == kPrecisionAutomatic ? AutomaticDecimals(value) : precision;
  wchar_t format[kWorkBufferSize];
  _swprintf(format, kWorkBufferSize, L"%%.%df", decimals);
  wchar_t text[kWorkBufferSize];
  int length = _swprintf(text, kWorkBufferSize, format, value);
  return NewString(text, length);
}

IString* FormatInteger(LONG value) {
  wchar_t text[kWorkBufferSize];
  int length = _swprintf(text, kWorkBufferSize, L"%d", static_cast<int>(value));
  return NewString(text, length);
}

// The name of an object that answers IObjectInfo, else null.
IString* NameOfObject(IUnknown* object) {
  if (!object) return nullptr;
  IObjectInfo* info = nullptr;
  if (object->QueryInterface(IID_IObjectInfo, reinterpret_cast<void**>(&info)) < 0 || !info) return nullptr;
  tagREFString name = {0, nullptr};
  IString* result = nullptr;
  if (info->GetName(0, &name) >= 0 && name.m_Text) result = NewString(name.m_Text, name.m_Length);
  info->Release();
  return result;
}

}  // namespace

IString* ISCreate(IVariant* value) {
  if (!value) return nullptr;
  if (value->IsString()) {
    IString* text = nullptr;
    value->get_String(&text);
    return text ? text : CREFString::CreateString();
  }
  if (value->IsNumber() == VARIANT_NOT_NUMBER) {
    IUnknown* object = nullptr;
    value->get_Object(&object);
    IString* name = NameOfObject(object);
    if (object) object->Release();
    return name ? name : CREFString::CreateString();
  }
  return ISCreate(value, kPrecisionAutomatic);
}

IString* ISCreate(IVariant* value, SHORT precision) {
  if (!value) return nullptr;
  if (precision == kPrecisionHex) return ISCreateHex(static_cast<uint32_t>(value->get_Long()));
  if (precision < kPrecisionAutomatic)
    return BitPattern(static_cast<uint32_t>(value->get_Long()), LowestBitOf(precision));

  NumericTextKind kind;
  if (value->IsString()) {
    // A string is shown as a number only when its text spells one; any
    // other text comes back as the same string.
    IString* text = nullptr;
    value->get_String(&text);
    if (!text) return CREFString::CreateString();
    kind = ClassifyNumericText(CREFString(text));
    if (kind == NumericTextKind::NotNumeric) return text;
    text->Release();
  } else {
    LONG number = value->IsNumber();
    if (number == VARIANT_NOT_NUMBER) return ISCreate(value);  // an object's name, or empty
    kind = number == VARIANT_INTEGER ? NumericTextKind::Integer : NumericTextKind::Real;
  }

  if (kind == NumericTextKind::Integer && precision <= 0) return FormatInteger(value->get_Long());
  return FormatReal(value->get_Double(), precision);
}

IString* ISCreateExact(IVariant* value) {
  if (!value) return nullptr;
  IString* text = ISCreate(value);
  LONG number = value->IsString() ? VARIANT_NOT_NUMBER : value->IsNumber();
  if (number == VARIANT_NOT_NUMBER || number == VARIANT_INTEGER) return text;
  // A real: its display text stays whenever it reads back as the same
  // double, so that what was written before is written again.
  const double real = value->get_Double();
  if (text && RealTextReadsBack(CREFString(text), real)) return text;
  if (text) text->Release();
  wchar_t exact[kWorkBufferSize];
  int length = FormatExactReal(real, exact, kWorkBufferSize);
  return NewString(exact, length);
}

IString* ISCreateHex(uint32_t value) {
  wchar_t text[kWorkBufferSize];
  int length = _swprintf(text, kWorkBufferSize, value < 0x1000000u ? L"#%06X" : L"#%X", static_cast<unsigned int>(value));
  return NewString(text, length);
}

IString* ISCreateColor(uint32_t value) {
  // A colour word keeps blue in its third byte and red in its lowest; the
  // text shows red first.
  uint32_t swapped = (value & 0xFF00FF00u) | ((value & 0xFFu) << 16) | ((value >> 16) & 0xFFu);
  return ISCreateHex(swapped);
}
