/*
 * Stores and reads data as an XML tree: each CXMLStreamFile stands for one element of a libxml2
 * document that it shares, through a shared_ptr, with the streams it opens for child elements.
 * Writing adds child elements under the innermost element begun (m_Open) or under its own element,
 * and puts text in the element's own text nodes. Reading walks children with NextElement, or finds
 * them by name in FindChildNOLOCK: an exact match first, then one that ignores ASCII case,
 * preferring children this stream has not opened yet. Elements with many children are searched
 * through a hashed index, kept while the document's elementsAdded count is unchanged. Open loads a
 * document and Commit saves it; the methods that read or change the tree hold the document mutex,
 * and each failure leaves its message in the shared document for get_LastError.
 */
#include "XMLStreamFile.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <wchar.h>

#include "HostComponentRegistry.h"
#include "HostObjectFactory.h"
#include "SmartPtr.h"
#include "StepInterfaces.h"
#include "StreamText.h"
#include "XMLNames.h"

HOST_COMPONENT(L"XMLStreamFile", CXMLStreamFile);

namespace {

// Attribute set to "1" on an element whose text carries "_xHHHH_" escapes.
const char kEscapedAttribute[] = "escaped";
// Element name BeginObject writes when the object reports no name.
const wchar_t kUnnamedObject[] = L"Object";
// Elements with more children than this are searched through an index.
const size_t kIndexedChildren = 16;

// A node without a name counts as "", so strlen and the comparisons always get a string.
const char* NameOf(xmlNodePtr node) { return node->name ? reinterpret_cast<const char*>(node->name) : ""; }

std::wstring DecodedNameOf(xmlNodePtr node) { return DecodeXMLName(NameOf(node)); }

void DecodedNameInto(xmlNodePtr node, std::wstring* name) {
  const char* element = NameOf(node);
  DecodeXMLNameInto(element, strlen(element), name);
}

// Names of ASCII characters other than "_" are their own decoding.
bool IsPlainElementName(const char* element, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char byte = static_cast<unsigned char>(element[i]);
    if (byte >= 0x80 || byte == '_') return false;
  }
  return true;
}

// Whether the plain element name (IsPlainElementName) is the length
// characters at name: exactly, or with ASCII letters in either case.
bool PlainNameIs(const char* element, size_t elementLength, const wchar_t* name, size_t length, bool exact) {
  if (elementLength != length) return false;
  for (size_t i = 0; i < length; ++i) {
    uint32_t a = static_cast<unsigned char>(element[i]);
    uint32_t b = static_cast<uint32_t>(name[i]);
    if (a == b) continue;
    if (exact) return false;
    if (a >= 'A' && a <= 'Z') a += 'a' - 'A';
    if (b >= 'A' && b <= 'Z') b += 'a' - 'A';
    if (a != b) return false;
  }
  return true;
}

// A length of 0 matches an empty a without reading b.
bool SameText(const std::wstring& a, const wchar_t* b, size_t length) {
  return a.size() == length && (length == 0 || wmemcmp(a.data(), b, length) == 0);
}

// FNV-1a over the characters of a name (through uint32_t: wchar_t is
// signed on x86_64 and unsigned on armhf).
uint32_t HashName(const wchar_t* name, size_t length) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < length; ++i) {
    hash ^= static_cast<uint32_t>(name[i]);
    hash *= 16777619u;
  }
  return hash;
}

// CDATA sections count as text as well.
bool IsTextNode(xmlNodePtr node) { return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE; }

bool HasChildElements(xmlNodePtr element) {
  for (xmlNodePtr child = element->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) return true;
  }
  return false;
}

// Whitespace with a line end between child elements: the indentation that
// the writer puts there, not text of the element.
bool IsLayout(const char* text) {
  bool lineEnd = false;
  for (const char* c = text; *c; ++c) {
    if (*c == '\n') lineEnd = true;
    if (*c != '\n' && *c != '\r' && *c != ' ' && *c != '\t') return false;
  }
  return lineEnd;
}

