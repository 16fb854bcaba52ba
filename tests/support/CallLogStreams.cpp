/*
 * Provides test doubles for data streams that keep what is written to them and record every call
 * as a text line in a log. Each stream kind records the call before it checks its arguments, so
 * refused calls still show up in the log. LoggingFolderStream keeps an ordered list of named
 * entries (bytes, values, objects or sub-folders); sub-folders share their parent's log and extend
 * its path prefix. LoggingXMLStream builds a tree of elements while writing, through a stack of
 * open elements, and lets the same tree be read back through a cursor and open flags that Rewind
 * resets. LoggingCSVStream keeps its own log and text, and a shared counter tracks how many
 * streams of all three kinds are alive.
 */
#include "CallLogStreams.h"

#include <stdio.h>
#include <string.h>

#include <atomic>

#include "HostComponents.h"
#include "StepInterfaces.h"

namespace {

// Each stream constructor adds one and each destructor subtracts one, so a count above zero after
// all references are released means some stream is still held.
std::atomic<long> gLiveStreams{0};

// Null gives "<null>", while a failed read or empty text gives an empty string. A null name is
// therefore logged visibly, and an empty name adds nothing to the line.
std::wstring TextOfString(IString* string) {
  if (!string) return L"<null>";
  const wchar_t* text = nullptr;
  LONG length = 0;
  if (string->GetText(&text, &length) < 0 || !text || length <= 0) return std::wstring();
  return std::wstring(text, static_cast<size_t>(length));
}

std::wstring TextOfView(tagREFString view) {
  if (view.m_Length <= 0 || !view.m_Text) return std::wstring();
  return std::wstring(view.m_Text, static_cast<size_t>(view.m_Length));
}

// Only the letters A to Z are folded, so "Flags" equals "FLAGS", but other characters must match
// exactly.
bool EqualIgnoringAsciiCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i], y = b[i];
    if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x - L'A' + L'a');
    if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y - L'A' + L'a');
    if (x != y) return false;
  }
  return true;
}

// %g keeps output short: 2.5 gives "2.5" and 1e20 gives "1e+20".
std::wstring FormatReal(double value) {
  wchar_t buffer[64];
  swprintf(buffer, 64, L"%g", value);
  return buffer;
}

// The value a variant holds, as stored by a folder.
LoggedValue ValueOfVariant(IVariant* variant) {
  // A null variant, or one holding none of the checked kinds, gives an empty value.
  LoggedValue value;
  if (!variant) return value;
  // The integer kind is tested first; any other numeric kind is read as a double.
  LONG kind = variant->IsNumber();
  if (kind == VARIANT_INTEGER) return LoggedValue::Integer(variant->get_Long());
  if (kind != VARIANT_NOT_NUMBER) return LoggedValue::Real(variant->get_Double());
  if (variant->IsString()) {
    IString* text = nullptr;
    variant->get_String(&text);
    // Holds the returned string so it is released after its text is copied.
    SmartPtrAttach<IString> held(text);
    return LoggedValue::Text(TextOfString(text));
  }
  if (variant->IsObject()) {
    IUnknown* object = nullptr;
    variant->get_Object(&object);
    value.kind = LoggedValue::kObject;
    // Attach takes over the reference get_Object handed out without adding another.
    value.object.Attach(object);
  }
  return value;
}

// An empty value writes nothing and reports S_OK, leaving the variant as it was.
LONG PutValueInto(const LoggedValue& value, IVariant* into) {
  switch (value.kind) {
    case LoggedValue::kInteger:
      return into->put_Long(value.integer);
    case LoggedValue::kReal:
      return into->put_Double(value.real);
    case LoggedValue::kText: {
      SmartPtrAttach<IString> text(ISCreate(value.text.c_str()));
      return into->put_String(text);
    }
    case LoggedValue::kObject:
      return into->put_Object(value.object);
    case LoggedValue::kEmpty:
      return S_OK;
  }
  return S_OK;
}

}  // namespace

