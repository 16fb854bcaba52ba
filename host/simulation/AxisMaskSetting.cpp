/*
 * Persists the axis mask in a folder or XML stream and parses the text forms a stored mask may
 * take. Save and Load query the stream for IFolderStream first, then IXMLStream, and hand the mask
 * to the matching helper. Every number goes through MaskFromNumber and every text through
 * ParseAxisMaskText, so all paths accept one range.
 */
#include "AxisMaskSetting.h"

#include <math.h>

#include <string>

#include "HostObjectFactory.h"
#include "SmartPtr.h"
#include "StringsAndVariants.h"

namespace {

const wchar_t kEntryName[] = L"AxisMask";
const LONG kEntryNameLength = 8;

const long kLowestStored = -32768;
const long kHighestStored = 65535;

// Keeps the low 16 bits of an accepted number, so 40000 becomes -25536 and 65535 becomes -1. A
// number out of range leaves *mask untouched.
bool MaskFromNumber(long value, SHORT* mask) {
  if (value < kLowestStored || value > kHighestStored) return false;
  *mask = static_cast<SHORT>(static_cast<uint16_t>(value & 0xFFFF));
  return true;
}

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// ASCII letters compared without case; through uint32_t, since wchar_t is
// signed on x86_64 and unsigned on armhf.
uint32_t Folded(wchar_t c) {
  uint32_t code = static_cast<uint32_t>(c);
  return code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code;
}

bool IsEntryName(const tagREFString& name) {
  if (name.m_Length != kEntryNameLength || !name.m_Text) return false;
  for (LONG i = 0; i < kEntryNameLength; ++i) {
    if (Folded(name.m_Text[i]) != Folded(kEntryName[i])) return false;
  }
  return true;
}

// Letters are folded first, so 'F' is 15 in base 16; a digit not below base, like 'a' in base 10,
// gives -1.
int DigitValue(wchar_t c, int base) {
  uint32_t code = Folded(c);
  int value;
  if (code >= '0' && code <= '9') {
    value = static_cast<int>(code - '0');
  } else if (code >= 'a' && code <= 'f') {
    value = static_cast<int>(code - 'a' + 10);
  } else {
    return -1;
  }
  return value < base ? value : -1;
}

std::wstring TextOfString(IString* string) {
  const wchar_t* text = nullptr;
  LONG length = 0;
  if (!string || string->GetText(&text, &length) < 0 || length <= 0 || !text) return std::wstring();
  return std::wstring(text, static_cast<size_t>(length));
}

LONG SaveToFolder(IFolderStream* folder, SHORT mask) {
  SmartPtrAttach<IString> name(CreateHostString(kEntryName));
  SmartPtrAttach<IVariant> value(CreateHostVariant());
  if (!name || !value) return E_FAIL;
  // The SHORT widens with its sign, so mask 0xFFFF is stored as the integer -1.
  value->put_Long(mask);
  return folder->WriteValue(name, value);
}

LONG LoadFromFolder(IFolderStream* folder, SHORT* mask) {
  SmartPtrAttach<IString> name(CreateHostString(kEntryName));
  SmartPtrAttach<IVariant> value(CreateHostVariant());
  if (!name || !value) return E_FAIL;
  // A failed read is taken as no entry, so Load leaves the mask as it was.
  if (folder->ReadValue(name, value) < 0) return S_FALSE;
  LONG kind = value->IsNumber();
  if (kind == VARIANT_INTEGER) return MaskFromNumber(value->get_Long(), mask) ? S_OK : E_INVALIDARG;
  if (kind != VARIANT_NOT_NUMBER) {
    double real = value->get_Double();
    // A real counts only when whole and within range: 5.0 gives 5, while 5.5 or infinity gives
    // E_INVALIDARG.
    if (!isfinite(real) || real != floor(real) || real < kLowestStored || real > kHighestStored) return E_INVALIDARG;
    return MaskFromNumber(static_cast<long>(real), mask) ? S_OK : E_INVALIDARG;
  }
  if (value->IsString()) {
    IString* text = nullptr;
    value->get_String(&text);
    // Takes over the reference get_String gave out, so it is released here; a null text becomes
    // empty text and is rejected.
    SmartPtrAttach<IString> held(text);
    return ParseAxisMaskText(TextOfString(text), mask) ? S_OK : E_INVALIDARG;
  }
  return E_INVALIDARG;
}

LONG SaveToXML(IXMLStream* xml, SHORT mask) {
  std::wstring digits = std::to_wstring(static_cast<int>(mask));
  SmartPtrAttach<IString> name(CreateHostString(kEntryName));
  SmartPtrAttach<IString> text(CreateHostString(digits.c_str()));
  if (!name || !text) return E_FAIL;
  return xml->WriteElement(name, 0, text, 0);
}

LONG LoadFromXML(IXMLStream* xml, SHORT* mask) {
  LONG status = S_FALSE;
  tagREFString name = {0, nullptr};
  // Every child is visited and a later valid AxisMask replaces an earlier one. Once one was valid,
  // an invalid later one no longer turns status into E_INVALIDARG. With no child of that name the
  // result stays S_FALSE.
  while (xml->NextElement(&name) >= 0) {
    if (!IsEntryName(name)) continue;
    tagREFString attributes = {0, nullptr};
    IXMLStream* element = nullptr;
    if (xml->OpenElement(name, &attributes, &element, 1) < 0 || !element) continue;
    SmartPtrAttach<IXMLStream> held(element);
    SmartPtrIID<IString, &IID_IString> text(element);
    SHORT read = 0;
    if (text && ParseAxisMaskText(TextOfString(text), &read)) {
      *mask = read;
      status = S_OK;
    } else if (status != S_OK) {
      status = E_INVALIDARG;
    }
  }
  return status;
}

}  // namespace