// Usually reads the attribute node in place. When its value is not a single text node, for example
// because it holds entity references, it asks xmlGetNoNsProp instead.
bool IsEscaped(xmlNodePtr element) {
  // The attribute's value as it mostly stands: one text node.
  for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
    if (attribute->ns || !attribute->name || strcmp(reinterpret_cast<const char*>(attribute->name), kEscapedAttribute) != 0) {
      continue;
    }
    xmlNodePtr value = attribute->children;
    if (value && !value->next && IsTextNode(value)) {
      return value->content && strcmp(reinterpret_cast<const char*>(value->content), "1") == 0;
    }
    break;  // any other value as libxml2 reads it
  }
  // An element with no attributes, in a document without a DTD that could give the attribute a
  // default, cannot be escaped.
  if (!element->properties && !(element->doc && (element->doc->intSubset || element->doc->extSubset))) return false;
  xmlChar* value = xmlGetNoNsProp(element, BAD_CAST kEscapedAttribute);
  bool escaped = value && strcmp(reinterpret_cast<const char*>(value), "1") == 0;
  if (value) xmlFree(value);
  return escaped;
}

// The element's own text into *text; *utf8 gathers it when it stands in
// more than one text node.
void ElementTextInto(xmlNodePtr element, std::string* utf8, std::wstring* text) {
  bool layoutPossible = HasChildElements(element);
  const char* first = nullptr;
  size_t pieces = 0;
  for (xmlNodePtr child = element->children; child; child = child->next) {
    if (!IsTextNode(child) || !child->content) continue;
    const char* piece = reinterpret_cast<const char*>(child->content);
    if (layoutPossible && IsLayout(piece)) continue;
    if (pieces == 0) {
      first = piece;
    } else {
      // The first piece is copied only when a second one turns up.
      if (pieces == 1) utf8->assign(first);
      utf8->append(piece);
    }
    ++pieces;
  }
  text->clear();
  if (pieces == 1) AppendWideFromUtf8(first, strlen(first), text);
  if (pieces > 1) AppendWideFromUtf8(utf8->data(), utf8->size(), text);
  if (IsEscaped(element)) {
    std::wstring unescaped = UnescapeText(*text);
    text->swap(unescaped);
  }
}

// The element's own text when it stands in at most one text node, holds
// only ASCII characters and is not escaped: its bytes, each a character.
// False when the text must be gathered and decoded (ElementTextInto).
bool PlainElementText(xmlNodePtr element, const char** text, size_t* length) {
  bool layoutPossible = HasChildElements(element);
  const char* single = "";
  size_t pieces = 0;
  for (xmlNodePtr child = element->children; child; child = child->next) {
    if (!IsTextNode(child) || !child->content) continue;
    const char* piece = reinterpret_cast<const char*>(child->content);
    if (layoutPossible && IsLayout(piece)) continue;
    if (++pieces > 1) return false;
    single = piece;
  }
  size_t size = 0;
  for (; single[size]; ++size) {
    if (static_cast<unsigned char>(single[size]) >= 0x80) return false;
  }
  if (IsEscaped(element)) return false;
  *text = single;
  *length = size;
  return true;
}

std::wstring ElementText(xmlNodePtr element) {
  std::string utf8;
  std::wstring text;
  ElementTextInto(element, &utf8, &text);
  return text;
}

}  // namespace

const InterfaceMapEntry<CXMLStreamFile>* CXMLStreamFile::InterfaceMap() {
  static const InterfaceMapEntry<CXMLStreamFile> kMap[] = {
      INTERFACE_ENTRY(CXMLStreamFile, IXMLStream),
      INTERFACE_ENTRY(CXMLStreamFile, IDataStream),
      INTERFACE_ENTRY(CXMLStreamFile, IString),
      INTERFACE_ENTRY(CXMLStreamFile, IStreamFile),
      INTERFACE_MAP_END,
  };
  return kMap;
}