long LiveCallLogStreams() { return gLiveStreams.load(); }

std::wstring ObjectNameOf(IUnknown* object) {
  // A null object gives "<null>". An object without IObjectInfo, or with an empty name, gives "?".
  if (!object) return L"<null>";
  IObjectInfo* info = nullptr;
  if (object->QueryInterface(IID_IObjectInfo, reinterpret_cast<void**>(&info)) < 0 || !info) return L"?";
  tagREFString name = {0, nullptr};
  info->GetName(0, &name);
  info->Release();
  std::wstring text = TextOfView(name);
  return text.empty() ? L"?" : text;
}

LoggedValue LoggedValue::Integer(LONG value) {
  LoggedValue result;
  result.kind = kInteger;
  result.integer = value;
  return result;
}

LoggedValue LoggedValue::Real(double value) {
  LoggedValue result;
  result.kind = kReal;
  result.real = value;
  return result;
}

LoggedValue LoggedValue::Text(const std::wstring& value) {
  LoggedValue result;
  result.kind = kText;
  result.text = value;
  return result;
}

// Each kind gets a short prefix: Integer(5) gives "i:5", Real(0.5) gives "d:0.5" and Text(L"x")
// gives "s:x".
std::wstring LoggedValue::Describe() const {
  switch (kind) {
    case kInteger:
      return L"i:" + std::to_wstring(integer);
    case kReal:
      return L"d:" + FormatReal(real);
    case kText:
      return L"s:" + text;
    case kObject:
      return L"o:" + ObjectNameOf(object);
    case kEmpty:
      break;
  }
  return L"empty";
}

// LoggingFolderStream ---------------------------------------------------------

