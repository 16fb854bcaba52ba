// Value conversion against the real host's strings and variants: display
// text of numbers, strings and objects, typed variants from text, the
// integer and real parsers, the path separator fix, and bounded formatting.
#include <gtest/gtest.h>

#include <errno.h>
#include <float.h>
#include <locale.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "CObject.h"
#include "HostComponents.h"
#include "HostFixture.h"
#include "NumericText.h"
#include "SmartPtr.h"
#include "StepInterfaces.h"
#include "TextOf.h"
#include "ValueConversion.h"

namespace {

// Returns the new integer variant with a reference the caller owns; SmartPtrAttach in the tests
// takes it over.
IVariant* NewLong(LONG value) { return IVCreate(value); }

// An empty host variant given a double; null when creation fails.
IVariant* NewDouble(double value) {
  IVariant* variant = CREFString::CreateVariant();
  if (variant) variant->put_Double(value);
  return variant;
}

IVariant* NewText(const wchar_t* text) {
  // The smart pointer releases the test's reference to the string at return; the result is null
  // when the string could not be made.
  SmartPtrAttach<IString> string(ISCreate(text));
  return string.Get() ? IVCreate(string) : nullptr;
}

// An object that names itself, as every step does.
class NamedObject final : public CObject<NamedObject>, public IObjectInfo {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<NamedObject>* InterfaceMap() {
    static const InterfaceMapEntry<NamedObject> map[] = {INTERFACE_ENTRY(NamedObject, IObjectInfo),
                                                         INTERFACE_MAP_END};
    return map;
  }
  // The first argument is ignored; the name is a view of a literal, so it never dangles.
  LONG GetName(LONG, tagREFString* name) override {
    *name = RefOf(L"MCHomeStep");
    return S_OK;
  }
};

// An object with no name.
class PlainObject final : public CObject<PlainObject> {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<PlainObject>* InterfaceMap() {
    // The map has no interface entries of its own, and this object stands for an object without
    // IObjectInfo.
    static const InterfaceMapEntry<PlainObject> map[] = {INTERFACE_MAP_END};
    return map;
  }
};

// HostFixture provides the real host that ISCreate and IVCreate work against.
class ValueConversionTest : public HostFixture {};

// ---- ISCreate: display text -------------------------------------------

struct RealCase {
  double value;
  const wchar_t* text;
};

// Automatic decimals show at most nine places with trailing zeros dropped: 1/3 gives "0.333333333"
// and 1e-09 rounds to "0". Precision -1 gives the same text as no precision.
TEST_F(ValueConversionTest, RealsGetTheFewestDecimalsThatShowThem) {
  const RealCase cases[] = {
      {2.5, L"2.5"},     {3.0, L"3"},       {0.125, L"0.125"},       {1.0 / 3.0, L"0.333333333"},
      {1e-09, L"0"},     {0.1, L"0.1"},     {-2.5, L"-2.5"},         {1234.75, L"1234.75"},
      {0.0, L"0"},       {-0.001, L"-0.001"}, {2.0 / 3.0, L"0.666666667"},
      {12.5, L"12.5"},
  };
  for (const RealCase& c : cases) {
    SmartPtrAttach<IVariant> value(NewDouble(c.value));
    ASSERT_NE(value.Get(), nullptr);
    EXPECT_EQ(TakeText(ISCreate(value)), c.text) << c.value;
    EXPECT_EQ(TakeText(ISCreate(value, -1)), c.text) << c.value;
  }
}

TEST_F(ValueConversionTest, IntegersAreShownWithoutDecimals) {
  // The cast of 0x80000000 gives the lowest LONG, shown as -2147483648.
  const LONG values[] = {0, 42, -7, 2147483647, static_cast<LONG>(0x80000000u)};
  const wchar_t* texts[] = {L"0", L"42", L"-7", L"2147483647", L"-2147483648"};
  for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); ++i) {
    SmartPtrAttach<IVariant> value(NewLong(values[i]));
    EXPECT_EQ(TakeText(ISCreate(value)), texts[i]);
    // Precision 0 shows integers the same as no precision.
    EXPECT_EQ(TakeText(ISCreate(value, 0)), texts[i]);
  }
}

struct PrecisionCase {
  bool integer;
  double value;
  SHORT precision;
  const wchar_t* text;
};