// A new document holding only its root, which this stream stands for.
CXMLStreamFile::CXMLStreamFile() : m_Document(std::make_shared<XMLDocument>()), m_Element(m_Document->Root()) {}

// A stream for an element of a document shared with the stream that opened it.
CXMLStreamFile::CXMLStreamFile(std::shared_ptr<XMLDocument> document, xmlNodePtr element)
    : m_Document(std::move(document)), m_Element(element) {}

// The message goes into the shared document, so get_LastError on any stream of that document
// reports the latest failure.
LONG CXMLStreamFile::Fail(LONG status, const std::string& message) {
  m_Document->message.Set(message);
  return status;
}

// A document in memory has mode STREAMFILE_READWRITE and is therefore writable.
bool CXMLStreamFile::CheckWritable() {
  if (m_Document->mode != STREAMFILE_READ) return true;
  m_Document->message.Set("'" + m_Document->path + "' is open for reading only");
  return false;
}

// The innermost element begun by BeginElement or BeginObject and not yet ended; otherwise this
// stream's own element.
xmlNodePtr CXMLStreamFile::WritingElement() const { return m_Open.empty() ? m_Element : m_Open.back(); }

// Appends after the existing children and counts the new element, so any ChildIndex built earlier
// is rebuilt before it is used again. On failure the node is freed and nullptr returned. The
// caller holds the mutex.
xmlNodePtr CXMLStreamFile::AddChildElement(const std::string& name) {
  xmlNodePtr node = xmlNewDocNode(m_Document->document, nullptr, BAD_CAST name.c_str(), nullptr);
  if (!node) return nullptr;
  if (!xmlAddChild(WritingElement(), node)) {
    xmlFreeNode(node);
    return nullptr;
  }
  ++m_Document->elementsAdded;
  return node;
}

// Removes every text child (child elements stay), sets or clears the escaped attribute, and puts
// one new text node before the first remaining child. Empty text adds no node but still updates
// the attribute.
void CXMLStreamFile::PutElementTextNOLOCK(xmlNodePtr element, const wchar_t* text, size_t length) {
  xmlNodePtr child = element->children;
  while (child) {
    // next is taken before the child is unlinked and freed.
    xmlNodePtr next = child->next;
    if (IsTextNode(child)) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    }
    child = next;
  }
  bool escape = NeedsTextEscapes(text, length);
  if (escape) {
    xmlSetProp(element, BAD_CAST kEscapedAttribute, BAD_CAST "1");
  } else if (element->properties) {
    xmlUnsetProp(element, BAD_CAST kEscapedAttribute);
  }
  if (length == 0) return;
  std::string& utf8 = m_Document->utf8Scratch;
  utf8.clear();
  if (escape) {
    std::wstring escaped = EscapeText(std::wstring(text, length));
    AppendUtf8FromWide(escaped.data(), escaped.size(), &utf8);
  } else {
    AppendUtf8FromWide(text, length, &utf8);
  }
  xmlNodePtr node = xmlNewDocTextLen(m_Document->document, BAD_CAST utf8.data(), static_cast<int>(utf8.size()));
  if (!node) throw std::bad_alloc();
  // The text goes before any child elements.
  xmlNodePtr added = element->children ? xmlAddPrevSibling(element->children, node) : xmlAddChild(element, node);
  if (!added) {
    xmlFreeNode(node);
    throw std::bad_alloc();
  }
}

LONG CXMLStreamFile::Write(const void*, LONG, LONG) {
  return Fail(E_NOTIMPL, "an XML stream takes elements, not raw data");
}

