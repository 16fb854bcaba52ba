// Basic types shared by every component of the framework: fixed-width
// integers, status codes, the borrowed text view and the interface identifier.
//
// Every integer that crosses an interface is fixed width so that the x86_64
// build has the same interface as the 32-bit ARM build, where the framework
// was first defined ("long" there is 32 bits, "short" 16 bits).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

typedef int32_t LONG;   // 32-bit status, index, count, flags
typedef int16_t SHORT;  // 16-bit axis number or axis mask

// Status codes. 0 and 1 are successes; negative values are failures.
const LONG S_OK = 0;
const LONG S_FALSE = 1;
const LONG E_NOTIMPL = static_cast<LONG>(0x80004001u);
const LONG E_NOINTERFACE = static_cast<LONG>(0x80004002u);
const LONG E_POINTER = static_cast<LONG>(0x80004003u);
const LONG E_ABORT = static_cast<LONG>(0x80004004u);
const LONG E_FAIL = static_cast<LONG>(0x80004005u);
const LONG E_INVALIDARG = static_cast<LONG>(0x80070057u);
const LONG E_OUTOFMEMORY = static_cast<LONG>(0x8007000Eu);
const LONG E_UNEXPECTED = static_cast<LONG>(0x8000FFFFu);
// Result of a synchronous step whose work raised an exception.
const LONG STEP_EXCEPTION_RESULT = -999;
// Result of a run of an asynchronous step that TurnOff stopped before its
// work was done.
const LONG STEP_STOPPED_RESULT = E_ABORT;

static_assert(E_NOTIMPL < 0 && E_FAIL < 0 && E_INVALIDARG < 0, "failures are negative");
static_assert(E_NOTIMPL == -2147467263, "status constant");
static_assert(E_NOINTERFACE == -2147467262, "status constant");
static_assert(E_POINTER == -2147467261, "status constant");
static_assert(E_ABORT == -2147467260, "status constant");
static_assert(E_FAIL == -2147467259, "status constant");
static_assert(E_INVALIDARG == -2147024809, "status constant");

inline bool SUCCEEDED(LONG status) { return status >= 0; }
inline bool FAILED(LONG status) { return status < 0; }

// A borrowed view of wide text: length in characters, then the first
// character. It owns nothing and need not be terminated. Passed by value.
struct tagREFString {
  LONG m_Length;
  const wchar_t* m_Text;
};

// A 16-byte interface identifier, compared as four 32-bit words.
struct IID {
  uint32_t m_Words[4];
};

static_assert(sizeof(wchar_t) == 4, "wide characters are 32 bits");
static_assert(sizeof(IID) == 16, "identifier layout");
static_assert(offsetof(tagREFString, m_Length) == 0, "length comes first");
static_assert(offsetof(tagREFString, m_Text) == sizeof(void*) || offsetof(tagREFString, m_Text) == 4,
              "text pointer follows the length");
#if defined(__arm__)
static_assert(sizeof(tagREFString) == 8, "two words on 32-bit ARM");
static_assert(offsetof(tagREFString, m_Text) == 4, "two words on 32-bit ARM");
#endif
