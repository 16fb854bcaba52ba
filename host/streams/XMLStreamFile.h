// CXMLStreamFile: the "XMLStreamFile" component, an XML stream over a real
// XML file (XMLDocumentFile.h). Each object stands on one element of a
// document: a new object, and one that Open gave a file, on the root
// element <MotionSteps>; OpenElement gives new objects on child elements.
// Names and text are spelled as XMLNames.h says.
//
// Writing (IXMLStream): BeginElement opens a child element of the element
// open last through this object (or of its own element), BeginObject opens
// one named by the object's component name (IObjectInfo::GetName; "Object"
// and S_FALSE when it has none) into which the caller then has the object
// save itself, WriteElement adds a complete child element with text, and
// EndElement closes the element opened last through this object (E_FAIL
// when none is open: an object never closes its own element).
//
// Reading:
// - NextElement yields the names of the child elements of the object's own
//   element one by one, in document order; a negative status when none is
//   left. The text it points to stays valid until the next call.
// - OpenElement(name) gives an object on a child element with that name: the
//   one NextElement yielded last when it has that name; otherwise the first
//   of that name not yet opened through this object; otherwise the first of
//   that name. Names are compared exactly, and only when no child matches
//   exactly, with ASCII letters in either case. The attributes argument is
//   neither read nor written.
// - ReadObject creates the component that the first child element of the
//   object's own element names (through the host collection, as
//   IDataPersist) and has it load itself from that child; ReadNamedObject
//   does the same with the named component and the child element of that
//   name, chosen as by OpenElement. The result is written to *object (which
//   is not read: it need not be empty); null with a negative status when
//   there is no such element or component or the object's Load fails.
// - IString gives the element's text: its own text, without the text of
//   child elements and without the line-and-indentation whitespace between
//   child elements. SetText replaces it, Append adds to it.
//
// A document opened with STREAMFILE_READ refuses every change (E_FAIL and a
// message). One document is used by one thread at a time.
#pragma once

#include <libxml/tree.h>
#include <wchar.h>

#include <memory>
#include <string>
#include <stdint.h>

#include <vector>

#include "CObject.h"
#include "HostStreams.h"
#include "StringsAndVariants.h"
#include "Streams.h"
#include "XMLDocumentFile.h"