// An empty or unreadable name is refused before writability is checked. The element stays open,
// taking later writes, until EndElement.
LONG CXMLStreamFile::BeginElement(IString* name, LONG, LONG) {
  return WithoutExceptions([&]() -> LONG {
    const wchar_t* text = nullptr;
    size_t length = 0;
    if (!ViewHostString(name, &text, &length) || length == 0) return Fail(E_INVALIDARG, "an element needs a name");
    if (!CheckWritable()) return E_FAIL;
    std::lock_guard<std::mutex> lock(m_Document->mutex);
    // nameScratch is shared by all streams of the document, so it is used only under the lock.
    EncodeXMLNameInto(text, length, &m_Document->nameScratch);
    xmlNodePtr node = AddChildElement(m_Document->nameScratch);
    if (!node) return E_FAIL;
    m_Open.push_back(node);
    return S_OK;
  });
}

// The element is named by IObjectInfo::GetName. When the object lacks that interface, the call
// fails, or the name is empty, the element is "Object" and the result is S_FALSE.
LONG CXMLStreamFile::BeginObject(IDataPersist* object, LONG, LONG) {
  return WithoutExceptions([&]() -> LONG {
    if (!object) return Fail(E_POINTER, "no object to open an element for");
    if (!CheckWritable()) return E_FAIL;
    std::wstring component;
    SmartPtrAttach<IObjectInfo> info;
    if (object->QueryInterface(IID_IObjectInfo, reinterpret_cast<void**>(&info)) >= 0 && info) {
      tagREFString name = {0, nullptr};
      if (info->GetName(0, &name) >= 0) component = TextOfRef(name);
    }
    bool named = !component.empty();
    if (!named) component = kUnnamedObject;
    std::lock_guard<std::mutex> lock(m_Document->mutex);
    EncodeXMLNameInto(component.data(), component.size(), &m_Document->nameScratch);
    xmlNodePtr node = AddChildElement(m_Document->nameScratch);
    if (!node) return E_FAIL;
    m_Open.push_back(node);
    return named ? S_OK : S_FALSE;
  });
}

// Adds a complete element with its text without opening it; a null text gives an element with no
// text.
LONG CXMLStreamFile::WriteElement(IString* name, LONG, IString* text, LONG) {
  return WithoutExceptions([&]() -> LONG {
    const wchar_t* elementName = nullptr;
    size_t nameLength = 0;
    if (!ViewHostString(name, &elementName, &nameLength) || nameLength == 0) {
      return Fail(E_INVALIDARG, "an element needs a name");
    }
    const wchar_t* content = L"";
    size_t contentLength = 0;
    if (text && !ViewHostString(text, &content, &contentLength)) {
      return Fail(E_FAIL, "the element's text cannot be read");
    }
    if (!CheckWritable()) return E_FAIL;
    std::lock_guard<std::mutex> lock(m_Document->mutex);
    EncodeXMLNameInto(elementName, nameLength, &m_Document->nameScratch);
    xmlNodePtr node = AddChildElement(m_Document->nameScratch);
    if (!node) return E_FAIL;
    PutElementTextNOLOCK(node, content, contentLength);
    return S_OK;
  });
}

// Only pops the stack of begun elements and does not touch the tree, so it takes no lock. Ending
// more elements than were begun fails.
LONG CXMLStreamFile::EndElement() {
  if (m_Open.empty()) return Fail(E_FAIL, "no element is open");
  m_Open.pop_back();
  return S_OK;
}

// Continues after the element yielded last, skipping non-element nodes. At the end it gives an
// empty name and E_FAIL. The name it returns lives in m_YieldedName until the next call.
LONG CXMLStreamFile::NextElement(tagREFString* name) {
  return WithoutExceptions([&]() -> LONG {
    if (!name) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_Document->mutex);
    xmlNodePtr node = m_LastYielded ? m_LastYielded->next : m_Element->children;
    while (node && node->type != XML_ELEMENT_NODE) node = node->next;
    if (!node) {
      *name = {0, L""};
      return E_FAIL;
    }
    m_LastYielded = node;
    const char* element = NameOf(node);
    const size_t length = strlen(element);
    // ASCII names without "_" are copied as they are; all others are decoded.
    if (!IsPlainElementName(element, length) || !m_YieldedName.AssignAsciiInPlace(element, length)) {
      std::wstring& decoded = m_Document->wideScratch;
      DecodeXMLNameInto(element, length, &decoded);
      m_YieldedName.Assign(decoded.data(), decoded.size());
    }
    *name = {static_cast<LONG>(m_YieldedName.Size()), m_YieldedName.Data()};
    return S_OK;
  });
}