// Trims surrounding white space, takes one optional sign, then '#' or '0x' for hexadecimal; " -0x1
// " gives -1, and "#FFFF" gives 65535, stored as -1.
bool ParseAxisMaskText(const std::wstring& text, SHORT* mask) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  bool negative = false;
  if (begin < end && (text[begin] == L'-' || text[begin] == L'+')) {
    negative = text[begin] == L'-';
    ++begin;
  }
  int base = 10;
  if (begin < end && text[begin] == L'#') {
    base = 16;
    ++begin;
  } else if (end - begin > 2 && text[begin] == L'0' && Folded(text[begin + 1]) == 'x') {
    base = 16;
    begin += 2;
  }
  // Nothing left after sign and prefix, as in "-" or "#", is not a mask.
  if (begin == end) return false;
  long value = 0;
  for (size_t i = begin; i < end; ++i) {
    int digit = DigitValue(text[i], base);
    if (digit < 0) return false;
    value = value * base + digit;
    if (value > kHighestStored + 1) return false;  // far out of range; stop before overflow
  }
  return MaskFromNumber(negative ? -value : value, mask);
}

LONG AxisMaskSetting::Save(IDataStream* stream) const {
  if (!stream) return E_POINTER;
  SHORT mask = Get();
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(stream);
  if (folder) return SaveToFolder(folder, mask);
  SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(stream);
  if (xml) return SaveToXML(xml, mask);
  return E_NOINTERFACE;
}

LONG AxisMaskSetting::Load(IDataStream* stream) {
  if (!stream) return E_POINTER;
  // Starts from the current mask and sets it only on S_OK, so S_FALSE or an error leaves the
  // setting unchanged.
  SHORT mask = Get();
  LONG status;
  SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(stream);
  if (folder) {
    status = LoadFromFolder(folder, &mask);
  } else {
    SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(stream);
    if (!xml) return E_NOINTERFACE;
    status = LoadFromXML(xml, &mask);
  }
  if (status == S_OK) Set(mask);
  return status;
}
