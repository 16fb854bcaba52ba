/*
 * Keeps in memory what an object saves through the folder and XML stream interfaces and gives it
 * back when the object loads. The folder stream stores named values in write order, replacing a
 * rewritten name in place, and logs each name ReadValue asks for. The XML stream is a tree of
 * elements, each holding its own text and its children, with a cursor for NextElement and an
 * opened mark per child for OpenElement. Every construction and destruction of either kind moves
 * one shared live counter.
 */
#include "RecordingStreams.h"

#include <atomic>

#include "HostComponents.h"
#include "SmartPtr.h"

namespace {

// Shared by both stream kinds; child elements count too, since AddChild makes them through Create.
std::atomic<long> gLiveStreams{0};

// Empty for a null string, a failing GetText, null text or a length of zero or less; otherwise
// exactly length characters are copied, so embedded nulls are kept.
std::wstring TextOfString(IString* string) {
  const wchar_t* text = nullptr;
  LONG length = 0;
  if (!string || string->GetText(&text, &length) < 0 || !text || length <= 0) return std::wstring();
  return std::wstring(text, static_cast<size_t>(length));
}

}  // namespace

long LiveRecordingStreams() { return gLiveStreams.load(); }

// RecordingFolderStream -----------------------------------------------------

const InterfaceMapEntry<RecordingFolderStream>* RecordingFolderStream::InterfaceMap() {
  static const InterfaceMapEntry<RecordingFolderStream> kMap[] = {
      INTERFACE_ENTRY(RecordingFolderStream, IFolderStream),
      INTERFACE_ENTRY(RecordingFolderStream, IDataStream),
      INTERFACE_MAP_END,
  };
  return kMap;
}

RecordingFolderStream* RecordingFolderStream::Create() { return new RecordingFolderStream(); }

RecordingFolderStream::RecordingFolderStream() { ++gLiveStreams; }
RecordingFolderStream::~RecordingFolderStream() { --gLiveStreams; }

// A name already present keeps its place and takes the new value: writing a, b, then a again
// leaves the order a, b with the second value of a.
void RecordingFolderStream::Put(const std::wstring& name, const RecordedValue& value) {
  for (auto& entry : m_Values) {
    if (entry.first == name) {
      entry.second = value;
      return;
    }
  }
  m_Values.emplace_back(name, value);
}

LONG RecordingFolderStream::CreateFolder(IString*, LONG, IFolderStream** folder) {
  if (folder) *folder = nullptr;
  return E_NOTIMPL;
}

// The variant's number kind decides first: integers are kept as LONG, any other number as double,
// then strings as text; a variant that is none of these is still recorded under the name as
// kEmpty.
LONG RecordingFolderStream::WriteValue(IString* name, IVariant* value) {
  if (!name || !value) return E_POINTER;
  RecordedValue recorded;
  LONG kind = value->IsNumber();
  if (kind == VARIANT_INTEGER) {
    recorded.kind = RecordedValue::kInteger;
    recorded.integer = value->get_Long();
  } else if (kind != VARIANT_NOT_NUMBER) {
    recorded.kind = RecordedValue::kReal;
    recorded.real = value->get_Double();
  } else if (value->IsString()) {
    IString* text = nullptr;
    value->get_String(&text);
    // Owns the string get_String returned, so it is let go when this branch ends.
    SmartPtrAttach<IString> held(text);
    recorded.kind = RecordedValue::kText;
    recorded.text = TextOfString(text);
  }
  Put(TextOfString(name), recorded);
  return S_OK;
}

LONG RecordingFolderStream::ReadValue(IString* name, IVariant* into) {
  if (!name || !into) return E_POINTER;
  std::wstring key = TextOfString(name);
  // Logged before the lookup, so names that are not found appear in ReadRequests too.
  m_ReadRequests.push_back(key);
  for (const auto& entry : m_Values) {
    if (entry.first != key) continue;
    const RecordedValue& value = entry.second;
    switch (value.kind) {
      case RecordedValue::kInteger:
        return into->put_Long(value.integer);
      case RecordedValue::kReal:
        return into->put_Double(value.real);
      case RecordedValue::kText: {
        SmartPtrAttach<IString> text(ISCreate(value.text.c_str()));
        return into->put_String(text);
      }
      // Nothing to put: the variant is left as it was and the read still counts as a success.
      case RecordedValue::kEmpty:
        return S_OK;
    }
  }
  // Reached only when no entry has the asked name.
  return E_FAIL;
}