// Checks, in order: the element NextElement yielded last; a current index; more than
// kIndexedChildren children, which builds one; otherwise two linear passes, the first exact and
// the second ignoring ASCII case.
xmlNodePtr CXMLStreamFile::FindChildNOLOCK(const wchar_t* name, size_t length) {
  // NextElement decoded the name of the element it yielded last.
  if (m_LastYielded && m_YieldedName.Equals(name, length)) return m_LastYielded;
  if (m_Index && m_Index->elementsAdded == m_Document->elementsAdded) return FindIndexedChildNOLOCK(name, length);
  size_t children = 0;
  for (xmlNodePtr child = m_Element->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) ++children;
  }
  if (children > kIndexedChildren) return FindIndexedChildNOLOCK(name, length);
  for (int pass = 0; pass < 2; ++pass) {
    bool exact = pass == 0;
    xmlNodePtr first = nullptr;
    for (xmlNodePtr child = m_Element->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      const char* element = NameOf(child);
      const size_t elementLength = strlen(element);
      if (IsPlainElementName(element, elementLength)) {
        if (!PlainNameIs(element, elementLength, name, length, exact)) continue;
      } else {
        std::wstring& decoded = m_Document->wideScratch;
        DecodeXMLNameInto(element, elementLength, &decoded);
        if (exact ? !SameText(decoded, name, length)
                  : !SameNameIgnoringAsciiCase(decoded.data(), decoded.size(), name, length)) {
          continue;
        }
      }
      // A match this stream has already opened is passed over for a later one. With three children
      // named "Item", opening "Item" three times gives each in document order, and a fourth time
      // gives the first again.
      if (!m_Opened.Contains(child)) return child;
      if (!first) first = child;
    }
    if (first) return first;
  }
  return nullptr;
}

// Moves list->unopened past children opened since and keeps it there, so later lookups do not scan
// them again. When all are opened it falls back to the first in the list.
xmlNodePtr CXMLStreamFile::FirstUnopened(const NameTable& table, ChildList* list) const {
  const std::vector<xmlNodePtr>& children = m_Index->children;
  while (list->unopened != ChildIndex::kNone && m_Opened.Contains(children[list->unopened])) {
    list->unopened = table.next[list->unopened];
  }
  return children[list->unopened != ChildIndex::kNone ? list->unopened : list->first];
}

// Linear probing from hash & mask, which needs a power-of-two slot count. A slot holds 0 when
// empty, otherwise the list's index + 1. A list is matched by the hash, length and characters of
// its first child's name in text.
CXMLStreamFile::ChildList* CXMLStreamFile::FindList(NameTable& table, const std::wstring& text, const wchar_t* name,
                                                    size_t length) {
  const uint32_t hash = HashName(name, length);
  const std::vector<uint32_t>& starts = m_Index->starts;
  const size_t mask = table.slots.size() - 1;
  for (size_t slot = hash & mask; table.slots[slot]; slot = (slot + 1) & mask) {
    ChildList& list = table.lists[table.slots[slot] - 1];
    if (table.hashes[list.first] != hash) continue;
    const size_t start = starts[list.first];
    if (starts[list.first + 1] - start == length && (length == 0 || wmemcmp(text.data() + start, name, length) == 0)) {
      return &list;
    }
  }
  return nullptr;
}

