// Recording test doubles of the host's folder and XML streams: they keep
// what an object saves into them, in memory, and hand it back when the
// object loads, so a test can check both the entries written and a round
// trip without the host's real stream files.
//
// Both count their live instances (LiveRecordingStreams), so that a test
// can check that every element stream handed out was released.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "CObject.h"
#include "Streams.h"
#include "StringsAndVariants.h"

// The number of recording streams (of both kinds, elements included) alive.
long LiveRecordingStreams();

// One value entry of a folder stream.
struct RecordedValue {
  enum Kind { kEmpty, kInteger, kReal, kText };
  Kind kind = kEmpty;
  LONG integer = 0;
  double real = 0.0;
  std::wstring text;
};

// A folder stream holding value entries (WriteValue / ReadValue) by name.
// Other entry kinds are refused with E_NOTIMPL.
class RecordingFolderStream final : public CObject<RecordingFolderStream>, public IFolderStream {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<RecordingFolderStream>* InterfaceMap();
  // A new, empty stream with one reference.
  static RecordingFolderStream* Create();

  RecordingFolderStream();
  ~RecordingFolderStream();

  // The entries written, in order; a name written twice keeps its first place.
  const std::vector<std::pair<std::wstring, RecordedValue>>& Values() const { return m_Values; }
  // Puts an entry as if an object had written it.
  void Put(const std::wstring& name, const RecordedValue& value);
  // Names asked for through ReadValue, in order.
  const std::vector<std::wstring>& ReadRequests() const { return m_ReadRequests; }

  LONG Reserved3() override { return E_NOTIMPL; }
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Write(const void*, LONG, LONG) override { return E_NOTIMPL; }
  LONG CreateFolder(IString*, LONG, IFolderStream** folder) override;
  LONG Reserved10() override { return E_NOTIMPL; }
  LONG WriteBytes(IString*, const void*, LONG, LONG) override { return E_NOTIMPL; }
  // Records the variant's integer, real or text under the name.
  LONG WriteValue(IString* name, IVariant* value) override;
  LONG WriteObject(IString*, IUnknown*, LONG) override { return E_NOTIMPL; }
  LONG Reserved14() override { return E_NOTIMPL; }
  LONG Reserved15() override { return E_NOTIMPL; }
  LONG ReadBytes(IString*, void*, LONG, LONG) override { return E_NOTIMPL; }
  // Puts the recorded value into the variant; E_FAIL when there is none.
  LONG ReadValue(IString* name, IVariant* into) override;
  LONG Reserved18() override { return E_NOTIMPL; }
  LONG ReadObject(IString*, IUnknown** object, LONG) override;

 private:
  std::vector<std::pair<std::wstring, RecordedValue>> m_Values;
  std::vector<std::wstring> m_ReadRequests;
};

// An XML element: its text (IString) and its child elements, each itself a
// RecordingXMLStream. WriteElement records a child with text; NextElement
// yields the children's names in order; OpenElement hands out the first
// child with that exact name not yet opened (or, when all are, the first).
// Other operations are refused with E_NOTIMPL.
class RecordingXMLStream final : public CObject<RecordingXMLStream>, public IXMLStream, public IString {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<RecordingXMLStream>* InterfaceMap();
  // A new element with the text, no children, one reference.
  static RecordingXMLStream* Create(const std::wstring& text = std::wstring());

  RecordingXMLStream();
  ~RecordingXMLStream();

  // The children as (name, text), in order.
  std::vector<std::pair<std::wstring, std::wstring>> Children() const;
  // Adds a child holding text.
  void AddChild(const std::wstring& name, const std::wstring& text);
  // Starts NextElement from the first child again.
  void Rewind() { m_Cursor = 0; }

  // IXMLStream
  LONG Reserved3() override { return E_NOTIMPL; }
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Write(const void*, LONG, LONG) override { return E_NOTIMPL; }
  LONG Reserved9() override { return E_NOTIMPL; }
  LONG BeginElement(IString*, LONG, LONG) override { return E_NOTIMPL; }
  LONG BeginObject(IDataPersist*, LONG, LONG) override { return E_NOTIMPL; }
  LONG WriteElement(IString* name, LONG, IString* text, LONG) override;
  LONG EndElement() override { return E_NOTIMPL; }
  LONG NextElement(tagREFString* name) override;
  LONG OpenElement(tagREFString name, tagREFString* attributes, IXMLStream** element, LONG) override;
  LONG ReadObject(IUnknown**) override { return E_NOTIMPL; }
  LONG ReadNamedObject(tagREFString, IUnknown**) override { return E_NOTIMPL; }

  // IString: the element's text.
  LONG GetText(const wchar_t** text, LONG* length) override;
  LONG SetText(tagREFString text) override;
  LONG Append(tagREFString text) override;

 private:
  struct Child {
    std::wstring name;
    RecordingXMLStream* element;  // one reference
    bool opened;
  };

  std::wstring m_Text;
  std::vector<Child> m_Children;
  size_t m_Cursor = 0;
};