// A positive precision gives that many fixed decimals to integers and reals alike, and 2.75 with 0
// rounds to "3". -16 gives '#' and hexadecimal; the other negative codes in this table give one
// byte in binary, and a real is first reduced by its get_Long.
TEST_F(ValueConversionTest, PrecisionCodesChooseTheForm) {
  const PrecisionCase cases[] = {
      {true, 5, 2, L"5.00"},          // integers too get the decimals
      {true, -3, 1, L"-3.0"},
      {false, 2.75, 0, L"3"},         // reals with no decimals
      {false, 1.23456, 3, L"1.235"},
      {false, 0.1, 4, L"0.1000"},
      {true, 255, -16, L"#0000FF"},
      {true, 0x12345678, -16, L"#12345678"},
      {true, 4660, -22, L"00010010"},  // bits 15..8 of 0x1234
      {true, 4660, -2, L"00110100"},   // bits 7..0
      {false, 4660.4, -22, L"00010010"},  // the value's get_Long
  };
  for (const PrecisionCase& c : cases) {
    SmartPtrAttach<IVariant> value(c.integer ? NewLong(static_cast<LONG>(c.value)) : NewDouble(c.value));
    EXPECT_EQ(TakeText(ISCreate(value, c.precision)), c.text) << c.value << " precision " << c.precision;
  }
}

TEST_F(ValueConversionTest, BitCodesPickOneByteMostSignificantBitFirst) {
  const struct {
    SHORT precision;
    const wchar_t* bits;
  } cases[] = {
      {-24, L"10000001"}, {-42, L"10000001"},  // bits 31..24 of 0x81422418
      {-23, L"01000010"}, {-32, L"01000010"},  // bits 23..16
      {-22, L"00100100"},                      // bits 15..8
      {-2, L"00011000"},  {-15, L"00011000"}, {-17, L"00011000"}, {-100, L"00011000"},  // bits 7..0
  };
  // 0x81422418 has the bytes 0x81, 0x42, 0x24 and 0x18 from the top, for example 0x81 = 10000001;
  // the table shows which codes pick which byte, with all other codes here taking the lowest.
  SmartPtrAttach<IVariant> value(NewLong(static_cast<LONG>(0x81422418u)));
  for (const auto& c : cases) EXPECT_EQ(TakeText(ISCreate(value, c.precision)), c.bits) << c.precision;
}

// The held text, the precision code and the text expected back.
struct StringValueCase {
  const wchar_t* held;
  SHORT precision;
  const wchar_t* text;
};

// Text that spells a number in at most nine characters is shown as that number: real text through
// get_Double, integer text through get_Long, so "007" with precision 2 gives "7.00". Ten
// characters, a leading '+', or any other text comes back unchanged, whatever the precision.
TEST_F(ValueConversionTest, StringsAreShownAsNumbersOnlyWhenTheySpellOne) {
  const StringValueCase cases[] = {
      {L"12.50", -1, L"12.5"},             // real text: get_Double with automatic decimals
      {L"007", -1, L"7"},                  // integer text: get_Long with %d
      {L"007", 0, L"7"},
      {L"007", 2, L"7.00"},
      {L"-12", -1, L"-12"},
      {L"1234567890", -1, L"1234567890"},  // ten characters: kept as text
      {L"1.2.3", -1, L"1.2.3"},
      {L"12a", -1, L"12a"},
      {L"+5", -1, L"+5"},
      {L"", -1, L""},
      {L"abc", 3, L"abc"},
  };
  for (const StringValueCase& c : cases) {
    SmartPtrAttach<IVariant> value(NewText(c.held));
    ASSERT_NE(value.Get(), nullptr);
    EXPECT_EQ(TakeText(ISCreate(value, c.precision)), c.text) << c.held << " precision " << c.precision;
  }
}

TEST_F(ValueConversionTest, TextThatIsNotANumberComesBackAsTheHeldString) {
  SmartPtrAttach<IString> held(ISCreate(L"1.2.3"));
  SmartPtrAttach<IVariant> value(IVCreate(held));
  // For text that is not a number ISCreate hands back the same string object, not a copy, so the
  // pointers below match.
  SmartPtrAttach<IString> shown(ISCreate(value, -1));
  SmartPtrAttach<IString> fromVariant;
  value->get_String(&fromVariant);
  EXPECT_EQ(shown.Get(), fromVariant.Get());
}

// An object is shown by its IObjectInfo name; one without a name, or an empty variant, gives empty
// text, and a precision code makes no difference.
TEST_F(ValueConversionTest, ObjectsAreShownByTheirName) {
  // The cast picks the IUnknown reached through IObjectInfo; the test drops its own references
  // once the variants have the objects, and the later calls depend on the variants keeping them.
  IUnknown* named = static_cast<IObjectInfo*>(new NamedObject());
  IUnknown* plain = new PlainObject();
  SmartPtrAttach<IVariant> holdsNamed(CREFString::CreateVariant());
  SmartPtrAttach<IVariant> holdsPlain(CREFString::CreateVariant());
  SmartPtrAttach<IVariant> empty(CREFString::CreateVariant());
  holdsNamed->put_Object(named);
  holdsPlain->put_Object(plain);
  named->Release();
  plain->Release();

  EXPECT_EQ(TakeText(ISCreate(holdsNamed)), L"MCHomeStep");
  EXPECT_EQ(TakeText(ISCreate(holdsPlain)), L"");
  EXPECT_EQ(TakeText(ISCreate(empty)), L"");
  EXPECT_EQ(TakeText(ISCreate(holdsNamed, 2)), L"MCHomeStep");
}

