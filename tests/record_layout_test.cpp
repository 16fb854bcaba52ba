// The layout of every record that crosses an interface. On 32-bit ARM the
// records must match the framework's layout word for word; the checks are
// at compile time, so a wrong layout fails the armhf build.
#include <gtest/gtest.h>
#include <stddef.h>

#include "Framework.h"
#include "ParameterObject.h"
#include "REFString.h"

#if defined(__arm__)
static_assert(sizeof(LONG) == 4 && sizeof(SHORT) == 2 && sizeof(void*) == 4, "32-bit ARM");
static_assert(sizeof(tagREFString) == 8, "tagREFString: length, pointer");
static_assert(offsetof(tagREFString, m_Length) == 0 && offsetof(tagREFString, m_Text) == 4, "tagREFString");
static_assert(sizeof(IID) == 16 && alignof(IID) == 4, "IID: four 32-bit words");
static_assert(sizeof(PARAMETEROBJECT) == 16, "PARAMETEROBJECT: name, value, descriptor, flags");
static_assert(offsetof(PARAMETEROBJECT, m_Flags) == 12, "PARAMETEROBJECT");
static_assert(sizeof(CREFString) == 12, "CREFString: table pointer, length, pointer");
static_assert(alignof(double) == 8, "doubles are 8-byte aligned on armhf");
#endif

static_assert(sizeof(LONG) == 4, "LONG is 32 bits on every target");
static_assert(sizeof(SHORT) == 2, "SHORT is 16 bits on every target");
static_assert(sizeof(IID) == 16, "IID is 16 bytes on every target");

TEST(RecordLayout, HoldsOnThisTarget) {
  // The checks above are compile-time; this test records which target ran.
  tagREFString text = {3, L"abc"};
  EXPECT_EQ(reinterpret_cast<const char*>(&text.m_Text) - reinterpret_cast<const char*>(&text),
            static_cast<ptrdiff_t>(offsetof(tagREFString, m_Text)));
  EXPECT_EQ(sizeof(PARAMETEROBJECT), 3 * sizeof(void*) + sizeof(LONG) + (sizeof(void*) == 8 ? 4 : 0));
}
