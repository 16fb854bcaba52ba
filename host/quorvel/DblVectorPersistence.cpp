// How a DblVector saves itself.
//
// Folder stream: a value entry "Count" (integer) and a byte entry "Values"
// holding the values as 8-byte IEEE doubles, little-endian, in order, so
// that every value comes back bit for bit.
//
// XML stream: an element Count with the number of values, then one element
// Item per value, whose text is the shortest decimal form that reads back as
// the same double ("inf", "-inf" and "nan" for the special values).
#include <string.h>

#include <charconv>
#include <string>
#include <vector>

#include "CreatableString.h"
#include "DblVector.h"
#include "SmartPtr.h"
#include "Variant.h"

namespace {

// GetName returns a pointer into this static array, so the name stays valid after the call.
const wchar_t kComponentName[] = L"DblVector";
// More values than this are not read back: a damaged count must not make a
// vector claim gigabytes.
const LONG kMaxStoredValues = 16 * 1024 * 1024;

// A new host string holding a copy of text, with one reference the caller owns; null when the
// component cannot be created.
IString* NewString(const std::wstring& text) {
  IString* string = nullptr;
  if (CCreatableString::_CreateInstance(nullptr, &IID_IString, reinterpret_cast<void**>(&string)) < 0) return nullptr;
  string->SetText({static_cast<LONG>(text.size()), text.c_str()});
  return string;
}

IVariant* NewVariant() {
  IVariant* variant = nullptr;
  if (CVariant::_CreateInstance(nullptr, &IID_IVariant, reinterpret_cast<void**>(&variant)) < 0) return nullptr;
  return variant;
}

// Copies the characters out, so the result outlives the string; a null string or a failed read
// gives an empty text.
std::wstring TextOfString(IString* string) {
  const wchar_t* text = nullptr;
  LONG length = 0;
  if (!string || string->GetText(&text, &length) < 0 || !text || length < 0) return std::wstring();
  return std::wstring(text, static_cast<size_t>(length));
}

// to_chars without a format gives the shortest text that reads back as the same double, for
// example "0.1" for 0.1 and "1e+300" for 1e300; 64 characters is more than that form needs.
std::wstring NumberText(double value) {
  char buffer[64];
  std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::wstring(buffer, result.ptr);
}

// The double the whole text stands for, or false.
bool NumberOfText(const std::wstring& text, double* value) {
  // Any non-ASCII character rejects the text, because from_chars reads narrow characters only; the
  // digits are copied one by one into a narrow string.
  std::string narrow;
  for (wchar_t c : text) {
    uint32_t code = static_cast<uint32_t>(c);
    if (code > 0x7F) return false;
    narrow.push_back(static_cast<char>(code));
  }
  size_t start = narrow.find_first_not_of(" \t\r\n");
  size_t end = narrow.find_last_not_of(" \t\r\n");
  // All-whitespace or empty text has no number and is rejected.
  if (start == std::string::npos) return false;
  const char* first = narrow.data() + start;
  const char* last = narrow.data() + end + 1;
  // from_chars must consume everything between the trimmed ends, so " 1.5 " gives 1.5 while "1.5x"
  // fails.
  std::from_chars_result result = std::from_chars(first, last, *value);
  return result.ec == std::errc() && result.ptr == last;
}

// Writes the bit pattern low byte first whatever the machine's byte order; 1.0 (bits
// 0x3FF0000000000000) becomes 00 00 00 00 00 00 F0 3F.
void PutLittleEndian(double value, unsigned char* bytes) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
}