class CXMLStreamFile final : public CObject<CXMLStreamFile>,
                             public IXMLStream,
                             public IString,
                             public IStreamFile {
 public:
  COMPONENT_IUNKNOWN()

  static const InterfaceMapEntry<CXMLStreamFile>* InterfaceMap();

  // An empty document in memory, standing on its root element.
  CXMLStreamFile();
  // An element of an existing document.
  CXMLStreamFile(std::shared_ptr<XMLDocument> document, xmlNodePtr element);

  // IDataStream: raw writes are not part of an XML stream.
  LONG Reserved3() override { return E_NOTIMPL; }
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Write(const void* data, LONG size, LONG reserved) override;

  // IXMLStream
  LONG Reserved9() override { return E_NOTIMPL; }
  LONG BeginElement(IString* name, LONG reserved1, LONG reserved2) override;
  LONG BeginObject(IDataPersist* object, LONG reserved1, LONG reserved2) override;
  LONG WriteElement(IString* name, LONG reserved1, IString* text, LONG reserved2) override;
  LONG EndElement() override;
  LONG NextElement(tagREFString* name) override;
  LONG OpenElement(tagREFString name, tagREFString* attributes, IXMLStream** element, LONG reserved) override;
  LONG ReadObject(IUnknown** object) override;
  LONG ReadNamedObject(tagREFString name, IUnknown** object) override;

  // IString: the text of this object's element.
  LONG GetText(const wchar_t** text, LONG* length) override;
  LONG SetText(tagREFString text) override;
  LONG Append(tagREFString text) override;

  // IStreamFile
  LONG Open(const wchar_t* path, LONG mode) override;
  LONG Commit() override;
  LONG EndRecord() override { return S_FALSE; }
  LONG get_LastError(IString** message) override;

 private:
  LONG Fail(LONG status, const std::string& message);
  bool CheckWritable();
  // The element that new child elements go into.
  xmlNodePtr WritingElement() const;
  // Adds a child element named name (already encoded) to the writing element.
  xmlNodePtr AddChildElement(const std::string& name);
  // Replaces the direct text of element with the length characters at
  // text. Caller holds the lock.
  void PutElementTextNOLOCK(xmlNodePtr element, const wchar_t* text, size_t length);
  // The child element that OpenElement's rule picks, or null. Caller holds
  // the lock.
  xmlNodePtr FindChildNOLOCK(const wchar_t* name, size_t length);
  // The same through the index of the children by name (built or rebuilt
  // here when the tree has changed since).
  xmlNodePtr FindIndexedChildNOLOCK(const wchar_t* name, size_t length);
  // Creates the component and has it load itself from element.
  LONG LoadObjectFrom(const std::wstring& component, xmlNodePtr element, IUnknown** object);

  std::shared_ptr<XMLDocument> m_Document;
  xmlNodePtr m_Element;               // the element this object stands on
  std::vector<xmlNodePtr> m_Open;     // elements opened by BeginElement/BeginObject, innermost last
  xmlNodePtr m_LastYielded = nullptr; // the child NextElement yielded last
  // Text kept in place when short, as most names and values of a file of
  // steps are: an element stream then allocates nothing for them.
  class ShortText {
   public:
    ShortText() { m_Short[0] = L'\0'; }
    const wchar_t* Data() const { return m_Long.empty() ? m_Short : m_Long.c_str(); }
    size_t Size() const { return m_Size; }
    bool Equals(const wchar_t* text, size_t length) const {
      return length == m_Size && (length == 0 || wmemcmp(Data(), text, length) == 0);
    }
    void Assign(const wchar_t* text, size_t length) {
      if (length < kShort) {
        if (length) wmemcpy(m_Short, text, length);
        m_Short[length] = L'\0';
        if (!m_Long.empty()) {
          m_Long.clear();
          m_Long.shrink_to_fit();
        }
      } else {
        m_Long.assign(text, length);
      }
      m_Size = length;
    }
    void Clear() { Assign(L"", 0); }
    // Whether the text is the length bytes at text, each a character (ASCII).
    bool EqualsAscii(const char* text, size_t length) const {
      if (length != m_Size) return false;
      const wchar_t* data = Data();
      for (size_t i = 0; i < length; ++i) {
        if (data[i] != static_cast<wchar_t>(static_cast<unsigned char>(text[i]))) return false;
      }
      return true;
    }
    // The length bytes at text, each a character (ASCII), when they fit in
    // place; false and unchanged otherwise.
    bool AssignAsciiInPlace(const char* text, size_t length) {
      if (length >= kShort) return false;
      for (size_t i = 0; i < length; ++i) m_Short[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
      m_Short[length] = L'\0';
      if (!m_Long.empty()) {
        m_Long.clear();
        m_Long.shrink_to_fit();
      }
      m_Size = length;
      return true;
    }

   private:
    static const size_t kShort = 24;
    wchar_t m_Short[kShort];  // m_Size characters and a terminating zero
    std::wstring m_Long;  // empty unless the text is long
    size_t m_Size = 0;
  };

  ShortText m_YieldedName;            // its name, which NextElement's answer points into
  // The children opened through this object: the first few in place (most
  // elements have few children), the rest in an open-addressing table of
  // node addresses (no allocation per child).
  class OpenedChildren {
   public:
    bool Contains(xmlNodePtr node) const {
      for (size_t i = 0; i < m_Count; ++i) {
        if (m_First[i] == node) return true;
      }
      if (m_MoreCount == 0) return false;
      const size_t mask = m_More.size() - 1;
      for (size_t slot = Slot(node) & mask;; slot = (slot + 1) & mask) {
        if (m_More[slot] == node) return true;
        if (!m_More[slot]) return false;
      }
    }
    void Insert(xmlNodePtr node) {
      if (Contains(node)) return;
      if (m_Count < kInPlace) {
        m_First[m_Count++] = node;
        return;
      }
      if (2 * (m_MoreCount + 1) > m_More.size()) Reserve(kInPlace + m_MoreCount + 1);
      Place(node);
      ++m_MoreCount;
    }
    void Clear() {
      m_Count = 0;
      m_MoreCount = 0;
      m_More.clear();
    }
    // Room for count children in all.
    void Reserve(size_t count) {
      if (count <= kInPlace) return;
      size_t wanted = 8;
      while (wanted < 2 * (count - kInPlace)) wanted *= 2;  // at most half full
      if (wanted <= m_More.size()) return;
      std::vector<xmlNodePtr> old;
      old.swap(m_More);
      m_More.assign(wanted, nullptr);
      for (xmlNodePtr node : old) {
        if (node) Place(node);
      }
    }

   private:
    static size_t Slot(xmlNodePtr node) {
      uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node));
      return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32);
    }
    void Place(xmlNodePtr node) {
      const size_t mask = m_More.size() - 1;
      size_t slot = Slot(node) & mask;
      while (m_More[slot]) slot = (slot + 1) & mask;
      m_More[slot] = node;
    }
    static const size_t kInPlace = 4;
    xmlNodePtr m_First[kInPlace] = {};
    size_t m_Count = 0;
    size_t m_MoreCount = 0;
    std::vector<xmlNodePtr> m_More;  // empty, or a power of two of slots
  };
  OpenedChildren m_Opened;
  ShortText m_Text;                   // what GetText's answer points into

  // The children of m_Element by decoded name, and by that name with ASCII
  // letters folded to lower case, each in document order, for elements with
  // many children (a file of many steps): OpenElement then finds a child
  // without decoding the name of every child before it. Children are never
  // removed and m_Opened only grows, so each list keeps the place of its
  // first child not yet opened, and nothing before that place is looked at
  // again. The names are kept back to back in one text and the lists are
  // chains through the children's places: building the index allocates a
  // few arrays, not a string and a list per child.
  struct ChildList {
    uint32_t first = 0;     // place of the list's first child
    uint32_t unopened = 0;  // place of its first child not yet opened; kNone past the end
    uint32_t last = 0;      // place of its last child
  };
  struct NameTable {
    std::vector<uint32_t> slots;  // list number + 1 per slot, 0 empty; a power of two of slots
    std::vector<ChildList> lists;
    std::vector<uint32_t> next;   // per child: place of the next child in its list, kNone at the end
    std::vector<uint32_t> hashes; // per child: the hash of its name in this table
  };
  struct ChildIndex {
    static const uint32_t kNone = 0xFFFFFFFFu;
    uint64_t elementsAdded = 0;  // the document's count when built
    std::vector<xmlNodePtr> children;
    std::wstring names;          // decoded names back to back
    std::wstring folded;         // the same folded, at the same offsets
    std::vector<uint32_t> starts;  // per child its offset, and the end of all
    NameTable exact;
    NameTable byFolded;
  };
  std::unique_ptr<ChildIndex> m_Index;
  // The first child of the list not yet opened through this object, else
  // its first.
  xmlNodePtr FirstUnopened(const NameTable& table, ChildList* list) const;
  // The list of the table whose names (in text, at the index's offsets)
  // equal the length characters at name, or null.
  ChildList* FindList(NameTable& table, const std::wstring& text, const wchar_t* name, size_t length);
};
