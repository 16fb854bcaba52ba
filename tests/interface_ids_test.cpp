// Identifier derivation and comparison.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "InterfaceIds.h"

namespace {

std::string BytesOf(const IID& iid) {
  unsigned char bytes[16];
  memcpy(bytes, &iid, sizeof bytes);
  std::string text;
  for (int i = 0; i < 16; ++i) {
    char hex[4];
    snprintf(hex, sizeof hex, "%02X", bytes[i]);
    if (i) text += ' ';
    text += hex;
  }
  return text;
}

struct DerivationCase {
  const char* name;
  const char* bytes;
};

TEST(InterfaceIdDerivation, GivesTheDocumentedBytes) {
  const DerivationCase cases[] = {
      {"IStep", "69 D2 02 01 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"IUnknown", "A9 BA E5 DE 75 00 00 00 00 00 00 00 00 00 00 00"},
      // Each '4' (code 32) leaves 0 in its own field and sets the lowest bit
      // of the next one.
      {"A4B4C", "01 0C 30 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
  };
  for (const DerivationCase& c : cases) EXPECT_EQ(BytesOf(__IIDOfc(c.name)), c.bytes) << c.name;
}

TEST(InterfaceIdDerivation, TellsApartOnlyWhatTheCodesTellApart) {
  struct Pair {
    const char* a;
    const char* b;
    bool same;
  };
  const Pair pairs[] = {
      {"IMotionControl", "imotioncontrol", true},  // letter case is ignored
      {"IStep", "ISTEP", true},
      {"Axis5", "Axis9", true},  // '5' to '9' and '_' share one code
      {"Axis9", "Axis_", true},
      {"Axis0", "Axis4", false},  // '0' to '4' are told apart
      {"Axis3", "Axis4", false},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYfirst", "ABCDEFGHIJKLMNOPQRSTUVWXYsecond", true},  // 25 characters count
      {"ABCDEFGHIJKLMNOPQRSTUVWXa", "ABCDEFGHIJKLMNOPQRSTUVWXb", false},
      {"IStep", "IStop", false},
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(__IIDEqual(__IIDOfc(p.a), __IIDOfc(p.b)) == 1, p.same) << p.a << " / " << p.b;
  }
}

TEST(InterfaceIdDerivation, NonAsciiBytesTakeTheCommonCode) {
  // Bytes are unsigned: 0xC4 is neither a letter nor a digit, like '_'.
  EXPECT_EQ(BytesOf(__IIDOfc("A\xC4")), BytesOf(__IIDOfc("A_")));
}

TEST(InterfaceIds, ConstantsAndStaticInitialisation) {
  EXPECT_EQ(BytesOf(IID_IUnknown), "00 00 00 00 00 00 00 00 C0 00 00 00 00 00 00 46");
  EXPECT_EQ(BytesOf(IID_NULL), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  // The module's variables hold the derivation of their own names, filled
  // before main.
  EXPECT_EQ(BytesOf(IID_IStep), "69 D2 02 01 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_TRUE(__IIDEqual(IID_IMotionControl, __IIDOfc("IMotionControl")));
  EXPECT_TRUE(__IIDEqual(IID_IUIVerbCollectionSpecify, __IIDOfc("IUIVerbCollectionSpecify")));
  EXPECT_FALSE(__IIDEqual(IID_IUnknown, __IIDOfc("IUnknown")));
}

TEST(InterfaceIds, EqualityComparesAllFourWords) {
  for (int word = 0; word < 4; ++word) {
    IID a = __IIDOfc("IParameters");
    IID b = a;
    EXPECT_EQ(__IIDEqual(a, b), 1);
    b.m_Words[word] ^= 0x80000000u;
    EXPECT_EQ(__IIDEqual(a, b), 0) << "word " << word;
  }
}

}  // namespace
