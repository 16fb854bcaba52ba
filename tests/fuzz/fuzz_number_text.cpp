// The module's text-to-value conversions over arbitrary wide text: the
// typed variant of IVCreateConvert and its display text again, the integer
// parser in every base, the real parser, and the display text of numbers
// and strings at every precision code.
#include <math.h>

#include "FuzzHost.h"
#include "ValueConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  int base = input.Byte() % 40;
  SHORT precision = static_cast<SHORT>(static_cast<int8_t>(input.Byte()) % 50);
  std::wstring text = fuzz::WideFromFuzz(input.Data(), input.Size());
  fuzz::Host();

  CREFString view(static_cast<LONG>(text.size()), text.c_str());
  fuzz::Held<IVariant> value{IVCreateConvert(view)};
  if (view.m_Length < 0 || view.m_Length > static_cast<LONG>(text.size())) abort();
  if (value) {
    fuzz::Held<IString> shown{ISCreate(value.get())};
    fuzz::Held<IString> exact{ISCreate(value.get(), precision)};
    fuzz::TextOf(shown.get());
  }
  CREFString whole(static_cast<LONG>(text.size()), text.c_str());
  _IS2Integer(whole, base);
  double real = _IS2Double(whole);
  fuzz::Held<IVariant> number{fuzz::Create<IVariant>(L"Variant", IID_IVariant)};
  if (number) {
    number->put_Double(real);
    fuzz::Held<IString> shown{ISCreate(number.get(), precision)};
    fuzz::Held<IString> automatic{ISCreate(number.get())};
    number->put_Long(_IS2Integer(whole, 10));
    fuzz::Held<IString> integer{ISCreate(number.get(), precision)};
    fuzz::Held<IString> string{fuzz::NewString(text)};
    number->put_String(string.get());
    fuzz::Held<IString> fromString{ISCreate(number.get(), precision)};
  }
  fuzz::Held<IString> hex{ISCreateHex(static_cast<uint32_t>(_IS2Integer(whole, 16)))};
  fuzz::Held<IString> color{ISCreateColor(static_cast<uint32_t>(_IS2Integer(whole, 16) ^ 0x5A5A5A))};
  return 0;
}
