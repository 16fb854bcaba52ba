// IVCreateConvert: a typed variant from text, the reverse of ISCreate.
#include <wctype.h>

#include "HostComponents.h"
#include "NumericText.h"
#include "SmartPtr.h"
#include "ValueConversion.h"

namespace {

// Characters dropped before a value: white space, control characters, and
// the bytes 0xEF and 0xFE of a byte-order mark read as single characters.
bool IsLeadingFiller(wchar_t character) {
  wint_t code = static_cast<wint_t>(static_cast<uint32_t>(character));
  return iswspace(code) || iswcntrl(code) || code == 0xEF || code == 0xFE;
}

}  // namespace

IVariant* IVCreateConvert(CREFString& text) {
  while (text.m_Length > 0 && IsLeadingFiller(text.m_Text[0])) {
    ++text.m_Text;
    --text.m_Length;
  }

  SmartPtrAttach<IVariant> value(CREFString::CreateVariant());
  if (!value.Get()) return nullptr;

  switch (text.m_Length > 0 ? ClassifyNumericText(text) : NumericTextKind::NotNumeric) {
    case NumericTextKind::Real:
      value->put_Double(_IS2Double(text));
      break;
    case NumericTextKind::Integer:
      value->put_Long(_IS2Integer(text, 10));
      break;
    case NumericTextKind::NotNumeric: {
      // Other text, and empty text, is kept as a string.
      SmartPtrAttach<IString> string(text.m_Length > 0 ? ISCreate(static_cast<const tagREFString&>(text))
                                                        : CREFString::CreateString());
      if (!string.Get()) return nullptr;
      value->put_String(string);
      break;
    }
  }
  return value.Detach();
}

IVariant* IVCreateConvertLike(CREFString& text, IVariant* like) {
  if (!like) return IVCreateConvert(text);
  const tagREFString whole = text;
  if (like->IsString()) {
    SmartPtrAttach<IVariant> value(CREFString::CreateVariant());
    if (!value.Get()) return nullptr;
    SmartPtrAttach<IString> string(whole.m_Length > 0 ? ISCreate(whole) : CREFString::CreateString());
    if (!string.Get()) return nullptr;
    value->put_String(string);
    return value.Detach();
  }
  const LONG kind = like->IsNumber();
  if (kind == VARIANT_INTEGER) {
    LONG number = 0;
    if (ReadExactInteger(whole, &number)) {
      SmartPtrAttach<IVariant> value(CREFString::CreateVariant());
      if (!value.Get()) return nullptr;
      value->put_Long(number);
      return value.Detach();
    }
  } else if (kind != VARIANT_NOT_NUMBER) {
    double number = 0.0;
    if (ReadExactReal(whole, &number)) {
      SmartPtrAttach<IVariant> value(CREFString::CreateVariant());
      if (!value.Get()) return nullptr;
      value->put_Double(number);
      return value.Detach();
    }
  }
  // Text that is not of the held kind, and a held object: typed by the
  // text alone, so that whatever a stored file holds still loads.
  return IVCreateConvert(text);
}
