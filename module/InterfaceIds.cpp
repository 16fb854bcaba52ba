// Interface identifiers: the derivation from a name, the comparison, and the
// module's own copies of every identifier, computed when the library loads.
//
// Each binary of the framework compiles this file for itself. The motion-step
// module exports its copies (COMPONENT_EXPORT_IIDS); the host's modules keep
// theirs hidden.
#include <string.h>

#include "InterfaceIds.h"

#if defined(COMPONENT_EXPORT_IIDS)
#define IID_VISIBILITY __attribute__((visibility("default")))
#else
#define IID_VISIBILITY
#endif

namespace {

// Code of one name byte: letters 1 to 26 regardless of case, '0' to '4' 28
// to 32, anything else 27.
unsigned CodeOfNameByte(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A' + 1);
  if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 1);
  if (c >= '0' && c <= '4') return static_cast<unsigned>(c - '0' + 28);
  return 27;
}

const size_t kSignificantNameBytes = 25;
const unsigned kBitsPerCode = 5;

}  // namespace

IID __IIDOfc(const char* name) {
  unsigned char bytes[16] = {0};
  size_t length = name ? strlen(name) : 0;
  if (length > kSignificantNameBytes) length = kSignificantNameBytes;
  for (size_t i = 0; i < length; ++i) {
    // OR the code into the 128-bit little-endian number at bit 5*i. A code
    // is at most 6 bits wide, so it touches at most two bytes.
    unsigned code = CodeOfNameByte(static_cast<unsigned char>(name[i]));
    size_t bit = i * kBitsPerCode;
    unsigned shifted = code << (bit % 8);
    size_t byte = bit / 8;
    bytes[byte] |= static_cast<unsigned char>(shifted & 0xFF);
    if (byte + 1 < sizeof bytes) bytes[byte + 1] |= static_cast<unsigned char>((shifted >> 8) & 0xFF);
  }
  IID iid;
  memcpy(&iid, bytes, sizeof iid);
  return iid;
}

int __IIDEqual(const IID& a, const IID& b) {
  return a.m_Words[0] == b.m_Words[0] && a.m_Words[1] == b.m_Words[1] &&
                 a.m_Words[2] == b.m_Words[2] && a.m_Words[3] == b.m_Words[3]
             ? 1
             : 0;
}

// Both targets are little-endian: bytes 8..11 C0 00 00 00 and 12..15
// 00 00 00 46.
IID_VISIBILITY extern const IID IID_IUnknown = {{0x00000000u, 0x00000000u, 0x000000C0u, 0x46000000u}};
IID_VISIBILITY extern const IID IID_NULL = {{0, 0, 0, 0}};

// Computed before any other static initialiser of the binary runs, so that
// objects built during static initialisation can already compare identifiers.
#define DEFINE_DERIVED_IID(name) \
  IID_VISIBILITY IID IID_##name __attribute__((init_priority(101))) = __IIDOfc(#name);
FRAMEWORK_INTERFACE_IDS(DEFINE_DERIVED_IID)
MOTION_INTERFACE_IDS(DEFINE_DERIVED_IID)
#undef DEFINE_DERIVED_IID