double GetLittleEndian(const unsigned char* bytes) {
  uint64_t bits = 0;
  // Shifts in byte 7 first and byte 0 last, so byte 0 lands in the lowest bits, the reverse of
  // PutLittleEndian.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[i];
  double value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

LONG SaveToFolder(const std::vector<double>& values, IFolderStream* folder) {
  SmartPtrAttach<IString> countName(NewString(L"Count"));
  SmartPtrAttach<IString> valuesName(NewString(L"Values"));
  SmartPtrAttach<IVariant> count(NewVariant());
  // All names and the value object must exist before anything is written, so an allocation failure
  // writes nothing.
  if (!countName || !valuesName || !count) return E_FAIL;
  count->put_Long(static_cast<LONG>(values.size()));
  std::vector<unsigned char> bytes(values.size() * 8);
  for (size_t i = 0; i < values.size(); ++i) PutLittleEndian(values[i], &bytes[i * 8]);
  // Count goes first; if writing it fails, Values is not written and that status is returned.
  LONG status = folder->WriteValue(countName, count);
  if (status < 0) return status;
  return folder->WriteBytes(valuesName, bytes.data(), static_cast<LONG>(bytes.size()), 0);
}

LONG LoadFromFolder(IFolderStream* folder, std::vector<double>* values) {
  SmartPtrAttach<IString> countName(NewString(L"Count"));
  SmartPtrAttach<IString> valuesName(NewString(L"Values"));
  SmartPtrAttach<IVariant> count(NewVariant());
  if (!countName || !valuesName || !count) return E_FAIL;
  // A missing entry, or one whose variant does not report VARIANT_INTEGER, fails the load.
  if (folder->ReadValue(countName, count) < 0 || count->IsNumber() != VARIANT_INTEGER) return E_FAIL;
  LONG size = count->get_Long();
  // The limit keeps the byte block at most 16M times 8 = 128 MiB, which also fits the LONG passed
  // to ReadBytes.
  if (size < 0 || size > kMaxStoredValues) return E_FAIL;
  std::vector<unsigned char> bytes(static_cast<size_t>(size) * 8);
  // Exactly that many bytes: a shorter or longer block is no vector of this count.
  if (folder->ReadBytes(valuesName, bytes.data(), static_cast<LONG>(bytes.size()), 0) != S_OK) return E_FAIL;
  // values is only resized after the bytes arrived, so a failed read leaves it as it was.
  values->resize(static_cast<size_t>(size));
  for (size_t i = 0; i < values->size(); ++i) (*values)[i] = GetLittleEndian(&bytes[i * 8]);
  return S_OK;
}

LONG SaveToXML(const std::vector<double>& values, IXMLStream* xml) {
  SmartPtrAttach<IString> countName(NewString(L"Count"));
  // The count is stored as decimal text, for example "3" for three values.
  SmartPtrAttach<IString> countText(NewString(std::to_wstring(values.size())));
  SmartPtrAttach<IString> itemName(NewString(L"Item"));
  if (!countName || !countText || !itemName) return E_FAIL;
  LONG status = xml->WriteElement(countName, 0, countText, 0);
  // Stops at the first failing write; elements already written stay in the stream.
  for (size_t i = 0; status >= 0 && i < values.size(); ++i) {
    SmartPtrAttach<IString> text(NewString(NumberText(values[i])));
    if (!text) return E_FAIL;
    status = xml->WriteElement(itemName, 0, text, 0);
  }
  return status < 0 ? status : S_OK;
}

// opened reports whether the child exists; the element is attached so it is released on every
// return, and its text is read through IString.
std::wstring ElementText(IXMLStream* xml, tagREFString name, bool* opened) {
  IXMLStream* element = nullptr;
  *opened = xml->OpenElement(name, nullptr, &element, 1) >= 0 && element;
  SmartPtrAttach<IXMLStream> held(element);
  if (!*opened) return std::wstring();
  SmartPtrIID<IString, &IID_IString> text(element);
  return TextOfString(text);
}

LONG LoadFromXML(IXMLStream* xml, std::vector<double>* values) {
  std::vector<double> read;
  bool counted = false;
  double count = 0.0;
  tagREFString name = {0, nullptr};
  while (xml->NextElement(&name) >= 0) {
    std::wstring element(name.m_Text ? name.m_Text : L"", name.m_Text ? static_cast<size_t>(name.m_Length) : 0);
    bool opened = false;
    if (element == L"Count") {
      // A Count or Item whose text is missing or not a number fails the whole load. Count is
      // compared as a double, so "3.0" matches three items.
      if (!NumberOfText(ElementText(xml, name, &opened), &count)) return E_FAIL;
      counted = true;
    } else if (element == L"Item") {
      double value = 0.0;
      if (!NumberOfText(ElementText(xml, name, &opened), &value)) return E_FAIL;
      // Caps the items at kMaxStoredValues, the same limit as the folder form.
      if (read.size() >= static_cast<size_t>(kMaxStoredValues)) return E_FAIL;
      read.push_back(value);
    }
  }
  // The count, when there is one, must agree with the items found.
  if (counted && count != static_cast<double>(read.size())) return E_FAIL;
  // A stream with neither a Count nor any Item holds no vector; an explicit Count of 0 with no
  // items loads an empty one.
  if (!counted && read.empty()) return E_FAIL;
  values->swap(read);
  return S_OK;
}

}  // namespace

LONG CDblVector::Save(IDataStream* stream, LONG) {
  if (!stream) return E_POINTER;
  // The try stops exceptions from the string and vector work, such as failed allocations, from
  // crossing the interface.
  try {
    // The folder form is tried before XML, so a stream that answers both is saved as a folder, the
    // same order Load uses.
    SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(stream);
    if (folder.Get()) return SaveToFolder(m_Values, folder);
    SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(stream);
    if (xml.Get()) return SaveToXML(m_Values, xml);
  } catch (...) {
    return E_FAIL;
  }
  return E_NOTIMPL;
}

LONG CDblVector::Load(IDataStream* stream, LONG) {
  if (!stream) return E_POINTER;
  try {
    // The stream is read into a local vector that is swapped in only on success, so any failure
    // leaves m_Values untouched.
    std::vector<double> values;
    // E_NOTIMPL remains when the stream is neither a folder nor XML.
    LONG status = E_NOTIMPL;
    SmartPtrIID<IFolderStream, &IID_IFolderStream> folder(stream);
    SmartPtrIID<IXMLStream, &IID_IXMLStream> xml(stream);
    if (folder.Get()) {
      status = LoadFromFolder(folder, &values);
    } else if (xml.Get()) {
      status = LoadFromXML(xml, &values);
    }
    if (status < 0) return status;
    m_Values.swap(values);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

LONG CDblVector::GetName(LONG, tagREFString* name) {
  if (!name) return E_POINTER;
  *name = {static_cast<LONG>(wcslen(kComponentName)), kComponentName};
  return S_OK;
}