namespace {

// Adds the child at place, whose name stands in text at the index's offsets,
// to the end of its name's list in table.
template <class Table, class List>
void AddToNameTable(Table* table, const std::wstring& text, const std::vector<uint32_t>& starts, uint32_t place) {
  const size_t start = starts[place];
  const size_t length = starts[place + 1] - start;
  const wchar_t* name = text.data() + start;
  const uint32_t hash = HashName(name, length);
  table->hashes[place] = hash;
  // Marks place as the last child of its name's list for now.
  table->next[place] = 0xFFFFFFFFu;
  const size_t mask = table->slots.size() - 1;
  size_t slot = hash & mask;
  for (; table->slots[slot]; slot = (slot + 1) & mask) {
    List& list = table->lists[table->slots[slot] - 1];
    if (table->hashes[list.first] != hash) continue;
    const size_t other = starts[list.first];
    if (starts[list.first + 1] - other == length && (length == 0 || wmemcmp(text.data() + other, name, length) == 0)) {
      // Appends to the existing list, so each list keeps document order.
      table->next[list.last] = place;
      list.last = place;
      return;
    }
  }
  List list;
  list.first = list.unopened = list.last = place;
  table->lists.push_back(list);
  // Stores size() after the push, which is the new list's index + 1, keeping 0 for an empty slot.
  table->slots[slot] = static_cast<uint32_t>(table->lists.size());
}

}  // namespace

// Rebuilds the index when it is missing or when elements were added since it was built. names
// holds all decoded child names one after another, and child k's name spans starts[k] to starts[k
// + 1]. folded shares those offsets, since folding ASCII letters keeps lengths.
xmlNodePtr CXMLStreamFile::FindIndexedChildNOLOCK(const wchar_t* name, size_t length) {
  if (!m_Index || m_Index->elementsAdded != m_Document->elementsAdded) {
    m_Index.reset();
    auto index = std::make_unique<ChildIndex>();
    index->elementsAdded = m_Document->elementsAdded;
    size_t children = 0;
    for (xmlNodePtr child = m_Element->children; child; child = child->next) {
      if (child->type == XML_ELEMENT_NODE) ++children;
    }
    index->children.reserve(children);
    index->starts.reserve(children + 1);
    m_Opened.Reserve(children);
    std::wstring& decoded = m_Document->wideScratch;
    for (xmlNodePtr child = m_Element->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      DecodedNameInto(child, &decoded);
      index->children.push_back(child);
      index->starts.push_back(static_cast<uint32_t>(index->names.size()));
      index->names.append(decoded);
    }
    index->starts.push_back(static_cast<uint32_t>(index->names.size()));
    index->folded = index->names;
    FoldAsciiLetters(&index->folded);
    size_t slots = 8;
    while (slots < 2 * children) slots *= 2;  // at most half full
    for (NameTable* table : {&index->exact, &index->byFolded}) {
      table->slots.assign(slots, 0);
      table->next.resize(children);
      table->hashes.resize(children);
      table->lists.reserve(children);
    }
    for (uint32_t place = 0; place < children; ++place) {
      AddToNameTable<NameTable, ChildList>(&index->exact, index->names, index->starts, place);
      AddToNameTable<NameTable, ChildList>(&index->byFolded, index->folded, index->starts, place);
    }
    m_Index = std::move(index);
  }
  ChildList* exact = FindList(m_Index->exact, m_Index->names, name, length);
  if (exact) return FirstUnopened(m_Index->exact, exact);
  // The folded key in the document's storage (the index is built; name is
  // the caller's text, never that storage).
  std::wstring& key = m_Document->wideScratch;
  key.assign(name, length);
  FoldAsciiLetters(&key);
  ChildList* folded = FindList(m_Index->byFolded, m_Index->folded, key.data(), key.size());
  if (folded) return FirstUnopened(m_Index->byFolded, folded);
  return nullptr;
}