TEST_F(ValueConversionTest, NullValuesGiveNullStrings) {
  // A null variant gives no string, whatever the precision code.
  EXPECT_EQ(ISCreate(static_cast<IVariant*>(nullptr)), nullptr);
  EXPECT_EQ(ISCreate(static_cast<IVariant*>(nullptr), 2), nullptr);
  EXPECT_EQ(ISCreate(static_cast<IVariant*>(nullptr), -16), nullptr);
}

// Upper-case digits after '#', padded with zeros to six; wider values get all their digits, up to
// eight.
TEST_F(ValueConversionTest, HexadecimalHasAtLeastSixDigits) {
  const struct {
    uint32_t value;
    const wchar_t* text;
  } cases[] = {
      {0, L"#000000"},          {255, L"#0000FF"},         {0xFFFFFF, L"#FFFFFF"},
      {0x1000000, L"#1000000"}, {0x12345678, L"#12345678"}, {0xFFFFFFFFu, L"#FFFFFFFF"},
      {0x040003, L"#040003"},
  };
  for (const auto& c : cases) EXPECT_EQ(TakeText(ISCreateHex(c.value)), c.text) << c.value;
}

// The low and high bytes of the low three are swapped, and a top byte stays in front: 0xAB123456
// gives "#AB563412".
TEST_F(ValueConversionTest, ColoursShowRedFirst) {
  const struct {
    uint32_t value;
    const wchar_t* text;
  } cases[] = {
      {0x0000FF, L"#FF0000"}, {0xFF0000, L"#0000FF"},  {0x00FF00, L"#00FF00"},
      {0x123456, L"#563412"}, {0xAB123456u, L"#AB563412"}, {0, L"#000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(TakeText(ISCreateColor(c.value)), c.text) << c.value;
}

// ---- IVCreateConvert: typed variants from text --------------------------

enum class Kind { Integer, Real, Text };

// number is checked for Integer and Real, string for Text; a null string means the expected text
// is the source minus the dropped characters.
struct ConvertCase {
  std::wstring text;
  Kind kind;
  double number;
  const wchar_t* string;
  size_t dropped;  // leading characters removed from the caller's view
};

// Leading blanks and control characters are skipped and the caller's view moves past them, while a
// trailing blank makes text. An integer may have at most nine characters with its sign, so
// "1234567890" and "-123456789" stay text, but a real may be longer. A lone "-" is integer 0, a
// lone "." is real 0, and an all-blank text gives an empty string.
TEST_F(ValueConversionTest, TextBecomesAVariantOfTheKindItSpells) {
  const ConvertCase cases[] = {
      {L"  42", Kind::Integer, 42, nullptr, 2},
      {L"42 ", Kind::Text, 0, L"42 ", 0},
      {L"-", Kind::Integer, 0, nullptr, 0},
      {L".", Kind::Real, 0.0, nullptr, 0},
      {L"", Kind::Text, 0, L"", 0},
      {L"   ", Kind::Text, 0, L"", 3},
      {L"\t\r\n3.25", Kind::Real, 3.25, nullptr, 3},
      {L"\x01\x1F-0.5", Kind::Real, -0.5, nullptr, 2},
      {L"\xEF\xFE" L"7", Kind::Integer, 7, nullptr, 2},  // byte-order mark read as two characters
      {L"123456789", Kind::Integer, 123456789, nullptr, 0},
      {L"-12345678", Kind::Integer, -12345678, nullptr, 0},
      {L"1234567890", Kind::Text, 0, L"1234567890", 0},
      {L"-123456789", Kind::Text, 0, L"-123456789", 0},
      {L"12345678901234.5", Kind::Real, 12345678901234.5, nullptr, 0},
      {L"007", Kind::Integer, 7, nullptr, 0},
      {L"1.2.3", Kind::Text, 0, L"1.2.3", 0},
      {L"+5", Kind::Text, 0, L"+5", 0},
      {L"#FF0000", Kind::Text, 0, L"#FF0000", 0},
      {L"  hello world ", Kind::Text, 0, L"hello world ", 2},
      {std::wstring(1, static_cast<wchar_t>(0x800000EFu)) + L"5", Kind::Text, 0, nullptr, 0},
  };
  for (const ConvertCase& c : cases) {
    // The wide text is not streamed; its length and the case index identify the failing row.
    SCOPED_TRACE(testing::Message() << "text of " << c.text.size() << " characters, case " << (&c - cases));
    CREFString view(static_cast<LONG>(c.text.size()), c.text.data());
    SmartPtrAttach<IVariant> value(IVCreateConvert(view));
    ASSERT_NE(value.Get(), nullptr);
    // IVCreateConvert takes the view by reference and narrows it: the start moves by dropped and
    // the length shrinks by as much.
    EXPECT_EQ(view.m_Text, c.text.data() + c.dropped);
    EXPECT_EQ(view.m_Length, static_cast<LONG>(c.text.size() - c.dropped));
    switch (c.kind) {
      case Kind::Integer:
        EXPECT_EQ(value->IsNumber(), VARIANT_INTEGER);
        EXPECT_EQ(value->get_Long(), static_cast<LONG>(c.number));
        break;
      case Kind::Real:
        EXPECT_NE(value->IsNumber(), VARIANT_NOT_NUMBER);
        EXPECT_NE(value->IsNumber(), VARIANT_INTEGER);
        EXPECT_DOUBLE_EQ(value->get_Double(), c.number);
        break;
      case Kind::Text: {
        ASSERT_NE(value->IsString(), 0);
        IString* string = nullptr;
        value->get_String(&string);
        // Cases with a null string expect the text after the skipped characters.
        EXPECT_EQ(TakeText(string), c.string ? std::wstring(c.string) : c.text.substr(c.dropped));
        break;
      }
    }
  }
}

// Display text has at most nine decimals, so 1/3 comes back only within 1e-9, while an integer
// comes back as an integer with the same value.
TEST_F(ValueConversionTest, NumbersSurviveTheRoundTripThroughText) {
  const double reals[] = {2.5, 0.125, -0.001, 1234.75, 1.0 / 3.0};
  for (double real : reals) {
    SmartPtrAttach<IVariant> value(NewDouble(real));
    std::wstring text = TakeText(ISCreate(value));
    CREFString view(static_cast<LONG>(text.size()), text.data());
    SmartPtrAttach<IVariant> back(IVCreateConvert(view));
    EXPECT_NEAR(back->get_Double(), real, 1e-9) << real;
  }
  SmartPtrAttach<IVariant> integer(NewLong(-1234));
  std::wstring text = TakeText(ISCreate(integer));
  CREFString view(static_cast<LONG>(text.size()), text.data());
  SmartPtrAttach<IVariant> back(IVCreateConvert(view));
  EXPECT_EQ(back->IsNumber(), VARIANT_INTEGER);
  EXPECT_EQ(back->get_Long(), -1234);
}

// ---- _IS2Integer and _IS2Double ------------------------------------------

struct IntegerCase {
  // Source text, base passed to _IS2Integer, expected LONG.
  const wchar_t* text;
  int base;
  LONG value;
};

// A leading '#' reads hexadecimal in any base, and base 16 takes hexadecimal letters. "12AB" in
// base 11 gives 1*1331 + 2*121 + 10*11 + 11 = 1694, and "19" in base 8 gives 1*8 + 9 = 17.
// Overflow wraps to 32 bits, so 4294967297 gives 1. A blank, a '#' after a sign or an "0x" prefix
// ends the number at once.
TEST(IntegerParserTest, ReadsSignedDecimalAndHexadecimal) {
  const IntegerCase cases[] = {
      {L"#ff", 10, 255},          {L"#ff", 2, 255},        {L"#FF", 16, 255},
      {L"12ab", 10, 12},          {L"12ab", 16, 0x12AB},   {L"12AB", 11, 1694},
      {L"-42", 10, -42},          {L"+7", 10, 7},          {L"", 10, 0},
      {L"-", 10, 0},              {L"#", 10, 0},           {L"19", 8, 17},  // a digit above the base is taken
      {L"abc", 10, 0},            {L" 5", 10, 0},          {L"-#5", 10, 0},
      {L"#7fffffff", 10, 2147483647}, {L"#ffffffff", 10, -1}, {L"4294967297", 10, 1},  // 32-bit wrap
      {L"#040003", 10, 0x040003}, {L"0x1F", 16, 0},        {L"#1g", 10, 1},
  };
  for (const IntegerCase& c : cases)
    EXPECT_EQ(_IS2Integer(CREFString(RefOf(c.text)), c.base), c.value) << c.text << " base " << c.base;
}

TEST(IntegerParserTest, CharactersOutsideTheAsciiRangeEndTheNumber) {
  // 0xFFFFFF31 is negative as a signed wchar_t; its low byte is "1".
  const wchar_t text[] = {L'1', static_cast<wchar_t>(0xFFFFFF31u), L'2'};
  // Reading stops at the second character, so only the '1' counts.
  EXPECT_EQ(_IS2Integer(CREFString(3, text), 10), 1);
  const wchar_t wide[] = {L'7', static_cast<wchar_t>(0x0141), L'2'};  // a letter beyond Latin-1
  EXPECT_EQ(_IS2Integer(CREFString(3, wide), 16), 7);
}

// Source text and the expected double.
struct DoubleCase {
  const wchar_t* text;
  double value;
};

// Reading stops at a second point or any other character, and '#' reads a hexadecimal integer. At
// most 18 fraction digits count. 9007199254740993 lies between two doubles and gives 2^53.
TEST(RealParserTest, ReadsSignIntegerAndFraction) {
  const DoubleCase cases[] = {
      {L"-0.5", -0.5},    {L"3.14.15", 3.14}, {L"#10", 16.0},     {L"", 0.0},
      {L"+2.25", 2.25},   {L".", 0.0},        {L"12", 12.0},      {L".5", 0.5},
      {L"12abc", 12.0},   {L"007.5", 7.5},    {L"-12.", -12.0},   {L"0.0001", 0.0001},
      {L"0.123456789012345678999", 0.123456789012345678},  // 18 fraction digits at most
      {L"9007199254740993", 9007199254740992.0},
  };
  for (const DoubleCase& c : cases) EXPECT_DOUBLE_EQ(_IS2Double(CREFString(RefOf(c.text))), c.value) << c.text;
}

TEST(RealParserTest, ALoneSignGivesZeroWithThatSign) {
  double negative = _IS2Double(CREFString(RefOf(L"-")));
  // EXPECT_EQ treats -0.0 and 0.0 as equal, so signbit is what checks the sign.
  EXPECT_EQ(negative, 0.0);
  EXPECT_TRUE(signbit(negative));
  EXPECT_FALSE(signbit(_IS2Double(CREFString(RefOf(L"+")))));
}

// The table reads an exponent only when it has a sign and follows a non-zero fraction: "1.5e+3" is
// 1500, but "1e+3", "1.0e+3" and "1.5e3" stop before the 'e'. Too large an exponent gives HUGE_VAL
// and too small one gives 0.
TEST(RealParserTest, ExponentOnlyWithSignAfterANonZeroFraction) {
  const DoubleCase cases[] = {
      {L"1.5e+3", 1500.0}, {L"1e+3", 1.0},      {L"1.0e+3", 1.0},     {L"1.5e3", 1.5},
      {L"1.5e-3", 0.0015}, {L"2.5E+2", 250.0},  {L"-1.5e+2", -150.0}, {L"1.5e+", 1.5},
      {L"1.5x+3", 1.5},    {L"1.25e+0", 1.25},  {L"1.5e+400", HUGE_VAL}, {L"1.5e-400", 0.0},
  };
  for (const DoubleCase& c : cases) EXPECT_DOUBLE_EQ(_IS2Double(CREFString(RefOf(c.text))), c.value) << c.text;
}

TEST(RealParserTest, ReadsLongDigitRunsAsTheRealTheySpell) {
  const DoubleCase cases[] = {
      {L"123456789012345678901234.5", 123456789012345678901234.5},
      {L"-18446744073709551616", -18446744073709551616.0},  // 2^64
      {L"18446744073709551617.25", 18446744073709551617.25},
      {L"0.1", 0.1},
      {L"2.675", 2.675},
      {L"1234567.000000000000000001", 1234567.0},
  };
  // EXPECT_EQ rather than EXPECT_DOUBLE_EQ: long digit runs must give the exact double, not a near
  // one.
  for (const DoubleCase& c : cases) EXPECT_EQ(_IS2Double(CREFString(RefOf(c.text))), c.value) << c.text;
  // DBL_MAX written out: 309 digits.
  std::wstring most = L"17976931348623157" + std::wstring(292, L'0');
  // DBL_MAX written out must come back exactly.
  EXPECT_EQ(_IS2Double(CREFString(static_cast<LONG>(most.size()), most.c_str())), DBL_MAX);
  std::wstring tooLarge = L"1" + std::wstring(400, L'0') + L".5";
  // 401 digits before the point exceed the double range and give HUGE_VAL.
  EXPECT_EQ(_IS2Double(CREFString(static_cast<LONG>(tooLarge.size()), tooLarge.c_str())), HUGE_VAL);
}

// strtod in the "C" locale over the whole text: whether it reads all of it
// as a double within range, and the double.
bool StrtodReadsWhole(const std::wstring& text, double* value) {
  // The "C" locale makes '.' the decimal point whatever the process locale; it is made once and
  // kept for the whole run.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  // Each wide character is narrowed by a plain cast; every input here is ASCII.
  std::string narrow(text.begin(), text.end());
  if (narrow.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *value = strtod_l(narrow.c_str(), &end, c);
  // Only a zero or infinite result with ERANGE counts as out of range, so a tiny non-zero result
  // is still readable.
  const bool outOfRange = errno == ERANGE && (*value == 0.0 || isinf(*value));
  // strtod must take the whole text, so "1 " and "1,5" count as unreadable.
  return end == narrow.c_str() + narrow.size() && !outOfRange;
}

uint64_t BitsOf(double value) {
  uint64_t bits = 0;
  // memcpy copies the bit pattern, so -0.0 and 0.0 differ in the comparison.
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

void ExpectReadLikeStrtod(const std::wstring& text) {
  double expected = 0.0;
  const bool readable = StrtodReadsWhole(text, &expected);
  double read = 12345.0;
  // Acceptance must match strtod's, and the doubles are compared by bits only when both read the
  // text.
  const bool accepted = ReadExactReal(RefOf(text.c_str()), &read);
  EXPECT_EQ(accepted, readable) << text;
  if (readable && accepted) {
    EXPECT_EQ(BitsOf(read), BitsOf(expected)) << text;
  }
}

// Plain decimals are read without strtod when they are short enough for an
// exactly rounded division; every one must still give strtod's double, to
// the bit, and the same refusals.
TEST(RealParserTest, ExactReadOfDecimalTextGivesStrtodsDouble) {
  // Signs, lone points, several points, long zero runs, values near 2^53, tiny fractions,
  // exponents, inf, nan and separators other than '.'.
  const wchar_t* const cases[] = {
      L"0", L"-0", L"+0", L"0.0", L"-0.0", L"5", L"5.", L".5", L"-.5", L"+.5", L".", L"-", L"+", L"-.", L"..5",
      L"1.2.3", L"0.01", L"-20.5", L"0.125", L"100", L"2.675", L"0.1", L"0.3", L"123456789012345",
      L"1234567890123456", L"999999999999999", L"9007199254740993", L"0.000000000000000000001",
      L"0.0000000000000000000001", L"0.00000000000000000000001", L"1.0000000000000000000000",
      L"00000000000000000000000000042.5", L"4.35", L"1e5", L"1.5e-3", L"inf", L"nan", L"1,5", L"1 ",
      L"1.7976931348623157e308",
  };
  for (const wchar_t* text : cases) ExpectReadLikeStrtod(text);
  // What strtod would read but the exact reader refuses: a blank in front,
  // hexadecimal.
  for (const wchar_t* text : {L" 1", L"\t2.5", L"0x10", L"-0x1.8p1"}) {
    // These texts must be refused even though strtod could read them.
    double read = 0.0;
    EXPECT_FALSE(ReadExactReal(RefOf(text), &read)) << text;
  }

  // Random decimals: sign, up to 9 digits before the point, up to 25 after,
  // leading zeros on either side.
  std::mt19937 random(20261213);
  const wchar_t* const signs[] = {L"", L"-", L"+"};
  // The fixed seed makes every run test the same 20000 texts.
  for (int n = 0; n < 20000; ++n) {
    std::wstring text = signs[random() % 3];
    const unsigned whole = random() % 10;
    for (unsigned i = 0; i < whole; ++i) {
      // Only the first digit may be forced to zero, one time in three, so leading zeros appear.
      const bool leadingZero = i == 0 && random() % 3 == 0;
      text += static_cast<wchar_t>(L'0' + (leadingZero ? 0 : random() % 10));
    }
    // Three texts in four get a point with up to 25 fraction digits; one in four of those starts
    // with up to 19 forced zeros.
    if (random() % 4 != 0) {
      text += L'.';
      const unsigned fraction = random() % 26;
      const unsigned zeros = random() % 4 == 0 ? random() % 20 : 0;
      for (unsigned i = 0; i < fraction; ++i) text += static_cast<wchar_t>(L'0' + (i < zeros ? 0 : random() % 10));
    }
    ExpectReadLikeStrtod(text);
  }
}

// ---- Text that reads back exactly --------------------------------------------

// A variant exactly: its kind and, for a real, its bits (NaNs by sign only),
// for a string its characters.
std::wstring Exactly(IVariant* value) {
  // Each kind gets its own prefix, so a string "7" and the integer 7 never compare equal.
  if (!value) return L"<null>";
  if (value->IsString()) {
    IString* text = nullptr;
    value->get_String(&text);
    return L"s:" + TakeText(text);
  }
  LONG kind = value->IsNumber();
  if (kind == VARIANT_INTEGER) return L"i:" + std::to_wstring(value->get_Long());
  if (kind == VARIANT_NOT_NUMBER) return L"other";
  double real = value->get_Double();
  // NaN payloads may differ, so only the sign is kept.
  if (isnan(real)) return signbit(real) ? L"d:-nan" : L"d:nan";
  uint64_t bits = 0;
  memcpy(&bits, &real, sizeof bits);
  wchar_t text[64];
  // Decimal text for a readable failure message, and the 16 hex digits of the bits for the exact
  // comparison.
  swprintf(text, 64, L"d:%.17g/%016llx", real, static_cast<unsigned long long>(bits));
  return text;
}

std::wstring ExactlyReal(double real) {
  SmartPtrAttach<IVariant> value(NewDouble(real));
  return Exactly(value);
}

// Display text is kept when it reads back as the same double; otherwise the table expects the
// shortest text that does, such as 0.30000000000000004 for 0.1 + 0.2 or "1e-09" for 1e-9, with
// "inf", "-inf" and "nan" for the specials.
TEST_F(ValueConversionTest, ExactTextKeepsTheDisplayTextWhenItReadsBack) {
  const RealCase cases[] = {
      {2.5, L"2.5"},
      {0.1, L"0.1"},
      {12.5, L"12.5"},
      {3.0, L"3"},
      {-0.0, L"-0"},
      {1e9, L"1000000000"},
      {123456789012.25, L"123456789012.25"},
      {INFINITY, L"inf"},
      {-INFINITY, L"-inf"},
      {NAN, L"nan"},
      // Display text that does not read back as the same double.
      {1.0 / 3.0, L"0.3333333333333333"},
      {0.1 + 0.2, L"0.30000000000000004"},
      {1e-9, L"1e-09"},
      {1e300, L"1e+300"},
      {-1e300, L"-1e+300"},
      {DBL_MAX, L"1.7976931348623157e+308"},
      {DBL_MIN, L"2.2250738585072014e-308"},
      {4.9406564584124654e-324, L"5e-324"},
  };
  for (const RealCase& c : cases) {
    SmartPtrAttach<IVariant> value(NewDouble(c.value));
    EXPECT_EQ(TakeText(ISCreateExact(value)), c.text) << c.value;
  }
  // The lowest LONG has no positive counterpart; its text must still be whole.
  SmartPtrAttach<IVariant> lowest(NewLong(INT32_MIN));
  EXPECT_EQ(TakeText(ISCreateExact(lowest)), L"-2147483648");
  SmartPtrAttach<IVariant> text(NewText(L"12.50"));
  EXPECT_EQ(TakeText(ISCreateExact(text)), L"12.50") << "a string is written as it stands";
  // A null variant gives no string.
  EXPECT_EQ(ISCreateExact(nullptr), nullptr);
}

enum class Held { Integer, Real, Text, Object, Nothing };

// Source text, the kind of the variant passed as like, and the result written as Exactly writes
// it.
struct LikeCase {
  std::wstring text;
  Held held;
  std::wstring expected;  // as Exactly describes it
};

// A held string takes the text as it stands, blanks included. A held integer takes a '+' sign and
// the whole 32-bit range, beyond IVCreateConvert's nine characters. A held real takes exponents,
// "nan" and "inf". Text outside the held kind, and any text when an object or nothing is held, is
// typed from the text alone, so " 2.5" for a real still gives 2.5 after its blank is skipped.
TEST_F(ValueConversionTest, TextIsReadAsTheKindTheParameterHoldsWhenItIsOfThatKind) {
  const LikeCase cases[] = {
      // A text parameter takes the text as it stands.
      {L"007", Held::Text, L"s:007"},
      {L"12.50", Held::Text, L"s:12.50"},
      {L"1e5", Held::Text, L"s:1e5"},
      {L"  5 ", Held::Text, L"s:  5 "},
      {L"", Held::Text, L"s:"},
      // An integer parameter takes any 32-bit integer.
      {L"2147483647", Held::Integer, L"i:2147483647"},
      {L"-2147483648", Held::Integer, L"i:-2147483648"},
      {L"+12", Held::Integer, L"i:12"},
      {L"007", Held::Integer, L"i:7"},
      // A real parameter takes every real spelling.
      {L"1e+300", Held::Real, ExactlyReal(1e300)},
      {L"-1.7976931348623157e+308", Held::Real, ExactlyReal(-DBL_MAX)},
      {L"5e-324", Held::Real, ExactlyReal(4.9406564584124654e-324)},
      {L"1000000000", Held::Real, ExactlyReal(1e9)},
      {L"5", Held::Real, ExactlyReal(5.0)},
      {L"-0", Held::Real, ExactlyReal(-0.0)},
      {L"nan", Held::Real, L"d:nan"},
      {L"-nan", Held::Real, L"d:-nan"},
      {L"inf", Held::Real, ExactlyReal(INFINITY)},
      {L"-inf", Held::Real, ExactlyReal(-INFINITY)},
      {L"0.30000000000000004", Held::Real, ExactlyReal(0.1 + 0.2)},
      // Text not of the held kind is typed from the text alone.
      {L"2147483648", Held::Integer, L"s:2147483648"},
      {L"2.5", Held::Integer, ExactlyReal(2.5)},
      {L"1e+300", Held::Integer, L"s:1e+300"},
      {L"abc", Held::Real, L"s:abc"},
      {L"1e400", Held::Real, L"s:1e400"},
      {L" 2.5", Held::Real, ExactlyReal(2.5)},
      {L"7", Held::Object, L"i:7"},
      {L"12.50", Held::Nothing, ExactlyReal(12.5)},
  };
  // One named object serves every Object case.
  SmartPtrAttach<NamedObject> object(new NamedObject);
  for (const LikeCase& c : cases) {
    SmartPtrAttach<IVariant> like;
    switch (c.held) {
      case Held::Integer:
        like.Attach(NewLong(0));
        break;
      case Held::Real:
        like.Attach(NewDouble(0.0));
        break;
      case Held::Text:
        like.Attach(NewText(L""));
        break;
      case Held::Object:
        // An empty variant given the object, so like holds an object rather than a number or text.
        like.Attach(CREFString::CreateVariant());
        like->put_Object(static_cast<IObjectInfo*>(object.Get()));
        break;
      case Held::Nothing:
        break;
    }
    CREFString view(static_cast<LONG>(c.text.size()), c.text.data());
    // like.Get() is null in the Nothing case.
    SmartPtrAttach<IVariant> value(IVCreateConvertLike(view, like.Get()));
    EXPECT_EQ(Exactly(value), c.expected) << "\"" << c.text << "\" held " << static_cast<int>(c.held);
  }
}

// ---- CheckSeparator --------------------------------------------------------

TEST(CheckSeparatorTest, TurnsBackslashesIntoSlashesInPlace) {
  // CheckSeparator rewrites the characters through the view's pointer, so the text must be in a
  // writable array.
  wchar_t path[] = L"C:\\dir\\sub\\file.txt";
  EXPECT_EQ(CheckSeparator(RefOf(path)), S_OK);
  EXPECT_STREQ(path, L"C:/dir/sub/file.txt");

  wchar_t partly[] = L"a\\b\\c";
  // With a view of three characters only the first backslash changes.
  EXPECT_EQ(CheckSeparator({3, partly}), S_OK);  // only the viewed characters change
  EXPECT_STREQ(partly, L"a/b\\c");

  wchar_t clean[] = L"a/b";
  EXPECT_EQ(CheckSeparator(RefOf(clean)), S_OK);
  EXPECT_STREQ(clean, L"a/b");
}

TEST(CheckSeparatorTest, EmptyTextFails) {
  wchar_t text[] = L"\\";
  // A length of zero fails even with a valid pointer, and the buffer is left as it was.
  EXPECT_EQ(CheckSeparator({0, text}), E_FAIL);
  EXPECT_EQ(CheckSeparator({0, nullptr}), E_FAIL);
  EXPECT_STREQ(text, L"\\");
}

// ---- _swprintf -------------------------------------------------------------

TEST(BoundedFormatTest, NeverWritesPastTheBuffer) {
  // size is the buffer size given to _swprintf, terminator included; count is the characters
  // written without it, at most size - 1.
  const struct {
    unsigned int size;
    const wchar_t* expected;
    int count;
  } cases[] = {
      {10, L"12345", 5}, {6, L"12345", 5}, {5, L"1234", 4}, {4, L"123", 3}, {2, L"1", 1}, {1, L"", 0},
  };
  for (const auto& c : cases) {
    wchar_t buffer[12];
    wmemset(buffer, L'#', 12);
    EXPECT_EQ(_swprintf(buffer, c.size, L"%d", 12345), c.count) << c.size;
    EXPECT_STREQ(buffer, c.expected) << c.size;
    // Every character from size on must still be the '#' fill.
    for (unsigned int i = c.size; i < 12; ++i) EXPECT_EQ(buffer[i], L'#') << "size " << c.size << " at " << i;
  }
}

TEST(BoundedFormatTest, ASizeOfZeroWritesNothing) {
  wchar_t buffer[2] = {L'#', L'#'};
  // With size 0 not even a terminator is written.
  EXPECT_EQ(_swprintf(buffer, 0, L"%d", 1), 0);
  EXPECT_EQ(buffer[0], L'#');
}

TEST(BoundedFormatTest, LongTextIsCutToTheBuffer) {
  std::wstring longText(1000, L'x');
  wchar_t buffer[256];
  // 256 characters leave room for 255: '<' and 254 'x', and the closing '>' is cut off.
  EXPECT_EQ(_swprintf(buffer, 256, L"<%ls>", longText.c_str()), 255);
  EXPECT_EQ(std::wstring(buffer), L"<" + std::wstring(254, L'x'));
}

TEST(BoundedFormatTest, AFailedFormatLeavesAnEmptyBuffer) {
  wchar_t buffer[16];
  wmemset(buffer, L'#', 16);
  EXPECT_EQ(_swprintf(buffer, 16, L"%s", "\xff\xfe"), 0);  // not a valid multibyte text
  // The failed format returns 0 and leaves a terminator in the first character.
  EXPECT_EQ(buffer[0], L'\0');
}

TEST(BoundedFormatTest, BuildsFormatsFromFormats) {
  wchar_t format[16];
  // "%%" writes a single '%', so the result is the four characters "%.3f".
  EXPECT_EQ(_swprintf(format, 16, L"%%.%df", 3), 4);
  EXPECT_STREQ(format, L"%.3f");
  wchar_t text[16];
  // The built format then rounds 2/3 to three decimals.
  EXPECT_EQ(_swprintf(text, 16, format, 2.0 / 3.0), 5);
  EXPECT_STREQ(text, L"0.667");
}

}  // namespace
