// Call-logging test doubles of the host's folder, XML and CSV streams, for
// the persistence of a parameter collection. Each keeps what is written in
// memory, hands it back on reading, and appends one line per call to a log
// shared by a stream and every stream reached from it, so that a test can
// assert the exact sequence of entries, names, flag bytes and texts.
//
// Log lines (names are "<null>" for a null name; P/ is the path of the
// sub-folder or element the call was made on, empty at the top):
//   folder: "CreateFolder P/name", "WriteValue P/name = <value>",
//           "WriteBytes P/name = 10 00 00 00", "WriteObject P/name <object>",
//           "ReadValue P/name", "ReadBytes P/name size 4", "ReadObject P/name"
//   XML:    "Begin P/name", "BeginObject P/<component>", "Element P/name = text",
//           "End P", "Next P", "Open P/name", "ReadObject P", "ReadNamedObject P/name"
//   CSV:    each Write as its text in quotes, with its size when that is not
//           twice the number of characters.
// <value> is i:5 (integer), d:2.5 (real), s:text (string), o:<object> or
// empty; <object> is the object's component name (IObjectInfo) or "?".
//
// Every stream counts itself in LiveCallLogStreams().
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CObject.h"
#include "Collections.h"
#include "SmartPtr.h"
#include "Streams.h"
#include "StringsAndVariants.h"

// The number of call-logging streams alive (sub-folders and elements too).
long LiveCallLogStreams();

typedef std::vector<std::wstring> CallLog;

// The component name of an object (IObjectInfo), or "?".
std::wstring ObjectNameOf(IUnknown* object);

// One stored value of a folder entry.
struct LoggedValue {
  enum Kind { kEmpty, kInteger, kReal, kText, kObject };
  Kind kind = kEmpty;
  LONG integer = 0;
  double real = 0.0;
  std::wstring text;
  SmartPtr<IUnknown> object;

  static LoggedValue Integer(LONG value);
  static LoggedValue Real(double value);
  static LoggedValue Text(const std::wstring& value);
  // "i:5", "d:2.5", "s:text", "o:Name" or "empty".
  std::wstring Describe() const;
};

class LoggingFolderStream final : public CObject<LoggingFolderStream>,
                                  public IFolderStream,
                                  public INamedCollection {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<LoggingFolderStream>* InterfaceMap();

  // A new empty top folder with its own log, one reference.
  static LoggingFolderStream* Create();

  enum EntryKind { kValue, kBytes, kObject, kFolder };
  struct Entry {
    std::wstring name;
    EntryKind kind = kValue;
    LoggedValue value;             // kValue
    std::vector<uint8_t> bytes;    // kBytes
    SmartPtr<IUnknown> object;     // kObject: the object itself, as written
    LoggingFolderStream* folder = nullptr;  // kFolder: one reference
  };

  ~LoggingFolderStream();

  const CallLog& Log() const { return *m_Log; }
  void ClearLog() { m_Log->clear(); }
  // The entries in order.
  const std::vector<Entry>& Entries() const { return m_Entries; }
  std::vector<std::wstring> EntryNames() const;
  // The entry of that name, or null.
  const Entry* Find(const std::wstring& name) const;
  // The sub-folder of that name, or null (no reference).
  LoggingFolderStream* SubFolder(const std::wstring& name) const;
  // The flags of a "Flags" entry of 4 bytes, little-endian; -1 when absent.
  LONG FlagsEntry() const;

  // Builders for load tests; an existing name is replaced in its place.
  void PutValue(const std::wstring& name, const LoggedValue& value);
  void PutBytes(const std::wstring& name, const std::vector<uint8_t>& bytes);
  void PutObject(const std::wstring& name, IUnknown* object);
  // A new (or the existing) sub-folder, no reference.
  LoggingFolderStream* AddFolder(const std::wstring& name);
  // get_Index compares names ignoring ASCII case when set (default: exactly).
  void SetIndexIgnoresCase(bool ignore) { m_IndexIgnoresCase = ignore; }

  // IDataStream
  LONG Reserved3() override { return E_NOTIMPL; }
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Write(const void*, LONG, LONG) override { return E_NOTIMPL; }
  // IFolderStream
  LONG CreateFolder(IString* name, LONG reserved, IFolderStream** folder) override;
  LONG Reserved10() override { return E_NOTIMPL; }
  LONG WriteBytes(IString* name, const void* data, LONG size, LONG reserved) override;
  LONG WriteValue(IString* name, IVariant* value) override;
  LONG WriteObject(IString* name, IUnknown* object, LONG reserved) override;
  LONG Reserved14() override { return E_NOTIMPL; }
  LONG Reserved15() override { return E_NOTIMPL; }
  // Copies at most size bytes, zero-fills the rest; S_FALSE when the stored
  // size differs; E_FAIL when absent.
  LONG ReadBytes(IString* name, void* data, LONG size, LONG reserved) override;
  LONG ReadValue(IString* name, IVariant* into) override;
  LONG Reserved18() override { return E_NOTIMPL; }
  // Hands out the very object written (a new reference).
  LONG ReadObject(IString* name, IUnknown** object, LONG reserved) override;
  // INamedCollection
  LONG get_Count(LONG* count) override;
  // A sub-folder as IFolderStream; anything else as a new variant holding
  // the value or object (empty for bytes).
  LONG get_Item(LONG index, IUnknown** item) override;
  LONG get_Index(IUnknown* key, LONG* index) override;
  LONG get_ItemName(LONG index, IString** name) override;

 private:
  LoggingFolderStream(std::shared_ptr<CallLog> log, const std::wstring& path);
  friend class CObject<LoggingFolderStream>;

  Entry* FindEntry(const std::wstring& name);
  Entry& Place(const std::wstring& name);
  void Record(const std::wstring& operation, const std::wstring& name, const std::wstring& detail = L"");

  std::shared_ptr<CallLog> m_Log;
  std::wstring m_Path;  // "" at the top, "name/" below
  std::vector<Entry> m_Entries;
  bool m_IndexIgnoresCase = false;
};