LONG RecordingFolderStream::ReadObject(IString*, IUnknown**, LONG) { return E_NOTIMPL; }

// RecordingXMLStream --------------------------------------------------------

const InterfaceMapEntry<RecordingXMLStream>* RecordingXMLStream::InterfaceMap() {
  static const InterfaceMapEntry<RecordingXMLStream> kMap[] = {
      INTERFACE_ENTRY(RecordingXMLStream, IXMLStream),
      INTERFACE_ENTRY(RecordingXMLStream, IDataStream),
      INTERFACE_ENTRY(RecordingXMLStream, IString),
      INTERFACE_MAP_END,
  };
  return kMap;
}

RecordingXMLStream* RecordingXMLStream::Create(const std::wstring& text) {
  RecordingXMLStream* stream = new RecordingXMLStream();
  stream->m_Text = text;
  return stream;
}

RecordingXMLStream::RecordingXMLStream() { ++gLiveStreams; }

RecordingXMLStream::~RecordingXMLStream() {
  // Each child holds the reference Create gave it when AddChild made it.
  for (Child& child : m_Children) child.element->Release();
  --gLiveStreams;
}

std::vector<std::pair<std::wstring, std::wstring>> RecordingXMLStream::Children() const {
  std::vector<std::pair<std::wstring, std::wstring>> children;
  // Reads each child's text field directly rather than through GetText.
  for (const Child& child : m_Children) children.emplace_back(child.name, child.element->m_Text);
  return children;
}

void RecordingXMLStream::AddChild(const std::wstring& name, const std::wstring& text) {
  // Children start unopened; names may repeat, and each gets its own element.
  m_Children.push_back({name, Create(text), false});
}

LONG RecordingXMLStream::WriteElement(IString* name, LONG, IString* text, LONG) {
  if (!name) return E_POINTER;
  AddChild(TextOfString(name), TextOfString(text));
  return S_OK;
}

LONG RecordingXMLStream::NextElement(tagREFString* name) {
  if (!name) return E_POINTER;
  if (m_Cursor >= m_Children.size()) return E_FAIL;
  // The name handed back points at the stored child's name, not a copy; the cursor only moves
  // forward until Rewind.
  const std::wstring& text = m_Children[m_Cursor++].name;
  *name = {static_cast<LONG>(text.size()), text.c_str()};
  return S_OK;
}

LONG RecordingXMLStream::OpenElement(tagREFString name, tagREFString* attributes, IXMLStream** element, LONG) {
  if (!element) return E_POINTER;
  *element = nullptr;
  if (attributes) *attributes = {0, nullptr};
  // A null text or a non-positive length gives an empty name, which matches only a child stored
  // with an empty name.
  std::wstring wanted(name.m_Text ? name.m_Text : L"", name.m_Length > 0 ? static_cast<size_t>(name.m_Length) : 0);
  Child* found = nullptr;
  // Example with two children named Axis: the first call returns the first, the second call the
  // second, and a third call the first again.
  for (Child& child : m_Children) {
    if (child.name != wanted) continue;
    if (!child.opened) {
      found = &child;
      break;
    }
    // Remembers the first match in case every child of that name has been opened already.
    if (!found) found = &child;
  }
  if (!found) return E_FAIL;
  found->opened = true;
  // The caller receives its own reference; the child list keeps the one it already holds.
  found->element->AddRef();
  *element = found->element;
  return S_OK;
}

LONG RecordingXMLStream::GetText(const wchar_t** text, LONG* length) {
  if (!text || !length) return E_POINTER;
  *text = m_Text.c_str();
  *length = static_cast<LONG>(m_Text.size());
  return S_OK;
}

LONG RecordingXMLStream::SetText(tagREFString text) {
  // A negative length, or a positive length with null text, is refused; a zero length with null
  // text sets the text empty.
  if (text.m_Length < 0 || (text.m_Length > 0 && !text.m_Text)) return E_INVALIDARG;
  m_Text.assign(text.m_Text ? text.m_Text : L"", static_cast<size_t>(text.m_Length));
  return S_OK;
}

LONG RecordingXMLStream::Append(tagREFString text) {
  if (text.m_Length < 0 || (text.m_Length > 0 && !text.m_Text)) return E_INVALIDARG;
  // Same checks as SetText, but the characters are added to the end of the existing text.
  m_Text.append(text.m_Text ? text.m_Text : L"", static_cast<size_t>(text.m_Length));
  return S_OK;
}