// A negative length or null text is looked up as the empty name. The child is marked opened under
// the lock, and the new stream starts with its own empty state.
LONG CXMLStreamFile::OpenElement(tagREFString name, tagREFString*, IXMLStream** element, LONG) {
  return WithoutExceptions([&]() -> LONG {
    if (!element) return E_POINTER;
    *element = nullptr;
    const wchar_t* wanted = name.m_Length > 0 && name.m_Text ? name.m_Text : L"";
    size_t length = name.m_Length > 0 && name.m_Text ? static_cast<size_t>(name.m_Length) : 0;
    xmlNodePtr child;
    {
      std::lock_guard<std::mutex> lock(m_Document->mutex);
      child = FindChildNOLOCK(wanted, length);
      if (!child) return Fail(E_FAIL, "no element '" + Utf8FromWide(wanted, length) + "'");
      m_Opened.Insert(child);
    }
    *element = new CXMLStreamFile(m_Document, child);
    return S_OK;
  });
}

// Creates the component named component, lets it load from a stream on element, and hands it out
// as IUnknown. A failing Load returns its own status.
LONG CXMLStreamFile::LoadObjectFrom(const std::wstring& component, xmlNodePtr element, IUnknown** object) {
  SmartPtrAttach<IDataPersist> created(
      static_cast<IDataPersist*>(CreateHostComponent(component.c_str(), IID_IDataPersist)));
  if (!created) return Fail(E_FAIL, "component '" + Utf8FromWide(component) + "' cannot be created");
  SmartPtrAttach<IXMLStream> content(new CXMLStreamFile(m_Document, element));
  LONG status = created->Load(content, 0);
  if (status < 0) {
    return Fail(status, "the new '" + Utf8FromWide(component) + "' could not load its element");
  }
  return created->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
}

// Takes the first child element, whatever its name, as the object, and does not mark it opened.
LONG CXMLStreamFile::ReadObject(IUnknown** object) {
  return WithoutExceptions([&]() -> LONG {
    if (!object) return E_POINTER;
    *object = nullptr;
    xmlNodePtr child = nullptr;
    std::wstring component;
    {
      std::lock_guard<std::mutex> lock(m_Document->mutex);
      for (child = m_Element->children; child && child->type != XML_ELEMENT_NODE; child = child->next) {
      }
      if (!child) return Fail(E_FAIL, "element '" + std::string(NameOf(m_Element)) + "' holds no object");
      component = DecodedNameOf(child);
    }
    return LoadObjectFrom(component, child, object);
  });
}

// The component created is the caller's name, not the element's. After a match that ignores case,
// "item" creates "item" even if the element is "Item".
LONG CXMLStreamFile::ReadNamedObject(tagREFString name, IUnknown** object) {
  return WithoutExceptions([&]() -> LONG {
    if (!object) return E_POINTER;
    *object = nullptr;
    std::wstring component = TextOfRef(name);
    xmlNodePtr child;
    {
      std::lock_guard<std::mutex> lock(m_Document->mutex);
      child = FindChildNOLOCK(component.data(), component.size());
      if (!child) return Fail(E_FAIL, "no element '" + Utf8FromWide(component) + "'");
      m_Opened.Insert(child);
    }
    return LoadObjectFrom(component, child, object);
  });
}

// The fast path keeps m_Text when the ASCII text is unchanged, or overwrites it in place. When
// that is not possible, the text is gathered and decoded, and m_Text is assigned only if it
// differs.
LONG CXMLStreamFile::GetText(const wchar_t** text, LONG* length) {
  return WithoutExceptions([&]() -> LONG {
    if (!text || !length) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_Document->mutex);
    // Kept when unchanged, so that an earlier answer stays valid.
    const char* plain = nullptr;
    size_t plainLength = 0;
    if (!PlainElementText(m_Element, &plain, &plainLength) ||
        (!m_Text.EqualsAscii(plain, plainLength) && !m_Text.AssignAsciiInPlace(plain, plainLength))) {
      std::wstring& current = m_Document->wideScratch;
      ElementTextInto(m_Element, &m_Document->utf8Scratch, &current);
      if (!m_Text.Equals(current.data(), current.size())) m_Text.Assign(current.data(), current.size());
    }
    *text = m_Text.Data();
    *length = static_cast<LONG>(m_Text.Size());
    return S_OK;
  });
}