const InterfaceMapEntry<LoggingFolderStream>* LoggingFolderStream::InterfaceMap() {
  // The folder answers the folder, data stream and both collection interfaces, so a reader can
  // enumerate what a writer stored.
  static const InterfaceMapEntry<LoggingFolderStream> kMap[] = {
      INTERFACE_ENTRY(LoggingFolderStream, IFolderStream),
      INTERFACE_ENTRY(LoggingFolderStream, IDataStream),
      INTERFACE_ENTRY(LoggingFolderStream, INamedCollection),
      INTERFACE_ENTRY(LoggingFolderStream, ISimpleCollection),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LoggingFolderStream* LoggingFolderStream::Create() {
  // A root folder starts with a fresh log and an empty path prefix.
  return new LoggingFolderStream(std::make_shared<CallLog>(), std::wstring());
}

LoggingFolderStream::LoggingFolderStream(std::shared_ptr<CallLog> log, const std::wstring& path)
    : m_Log(std::move(log)), m_Path(path) {
  ++gLiveStreams;
}

LoggingFolderStream::~LoggingFolderStream() {
  // Sub-folder entries hold one reference each, taken at creation, which is dropped here.
  for (Entry& entry : m_Entries) {
    if (entry.folder) entry.folder->Release();
    entry.folder = nullptr;
  }
  --gLiveStreams;
}

std::vector<std::wstring> LoggingFolderStream::EntryNames() const {
  std::vector<std::wstring> names;
  for (const Entry& entry : m_Entries) names.push_back(entry.name);
  return names;
}

const LoggingFolderStream::Entry* LoggingFolderStream::Find(const std::wstring& name) const {
  for (const Entry& entry : m_Entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

LoggingFolderStream::Entry* LoggingFolderStream::FindEntry(const std::wstring& name) {
  for (Entry& entry : m_Entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

LoggingFolderStream* LoggingFolderStream::SubFolder(const std::wstring& name) const {
  const Entry* entry = Find(name);
  return entry && entry->kind == kFolder ? entry->folder : nullptr;
}

// Exactly four bytes are read low byte first, so 01 02 00 00 gives 513. A missing entry, another
// kind or another length gives -1.
LONG LoggingFolderStream::FlagsEntry() const {
  const Entry* entry = Find(L"Flags");
  if (!entry || entry->kind != kBytes || entry->bytes.size() != 4) return -1;
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(entry->bytes[static_cast<size_t>(i)]) << (8 * i);
  return static_cast<LONG>(value);
}

// An existing entry keeps its position and loses every payload, so order reflects the first write
// of each name. The caller sets the new kind.
LoggingFolderStream::Entry& LoggingFolderStream::Place(const std::wstring& name) {
  Entry* existing = FindEntry(name);
  if (existing) {
    if (existing->folder) existing->folder->Release();
    existing->folder = nullptr;
    existing->object.Release();
    existing->bytes.clear();
    existing->value = LoggedValue();
    return *existing;
  }
  m_Entries.emplace_back();
  m_Entries.back().name = name;
  return m_Entries.back();
}

void LoggingFolderStream::PutValue(const std::wstring& name, const LoggedValue& value) {
  Entry& entry = Place(name);
  entry.kind = kValue;
  entry.value = value;
}

void LoggingFolderStream::PutBytes(const std::wstring& name, const std::vector<uint8_t>& bytes) {
  Entry& entry = Place(name);
  entry.kind = kBytes;
  entry.bytes = bytes;
}

void LoggingFolderStream::PutObject(const std::wstring& name, IUnknown* object) {
  Entry& entry = Place(name);
  entry.kind = kObject;
  entry.object = object;
}

LoggingFolderStream* LoggingFolderStream::AddFolder(const std::wstring& name) {
  // An existing sub-folder is returned as is, but an entry of another kind with that name is
  // replaced. The caller gets no reference of its own.
  if (LoggingFolderStream* existing = SubFolder(name)) return existing;
  Entry& entry = Place(name);
  entry.kind = kFolder;
  entry.folder = new LoggingFolderStream(m_Log, m_Path + name + L"/");
  return entry.folder;
}

// Builds lines such as "WriteValue Axis/Speed = i:5" for a sub-folder with path "Axis/".
void LoggingFolderStream::Record(const std::wstring& operation, const std::wstring& name,
                                 const std::wstring& detail) {
  std::wstring line = operation + L" " + m_Path + name;
  if (!detail.empty()) line += L" " + detail;
  m_Log->push_back(line);
}

// Unlike AddFolder, this always replaces an entry of the same name with a new, empty sub-folder.
LONG LoggingFolderStream::CreateFolder(IString* name, LONG, IFolderStream** folder) {
  std::wstring text = TextOfString(name);
  Record(L"CreateFolder", text);
  if (!folder) return E_POINTER;
  *folder = nullptr;
  if (!name) return E_POINTER;
  // A new, empty sub-folder replaces an entry of the same name.
  Entry& entry = Place(text);
  entry.kind = kFolder;
  entry.folder = new LoggingFolderStream(m_Log, m_Path + text + L"/");
  // This extra reference belongs to the caller; the entry keeps the one taken at creation.
  entry.folder->AddRef();
  *folder = entry.folder;
  return S_OK;
}

// The hex detail lists each byte, so {0x01, 0xAB} logs "= 01 AB". It is built before validation,
// and null data adds no bytes.
LONG LoggingFolderStream::WriteBytes(IString* name, const void* data, LONG size, LONG) {
  std::wstring text = TextOfString(name);
  std::wstring detail = L"=";
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (LONG i = 0; bytes && i < size; ++i) {
    wchar_t hex[8];
    swprintf(hex, 8, L" %02X", bytes[i]);
    detail += hex;
  }
  Record(L"WriteBytes", text, detail);
  if (!name || (!data && size > 0) || size < 0) return E_POINTER;
  PutBytes(text, std::vector<uint8_t>(bytes, bytes + size));
  return S_OK;
}

LONG LoggingFolderStream::WriteValue(IString* name, IVariant* value) {
  std::wstring text = TextOfString(name);
  LoggedValue stored = ValueOfVariant(value);
  Record(L"WriteValue", text, L"= " + stored.Describe());
  // The call is logged first, then refused if the name or variant is null.
  if (!name || !value) return E_POINTER;
  PutValue(text, stored);
  return S_OK;
}

LONG LoggingFolderStream::WriteObject(IString* name, IUnknown* object, LONG) {
  std::wstring text = TextOfString(name);
  Record(L"WriteObject", text, ObjectNameOf(object));
  if (!name) return E_POINTER;
  // A null object is logged and reported with S_FALSE, but nothing is stored.
  if (!object) return S_FALSE;
  PutObject(text, object);
  return S_OK;
}

LONG LoggingFolderStream::ReadBytes(IString* name, void* data, LONG size, LONG) {
  std::wstring text = TextOfString(name);
  Record(L"ReadBytes", text, L"size " + std::to_wstring(size));
  if (!name || !data || size < 0) return E_POINTER;
  const Entry* entry = Find(text);
  if (!entry || entry->kind != kBytes) return E_FAIL;
  // Copies the smaller of the stored and requested sizes and zero-fills the rest. With 2 bytes
  // stored and 4 asked, two bytes are copied, two zeros follow, and the result is S_FALSE.
  size_t wanted = static_cast<size_t>(size);
  size_t copied = entry->bytes.size() < wanted ? entry->bytes.size() : wanted;
  if (copied) memcpy(data, entry->bytes.data(), copied);
  if (copied < wanted) memset(static_cast<uint8_t*>(data) + copied, 0, wanted - copied);
  return entry->bytes.size() == wanted ? S_OK : S_FALSE;
}

LONG LoggingFolderStream::ReadValue(IString* name, IVariant* into) {
  std::wstring text = TextOfString(name);
  Record(L"ReadValue", text);
  if (!name || !into) return E_POINTER;
  const Entry* entry = Find(text);
  if (!entry) return E_FAIL;
  // Value entries are written into the variant; object entries are put into it as objects. Bytes
  // and folders fail.
  if (entry->kind == kValue) return PutValueInto(entry->value, into);
  if (entry->kind == kObject) return into->put_Object(entry->object);
  return E_FAIL;
}

LONG LoggingFolderStream::ReadObject(IString* name, IUnknown** object, LONG) {
  std::wstring text = TextOfString(name);
  Record(L"ReadObject", text);
  if (!name || !object) return E_POINTER;
  const Entry* entry = Find(text);
  if (!entry || entry->kind != kObject || !entry->object.Get()) return E_FAIL;
  // Any pointer already in *object is released, so the caller must pass null or a reference it
  // owns.
  if (*object) (*object)->Release();  // replaced by the stored object
  entry->object->AddRef();
  *object = entry->object.Get();
  return S_OK;
}

LONG LoggingFolderStream::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(m_Entries.size());
  return S_OK;
}

LONG LoggingFolderStream::get_Item(LONG index, IUnknown** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (index < 0 || static_cast<size_t>(index) >= m_Entries.size()) return E_INVALIDARG;
  const Entry& entry = m_Entries[static_cast<size_t>(index)];
  // Folder entries come back as the folder itself, with a new reference.
  if (entry.kind == kFolder) {
    entry.folder->AddRef();
    *item = static_cast<IFolderStream*>(entry.folder);
    return S_OK;
  }
  // Other entries are wrapped in a new variant; a bytes entry gives an empty variant.
  IVariant* variant = CREFString::CreateVariant();
  if (!variant) return E_FAIL;
  if (entry.kind == kValue) PutValueInto(entry.value, variant);
  if (entry.kind == kObject) variant->put_Object(entry.object);
  *item = variant;
  return S_OK;
}

LONG LoggingFolderStream::get_Index(IUnknown* key, LONG* index) {
  if (!index) return E_POINTER;
  IString* name = nullptr;
  // The key must answer IString; otherwise there is nothing to compare and the lookup fails.
  if (!key || key->QueryInterface(IID_IString, reinterpret_cast<void**>(&name)) < 0 || !name) return E_FAIL;
  std::wstring text = TextOfString(name);
  name->Release();
  for (size_t i = 0; i < m_Entries.size(); ++i) {
    // m_IndexIgnoresCase chooses between exact and ASCII case-insensitive matching, and the first
    // match wins.
    bool same = m_IndexIgnoresCase ? EqualIgnoringAsciiCase(m_Entries[i].name, text) : m_Entries[i].name == text;
    if (same) {
      *index = static_cast<LONG>(i);
      return S_OK;
    }
  }
  return E_FAIL;
}

LONG LoggingFolderStream::get_ItemName(LONG index, IString** name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  if (index < 0 || static_cast<size_t>(index) >= m_Entries.size()) return E_INVALIDARG;
  *name = ISCreate(m_Entries[static_cast<size_t>(index)].name.c_str());
  return *name ? S_OK : E_FAIL;
}

// LoggingXMLStream ------------------------------------------------------------

const InterfaceMapEntry<LoggingXMLStream>* LoggingXMLStream::InterfaceMap() {
  // IString is offered too, so an element's text can be read through GetText.
  static const InterfaceMapEntry<LoggingXMLStream> kMap[] = {
      INTERFACE_ENTRY(LoggingXMLStream, IXMLStream),
      INTERFACE_ENTRY(LoggingXMLStream, IDataStream),
      INTERFACE_ENTRY(LoggingXMLStream, IString),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LoggingXMLStream* LoggingXMLStream::Create(const std::wstring& text) {
  // A root starts with a fresh log and an empty factory, so objects are found only where an
  // element holds one.
  LoggingXMLStream* stream = new LoggingXMLStream(std::make_shared<CallLog>(),
                                                  std::make_shared<ObjectFactory>(), std::wstring(), std::wstring());
  stream->m_Text = text;
  return stream;
}

LoggingXMLStream::LoggingXMLStream(std::shared_ptr<CallLog> log, std::shared_ptr<ObjectFactory> factory,
                                   const std::wstring& path, const std::wstring& name)
    : m_Log(std::move(log)), m_Factory(std::move(factory)), m_Path(path), m_Name(name) {
  ++gLiveStreams;
}

LoggingXMLStream::~LoggingXMLStream() {
  for (LoggingXMLStream* child : m_Children) child->Release();
  --gLiveStreams;
}

void LoggingXMLStream::Record(const std::wstring& line) { m_Log->push_back(line); }

LoggingXMLStream* LoggingXMLStream::NewChild(const std::wstring& name) {
  // Children share the root's log and factory, and their path is the parent's path plus name and
  // "/".
  LoggingXMLStream* child = new LoggingXMLStream(m_Log, m_Factory, m_Path + name + L"/", name);
  m_Children.push_back(child);
  // m_Opened stays parallel to m_Children, one flag per child.
  m_Opened.push_back(false);
  return child;
}

LoggingXMLStream* LoggingXMLStream::AddChild(const std::wstring& name, const std::wstring& text) {
  LoggingXMLStream* child = NewChild(name);
  child->m_Text = text;
  return child;
}

// Resets the read cursor and open flags through the whole tree, so a tree just written can be read
// again from the start.
void LoggingXMLStream::Rewind() {
  m_Cursor = 0;
  m_LastYielded = nullptr;
  for (size_t i = 0; i < m_Opened.size(); ++i) m_Opened[i] = false;
  for (LoggingXMLStream* child : m_Children) child->Rewind();
}

LoggingXMLStream* LoggingXMLStream::Child(const std::wstring& name) const {
  for (LoggingXMLStream* child : m_Children) {
    if (child->m_Name == name) return child;
  }
  return nullptr;
}

// Children with text "1" at a and "2" at b/c give "a=1;b{c=2}". An object element without children
// gives "name{}".
std::wstring LoggingXMLStream::Dump() const {
  std::wstring text;
  for (size_t i = 0; i < m_Children.size(); ++i) {
    const LoggingXMLStream* child = m_Children[i];
    if (i) text += L";";
    text += child->m_Name;
    if (!child->m_Children.empty() || child->m_Object.Get())
      text += L"{" + child->Dump() + L"}";
    else
      text += L"=" + child->m_Text;
  }
  return text;
}

LoggingXMLStream* LoggingXMLStream::WritingElement() const {
  // New elements go under the innermost open element, or under the root when none is open.
  return m_Open.empty() ? const_cast<LoggingXMLStream*>(this) : m_Open.back();
}

LONG LoggingXMLStream::BeginElement(IString* name, LONG, LONG) {
  std::wstring text = TextOfString(name);
  LoggingXMLStream* parent = WritingElement();
  Record(L"Begin " + parent->m_Path + text);
  if (!name) return E_POINTER;
  // The stack lives on the stream the calls are made on, while the child is added under the parent
  // element.
  m_Open.push_back(parent->NewChild(text));
  return S_OK;
}

LONG LoggingXMLStream::BeginObject(IDataPersist* object, LONG, LONG) {
  std::wstring name = object ? ObjectNameOf(object) : L"<null>";
  // Objects whose name is unknown are stored under "Object".
  if (name == L"?") name = L"Object";
  LoggingXMLStream* parent = WritingElement();
  Record(L"BeginObject " + parent->m_Path + name);
  if (!object) return E_POINTER;
  LoggingXMLStream* element = parent->NewChild(name);
  element->m_Object = object;
  m_Open.push_back(element);
  return S_OK;
}

LONG LoggingXMLStream::WriteElement(IString* name, LONG, IString* text, LONG) {
  std::wstring elementName = TextOfString(name);
  // A null text is logged as "<null>" but stored as empty.
  std::wstring content = text ? TextOfString(text) : L"<null>";
  LoggingXMLStream* parent = WritingElement();
  Record(L"Element " + parent->m_Path + elementName + L" = " + content);
  if (!name) return E_POINTER;
  parent->NewChild(elementName)->m_Text = text ? content : std::wstring();
  return S_OK;
}

LONG LoggingXMLStream::EndElement() {
  if (m_Open.empty()) {
    Record(L"End <none>");
    return E_FAIL;
  }
  // The trailing slash is dropped, so path "a/b/" logs "End a/b".
  std::wstring path = m_Open.back()->m_Path;
  if (!path.empty()) path.pop_back();
  Record(L"End " + path);
  m_Open.pop_back();
  return S_OK;
}

LONG LoggingXMLStream::NextElement(tagREFString* name) {
  Record(L"Next " + m_Path);
  if (!name) return E_POINTER;
  if (m_Cursor >= m_Children.size()) return E_FAIL;
  m_LastYielded = m_Children[m_Cursor++];
  *name = {static_cast<LONG>(m_LastYielded->m_Name.size()), m_LastYielded->m_Name.c_str()};
  return S_OK;
}

LoggingXMLStream* LoggingXMLStream::FindChild(const std::wstring& name) const {
  // The child NextElement yielded last is preferred, then the first unopened child of that name,
  // then any child of that name. This lets repeated names be opened in turn.
  if (m_LastYielded && m_LastYielded->m_Name == name) return m_LastYielded;
  for (size_t i = 0; i < m_Children.size(); ++i) {
    if (m_Children[i]->m_Name == name && !m_Opened[i]) return m_Children[i];
  }
  return Child(name);
}

LONG LoggingXMLStream::OpenElement(tagREFString name, tagREFString* attributes, IXMLStream** element, LONG) {
  std::wstring wanted = TextOfView(name);
  Record(L"Open " + m_Path + wanted);
  if (!element) return E_POINTER;
  *element = nullptr;
  // Names listed in m_Refused always fail, even when such a child exists.
  for (const std::wstring& refused : m_Refused) {
    if (refused == wanted) return E_FAIL;
  }
  LoggingXMLStream* found = FindChild(wanted);
  if (!found) return E_FAIL;
  for (size_t i = 0; i < m_Children.size(); ++i) {
    if (m_Children[i] == found) m_Opened[i] = true;
  }
  // The caller gets its own reference to the child.
  found->AddRef();
  *element = found;
  return S_OK;
}

IUnknown* LoggingXMLStream::ObjectOf(LoggingXMLStream* element, const std::wstring& name) {
  if (!element) return nullptr;
  // An element that holds an object returns it with a new reference; otherwise the factory, if
  // set, is asked by name.
  if (element->m_Object.Get()) {
    element->m_Object->AddRef();
    return element->m_Object.Get();
  }
  if (*m_Factory) return (*m_Factory)(name, element);
  return nullptr;
}

LONG LoggingXMLStream::ReadObject(IUnknown** object) {
  Record(L"ReadObject " + m_Path);
  if (!object) return E_POINTER;
  *object = nullptr;
  // Only the first child is read; an element with no children fails.
  if (m_Children.empty()) return E_FAIL;
  *object = ObjectOf(m_Children.front(), m_Children.front()->m_Name);
  return *object ? S_OK : E_FAIL;
}

LONG LoggingXMLStream::ReadNamedObject(tagREFString name, IUnknown** object) {
  std::wstring wanted = TextOfView(name);
  Record(L"ReadNamedObject " + m_Path + wanted);
  if (!object) return E_POINTER;
  *object = nullptr;
  *object = ObjectOf(FindChild(wanted), wanted);
  return *object ? S_OK : E_FAIL;
}

LONG LoggingXMLStream::GetText(const wchar_t** text, LONG* length) {
  if (!text || !length) return E_POINTER;
  *text = m_Text.c_str();
  *length = static_cast<LONG>(m_Text.size());
  return S_OK;
}

LONG LoggingXMLStream::SetText(tagREFString text) {
  m_Text = TextOfView(text);
  return S_OK;
}

LONG LoggingXMLStream::Append(tagREFString text) {
  m_Text += TextOfView(text);
  return S_OK;
}

// LoggingCSVStream ------------------------------------------------------------

const InterfaceMapEntry<LoggingCSVStream>* LoggingCSVStream::InterfaceMap() {
  static const InterfaceMapEntry<LoggingCSVStream> kMap[] = {
      INTERFACE_ENTRY(LoggingCSVStream, ICSVStream),
      INTERFACE_ENTRY(LoggingCSVStream, IDataStream),
      INTERFACE_MAP_END,
  };
  return kMap;
}

LoggingCSVStream* LoggingCSVStream::Create() { return new LoggingCSVStream(); }

LoggingCSVStream::LoggingCSVStream() { ++gLiveStreams; }
LoggingCSVStream::~LoggingCSVStream() { --gLiveStreams; }

LONG LoggingCSVStream::Write(const void* data, LONG size, LONG) {
  if (!data || size < 0) {
    m_Log.push_back(L"<bad write>");
    return E_POINTER;
  }
  // The framework's convention: size is twice the number of characters.
  std::wstring text(static_cast<const wchar_t*>(data), static_cast<size_t>(size / 2));
  std::wstring line = L"\"" + text + L"\"";
  // The raw size is appended so a malformed size shows up in the log.
  if (size % 2 != 0) line += L" size " + std::to_wstring(size);
  m_Log.push_back(line);
  // Text keeps growing across writes, without separators between them.
  m_Text += text;
  return S_OK;
}
