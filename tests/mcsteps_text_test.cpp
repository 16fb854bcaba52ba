// The runner's text and number reading: UTF-8 to and from the host's wide
// characters, and integers and reals as typed in sequence files, on the
// command line and in loaded values.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>

#include "HostObjects.h"
#include "NumberReading.h"

namespace {

using mcsteps::Narrow;
using mcsteps::NumberReading;
using mcsteps::ReadInteger;
using mcsteps::ReadInteger32;
using mcsteps::ReadReal;
using mcsteps::Wide;

// UTF-8 bytes paired with the wide string they must read as.
struct TextCase {
  const char* utf8;
  std::wstring wide;
};

// The four-byte case is held as one wchar_t, so Wide must give one wide unit per character rather
// than a pair of units.
TEST(McstepsText, WellFormedUtf8BecomesItsCharactersAndBackTheSameBytes) {
  const TextCase cases[] = {
      {"Weld", L"Weld"},
      {"D\xC3\xBC" "se", L"D\u00FCse"},                      // two bytes
      {"x-\xC3\xA9.xml", L"x-\u00E9.xml"},                   // a file name
      {"\xE2\x82\xAC 5", L"\u20AC 5"},                       // three bytes
      {"\xF0\x9F\x94\xA7", std::wstring(1, static_cast<wchar_t>(0x1F527))},  // four bytes
      {"", L""},
  };
  // Each case must convert both ways, and Narrow must give back the same bytes.
  for (const TextCase& c : cases) {
    EXPECT_EQ(Wide(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(Narrow(c.wide), std::string(c.utf8)) << c.utf8;
  }
}

// A replacement is produced per offending byte, not per broken sequence: the overlong pair gives
// two and the four-byte value past the range gives four, while a lone lead byte cut short gives
// one.
TEST(McstepsText, BytesThatAreNotUtf8BecomeOneReplacementCharacterEach) {
  const TextCase cases[] = {
      {"a\xFC" "b", L"a\uFFFDb"},                // a Latin-1 byte
      {"\x80", L"\uFFFD"},                       // a stray continuation byte
      {"\xC3", L"\uFFFD"},                       // cut short
      {"\xC0\xAF", L"\uFFFD\uFFFD"},             // overlong
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},   // a surrogate
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
  };
  // Only Wide is checked here, because the replacement characters cannot be narrowed back to the
  // bytes they replaced.
  for (const TextCase& c : cases) EXPECT_EQ(Wide(c.utf8), c.wide) << c.utf8;
}

TEST(McstepsText, WideCharactersThatAreNoCharacterAreWrittenAsReplacement) {
  // A lone surrogate value and a value past the Unicode range each narrow to the three bytes of
  // U+FFFD.
  std::wstring text = {L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), L'b'};
  EXPECT_EQ(Narrow(text), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
}

// The text, the reading it must give, and the value when that reading is kRead.
struct IntegerCase {
  const char* text;
  NumberReading reading;
  int64_t value;
};

// Leading zeros stay decimal (not octal), so "010" is 10 and "08" is accepted. The range is that
// of int32_t: "0xFFFFFFFF" is refused rather than wrapping to -1. Surrounding blanks and a sign
// are accepted, but an inner blank, a fraction, an exponent, a binary prefix or trailing letters
// are not.
TEST(McstepsNumbers, IntegersAreDecimalOrHexadecimalAfter0xAndRefusedBeyondTheirRange) {
  const IntegerCase cases[] = {
      {"010", NumberReading::kRead, 10},
      {"08", NumberReading::kRead, 8},
      {"-08", NumberReading::kRead, -8},
      {"+7", NumberReading::kRead, 7},
      {" 42 ", NumberReading::kRead, 42},
      {"0x10", NumberReading::kRead, 16},
      {"0XfF", NumberReading::kRead, 255},
      {"-0x10", NumberReading::kRead, -16},
      {"2147483647", NumberReading::kRead, INT32_MAX},
      {"-2147483648", NumberReading::kRead, INT32_MIN},
      {"0x7FFFFFFF", NumberReading::kRead, INT32_MAX},
      {"2147483648", NumberReading::kOutOfRange, 0},
      {"-2147483649", NumberReading::kOutOfRange, 0},
      {"4294967297", NumberReading::kOutOfRange, 0},
      {"0xFFFFFFFF", NumberReading::kOutOfRange, 0},
      {"99999999999999999999999", NumberReading::kOutOfRange, 0},
      {"0x10000000000000000000", NumberReading::kOutOfRange, 0},
      {"", NumberReading::kNotNumber, 0},
      {"-", NumberReading::kNotNumber, 0},
      {"0x", NumberReading::kNotNumber, 0},
      {"abc", NumberReading::kNotNumber, 0},
      {"1.5", NumberReading::kNotNumber, 0},
      {"1e3", NumberReading::kNotNumber, 0},
      {"12abc", NumberReading::kNotNumber, 0},
      {"0x1G", NumberReading::kNotNumber, 0},
      {"0b101", NumberReading::kNotNumber, 0},
      {"1 2", NumberReading::kNotNumber, 0},
  };
  for (const IntegerCase& c : cases) {
    // The output starts at a sentinel so the test can show it is written only on kRead and left
    // alone on every refusal.
    int32_t value = -12345;
    EXPECT_EQ(ReadInteger32(c.text, &value), c.reading) << '"' << c.text << '"';
    if (c.reading == NumberReading::kRead) {
      EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    } else {
      EXPECT_EQ(value, -12345) << "left alone for \"" << c.text << '"';
    }
  }
}

// The caller's bounds are inclusive. The extremes of int64_t are still read without overflow:
// INT64_MIN is accepted and one past INT64_MAX is out of range.
TEST(McstepsNumbers, AnIntegerRangeIsTheCallersAndIncludesBothEnds) {
  int64_t value = 0;
  EXPECT_EQ(ReadInteger("0", 0, 15, &value), NumberReading::kRead);
  EXPECT_EQ(ReadInteger("15", 0, 15, &value), NumberReading::kRead);
  EXPECT_EQ(value, 15);
  EXPECT_EQ(ReadInteger("16", 0, 15, &value), NumberReading::kOutOfRange);
  EXPECT_EQ(ReadInteger("-1", 0, 15, &value), NumberReading::kOutOfRange);
  EXPECT_EQ(ReadInteger("-9223372036854775808", INT64_MIN, INT64_MAX, &value), NumberReading::kRead);
  EXPECT_EQ(value, INT64_MIN);
  EXPECT_EQ(ReadInteger("9223372036854775808", INT64_MIN, INT64_MAX, &value), NumberReading::kOutOfRange);
}

struct RealCase {
  const char* text;
  NumberReading reading;
  double value;
};

// Reals take leading zeros as decimal and accept exponents. A value too large for a double is out
// of range, the words inf and nan are refused, and so is a comma as a decimal separator.
TEST(McstepsNumbers, RealsAreFiniteNumbers) {
  const RealCase cases[] = {
      {"2.5", NumberReading::kRead, 2.5},
      {"-0.01", NumberReading::kRead, -0.01},
      {"010", NumberReading::kRead, 10.0},
      {"1e3", NumberReading::kRead, 1000.0},
      {" 7 ", NumberReading::kRead, 7.0},
      {"1e999", NumberReading::kOutOfRange, 0.0},
      {"-1e999", NumberReading::kOutOfRange, 0.0},
      {"x", NumberReading::kNotNumber, 0.0},
      {"", NumberReading::kNotNumber, 0.0},
      {"inf", NumberReading::kNotNumber, 0.0},
      {"nan", NumberReading::kNotNumber, 0.0},
      {"1.5.2", NumberReading::kNotNumber, 0.0},
      {"2,5", NumberReading::kNotNumber, 0.0},
  };
  for (const RealCase& c : cases) {
    // Unlike the integer test, only a successful reading's value is checked; the output after a
    // refusal is not examined.
    double value = -1.0;
    EXPECT_EQ(ReadReal(c.text, &value), c.reading) << '"' << c.text << '"';
    if (c.reading == NumberReading::kRead) {
      EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
  }
}

}  // namespace