LONG CXMLStreamFile::SetText(tagREFString text) {
  return WithoutExceptions([&]() -> LONG {
    // A length of 0 is accepted with a null pointer.
    if (text.m_Length < 0 || (text.m_Length > 0 && !text.m_Text)) return E_INVALIDARG;
    if (!CheckWritable()) return E_FAIL;
    std::lock_guard<std::mutex> lock(m_Document->mutex);
    PutElementTextNOLOCK(m_Element, text.m_Length > 0 ? text.m_Text : L"", static_cast<size_t>(text.m_Length));
    return S_OK;
  });
}

LONG CXMLStreamFile::Append(tagREFString text) {
  return WithoutExceptions([&]() -> LONG {
    if (text.m_Length < 0 || (text.m_Length > 0 && !text.m_Text)) return E_INVALIDARG;
    if (!CheckWritable()) return E_FAIL;
    std::lock_guard<std::mutex> lock(m_Document->mutex);
    // The current text is read unescaped and written back together with the new text, so escaping
    // is decided for the whole joined text.
    std::wstring joined = ElementText(m_Element) + TextOfRef(text);
    PutElementTextNOLOCK(m_Element, joined.data(), joined.size());
    return S_OK;
  });
}

// STREAMFILE_READ always loads. STREAMFILE_READWRITE loads unless stat reports ENOENT, so other
// stat errors surface through LoadXMLFile. Any other accepted mode starts an empty document with
// the path. A failure leaves the current document and state as they were.
LONG CXMLStreamFile::Open(const wchar_t* path, LONG mode) {
  return WithoutExceptions([&]() -> LONG {
    if (!IsStreamFileMode(mode)) return Fail(E_INVALIDARG, "unknown open mode " + std::to_string(mode));
    std::string file;
    if (!FileNameOfPath(path, &file)) return Fail(E_INVALIDARG, "no file name");
    struct stat info;
    bool absent = stat(file.c_str(), &info) != 0 && errno == ENOENT;
    bool load = mode == STREAMFILE_READ || (mode == STREAMFILE_READWRITE && !absent);
    // A document to be read from the file is not made empty first.
    auto document = load ? std::make_shared<XMLDocument>(XMLDocument::ToBeLoaded()) : std::make_shared<XMLDocument>();
    document->path = file;
    document->mode = mode;
    if (load) {
      std::string error;
      if (!LoadXMLFile(file, document.get(), &error)) return Fail(E_FAIL, error);
    }
    // The navigation state is reset because its node pointers belong to the previous tree.
    m_Document = document;
    m_Element = document->Root();
    m_Open.clear();
    m_LastYielded = nullptr;
    m_YieldedName.Clear();
    m_Opened.Clear();
    m_Index.reset();
    return S_OK;
  });
}

LONG CXMLStreamFile::Commit() {
  return WithoutExceptions([&]() -> LONG {
    if (m_Document->mode == STREAMFILE_READ) {
      return Fail(E_FAIL, "'" + m_Document->path + "' is open for reading only");
    }
    // A document in memory has no path to save to.
    if (m_Document->path.empty()) return Fail(E_FAIL, "no file was opened for writing");
    std::string error;
    std::lock_guard<std::mutex> lock(m_Document->mutex);
    if (!SaveXMLFile(*m_Document, &error)) return Fail(E_FAIL, error);
    return S_OK;
  });
}

LONG CXMLStreamFile::get_LastError(IString** message) {
  return WithoutExceptions([&]() -> LONG { return HandOutHostString(m_Document->message.Get(), message); });
}