class LoggingXMLStream final : public CObject<LoggingXMLStream>, public IXMLStream, public IString {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<LoggingXMLStream>* InterfaceMap();

  // Creates the object that ReadNamedObject / ReadObject find in an element
  // that holds no object written in this run: (component name, element) ->
  // new object with one reference, or null.
  typedef std::function<IUnknown*(const std::wstring& name, LoggingXMLStream* element)> ObjectFactory;

  // A new top element with its own log, one reference.
  static LoggingXMLStream* Create(const std::wstring& text = std::wstring());

  ~LoggingXMLStream();

  const CallLog& Log() const { return *m_Log; }
  void ClearLog() { m_Log->clear(); }
  const std::wstring& Name() const { return m_Name; }
  const std::wstring& Text() const { return m_Text; }
  size_t ChildCount() const { return m_Children.size(); }
  LoggingXMLStream* ChildAt(size_t index) const { return m_Children[index]; }
  // The first child of that name, or null (no reference).
  LoggingXMLStream* Child(const std::wstring& name) const;
  // The object written with BeginObject, or null (no reference).
  IUnknown* HeldObject() const { return m_Object.Get(); }
  // The children as text: name=text for a leaf, name{...} for an element
  // with children, separated by ";". A leaf of an object is name{} .
  std::wstring Dump() const;

  // Builders for load tests: a new child (no reference) holding text.
  LoggingXMLStream* AddChild(const std::wstring& name, const std::wstring& text = std::wstring());
  // Puts an object into this element, as BeginObject would.
  void HoldObject(IUnknown* object) { m_Object = object; }
  // The factory of the whole tree.
  void SetObjectFactory(ObjectFactory factory) { *m_Factory = std::move(factory); }
  // Starts reading this element and all below it from the beginning again
  // (NextElement from the first child, nothing opened).
  void Rewind();
  // Makes OpenElement of that child name fail.
  void RefuseOpening(const std::wstring& name) { m_Refused.push_back(name); }

  // IDataStream
  LONG Reserved3() override { return E_NOTIMPL; }
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Write(const void*, LONG, LONG) override { return E_NOTIMPL; }
  // IXMLStream
  LONG Reserved9() override { return E_NOTIMPL; }
  LONG BeginElement(IString* name, LONG reserved1, LONG reserved2) override;
  LONG BeginObject(IDataPersist* object, LONG reserved1, LONG reserved2) override;
  LONG WriteElement(IString* name, LONG reserved1, IString* text, LONG reserved2) override;
  LONG EndElement() override;
  LONG NextElement(tagREFString* name) override;
  // The child yielded last when it has that name, else the first of that
  // name not opened yet, else the first of that name (exact names).
  LONG OpenElement(tagREFString name, tagREFString* attributes, IXMLStream** element, LONG reserved) override;
  LONG ReadObject(IUnknown** object) override;
  LONG ReadNamedObject(tagREFString name, IUnknown** object) override;
  // IString: the element's text.
  LONG GetText(const wchar_t** text, LONG* length) override;
  LONG SetText(tagREFString text) override;
  LONG Append(tagREFString text) override;

 private:
  LoggingXMLStream(std::shared_ptr<CallLog> log, std::shared_ptr<ObjectFactory> factory,
                   const std::wstring& path, const std::wstring& name);
  friend class CObject<LoggingXMLStream>;

  LoggingXMLStream* NewChild(const std::wstring& name);
  LoggingXMLStream* WritingElement() const;
  LoggingXMLStream* FindChild(const std::wstring& name) const;
  IUnknown* ObjectOf(LoggingXMLStream* element, const std::wstring& name);
  void Record(const std::wstring& line);

  std::shared_ptr<CallLog> m_Log;
  std::shared_ptr<ObjectFactory> m_Factory;
  std::wstring m_Path;  // "" at the top, "name/" below
  std::wstring m_Name;
  std::wstring m_Text;
  SmartPtr<IUnknown> m_Object;
  std::vector<LoggingXMLStream*> m_Children;  // one reference each
  std::vector<bool> m_Opened;
  std::vector<LoggingXMLStream*> m_Open;       // opened by Begin*, innermost last
  size_t m_Cursor = 0;
  LoggingXMLStream* m_LastYielded = nullptr;
  std::vector<std::wstring> m_Refused;
};

class LoggingCSVStream final : public CObject<LoggingCSVStream>, public ICSVStream {
 public:
  COMPONENT_IUNKNOWN()
  static const InterfaceMapEntry<LoggingCSVStream>* InterfaceMap();
  static LoggingCSVStream* Create();
  ~LoggingCSVStream();

  // Each Write as its text (size / 2 characters) in quotes, plus " size N"
  // when N is not twice the characters.
  const CallLog& Log() const { return m_Log; }
  // All text written.
  const std::wstring& Text() const { return m_Text; }

  LONG Reserved3() override { return E_NOTIMPL; }
  LONG Reserved4() override { return E_NOTIMPL; }
  LONG Reserved5() override { return E_NOTIMPL; }
  LONG Reserved6() override { return E_NOTIMPL; }
  LONG Reserved7() override { return E_NOTIMPL; }
  LONG Write(const void* data, LONG size, LONG reserved) override;

 private:
  LoggingCSVStream();
  friend class CObject<LoggingCSVStream>;

  CallLog m_Log;
  std::wstring m_Text;
};
